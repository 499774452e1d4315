// Converter faults the real converter cannot show on demand, played by a fake
// `ffmpeg` that stays first on PATH for the rest of this process.
#include "batchsupport.h"
#include "converter/converter.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/batchrun.h"
#include "run/outputcheck.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace sorvane;
using namespace std::chrono_literals;
using batchsupport::Entries;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

// Mode 1 over an existing output, so every case shows that file survives.
struct Fixture
{
    Fixture()
    {
        testsupport::WriteBytes(dir / "a.wav", "source");
        testsupport::WriteBytes(dir / "a.mp3", "what was there before");
        options.C1_02.setItemIndex(1);
        options.C3_01.setItemIndex(Mp3Row);
    }
    void expectUntouched() const
    {
        EXPECT_EQ(testsupport::ReadBytes(dir / "a.mp3"), "what was there before");
        EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.wav", "a.mp3"}));
    }
    Folder dir;
    OptionSet options;
};

using testsupport::Fake;

// Each fake but one first writes a little to the file it was given as its output.
const testsupport::FakeSettings WritesPartial{{"FAKE_PARTIAL", "partial"}};

testsupport::FakeSettings WritesPartialAnd(testsupport::FakeSettings settings)
{
    settings.insert(WritesPartial.begin(), WritesPartial.end());
    return settings;
}

TEST(ConverterFaults, CrashIsAFailureAndLeavesNothing)
{
    testsupport::InstallFakeConverter(Fake::Crash, WritesPartialAnd({{"FAKE_MESSAGE", "about to crash"}}));
    Fixture f;
    BatchRun run(f.options, {f.dir / "a.wav"});
    const BatchReport report = RunToEnd(run);
    EXPECT_EQ(report.failed, 1);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].reason, ConverterCrashedReason);
    f.expectUntouched();
}

// A converter that ends with 0 proves nothing by it: what it wrote must be
// there, hold audio, and not have failed on the way to the disk.
TEST(ConverterFaults, SuccessWithoutAWholeOutputIsAFailure)
{
    struct Case
    {
        const char *name;
        Fake fake;
        testsupport::FakeSettings settings;
        QString reason;
    };
    const Case cases[] = {
        {"no output", Fake::ExitCode, {{"FAKE_EXIT_CODE", "0"}}, NoOutputReason},
        {"empty output", Fake::WriteJunk, {{"FAKE_BYTES", ""}}, EmptyOutputReason},
        {"junk output", Fake::WriteJunk, WritesPartialAnd({{"FAKE_BYTES", "junk bytes"}}), NoAudioReason},
        {"failed trailer", Fake::ExitCode,
         WritesPartialAnd({{"FAKE_EXIT_CODE", "0"}, {"FAKE_MESSAGE", "Error writing trailer of %s: No space left on device"}}),
         ReasonOf(FailureKind::DiskFull, "Error writing trailer of a.mp3: No space left on device").text},
        {"failed trailer, other cause", Fake::ExitCode,
         WritesPartialAnd({{"FAKE_EXIT_CODE", "0"}, {"FAKE_MESSAGE", "Error writing trailer of %s: Input/output error"}}),
         "Error writing trailer of a.mp3: Input/output error"},
    };
    for (const auto &[name, fake, settings, reason] : cases) {
        testsupport::InstallFakeConverter(fake, settings);
        Fixture f;
        BatchRun run(f.options, {f.dir / "a.wav"});
        const BatchReport report = RunToEnd(run);
        ASSERT_EQ(report.failures.size(), 1) << name;
        EXPECT_EQ(report.failures[0].reason, reason);
        f.expectUntouched();
    }
}

// A stop ends what the converter started too: a script's encoder is not left running.
TEST(ConverterFaults, StopEndsEveryProcessTheConverterStarted)
{
    Fixture f;
    const fs::path encoder = f.dir / "encoder.pid";
    testsupport::InstallFakeConverter(Fake::Hang, WritesPartialAnd({{"FAKE_CHILD_PID", encoder.native()}}));
    BatchRun run(f.options, {f.dir / "a.wav"});
    bool stopAsked = false;
    const auto stopper = batchsupport::StopWhenWriting(
        [&] { return fs::exists(encoder) ? batchsupport::PartialOf(run, 0) : fs::path(); },
        [&] { return run.requestStop(0); }, stopAsked);
    const BatchReport report = RunToEnd(run);
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(report.stopped, 1);
    const pid_t encoderId = testsupport::ReadBytes(encoder).trimmed().toInt();
    EXPECT_TRUE(QTest::qWaitFor([&] { return prooffixtures::ProcessEnded(encoderId); }, 5000));
    fs::remove(encoder);
    f.expectUntouched();
}

// A converter that hangs without a word is ended, and its source fails.
TEST(ConverterFaults, SilentConverterIsEndedAndFails)
{
    testsupport::InstallFakeConverter(Fake::Hang, WritesPartial);
    Fixture f;
    ConversionJob job(f.options, f.dir / "a.wav", f.dir / "a.mp3", FindConverter());
    job.setSilenceLimit(300ms);
    const ConversionResult result = RunToEnd(job);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.reason, ConverterSilentReason);
    f.expectUntouched();
}

TEST(ConverterFaults, ConverterIgnoringTheStopIsKilledAfterTheGracePeriod)
{
    testsupport::InstallFakeConverter(Fake::Hang, WritesPartialAnd({{"FAKE_IGNORE_STOP", "1"}}));
    Fixture f;
    BatchRun run(f.options, {f.dir / "a.wav"});
    bool stopAsked = false;
    QElapsedTimer sinceStop;
    const auto stopper = batchsupport::StopWhenWriting([&] { return batchsupport::PartialOf(run, 0); }, [&] {
        sinceStop.start();
        return run.requestStop(0);
    }, stopAsked);
    const BatchReport report = RunToEnd(run);
    const auto waited = std::chrono::milliseconds(sinceStop.elapsed());
    EXPECT_TRUE(stopAsked);
    EXPECT_EQ(report.stopped, 1);
    EXPECT_EQ(report.failed, 0);
    EXPECT_GE(waited, ConverterProcess::StopGracePeriod * 9 / 10); // a coarse timer may fire 5% early
    EXPECT_LT(waited, ConverterProcess::StopGracePeriod + 2s);
    f.expectUntouched();
}

} // namespace
