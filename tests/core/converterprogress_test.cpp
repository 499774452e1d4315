// How far a conversion is, read from the converter's standard error: the
// real converter's output fed in chunks that split its lines, crafted lines
// for what it rarely writes, and a job driven by a converter that prints a
// chosen sequence.

#include "batchsupport.h"
#include "converter/commandline.h"
#include "converter/converter.h"
#include "converter/converterprogress.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/conversionjob.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <optional>

using namespace sorvane;
using batchsupport::Folder;
namespace fs = std::filesystem;

namespace {

// The standard error of one real conversion with the program's own argument list.
QByteArray ConverterStandardError(const OptionSet &options, const fs::path &source, const fs::path &output)
{
    // Runs the converter as a child with the very argument list the program builds, passed as byte
    // strings; a non-zero exit fails the test but still returns what was written.
    const prooffixtures::ChildResult result = prooffixtures::RunChild(
        PathFromQt(FindConverter()), prooffixtures::ByteStrings(BuildCommandLine(options, source, output).arguments()));
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    return result.standardError;
}

// Writes a small video with a sound track, made by the converter from its own test sources.
void MakeVideo(const fs::path &file, double seconds)
{
    // QByteArray::number writes 4.0 as "4", so the filters read "duration=4".
    const std::string duration = QByteArray::number(seconds).toStdString();
    // Two generated inputs, a test pattern and a sine tone of the same length, with -shortest so
    // neither runs past the other; "-v error" keeps the child's standard error to what went wrong.
    const prooffixtures::ChildResult result = prooffixtures::RunChild(
        PathFromQt(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=" + duration,
         "-f", "lavfi", "-i", "sine=duration=" + duration, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", file.native()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
}

// What Feed saw: the duration and fraction after the last piece, whether the fraction ever went
// below the one before, and how many appends reported a change.
struct Reading
{
    std::optional<double> duration;
    std::optional<double> finalFraction;
    bool neverFell = true;
    int changes = 0;
};

// Feeds `bytes` in pieces of `chunkSize` and notes every fraction on the way.
Reading Feed(const QByteArray &bytes, qsizetype chunkSize, std::optional<TimeRange> range = std::nullopt)
{
    ConverterProgress progress(range);
    Reading reading;
    // An unknown fraction counts as 0 here, so a fraction that becomes unknown after being known
    // counts as a fall.
    double last = 0;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
        // The last piece is shorter: 10 bytes in pieces of 7 give 7 bytes at 0, then 3 bytes at 7.
        if (progress.append(QByteArrayView(bytes).sliced(at, std::min(chunkSize, bytes.size() - at))))
            ++reading.changes;
        const double now = progress.fraction().value_or(0);
        reading.neverFell = reading.neverFell && now >= last;
        last = now;
    }
    reading.duration = progress.duration();
    reading.finalFraction = progress.fraction();
    return reading;
}

struct RealCase
{
    const char *name;
    const char *source;
    double seconds;
    std::optional<TimeRange> range;
};

void PrintTo(const RealCase &c, std::ostream *out)
{
    *out << c.name;
}

class RealConverterOutput : public testing::TestWithParam<RealCase> {};

TEST_P(RealConverterOutput, ReadsTheSameWhereverTheChunksSplitTheLines)
{
    const RealCase &c = GetParam();
    Folder dir;
    const fs::path source = dir / c.source;
    if (source.extension() == ".wav")
        testsupport::MakeTone(source, c.seconds);
    else
        MakeVideo(source, c.seconds);
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    if (c.range) {
        options.C4_C5 = true;
        // Whole seconds go into the third and sixth fields, the seconds of the start and of the
        // length, with hours and minutes left at 0.
        options.C4_01 = {0, 0, int(c.range->start), 0, 0, int(c.range->length)};
    }
    const QByteArray standardError = ConverterStandardError(options, source, dir / "out.mp3");
    // Only a status line redrawn with '\r' puts the splits this test is about inside the
    // converter's own lines.
    ASSERT_TRUE(standardError.contains('\r')) << "the converter redraws its status line";

    // Pieces of 1 byte split every line at every byte; the whole buffer at once splits none.
    for (const qsizetype chunkSize : {qsizetype(1), qsizetype(7), qsizetype(64), standardError.size()}) {
        SCOPED_TRACE(chunkSize);
        const Reading reading = Feed(standardError, chunkSize, TimeRangeOf(options));
        ASSERT_TRUE(reading.duration.has_value());
        // The duration read is the source's full length, also when a range is set.
        EXPECT_NEAR(*reading.duration, c.seconds, 0.05);
        EXPECT_TRUE(reading.neverFell);
        ASSERT_TRUE(reading.finalFraction.has_value());
        // The fraction is taken against the expected length: the range {2, 10} on a 4-second clip
        // leaves 2 seconds to write, so writing them reaches 1.0, not 0.2.
        EXPECT_NEAR(*reading.finalFraction, 1.0, 0.02) << "the whole expected length was written";
        if (chunkSize < standardError.size()) {
            // The whole buffer is one append and can report one change only, so two changes are
            // asked for only of smaller pieces.
            EXPECT_GE(reading.changes, 2) << "the duration, then the length written";
        }
    }
}

// Each instance is named after its case, so a failure names the source and range.
INSTANTIATE_TEST_SUITE_P(Sources, RealConverterOutput,
    testing::Values(RealCase{"Wav", "tone.wav", 3.0, std::nullopt},
                    RealCase{"VideoSoundTrack", "clip.mp4", 4.0, std::nullopt},
                    // Two seconds left after the start, shorter than the range's ten.
                    RealCase{"VideoRangeBeyondTheEnd", "clip.mp4", 4.0, TimeRange{2, 10}},
                    RealCase{"WavRangeInside", "tone.wav", 5.0, TimeRange{1, 2}}),
    [](const testing::TestParamInfo<RealCase> &info) { return std::string(info.param.name); });

struct LineCase
{
    const char *name;
    const char *bytes;
    std::optional<double> duration;
    double written;
    std::optional<double> fraction;
};

void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

class CraftedLines : public testing::TestWithParam<LineCase> {};

TEST_P(CraftedLines, GiveDurationWrittenAndFraction)
{
    const LineCase &c = GetParam();
    ConverterProgress progress;
    // The whole input goes in one append; the fraction is written over duration and stays unknown
    // while the duration is.
    progress.append(c.bytes);
    EXPECT_EQ(progress.duration(), c.duration);
    EXPECT_DOUBLE_EQ(progress.written(), c.written);
    EXPECT_EQ(progress.fraction(), c.fraction);
}

// Worked cases: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5 seconds; 5 of 20 seconds gives 0.25;
// 20.01 of 20 stops at 1.0; a time of 2 after 6 keeps 6, giving 0.6; a negative time, N/A, a line
// with no ending and a clock with a letter in it all leave written at 0.
INSTANTIATE_TEST_SUITE_P(Lines, CraftedLines, testing::Values(
    LineCase{"DurationWithStartAndBitRate", "  Duration: 01:02:03.50, start: 0.000000, bitrate: 128 kb/s\n",
             3723.5, 0, 0.0},
    LineCase{"StreamWithoutDuration", "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
                                      "size=     100kB time=00:00:05.00 bitrate= 163.8kbits/s speed=10x    \r",
             std::nullopt, 5.0, std::nullopt},
    LineCase{"NoDurationLineAtAll", "size=     100kB time=00:00:05.00 bitrate= 163.8kbits/s speed=10x\r",
             std::nullopt, 5.0, std::nullopt},
    LineCase{"QuarterWay", "  Duration: 00:00:20.00, bitrate: 1411 kb/s\r\n"
                           "size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    \r"
                           "size=     157kB time=00:00:05.00 bitrate=  64.2kbits/s speed= 140x    \r",
             20.0, 5.0, 0.25},
    LineCase{"WrittenBeyondTheDurationIsWhole", "  Duration: 00:00:20.00\nsize= 157kB time=00:00:20.01 speed=140x\n",
             20.0, 20.01, 1.0},
    LineCase{"VideoStatusLine", "  Duration: 00:00:10.00\nframe=   42 fps=0.0 q=-0.0 size= 1kB time=00:00:04.00 speed=8x\r",
             10.0, 4.0, 0.4},
    LineCase{"TimeBeforeTheStartAndNotAvailable", "  Duration: 00:00:10.00\n"
                                                 "size= 0kB time=-00:00:00.02 speed=N/A\r"
                                                 "size= 0kB time=N/A speed=N/A\r",
             10.0, 0, 0.0},
    LineCase{"TimeNeverGoesBack", "  Duration: 00:00:10.00\nsize= 1kB time=00:00:06.00\rsize= 1kB time=00:00:02.00\r",
             10.0, 6.0, 0.6},
    LineCase{"OnlyTheFirstDurationCounts", "  Duration: 00:00:10.00\n  Duration: 00:00:99.00\n", 10.0, 0, 0.0},
    // A tag's text is indented after its name and a colon; it is never read as
    // the converter's own line.
    LineCase{"TagsThatLookLikeStatus", "    comment         : size= 1kB time=09:00:00.00\n"
                                       "                    : Duration: 00:00:01.00\n"
                                       "  Duration: 00:00:10.00\n",
             10.0, 0, 0.0},
    LineCase{"UnfinishedLineIsNotRead", "  Duration: 00:00:10.00\nsize= 1kB time=00:00:05.00", 10.0, 0, 0.0},
    LineCase{"MalformedClocks", "  Duration: 00:0a:10.00\nsize= 1kB time=1:2\rsize= 1kB time=00:00:1e3\r",
             std::nullopt, 0, std::nullopt}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(ConverterProgress, KeepsLongLinesBounded)
{
    ConverterProgress progress;
    // Ten million bytes after the duration on one line: the duration is still read.
    progress.append("  Duration: 00:00:10.00, " + QByteArray(10'000'000, 'x') + '\n');
    // Ten million spaces between "size=" and the time: this line is not read to its end, so
    // written stays 0 until the short line after it gives 5 of 10, 0.5.
    progress.append("size=" + QByteArray(10'000'000, ' ') + "time=00:00:05.00\r");
    EXPECT_EQ(progress.duration(), 10.0);
    EXPECT_EQ(progress.fraction(), 0.0) << "a status line too long to keep is not read to its end";
    progress.append("size= 1kB time=00:00:05.00\r");
    EXPECT_EQ(progress.fraction(), 0.5);
}

struct LengthCase
{
    std::optional<double> duration;
    std::optional<TimeRange> range;
    std::optional<double> expected;
};

TEST(ConverterProgress, ExpectedLengthIsTheRangeOrWhatIsLeftAfterItsStart)
{
    // Traced: 60 seconds with {50, 20} leaves 60 − 50 = 10, shorter than 20; a start at 70 is past
    // the end and leaves 0; with no duration the range's 20 is taken as it is.
    const LengthCase cases[] = {
        {60, std::nullopt, 60},
        {std::nullopt, std::nullopt, std::nullopt},
        {60, TimeRange{10, 20}, 20},
        {60, TimeRange{50, 20}, 10},
        {60, TimeRange{70, 20}, 0},
        {std::nullopt, TimeRange{10, 20}, 20},
        {60, TimeRange{0, 0}, 0},
    };
    for (const LengthCase &c : cases)
        EXPECT_EQ(ExpectedLength(c.duration, c.range), c.expected);

    ConverterProgress empty(TimeRange{70, 20});
    empty.append("  Duration: 00:01:00.00\nsize= 0kB time=00:00:00.00\r");
    // With nothing to write the fraction stays unknown, neither 0 nor 1.
    EXPECT_EQ(empty.fraction(), std::nullopt) << "nothing to write: no fraction to show";
}

TEST(ConverterProgress, TimeRangeComesFromTheOptions)
{
    OptionSet options;
    options.C4_01 = {1, 2, 3, 0, 4, 5};
    // The range is off until C4_C5 is set, whatever C4_01 holds.
    EXPECT_FALSE(TimeRangeOf(options).has_value());
    options.C4_C5 = true;
    const std::optional<TimeRange> range = TimeRangeOf(options);
    ASSERT_TRUE(range.has_value());
    // The six fields are the hours, minutes and seconds of the start and then of the length: {1,
    // 2, 3, 0, 4, 5} gives 1·3600 + 2·60 + 3 = 3723 and 0·3600 + 4·60 + 5 = 245.
    EXPECT_EQ(range->start, 3723);
    EXPECT_EQ(range->length, 245);
}

struct JobCase
{
    const char *name;
    QByteArray lines; // shell words, each printed with printf
    std::vector<double> fractions; // the fractions that may be seen, in order
    bool fractionKnown;
};

void PrintTo(const JobCase &c, std::ostream *out)
{
    *out << c.name;
}

class JobProgress : public testing::TestWithParam<JobCase> {};

TEST_P(JobProgress, FollowsWhatTheConverterPrints)
{
    const JobCase &c = GetParam();
    Folder dir;
    const fs::path source = dir / "a.wav";
    testsupport::WriteBytes(source, "RIFF");
    // The fake prints the FAKE_LINES words in place of a real conversion, so the job's progress
    // comes from exactly these lines.
    testsupport::InstallFakeConverter(testsupport::Fake::PrintProgress, {{"FAKE_LINES", c.lines.toStdString()}});
    OptionSet options;
    ConversionJob job(options, source, dir / "a.mp3", FindConverter());
    std::vector<std::optional<double>> seen;
    // Each progressed signal records the fraction known at that moment.
    QObject::connect(&job, &ConversionJob::progressed, [&] { seen.push_back(job.progress().fraction()); });
    const ConversionResult result = batchsupport::RunToEnd(job);
    testsupport::RemoveFakeConverter();

    EXPECT_EQ(result.outcome, ConversionOutcome::Converted) << result.reason.toStdString();
    ASSERT_FALSE(seen.empty());
    std::size_t next = 0;
    // `next` only moves forward, so the seen fractions must follow the order of c.fractions: 0,
    // 0.25, 0.25, 1.0 passes, while 0.5 then 0.25 runs `next` past the end.
    for (const std::optional<double> &fraction : seen) {
        // Each fraction seen must be known, or each unknown, as the case says.
        ASSERT_EQ(fraction.has_value(), c.fractionKnown);
        if (!fraction)
            continue;
        while (next < c.fractions.size() && c.fractions[next] != *fraction)
            ++next;
        EXPECT_LT(next, c.fractions.size()) << *fraction << " out of order or unexpected";
    }
    if (c.fractionKnown) {
        // The job's last progress is the last line's fraction: 10.02 written of 10 seconds, held
        // at 1.0.
        EXPECT_EQ(seen.back(), c.fractions.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, JobProgress, testing::Values(
    JobCase{"Rising",
            "'  Duration: 00:00:10.00, bitrate: 1411 kb/s\\n' 'size=  0kB time=00:00:00.00 speed=N/A\\r' "
            "'size=  1kB time=00:00:02.50 speed=5x\\r' 'size=  2kB time=00:00:05.00 speed=5x\\r' "
            "'size=  4kB time=00:00:10.02 speed=5x\\n'",
            {0.0, 0.25, 0.5, 1.0}, true},
    JobCase{"NoDuration",
            "'  Duration: N/A, bitrate: N/A\\n' 'size=  1kB time=00:00:02.50 speed=5x\\r' "
            "'size=  2kB time=00:00:05.00 speed=5x\\n'",
            {}, false}),
    [](const testing::TestParamInfo<JobCase> &info) { return std::string(info.param.name); });

} // namespace
