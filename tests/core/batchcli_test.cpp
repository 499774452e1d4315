// The headless front end, run as a real program.

#include "failures.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace testsupport;
using prooffixtures::BatchPath;
using prooffixtures::ByteStrings;
using prooffixtures::ChildResult;
using sorvane::PathFromQt;
using sorvane::QtPath;

namespace {

// Each test gets a source folder and a separate settings folder holding an empty settings.ini,
// which batch passes to every run.
class BatchCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid() && m_settingsFolder.isValid());
        m_settings = m_settingsFolder.filePath(QStringLiteral("settings.ini"));
        // The settings file exists, so runs reach their own arguments; the missing-file cases name
        // a path in the source folder instead.
        WriteBytes(PathFromQt(m_settings), "");
    }

    fs::path folder() const { return PathFromQt(m_dir.path()); }

    // Environment entries are handed to the child process along with the arguments.
    ChildResult batch(QStringList arguments, const QStringList &environment = {})
    {
        // Prepending the path and then the option gives "--settings PATH" ahead of the test's own
        // arguments.
        arguments.prepend(m_settings);
        arguments.prepend(QStringLiteral("--settings"));
        return prooffixtures::RunChild(BatchPath(), ByteStrings(arguments), {.environment = ByteStrings(environment)});
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_settingsFolder; // apart from the sources, which tests take as a folder
    QString m_settings;
};

TEST_F(BatchCli, UsageErrors)
{
    // Each of these must end with exit status 2 and a usage text: unknown options or keys,
    // out-of-range or malformed values, clashing modes, and the output file for a folder holding
    // two sources.
    const QStringList cases[] = {
        {},                                                  // no PATH
        {QStringLiteral("--bogus"), QStringLiteral("a.wav")},
        {QStringLiteral("--set"), QStringLiteral("NOPE=1"), QStringLiteral("a.wav")},
        {QStringLiteral("--set"), QStringLiteral("C3_01"), QStringLiteral("a.wav")},
        {QStringLiteral("--set"), QStringLiteral("C3_01=999"), QStringLiteral("a.wav")},
        {QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("no such.ini")), QStringLiteral("a.wav")},
        {QStringLiteral("--preset"), QStringLiteral("no such preset"), QStringLiteral("a.wav")},
        {QStringLiteral("--jobs"), QStringLiteral("65"), QStringLiteral("a.wav")},
        {QStringLiteral("--jobs=-1"), QStringLiteral("a.wav")},
        {QStringLiteral("--jobs"), QStringLiteral("two"), QStringLiteral("a.wav")},
        {QStringLiteral("--null"), QStringLiteral("--json"), QStringLiteral("a.wav")},
        {QStringLiteral("--plan"), QStringLiteral("--dry-run"), QStringLiteral("a.wav")},
        {QStringLiteral("--shell"), QStringLiteral("a.wav")},
        {QStringLiteral("--dry-run"), QStringLiteral("--shell"), QStringLiteral("--json"), QStringLiteral("a.wav")},
        {QStringLiteral("--plan"), QStringLiteral("--output=b.mp3"), QStringLiteral("a.wav")},
        {QStringLiteral("--output="), QStringLiteral("a.wav")},
        {QStringLiteral("--output"), QStringLiteral("out/"), QStringLiteral("a.wav")},
        {QStringLiteral("--output"), QStringLiteral("b.mp3"), m_dir.path()}, // two sources
        {QStringLiteral("--files-from"), m_dir.filePath(QStringLiteral("no such list"))},
        {QStringLiteral("--files-from"), m_dir.path()}, // a folder is no list
        {QStringLiteral("--formats"), QStringLiteral("a.wav")},
        {QStringLiteral("--formats"), QStringLiteral("--json")},
    };
    // Both sources exist, so that each failure comes from the arguments alone.
    MakeTone(folder() / "a.wav", 0.1);
    MakeTone(folder() / "b.wav", 0.1);
    for (const QStringList &arguments : cases) {
        const ChildResult result = batch(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.standardError.contains("Usage:"));
    }
    // Help exits with 0; the version line starts with the program's name.
    EXPECT_EQ(batch({QStringLiteral("--help")}).exitCode, 0);
    EXPECT_TRUE(batch({QStringLiteral("--version")}).standardOutput.startsWith("sorvane-batch "));
}

