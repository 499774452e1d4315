#include "batchsupport.h"
#include "converter/converter.h"
#include "formatrows.h"
#include "prooffixtures.h"
#include "testsupport.h"
#include "loudness/loudnessmeter.h"
#include "loudness/truepeak.h"
#include "options/optionset.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace sorvane;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

// Makes `file` from one of the converter's test sources and filters.
void MakeSignal(const fs::path &file, const QString &lavfi, const QStringList &output = {})
{
    QProcess ffmpeg;
    ffmpeg.start(FindConverter(), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", lavfi} + output
                                      + QStringList{QString::fromStdString(file.string())});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
}

struct Measured
{
    std::optional<Loudness> loudness;
    FailureReason failure;
};

Measured Measure(const fs::path &file, const OptionSet &options = OptionSet())
{
    LoudnessMeter meter(FindConverter(), options, file);
    Measured measured;
    QObject::connect(&meter, &LoudnessMeter::finished, [&](const std::optional<Loudness> &l, const FailureReason &f) {
        measured = {l, f};
    });
    QSignalSpy finished(&meter, &LoudnessMeter::finished);
    meter.start();
    EXPECT_TRUE(finished.wait(60000)) << "the measuring did not end";
    return measured;
}

// The integrated loudness and true peak (dBTP) the converter's own ebur128 filter gives.
std::pair<double, double> ConvertersFigures(const fs::path &file)
{
    QProcess ffmpeg;
    ffmpeg.start(FindConverter(), {"-nostdin", "-hide_banner", "-i", QString::fromStdString(file.string()), "-vn", "-af",
                                   "ebur128=peak=true:framelog=verbose", "-f", "null", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QString summary = log.mid(log.lastIndexOf(u"Summary:"));
    const auto figure = [&](const QString &pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(summary);
        return match.hasMatch() ? match.captured(1).toDouble() : NAN;
    };
    return {figure(QStringLiteral(R"(I:\s+(-?[\d.]+) LUFS)")), figure(QStringLiteral(R"(Peak:\s+(-?[\d.]+) dBFS)"))};
}

// The volume list's rows after the catalogue's eight.
constexpr int TrackMinus14Row = 8;
constexpr int TrackMinus23Row = 10;
constexpr int AlbumMinus14Row = 11;
constexpr int ReplayGainRow = 12;

// A sine at `lufs` (its loudness as a stereo pair), `seconds` long.
void MakeSineAt(const fs::path &file, double lufs, double seconds = 8, int frequency = 1000)
{
    fs::create_directories(file.parent_path());
    const double amplitude = 8 * std::pow(10.0, lufs / 20); // 1 kHz stereo at A dBFS measures A LUFS
    MakeSignal(file,
               QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2,volume=%3")
                   .arg(frequency)
                   .arg(seconds)
                   .arg(amplitude),
               {"-af", "pan=stereo|c0=c0|c1=c0"});
}

// Clicks near full scale in silence: a peak that holds any gain back.
void MakeClicks(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    MakeSignal(file, QStringLiteral("anoisesrc=color=white:amplitude=0.99:duration=0.005,apad=whole_dur=8"));
}

void ChooseLevelling(OptionSet &options, const fs::path &folder, int volumeRow, int formatRow = FlacRow)
{
    options.C1_02.setItemIndex(2);
    options.C1_03 = folder;
    options.C3_01.setItemIndex(formatRow);
    options.C3_05.setItemIndex(volumeRow);
}

// The file's fields by name; MP4's freeform iTunes items by their own name.
std::map<std::string, std::string> Fields(const fs::path &file)
{
    std::map<std::string, std::string> fields;
    const TagLib::FileRef ref(file.c_str());
    if (ref.isNull())
        return fields;
    for (const auto &[name, values] : ref.file()->properties())
        fields[name.to8Bit(true)] = values.toString().to8Bit(true);
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(ref.file()))
        for (const auto &[name, item] : mp4->tag()->itemMap())
            if (name.startsWith("----:com.apple.iTunes:"))
                fields[name.substr(22).to8Bit(true)] = item.toStringList().toString().to8Bit(true);
    return fields;
}

} // namespace

