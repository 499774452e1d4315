// How far a whole run is: sources weighed by what their conversions write,
// by their sizes until that is known, a fraction that never falls and
// reaches 1 with the last source, and the time left at the run's pace.

#include "batchsupport.h"
#include "converter/converterprogress.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "run/batchrun.h"
#include "run/runprogress.h"
#include "tags/audiolength.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace std::chrono_literals;
using batchsupport::Folder;
namespace fs = std::filesystem;

namespace {

// "HH:MM:SS.ss"
QByteArray Clock(double seconds)
{
    const int whole = int(seconds);
    return QString::asprintf("%02d:%02d:%05.2f", whole / 3600, whole / 60 % 60, seconds - whole / 60 * 60).toLatin1();
}

// What a converter has said once it read a source of `duration` seconds and wrote `written` of them.
ConverterProgress Said(std::optional<double> duration, double written, std::optional<TimeRange> range = std::nullopt)
{
    ConverterProgress progress(range);
    progress.append("  Duration: " + (duration ? Clock(*duration) : QByteArray("N/A")) + ", bitrate: 1411 kb/s\n");
    progress.append("size=  1kB time=" + Clock(written) + " bitrate=1kbits/s speed=9x\r");
    return progress;
}

TEST(RunProgress, WeighsSourcesBySizeUntilALengthIsKnown)
{
    RunProgress run({100, 300});
    EXPECT_EQ(run.fraction(), 0);
    run.end(0);
    EXPECT_DOUBLE_EQ(run.fraction(), 0.25);
    run.update(1, Said(std::nullopt, 5)); // a stream: no length to go by
    EXPECT_DOUBLE_EQ(run.fraction(), 0.25);
    run.end(1);
    EXPECT_EQ(run.fraction(), 1);
}

TEST(RunProgress, TurnsSizesIntoSecondsAtTheRateOfKnownSources)
{
    // 1000 bytes hold 10 s, so the other 3000 bytes count as 30 s.
    RunProgress run({1000, 1000, 2000});
    run.update(0, Said(10, 5));
    EXPECT_DOUBLE_EQ(run.fraction(), 5.0 / 40);
    run.update(0, Said(10, 10));
    EXPECT_DOUBLE_EQ(run.fraction(), 10.0 / 40);
    run.end(1); // failed before it said anything: 10 s done at the learnt rate
    EXPECT_DOUBLE_EQ(run.fraction(), 20.0 / 40);
}

// Lengths read from the headers before the run weigh each source from the
// first second: a FLAC and a WAV of one length count alike, whatever their
// sizes; the converter's word on the duration corrects the headers'.
TEST(RunProgress, WeighsSourcesByTheirHeadersLengthsFromTheStart)
{
    Folder dir;
    const std::vector<fs::path> sources{dir / "a.flac", dir / "b.wav"};
    for (const fs::path &source : sources)
        testsupport::MakeTone(source, 2.0);
    std::vector<qint64> sizes;
    for (const fs::path &source : sources)
        sizes.push_back(qint64(fs::file_size(source)));
    ASSERT_LT(sizes[0] * 2, sizes[1]) << "the FLAC is the smaller by far";
    const std::vector<std::optional<double>> lengths = HeaderLengths(sources);
    ASSERT_TRUE(lengths[0] && lengths[1]);
    EXPECT_NEAR(*lengths[0], 2.0, 0.05);
    EXPECT_NEAR(*lengths[1], 2.0, 0.05);

    RunProgress run(sizes, lengths);
    run.end(0);
    EXPECT_NEAR(run.fraction(), 0.5, 0.01);
    run.update(1, Said(6, 3)); // longer than the headers said
    EXPECT_NEAR(run.fraction(), 5.0 / 8, 0.01);
}

TEST(RunProgress, CountsWhatTheTimeRangeLeavesOfEachSource)
{
    const TimeRange range{50, 20}; // 10 s are left after the start of a 60 s source
    RunProgress run({1000, 1000});
    run.update(0, Said(60, 5, range));
    EXPECT_DOUBLE_EQ(run.fraction(), 5.0 / 20);
    run.update(1, Said(60, 10, range));
    EXPECT_DOUBLE_EQ(run.fraction(), 15.0 / 20);
}

TEST(RunProgress, NeverFallsAndReachesOneWithTheLastSource)
{
    RunProgress run({1000, 1000, 1000});
    std::vector<double> shown;
    const auto note = [&] { shown.push_back(run.fraction()); };
    run.update(0, Said(10, 10)); // 10 of 30 s estimated
    note();
    run.update(1, Said(100, 0)); // the second is much longer: far more is left than thought
    note();
    EXPECT_EQ(shown[1], shown[0]) << "a worse estimate holds the fraction";
    run.update(1, Said(100, 50));
    note();
    run.end(0);
    note();
    run.update(1, Said(100, 100));
    note();
    run.end(1);
    note();
    EXPECT_LT(shown.back(), 1) << "one source still to go";
    run.end(2);
    note();
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]) << "step " << i;
    EXPECT_GT(shown[2], shown[1]) << "it moves on once the run does";
    EXPECT_EQ(shown.back(), 1);
}

