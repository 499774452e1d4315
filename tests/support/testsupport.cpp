/*
 * Makes real audio with the installed ffmpeg and installs fake ffmpeg shell scripts in a folder at
 * the front of PATH. FakeConverterFolder puts that folder on PATH once per process, at its first
 * call; RealConverter searches PATH without it, so tones never come from a fake.
 * WriteFakeConverter writes a file of shell assignments beside a copy of the chosen script, each
 * replaced by rename, and RemoveFakeConverter deletes both.
 */
#include "testsupport.h"

#include "paths/pathtext.h"
#include "prooffixtures.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

// The installed converter, never a fake one.
QString RealConverter()
{
    const QString fakes = QFile::decodeName(QByteArray::fromStdString(FakeConverterFolder().native()));
    QStringList folders = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    // The fake folder is removed by exact text; findExecutable then searches the remaining folders
    // in PATH order.
    folders.removeAll(fakes);
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"), folders);
}

} // namespace

void MakeTone(const fs::path &file, double seconds)
{
    const QString ffmpeg = RealConverter();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is not installed";
    // The lavfi sine source makes a 440 Hz tone at 44100 Hz; seconds 0.2 gives "duration=0.2", and
    // -y overwrites an existing file.
    const prooffixtures::ChildResult result = prooffixtures::RunChild(sorvane::PathFromQt(ffmpeg),
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=44100:duration=" + QByteArray::number(seconds).toStdString(),
         file.native()});
    // An ASSERT returns from MakeTone only; the calling test goes on after the failure.
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
}

QByteArray AudioBytes(const QByteArray &label)
{
    // Made once per process at the first call; every label follows the same tone bytes.
    static const QByteArray tone = [] {
        QTemporaryDir folder;
        const fs::path file = fs::path(QFile::encodeName(folder.path()).toStdString()) / "tone.mp3";
        MakeTone(file, 0.2);
        return ReadBytes(file);
    }();
    return tone + label;
}

QByteArray ReadBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty bytes.
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

void WriteBytes(const fs::path &file, QByteArrayView bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

fs::path FakeConverterFolder()
{
    // Static, so the folder lasts until the process ends and PATH is extended only once.
    static QTemporaryDir folder;
    static const bool onPath = [] {
        qputenv("PATH", QFile::encodeName(folder.path()) + ':' + qgetenv("PATH"));
        return true;
    }();
    Q_UNUSED(onPath);
    return fs::path(QFile::encodeName(folder.path()).toStdString());
}

namespace {

const char *ScriptName(Fake fake)
{
    switch (fake) {
    case Fake::Hang: return "hang";
    case Fake::Crash: return "crash";
    case Fake::ExitCode: return "exit-code";
    case Fake::WriteJunk: return "write-junk";
    case Fake::PrintProgress: return "print-progress";
    case Fake::Hold: return "hold";
    case Fake::Encoders: return "encoders";
    case Fake::BadInterpreter: return "bad-interpreter";
    case Fake::FaultByName: return "fault-by-name";
    case Fake::SlowByName: return "slow-by-name";
    case Fake::HangByName: return "hang-by-name";
    case Fake::ChangeSources: return "change-sources";
    case Fake::BitRate320kOnly: return "bit-rate-320k-only";
    case Fake::Mp3FlacGsm: return "mp3-flac-gsm";
    }
    return "";
}

// `value` in single quotes for the shell, which takes every byte in them but the quote itself.
std::string ShellQuoted(const std::string &value)
{
    std::string quoted = "'";
    for (const char c : value)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Writes `bytes` to `file` through a new file renamed over it: a fake that
// still runs keeps reading the script it started with.
void ReplaceFile(const fs::path &file, QByteArrayView bytes, fs::perms permissions)
{
    fs::path fresh = file;
    // The new file lies in the same folder, so rename replaces the old one in a single step.
    fresh += ".new";
    WriteBytes(fresh, bytes);
    // Permissions are set before the rename, so the script never appears under its name without
    // them.
    fs::permissions(fresh, permissions);
    fs::rename(fresh, file);
}

} // namespace

fs::path WriteFakeConverter(const fs::path &folder, Fake fake, const FakeSettings &settings)
{
    std::string conf = "FAKES=" + ShellQuoted(FAKE_CONVERTERS_DIR) + '\n';
    if (fake == Fake::PrintProgress)
        conf += "FAKE_REAL_CONVERTER=" + ShellQuoted(QFile::encodeName(RealConverter()).toStdString()) + '\n';
    for (const auto &[name, value] : settings) {
        // A name other than FAKE_ followed by capitals, digits and underscores fails the test.
        EXPECT_TRUE(name.starts_with("FAKE_") && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos)
            << "not a fake's setting: " << name;
        conf += name + '=' + ShellQuoted(value) + '\n';
    }
    const fs::path file = folder / "ffmpeg";
    fs::path confFile = file;
    confFile += ".conf";
    // The settings are replaced before the script, so a script started after this reads settings
    // written for it.
    ReplaceFile(confFile, QByteArray::fromStdString(conf), fs::perms::owner_read | fs::perms::owner_write);
    ReplaceFile(file, ReadBytes(fs::path(FAKE_CONVERTERS_DIR) / ScriptName(fake)), fs::perms::owner_all);
    return file;
}

void InstallFakeConverter(Fake fake, const FakeSettings &settings, Trials trials)
{
    FakeSettings all = settings;
    // This overwrites any FAKE_TRIALS given in settings.
    if (trials == Trials::WritesEveryFormat)
        all["FAKE_TRIALS"] = "writes-every-format";
    WriteFakeConverter(FakeConverterFolder(), fake, all);
}

void RemoveFakeConverter()
{
    // fs::remove returns false for an absent file, so removing when nothing is installed does not
    // throw.
    fs::remove(FakeConverterFolder() / "ffmpeg");
    fs::remove(FakeConverterFolder() / "ffmpeg.conf");
}

} // namespace testsupport