// Known signals: the loudness and true peak agree with the converter's own
// meter within 0.1 LU; a 1 kHz stereo sine at -23 dBFS is -23.0 LUFS (EBU
// Tech 3341, case 1); one channel is one speaker; the low-frequency channel
// of a 5.1 mix does not count.
TEST(Loudness, KnownSignalsMeasureAsTheConvertersMeter)
{
    Folder folder;
    const double sineAmplitude = std::pow(10.0, -23.0 / 20);
    struct Case
    {
        const char *name;
        QString lavfi;
        QStringList output;
        std::optional<double> expected;
    } cases[] = {
        {"tech3341.wav", QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=20,volume=%1").arg(sineAmplitude * 8),
         {"-af", "pan=stereo|c0=c0|c1=c0"}, -23.0}, // the sine source peaks at 1/8
        {"pink.flac", QStringLiteral("anoisesrc=color=pink:amplitude=0.3:duration=15:seed=7"), {"-ac", "2"}, {}},
        {"mono.wav", QStringLiteral("sine=frequency=440:duration=10"), {}, {}},
        {"surround.wav", QStringLiteral("anoisesrc=color=pink:amplitude=0.2:duration=10:seed=3"),
         {"-af", "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeSignal(folder / c.name, c.lavfi, c.output);
        const Measured measured = Measure(folder / c.name);
        ASSERT_TRUE(measured.loudness) << measured.failure.text.toStdString();
        const auto [integrated, peak] = ConvertersFigures(folder / c.name);
        EXPECT_NEAR(measured.loudness->integrated(), integrated, 0.1);
        EXPECT_NEAR(measured.loudness->truePeakDecibels(), peak, 0.2);
        if (c.expected) {
            EXPECT_NEAR(measured.loudness->integrated(), *c.expected, 0.1);
        }
    }
}

// The true peak is libebur128's to a millionth, at each oversampling (four
// times, twice, none), whatever blocks the samples come in; a sine a quarter
// of the rate peaks 3 dB above its samples.
TEST(Loudness, TheTruePeakIsTheFieldsFigure)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.2f);
    std::vector<float> frames(2 * 30011);
    for (float &sample : frames)
        sample = noise(random);
    frames[2 * 20000] = 0.99f;
    frames[2 * 20001 + 1] = -0.98f;
    for (const long rate : {44100L, 96000L, 192000L}) {
        SCOPED_TRACE(rate);
        ebur128_state *reference = ebur128_init(2, unsigned(rate), EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(reference, nullptr);
        ebur128_add_frames_float(reference, frames.data(), frames.size() / 2);
        double expected = 0;
        for (unsigned channel = 0; channel < 2; ++channel) {
            double peak = 0;
            ebur128_true_peak(reference, channel, &peak);
            expected = std::max(expected, peak);
        }
        ebur128_destroy(&reference);

        TruePeakMeter meter(2, rate);
        std::size_t done = 0;
        for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(333)}) {
            meter.add(frames.data() + 2 * done, block);
            done += block;
        }
        meter.add(frames.data() + 2 * done, frames.size() / 2 - done);
        EXPECT_NEAR(meter.peak(), expected, 1e-6 * expected);
    }

    std::vector<float> quarterRate(4000);
    for (std::size_t i = 0; i < quarterRate.size(); ++i)
        quarterRate[i] = float(0.5 * std::sin(M_PI / 2 * double(i) + M_PI / 4));
    TruePeakMeter mono(1, 48000);
    mono.add(quarterRate.data(), quarterRate.size());
    EXPECT_NEAR(20 * std::log10(mono.peak() / (0.5 * M_SQRT1_2)), 3.0, 0.2);
}

