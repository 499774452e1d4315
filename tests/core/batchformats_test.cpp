// sorvane-batch --formats, and a run refused for its format, with fake converters.

#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace testsupport;
using prooffixtures::BatchPath;
using prooffixtures::ByteStrings;
using prooffixtures::ChildResult;
using sorvane::PathBytes;
using sorvane::PathFromQt;

namespace {

class BatchFormats : public ::testing::Test
{
protected:
    void SetUp() override { WriteBytes(folder() / "settings.ini", ""); }
    void TearDown() override { RemoveFakeConverter(); }

    fs::path folder() const { return PathFromQt(m_dir.path()); }
    // Writes MP3 and FLAC; GSM only without an explicit 44.1 kHz; knows no
    // other encoder. Logs each call, a line in calls.
    void installKnowsMp3FlacAndGsm() const
    {
        InstallFakeConverter(Fake::Mp3FlacGsm, {{"FAKE_LOG", (folder() / "calls").native()}}, Trials::AsScripted);
    }
    QStringList environment() const
    {
        return {"XDG_CACHE_HOME=" + m_dir.filePath("cache"), "TMPDIR=" + m_dir.filePath("tmp")};
    }
    ChildResult batch(const QStringList &arguments) const
    {
        return prooffixtures::RunChild(BatchPath(), ByteStrings(QStringList{"--settings", m_dir.filePath("settings.ini")} + arguments),
                                       {.environment = ByteStrings(environment())});
    }
    qsizetype calls() const { return ReadBytes(folder() / "calls").count('\n'); }

    QTemporaryDir m_dir;
};

TEST_F(BatchFormats, OneLineARowWithTheOptionsGiven)
{
    installKnowsMp3FlacAndGsm();
    fs::create_directory(folder() / "tmp");
    const ChildResult kept = batch({"--formats"});
    ASSERT_EQ(kept.exitCode, 0) << kept.standardError.constData();
    const QList<QByteArray> lines = kept.standardOutput.split('\n');
    ASSERT_EQ(lines.size(), 40) << kept.standardOutput.constData();
    EXPECT_TRUE(lines.last().isEmpty());
    for (int row = 0; row < 39; ++row) {
        EXPECT_EQ(lines[row].count('\t'), 4) << lines[row].constData();
        EXPECT_TRUE(lines[row].startsWith(QByteArray::number(row) + '\t'));
    }
    EXPECT_EQ(lines[0], "0\t自動\t元のﾌｧｲﾙ形式を維持\tno\tUnknown encoder 'copy'");
    EXPECT_EQ(lines[9], "9\tGSM\tLIBGSM\tyes\t");
    EXPECT_EQ(lines[11], "11\tM4A\tLIBFAAC\tno\tUnknown encoder 'libfaac'");
    EXPECT_EQ(lines[13], "13\tMP3\tLIBMP3LAME\tyes\t");
    EXPECT_EQ(lines[35], "35\tM4A\tAAC\tno\tUnknown encoder 'aac'");
    EXPECT_TRUE(fs::is_regular_file(folder() / "cache/sorvane-request/formats.json"));
    EXPECT_TRUE(fs::is_empty(folder() / "tmp")) << "the trials' files are gone";

    // The same options again: every answer from the cache.
    const qsizetype callsBefore = calls();
    EXPECT_EQ(batch({"--formats"}).standardOutput, kept.standardOutput);
    EXPECT_EQ(calls(), callsBefore);

    // 44.1 kHz from --set, or from the settings file.
    const ChildResult set = batch({"--formats", "--set", "C3_03=8"});
    EXPECT_EQ(set.standardOutput.split('\n').value(9), "9\tGSM\tLIBGSM\tno\tSample rate 8000Hz required");
    WriteBytes(folder() / "settings.ini", "[SET3]\nC3_03=8\n");
    EXPECT_EQ(batch({"--formats"}).standardOutput, set.standardOutput);
}

// A run refused for its format converts nothing and says why on standard
// error; a format the converter writes is converted as before.
TEST_F(BatchFormats, RunWithAFormatTheConverterDoesNotWrite)
{
    installKnowsMp3FlacAndGsm();
    WriteBytes(folder() / "a.wav", AudioBytes("source"));
    const ChildResult refused = batch({"--set", "C3_01=35", m_dir.filePath("a.wav")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput, "");
    EXPECT_EQ(refused.standardError,
              "sorvane-batch: the converter does not write format row 35 (M4A AAC): Unknown encoder 'aac'\n");
    EXPECT_EQ(calls(), 3) << "one trial for each kind of source, no conversion";
    EXPECT_FALSE(fs::exists(folder() / "a.m4a"));

    const ChildResult converted = batch({"--set", "C3_01=13", m_dir.filePath("a.wav")});
    EXPECT_EQ(converted.exitCode, 0) << converted.standardError.constData();
    EXPECT_TRUE(converted.standardOutput.endsWith("1 converted, 0 failed\n"));
    EXPECT_TRUE(fs::exists(folder() / "a.mp3"));
}

// Asked to end while it tries the formats: status 130, no trial left running
// and no file left behind.
TEST_F(BatchFormats, TerminationDuringTheTrials)
{
    const fs::path pids = folder() / "pids";
    InstallFakeConverter(Fake::Hang, {{"FAKE_PID_LOG", pids.native()}}, Trials::AsScripted);
    fs::create_directory(folder() / "tmp");
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment())
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    process.setProcessEnvironment(variables);
    process.start(sorvane::QtPath(BatchPath()), {"--settings", m_dir.filePath("settings.ini"), "--formats"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(pids).count('\n') >= 2; }, 20000));
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_EQ(process.readAllStandardOutput(), "");
    for (const QByteArray &pid : ReadBytes(pids).split('\n')) {
        if (!pid.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return prooffixtures::ProcessEnded(pid.toInt()); }, 5000)) << pid.constData();
        }
    }
    EXPECT_TRUE(fs::is_empty(folder() / "tmp"));
}

} // namespace