// The command line is strict where the settings file is forgiving: a value
// its key does not take is refused before anything starts, naming what the
// key takes; the values at the edges of each range are taken.
TEST_F(BatchCli, SetValuesAreCheckedAgainstWhatTheirKeyTakes)
{
    MakeTone(folder() / "a.wav", 0.1);
    // The lower-case key c1_02 is accepted as a key and named in upper case in the refusal.
    const std::pair<QString, QByteArray> refused[] = {
        {"C3_01=999", "C3_01 takes a row from 0 to 38 (or -1 for none)"},
        {"C3_01=abc", "C3_01 takes a row from 0 to 38 (or -1 for none)"},
        {"c1_02=7", "C1_02 takes a row from 0 to 4 (or -1 for none)"},
        {"C4_01_2=60", "C4_01_2 takes a number from 0 to 59"},
        {"C4_C5=yes", "C4_C5 takes 0 or 1"},
        {"NOSUCHKEY=1", "NOSUCHKEY is not a settings key; they are M_LEFT, M_TOP, C1_03, C1_02, "},
    };
    for (const auto &[setting, refusal] : refused) {
        // A valid format is set first, so that the refused setting is the only fault in each run.
        const ChildResult result = batch({QStringLiteral("--set=C3_01=7"), QStringLiteral("--set"), setting, m_dir.path()});
        EXPECT_EQ(result.exitCode, 2) << setting.toStdString();
        EXPECT_TRUE(result.standardError.startsWith("sorvane-batch: --set " + setting.toUtf8() + ": " + refusal))
            << result.standardError.constData();
    }
    // A settings file that does not exist is refused even with a valid --set.
    const ChildResult missing = batch({QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("no such.ini")),
                                         QStringLiteral("--set=C3_01=7"), m_dir.path()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.standardError.startsWith(
        ("sorvane-batch: the settings file " + m_dir.filePath(QStringLiteral("no such.ini")) + " does not exist\n").toUtf8()))
        << missing.standardError.constData();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"a.wav"}) << "nothing was converted";

    // Values at both ends of each range, and a value given as 0x0d, are all accepted; the printed
    // command shows them in effect.
    const ChildResult edges = batch({QStringLiteral("--dry-run"), QStringLiteral("--set=C3_01=38"),
                                       QStringLiteral("--set=C1_02=-1"), QStringLiteral("--set=C4_01_2=59"),
                                       QStringLiteral("--set=C4_C5=1"), QStringLiteral("--set=C3_02=0x0d"), m_dir.path()});
    EXPECT_EQ(edges.exitCode, 0) << edges.standardError.constData();
    EXPECT_TRUE(edges.standardOutput.contains(" -ss 00:59:00 ")) << edges.standardOutput.constData();
    EXPECT_TRUE(edges.standardOutput.contains(" -ab 128k ")) << edges.standardOutput.constData();
}

// With no format chosen every source would be copied unchanged beside
// itself: each mode that plans or converts refuses before anything starts.
TEST_F(BatchCli, NothingStartsWithoutAChosenFormat)
{
    MakeTone(folder() / "a.wav", 0.1);
    // Each mode runs without a format; the last clears the preset's format with -1.
    const QStringList modes[] = {
        {},
        {QStringLiteral("--dry-run")},
        {QStringLiteral("--plan")},
        {QStringLiteral("--output"), m_dir.filePath(QStringLiteral("b.wav"))},
        {QStringLiteral("--preset"), QStringLiteral("MP3音声(64kﾓﾉﾗﾙ)"), QStringLiteral("--set=C3_01=-1")},
    };
    for (const QStringList &mode : modes) {
        const ChildResult result = batch(mode + QStringList{m_dir.path()});
        EXPECT_EQ(result.exitCode, 2) << mode.join(' ').toStdString();
        EXPECT_TRUE(result.standardError.startsWith("sorvane-batch: no output format chosen: give one with "
                                                    "--set C3_01=N (see --formats) or --preset NAME\n"))
            << result.standardError.constData();
        EXPECT_TRUE(result.standardOutput.isEmpty());
        // The source folder still holds only the source.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"a.wav"});
    }
}

TEST_F(BatchCli, DryRunPrintsWhatARealRunWouldDoAndWritesNothing)
{
    MakeTone(folder() / "a.wav", 0.2);
    MakeTone(folder() / "a.ogg", 0.2);
    // a.ogg, taken first, gets a.mp3; a.wav, which would land on the same name, gets a prefixed
    // name instead.
    const ChildResult result = batch({QStringLiteral("--dry-run"), QStringLiteral("--set"), QStringLiteral("C3_01=13"),
                                        QStringLiteral("--set"), QStringLiteral("C1_02=0"), m_dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
    const QString base = m_dir.path();
    const QList<QByteArray> lines = result.standardOutput.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], ("ffmpeg -i \"" + base + "/a.ogg\" -flags bitexact -vn -acodec libmp3lame \"" + base + "/a.mp3\"").toUtf8());
    EXPECT_EQ(lines[1], ("ffmpeg -i \"" + base + "/a.wav\" -flags bitexact -vn -acodec libmp3lame \"" + base
                         + "/変換 ～ a.mp3\"").toUtf8());
    // Only the two sources remain.
    EXPECT_EQ(QDir(base).entryList(QDir::Files).size(), 2) << "a dry run writes nothing";
}

