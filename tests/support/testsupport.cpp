#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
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
    folders.removeAll(fakes);
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"), folders);
}

} // namespace

void MakeTone(const fs::path &file, double seconds)
{
    const QString ffmpeg = RealConverter();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is not installed";
    const ProcessResult result = Run(ffmpeg,
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
         QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
         QFile::decodeName(QByteArray::fromStdString(file.native()))});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
}

QByteArray AudioBytes(const QByteArray &label)
{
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
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

void WriteBytes(const fs::path &file, QByteArrayView bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

ProcessResult Run(const QString &program, const QStringList &arguments, const QStringList &extraEnvironment)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : extraEnvironment)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000))
        return result;
    process.waitForFinished(120000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

QString BatchProgram()
{
    const QString fromEnvironment = qEnvironmentVariable("SORVANE_BATCH");
    return fromEnvironment.isEmpty() ? QStringLiteral(TEST_BUILD_DIR "/sorvane-batch") : fromEnvironment;
}

fs::path FakeConverterFolder()
{
    static QTemporaryDir folder;
    static const bool onPath = [] {
        qputenv("PATH", QFile::encodeName(folder.path()) + ':' + qgetenv("PATH"));
        return true;
    }();
    Q_UNUSED(onPath);
    return fs::path(QFile::encodeName(folder.path()).toStdString());
}

void InstallFakeConverter(const QByteArray &script, Trials trials)
{
    const fs::path file = FakeConverterFolder() / "ffmpeg";
    QByteArray text = script;
    if (trials == Trials::WritesEveryFormat) {
        const qsizetype shebangEnd = text.indexOf('\n') + 1;
        text.insert(shebangEnd, "case \"$*\" in *sorvane-trials-*) for out; do :; done; : > \"$out\"; exit 0;; esac\n");
    }
    WriteBytes(file, text);
    fs::permissions(file, fs::perms::owner_all);
}

QByteArray HangingConverter(const fs::path &marker)
{
    return "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\ntouch '"
        + QByteArray::fromStdString(marker.native()) + "'\nexec sleep 60\n";
}

QByteArray PrintingConverter(const QByteArray &lines, double pause)
{
    return "#!/bin/sh\nfor last; do :; done\nfor line in " + lines + "; do printf \"$line\" >&2; sleep "
        + QByteArray::number(pause) + "; done\n'" + QFile::encodeName(RealConverter())
        + "' -nostdin -v error -y -f lavfi -i sine=duration=10 \"$last\"\n";
}

void RemoveFakeConverter()
{
    fs::remove(FakeConverterFolder() / "ffmpeg");
}

} // namespace testsupport