TEST(Loudness, GainsTowardsATargetAreHeldUnderThePeakCeiling)
{
    Folder folder;
    MakeSineAt(folder / "quiet.wav", -30);
    MakeClicks(folder / "clicks.wav");
    MakeSignal(folder / "silence.wav", QStringLiteral("anullsrc=sample_rate=48000:channel_layout=stereo:duration=2"));
    const auto gain = [&](const char *name, double target) {
        const Measured measured = Measure(folder / name);
        EXPECT_TRUE(measured.loudness) << name;
        return measured.loudness ? GainTowards(target, *measured.loudness) : std::nullopt;
    };
    const std::optional<LevellingGain> quiet = gain("quiet.wav", -14);
    ASSERT_TRUE(quiet);
    EXPECT_NEAR(quiet->decibels, 16.0, 0.1);
    EXPECT_FALSE(quiet->held);
    const std::optional<LevellingGain> clicks = gain("clicks.wav", -14);
    ASSERT_TRUE(clicks);
    EXPECT_TRUE(clicks->held);
    EXPECT_LT(clicks->decibels, 0.0);
    EXPECT_FALSE(gain("silence.wav", -14)) << "silence gets no gain";

    EXPECT_EQ(VolumeFilter(-3.2149), "volume=-3.21dB");
    EXPECT_EQ(VolumeFilter(6), "volume=6.00dB");
}

// A run levels each source to the target: its output measures the target
// within 0.2 LU; an album's songs share one gain and keep their balance; a
// source whose peak holds its gain back is reported and stays under the
// ceiling; a source that cannot be measured fails with the reason.
TEST(Loudness, ARunLevelsItsSources)
{
    Folder folder;
    // One name is not UTF-8: the converter reads it through a link.
    const std::vector<fs::path> album{folder / "in" / "loud.wav", folder / "in" / "soft \x89\xb9.wav"};
    MakeSineAt(album[0], -18, 8, 500);
    MakeSineAt(folder / "in" / "soft.wav", -35);
    fs::rename(folder / "in" / "soft.wav", album[1]);
    OptionSet options;
    ChooseLevelling(options, folder / "track", TrackMinus23Row);
    {
        BatchRun run(options, album, 2);
        const BatchReport report = RunToEnd(run);
        EXPECT_EQ(report.converted, 2);
        EXPECT_TRUE(report.belowTarget.empty());
    }
    for (const char *name : {"loud.flac", "soft \x89\xb9.flac"}) {
        const Measured output = Measure(folder / "track" / name);
        ASSERT_TRUE(output.loudness) << name;
        EXPECT_NEAR(output.loudness->integrated(), -23, 0.2) << name;
    }

    ChooseLevelling(options, folder / "album", AlbumMinus14Row);
    {
        BatchRun run(options, album);
        EXPECT_EQ(RunToEnd(run).converted, 2);
    }
    const Measured loud = Measure(folder / "album" / "loud.flac");
    const Measured soft = Measure(folder / "album" / "soft \x89\xb9.flac");
    ASSERT_TRUE(loud.loudness && soft.loudness);
    const Measured loudSource = Measure(album[0]);
    const Measured softSource = Measure(album[1]);
    ASSERT_TRUE(loudSource.loudness && softSource.loudness);
    EXPECT_NEAR(loud.loudness->integrated() - soft.loudness->integrated(),
                loudSource.loudness->integrated() - softSource.loudness->integrated(), 0.1)
        << "the balance is kept";
    EXPECT_NEAR(Loudness::together({&*loud.loudness, &*soft.loudness}).integrated(), -14, 0.2);

    MakeClicks(folder / "odd" / "clicks.wav");
    testsupport::WriteBytes(folder / "odd" / "junk.wav", "no sound");
    ChooseLevelling(options, folder / "odd-out", TrackMinus14Row);
    {
        BatchRun run(options, {folder / "odd" / "clicks.wav", folder / "odd" / "junk.wav"});
        const BatchReport report = RunToEnd(run);
        EXPECT_EQ(report.converted, 1);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].kind, FailureKind::LoudnessNotMeasured);
        EXPECT_EQ(report.belowTarget, std::vector<fs::path>{folder / "odd" / "clicks.wav"});
    }
    const Measured clicks = Measure(folder / "odd-out" / "clicks.flac");
    ASSERT_TRUE(clicks.loudness);
    EXPECT_LE(clicks.loudness->truePeakDecibels(), PeakCeiling + 0.1);
}