TEST(RunProgress, EmptySourcesCountOneEach)
{
    RunProgress run({0, 0, 0, 0});
    run.end(2);
    EXPECT_DOUBLE_EQ(run.fraction(), 0.25);
}

TEST(RunProgress, EndingTheRunCompletesIt)
{
    RunProgress stopped({100, 100, 100});
    stopped.end(0);
    stopped.endAll(); // the rest was never started
    EXPECT_EQ(stopped.fraction(), 1);

    RunProgress nothing(std::vector<qint64>{});
    nothing.endAll();
    EXPECT_EQ(nothing.fraction(), 1);
}

TEST(RunProgress, TimeLeftFollowsThePaceOnceItCanBeTold)
{
    RunProgress run({100, 300});
    EXPECT_EQ(run.timeLeft(10s), std::nullopt) << "nothing done yet";
    run.end(0);
    EXPECT_EQ(run.timeLeft(RunProgress::TimeLeftAfter - 1ms), std::nullopt) << "too early to tell";
    EXPECT_EQ(run.timeLeft(10s), 30s) << "a quarter in 10 s";
    run.end(1);
    EXPECT_EQ(run.timeLeft(40s), 0s);
}

// What a run says of its progress, from its signals.
struct ProgressLog
{
    explicit ProgressLog(BatchRun &run)
    {
        QObject::connect(&run, &BatchRun::progressed, [&] {
            fractions.push_back(run.fraction());
            for (const RunningConversion &conversion : run.running())
                if (conversion.fraction) {
                    conversionFractionsInRange = conversionFractionsInRange && *conversion.fraction >= 0 && *conversion.fraction <= 1;
                    ++conversionFractions;
                }
        });
        QObject::connect(&run, &BatchRun::finished, [&] { fractionAtFinish = run.fraction(); });
    }
    bool rose() const { return std::is_sorted(fractions.begin(), fractions.end()); }
    bool hasMiddle() const
    {
        return std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0 && f < 1; });
    }

    std::vector<double> fractions;
    int conversionFractions = 0;
    bool conversionFractionsInRange = true;
    double fractionAtFinish = -1;
};

TEST(RunProgressOfARealRun, RisesAndReachesOneAsTheRunEnds)
{
    for (const int atOnce : {1, 2}) {
        SCOPED_TRACE(atOnce);
        Folder dir;
        std::vector<fs::path> sources;
        for (const auto &[name, seconds] : {std::pair{"a.wav", 6.0}, {"b.wav", 1.0}, {"c.wav", 3.0}}) {
            sources.push_back(dir / name);
            testsupport::MakeTone(sources.back(), seconds);
        }
        OptionSet options;
        options.C3_01.setItemIndex(Mp3Row);
        BatchRun run(options, sources, atOnce);
        ProgressLog log(run);
        const BatchReport report = batchsupport::RunToEnd(run);

        EXPECT_EQ(report.converted, 3);
        EXPECT_TRUE(log.rose());
        EXPECT_TRUE(log.hasMiddle());
        EXPECT_GT(log.conversionFractions, 0) << "each conversion tells how far it is";
        EXPECT_TRUE(log.conversionFractionsInRange);
        EXPECT_EQ(log.fractionAtFinish, 1);
        EXPECT_EQ(run.timeLeft(), 0s);
        EXPECT_GT(report.elapsed, 0ms);
    }
}

TEST(RunProgressOfARealRun, ReachesOneWhenTheRunIsCancelled)
{
    Folder dir;
    const std::vector<fs::path> sources{dir / "a.wav", dir / "b.wav"};
    for (const fs::path &source : sources)
        testsupport::MakeTone(source, 0.2);
    testsupport::InstallFakeConverter(testsupport::Fake::Hang,
                                      {{"FAKE_PARTIAL", "partial"}, {"FAKE_MARKER", (dir / "started").native()}});
    OptionSet options;
    BatchRun run(options, sources);
    ProgressLog log(run);
    bool cancelled = false;
    const auto canceller = batchsupport::StopWhenWriting([&] { return batchsupport::PartialOf(run, 0); },
                                                         [&] { run.cancel(); return true; }, cancelled);
    const BatchReport report = batchsupport::RunToEnd(run);
    testsupport::RemoveFakeConverter();

    EXPECT_EQ(report.stopped, 1);
    EXPECT_EQ(log.fractionAtFinish, 1) << "the run is over, though b.wav was never started";
    EXPECT_TRUE(log.rose());
}

} // namespace