TEST_F(BatchCli, APathThatGivesNoFileIsNamedAndFailsTheRun)
{
    MakeTone(folder() / "a.wav", 0.2);
    const QString missing = m_dir.filePath(QStringLiteral("no such.wav"));
    // The dry run and a real run with one job behave alike here.
    for (const QString &mode : {QStringLiteral("--dry-run"), QStringLiteral("--jobs=1")}) {
        // A path with no file is reported on standard error and sets exit status 1, while the
        // existing source is still processed.
        const ChildResult result = batch({mode, QStringLiteral("--set=C3_01=7"), QtPath(folder() / "a.wav"), missing});
        EXPECT_EQ(result.exitCode, 1) << mode.toStdString();
        EXPECT_TRUE(result.standardError.contains(("no file to convert at " + missing).toUtf8()));
        EXPECT_TRUE(result.standardOutput.contains("a.wav")) << "the other sources are still taken";
    }
}

// A refused source fails the dry run as it fails a run.
TEST_F(BatchCli, DryRunSendsRefusalsToStandardError)
{
    MakeTone(folder() / "a.wav", 0.2);
    // This choice is refused for each source: standard output stays empty, and standard error
    // begins with the source path and a tab.
    const ChildResult result = batch({QStringLiteral("--dry-run"), QStringLiteral("--set"), QStringLiteral("C1_02=1"),
                                        QStringLiteral("--set"), QStringLiteral("C3_01=0"), m_dir.path()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_TRUE(result.standardError.startsWith((m_dir.path() + "/a.wav\t").toUtf8())) << result.standardError.constData();
}

TEST_F(BatchCli, ConvertsAndReportsEachSource)
{
    MakeTone(folder() / "one.wav", 0.3);
    MakeTone(folder() / "two.wav", 0.3);
    // Each source gets an "OK", source, output record separated by tabs, and a summary line comes
    // last.
    const ChildResult ok = batch({QStringLiteral("--set"), QStringLiteral("C3_01=7"), m_dir.path()});
    EXPECT_EQ(ok.exitCode, 0) << ok.standardError.constData();
    EXPECT_TRUE(ok.standardOutput.contains(("OK\t" + m_dir.path() + "/one.wav\t" + m_dir.path() + "/one.flac\n").toUtf8()));
    EXPECT_TRUE(ok.standardOutput.endsWith("2 converted, 0 failed\n"));
    EXPECT_TRUE(fs::is_regular_file(folder() / "two.flac"));

    // A codec ffmpeg lacks: the trial before the run finds it out, nothing is converted.
    const ChildResult refused = batch({QStringLiteral("--set"), QStringLiteral("C3_01=11"), QtPath(folder() / "one.wav")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardOutput.isEmpty()) << refused.standardOutput.constData();
    EXPECT_TRUE(refused.standardError.endsWith("format row 11 (M4A LIBFAAC): Unknown encoder 'libfaac'\n"))
        << refused.standardError.constData();
    EXPECT_FALSE(fs::exists(folder() / "one.m4a"));
}

TEST_F(BatchCli, PresetComesAfterTheSettingsFileAndBeforeSingleKeys)
{
    // Layers: the settings file, then the preset over it, then --set over both; -ab 16k in place
    // of the preset's 64 kbit/s shows the single key applied last.
    WriteBytes(PathFromQt(m_settings), "[SET3]\nC3_01=2\nC3_05=1\n");
    MakeTone(folder() / "a.wav", 0.2);
    // A preset shipped beside the program: MP3, mono, 22050 Hz, 64 kbit/s.
    const ChildResult result = batch({QStringLiteral("--dry-run"), QStringLiteral("--preset"),
                                        QStringLiteral("MP3音声(64kﾓﾉﾗﾙ)"), QStringLiteral("--set"),
                                        QStringLiteral("C3_02=1"), m_dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_TRUE(result.standardOutput.contains(" -acodec libmp3lame -ab 16k -ar 22050 -ac 1 -vol 128 "))
        << result.standardOutput.constData();
}

TEST_F(BatchCli, MissingConverterIsNamed)
{
    MakeTone(folder() / "a.wav", 0.2);
    QTemporaryDir emptyPath;
    // PATH names an empty folder, so ffmpeg cannot be found and nothing is converted.
    const ChildResult result = batch({QStringLiteral("--set"), QStringLiteral("C3_01=7"), m_dir.path()},
                                       {QStringLiteral("PATH=") + emptyPath.path()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("ffmpeg")) << result.standardError.constData();
    EXPECT_FALSE(fs::exists(folder() / "a.flac"));
}

TEST_F(BatchCli, TerminationStopsTheRunWithStatus130)
{
    MakeTone(folder() / "a.wav", 0.2);
    MakeTone(folder() / "b.wav", 0.2);
    const fs::path started = folder() / "started";
    // The fake converter hangs; its marker file shows that a conversion has started.
    InstallFakeConverter(Fake::Hang, {{"FAKE_PARTIAL", "partial"}, {"FAKE_MARKER", started.native()}});
    QProcess process;
    // Standard input is the null device, so the child never waits on input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QtPath(BatchPath()), {QStringLiteral("--settings"), m_settings, QStringLiteral("--set"),
                                   QStringLiteral("C3_01=7"), m_dir.path()});
    ASSERT_TRUE(process.waitForStarted());
    // The signal is sent only once the marker exists, so it lands during the first conversion; the
    // wait lasts up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(started); }, 20000));
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    RemoveFakeConverter();
    // Termination gives status 130, records the source being converted as failed and starts no
    // other.
    EXPECT_EQ(process.exitCode(), 130);
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_TRUE(output.contains(("FAILED\t" + m_dir.path() + "/a.wav").toUtf8())) << output.constData();
    EXPECT_FALSE(output.contains("b.wav")) << "no further source is taken";
    // Any .flac file left means a partial output remained.
    for (const auto &entry : fs::directory_iterator(folder()))
        EXPECT_NE(entry.path().extension(), ".flac") << entry.path() << " partial output left";
}

TEST_F(BatchCli, TheConverterEndsWhenTheProgramIsKilled)
{
    MakeTone(folder() / "a.wav", 0.2);
    // The fake converter writes its own process id to this file.
    const fs::path pidFile = folder() / "converter.pid";
    InstallFakeConverter(Fake::Hang, {{"FAKE_MARKER", pidFile.native()}});
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QtPath(BatchPath()), {QStringLiteral("--settings"), m_settings, QStringLiteral("--set"),
                                   QStringLiteral("C3_01=7"), m_dir.path()});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pidFile); }, 20000));
    const pid_t converter = ReadBytes(pidFile).trimmed().toInt();
    ASSERT_GT(converter, 0);
    process.kill(); // SIGKILL: no chance to stop anything itself
    ASSERT_TRUE(process.waitForFinished(20000));
    RemoveFakeConverter();
    // kill with signal 0 only tests whether the process exists; it fails once the converter has
    // ended, and the test waits up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(converter, 0) != 0; }, 10000)) << "the converter runs on";
}

} // namespace