// In the folder-sync mode a changed song is converted again alone, with the
// gain of its whole album, as in the first run.
TEST(Loudness, AChangedSongKeepsItsAlbumsGain)
{
    Folder folder;
    const std::vector<fs::path> album{folder / "in" / "a.wav", folder / "in" / "b.wav"};
    MakeSineAt(album[0], -18);
    MakeSineAt(album[1], -30);
    OptionSet options;
    ChooseLevelling(options, folder / "out", AlbumMinus14Row);
    options.C1_02.setItemIndex(4);
    {
        BatchRun run(options, album);
        ASSERT_EQ(RunToEnd(run).converted, 2);
    }
    const Measured first = Measure(folder / "out" / "b.flac");
    fs::last_write_time(album[1], fs::last_write_time(album[1]) + std::chrono::seconds(5));
    {
        BatchRun run(options, album);
        const BatchReport report = RunToEnd(run);
        EXPECT_EQ(report.converted, 1);
        EXPECT_EQ(report.skipped, 1);
    }
    const Measured again = Measure(folder / "out" / "b.flac");
    ASSERT_TRUE(first.loudness && again.loudness);
    EXPECT_NEAR(again.loudness->integrated(), first.loudness->integrated(), 0.05);
}

// The ReplayGain row leaves the audio as it is and writes the track's and
// the album's gain and peak, in each format's own way.
TEST(Loudness, TheReplayGainRowWritesTheFieldsOfEachFormat)
{
    Folder folder;
    const std::vector<fs::path> album{folder / "in" / "a.wav", folder / "in" / "b.wav"};
    MakeSineAt(album[0], -20);
    MakeSineAt(album[1], -26);
    struct Case
    {
        int formatRow;
        const char *extension;
        std::vector<std::string> fields;
    } cases[] = {
        {FlacRow, ".flac", {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"}},
        {Mp3Row, ".mp3", {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"}},
        {VorbisRow, ".ogg", {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"}},
        {OpusRow, ".opus", {"R128_TRACK_GAIN", "R128_ALBUM_GAIN"}},
        {AacRow, ".m4a", {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        OptionSet options;
        const fs::path out = folder / "out" += c.extension;
        ChooseLevelling(options, out, ReplayGainRow, c.formatRow);
        BatchRun run(options, album);
        ASSERT_EQ(RunToEnd(run).converted, 2);
        const auto fields = Fields(out / "a" += c.extension);
        for (const std::string &name : c.fields)
            EXPECT_TRUE(fields.count(name)) << name << " missing";
        if (c.formatRow == OpusRow) {
            EXPECT_EQ(fields.count("REPLAYGAIN_TRACK_GAIN"), 0u);
            EXPECT_NEAR(std::stoi(fields.at("R128_TRACK_GAIN")), -768, 3); // (-23 - -20) dB in Q7.8
        } else {
            EXPECT_EQ(fields.at("REPLAYGAIN_TRACK_GAIN"), "2.00 dB");
        }
        if (c.formatRow == FlacRow) {
            const Measured output = Measure(out / "a.flac");
            ASSERT_TRUE(output.loudness);
            EXPECT_NEAR(output.loudness->integrated(), -20, 0.1) << "the audio is left as it is";
        }
    }
}

// Keeping the source's format copies the audio, which takes no gain: each
// source is refused at once, and nothing is measured for it.
TEST(Loudness, ACopyTakesNoGain)
{
    Folder folder;
    MakeSineAt(folder / "in" / "a.wav", -20, 2);
    OptionSet options;
    ChooseLevelling(options, folder / "out", TrackMinus23Row, KeepFormatRow);
    BatchRun run(options, {folder / "in" / "a.wav"});
    QObject::connect(&run, &BatchRun::progressed, [&run] { EXPECT_FALSE(run.measuring()); });
    const BatchReport report = RunToEnd(run);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, FailureKind::CopyWithChanges);
}

// Stopping a run while it measures ends it at once, with nothing converted.
TEST(Loudness, AStopWhileMeasuringEndsTheRun)
{
    Folder folder;
    MakeSineAt(folder / "in" / "long.wav", -20, 600);
    OptionSet options;
    ChooseLevelling(options, folder / "out", TrackMinus23Row);
    BatchRun run(options, {folder / "in" / "long.wav"});
    QTimer::singleShot(200, &run, [&run] {
        EXPECT_TRUE(run.measuring());
        run.cancel();
    });
    const BatchReport report = RunToEnd(run);
    EXPECT_EQ(report.converted, 0);
    EXPECT_FALSE(fs::exists(folder / "out" / "long.flac"));
}

// sorvane-batch measures before a plan or a dry run: the plan's record
// carries each source's loudness, --output applies exactly that and refuses
// to guess without it, and the dry run's lines are the lines a run starts.
TEST(Loudness, ThePlanCarriesTheLoudnessToOutputAndTheDryRun)
{
    Folder folder;
    const fs::path source = folder / "in" / "a.wav";
    MakeSineAt(source, -30);
    const fs::path settings = folder / "job.ini";
    testsupport::WriteBytes(settings, "[SET1]\nC1_02=2\nC1_03=" + QByteArray((folder / "run").c_str())
                                          + "\n[SET3]\nC3_01=7\nC3_05=10\n");
    const auto batch = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--settings", settings.string()});
        return prooffixtures::RunChild(prooffixtures::BatchPath(), arguments);
    };
    const prooffixtures::ChildResult plan = batch({"--plan", source.string()});
    ASSERT_EQ(plan.exitCode, 0) << plan.standardError.constData();
    const QList<QByteArray> fields = plan.standardOutput.split('\n').first().split('\t');
    ASSERT_EQ(fields.size(), 4) << plan.standardOutput.constData();
    const std::optional<SourceLoudness> planned = LoudnessFromFigures(fields[3]);
    ASSERT_TRUE(planned);
    EXPECT_NEAR(planned->track.integrated(), -30, 0.1);

    const prooffixtures::ChildResult copy = batch({"--plan", "--set", "C3_01=0", source.string()});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_TRUE(copy.standardOutput.startsWith("REFUSED\t")) << "a copy takes no gain: " << copy.standardOutput.constData();

    const prooffixtures::ChildResult unmeasured = batch({"--output", (folder / "x.flac").string(), source.string()});
    EXPECT_EQ(unmeasured.exitCode, 2);
    EXPECT_TRUE(unmeasured.standardError.contains("needs --loudness")) << unmeasured.standardError.constData();
    EXPECT_FALSE(fs::exists(folder / "x.flac"));

    // Figures that say -35 LUFS: the gain is +12 dB, whatever the source measures.
    const prooffixtures::ChildResult output
        = batch({"--output", (folder / "x.flac").string(), "--loudness", "-35,0.05,-35,0.05", source.string()});
    ASSERT_EQ(output.exitCode, 0) << output.standardError.constData();
    const Measured levelled = Measure(folder / "x.flac");
    ASSERT_TRUE(levelled.loudness);
    EXPECT_NEAR(levelled.loudness->integrated(), -18, 0.2);

    fs::create_directories(folder / "run");
    const prooffixtures::ChildResult lines = batch({"--dry-run", "--shell", source.string()});
    ASSERT_EQ(lines.exitCode, 0) << lines.standardError.constData();
    EXPECT_TRUE(lines.standardOutput.contains(" -af 'volume=7.00dB' ") || lines.standardOutput.contains(" -af volume=7.00dB "))
        << lines.standardOutput.constData();
    ASSERT_EQ(prooffixtures::RunChild("sh", {"-c", lines.standardOutput.toStdString()}).exitCode, 0);
    const QByteArray byHand = testsupport::ReadBytes(folder / "run" / "a.flac");
    fs::remove(folder / "run" / "a.flac");
    ASSERT_EQ(batch({source.string()}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadBytes(folder / "run" / "a.flac"), byHand) << "the dry run's line is the run's";
}