// The reasons speak the user's language: Japanese under a Japanese locale
// and under C (no preference), English under any other; the first spoken
// language of LANGUAGE wins. The records' words and the help do not change.
TEST_F(BatchCli, ReasonsSpeakTheUsersLanguage)
{
    // A .wav file that holds no audio makes the source unreadable.
    WriteBytes(folder() / "junk.wav", "no sound");
    // The Japanese reason comes from the program's own failure text; the English one is written
    // out.
    const QString japanese = sorvane::FailureText(sorvane::FailureKind::SourceUnreadable);
    const QString english = QStringLiteral("The source cannot be read as audio or video");
    // With LANGUAGE=de:ja:en under an English locale, de is passed over and ja, the first language
    // the program speaks, is used.
    const struct
    {
        QStringList environment;
        bool english;
    } cases[] = {
        {{"LC_ALL=ja_JP.UTF-8"}, false},
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=en_US.UTF-8"}, true},
        {{"LC_ALL=de_DE.UTF-8"}, true},
        {{"LC_ALL=en_US.UTF-8", "LANGUAGE=de:ja:en"}, false},
    };
    // Help under the default environment is the reference that every locale must match.
    const QByteArray help = batch({"--help"}).standardOutput;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment.join(u' ').toStdString());
        // A format is chosen, so the run fails only on the unreadable source.
        const ChildResult result = batch({"--set", "C3_01=13", QtPath(folder() / "junk.wav")}, c.environment);
        EXPECT_EQ(result.exitCode, 1);
        const QString records = QString::fromUtf8(result.standardOutput);
        EXPECT_TRUE(records.startsWith(u"FAILED\t")) << records.toStdString();
        EXPECT_EQ(records.contains(english), c.english) << records.toStdString();
        EXPECT_EQ(records.contains(japanese), !c.english) << records.toStdString();
        EXPECT_EQ(batch({"--help"}, c.environment).standardOutput, help);
    }
}
