/*
 * Runs ConversionJob with the converter FindConverter finds, on generated tones and crafted files,
 * then checks the outcome and what is left in the folder. A job writes into a hidden partial file
 * beside the output, named with a leading dot and the output's extension. After a failure or a
 * stop, an earlier output must stay byte for byte and no partial file may remain, so most tests
 * end by comparing Entries of the folder. Failures carry a FailureKind and a reason that ReasonOf
 * builds around the converter's own line. The source's date, the old output's permissions and
 * names that are not UTF-8 must come through too.
 */
#include "batchsupport.h"
#include "converter/converter.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/conversionjob.h"
#include "run/outputcheck.h"
#include "run/outputchecks.h"
#include "run/outputnames.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace std::chrono_literals;
using batchsupport::Entries;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

// Every job but the one given a missing program uses the converter FindConverter finds, so these
// tests run the real converter.
std::unique_ptr<ConversionJob> MakeJob(const OptionSet &options, const fs::path &source, const fs::path &output)
{
    return std::make_unique<ConversionJob>(options, source, output, FindConverter());
}

TEST(ConversionJob, ConvertsAndDatesReadOnlyAndOldSourcesAtFullPrecision)
{
    Folder dir;
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    // One date at the epoch and one later, each with nanoseconds, so the date copied onto the
    // output is checked to full precision.
    const fs::file_time_type dates[] = {
        batchsupport::FileTime(std::chrono::sys_days{std::chrono::January / 1 / 1970}, 1s + 123456789ns),
        batchsupport::FileTime(std::chrono::sys_days{std::chrono::March / 3 / 2021}, 13h + 7s + 987654321ns),
    };
    for (const fs::file_time_type &date : dates) {
        const fs::path source = dir / "read only.wav";
        const fs::path output = dir / "read only.mp3";
        batchsupport::MakeDatedTone(source, 0.3, date);
        // The source is read-only; the job must still read it and leave its date as it was.
        fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

        auto job = MakeJob(options, source, output);
        // Before it runs, the partial path is a dot-hidden name in the output's folder with the
        // output's extension.
        EXPECT_TRUE(job->partialPath().filename().string().starts_with('.'));
        EXPECT_EQ(job->partialPath().extension(), ".mp3");
        EXPECT_EQ(job->partialPath().parent_path(), dir.path());
        const ConversionResult result = RunToEnd(*job);
        EXPECT_EQ(result.outcome, ConversionOutcome::Converted) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.isEmpty());
        EXPECT_GT(fs::file_size(output), 0u);
        EXPECT_EQ(fs::last_write_time(output), date);
        EXPECT_EQ(fs::last_write_time(source), date);
        // Only the source and the output remain, so the partial file is gone.
        EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"read only.wav", "read only.mp3"}));
        // Both are removed each round; a leftover output would make the next job in mode 0 fail
        // with a taken name.
        fs::remove(source);
        fs::remove(output);
    }
}

// A file system of `kilobytes` of its own (tmpfs) at a temporary folder,
// taken away again at the end. Needs the right to mount (the tests run as root).
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes)
    {
        // Mounts a tmpfs of the given size over a fresh Folder. mounted() reports whether the
        // mount worked, so the tests can skip where that right is missing.
        m_mounted = prooffixtures::RunChild("mount", {"-t", "tmpfs", "-o", "size=" + std::to_string(kilobytes) + "k", "tmpfs",
                                                      m_dir.path().native()}).exitCode == 0;
    }
    ~SmallDisk()
    {
        // Unmounts only what it mounted. m_dir is destroyed after this body, so the tmpfs is gone
        // before its folder is removed.
        if (m_mounted)
            prooffixtures::RunChild("umount", {m_dir.path().native()});
    }
    bool mounted() const { return m_mounted; }
    const fs::path &path() const { return m_dir.path(); }
    fs::path operator/(const fs::path &name) const { return m_dir / name; }
    // Leaves about `bytes` free: the rest is taken by a file of its own.
    void leaveFree(std::uintmax_t bytes) const
    {
        // The old filler is removed first so the space it held counts as available again.
        fs::remove(m_dir / "filler");
        const std::uintmax_t available = fs::space(m_dir.path()).available;
        // The min keeps the size from going below zero: with 300000 bytes available and 100000
        // wanted, the filler takes 200000, and a wish above what is free gives an empty filler.
        testsupport::WriteBytes(m_dir / "filler", QByteArray(qsizetype(available - std::min(bytes, available)), 'f'));
    }

private:
    Folder m_dir;
    bool m_mounted = false;
};

// The disk fills while the converter writes its last bytes (its trailer),
// which it reports and then exits with 0: whatever the space left, an output
// is either whole, byte for byte the one a roomy disk gets, or it fails and
// replaces nothing, in the mode that never overwrites and in the mode that does.
TEST(ConversionJob, FullDiskNeverGivesACutOutput)
{
    Folder roomy;
    const fs::path tone = roomy / "tone.wav";
    testsupport::MakeTone(tone, 20);
    for (const int row : {Mp3Row, AacRow}) {
        OptionSet options;
        options.C3_01.setItemIndex(row);
        const std::string extension = *OutputExtension(options);
        const fs::path reference = roomy / ("reference" + extension);
        // The reference is made in the roomy folder; every successful run on the small disk must
        // match its bytes exactly.
        ASSERT_EQ(RunToEnd(*MakeJob(options, tone, reference)).outcome, ConversionOutcome::Converted);
        const QByteArray whole = testsupport::ReadBytes(reference);
        for (const int mode : {0, 1}) {
            options.C1_02.setItemIndex(mode);
            // Sized from the reference: a 320000-byte output gives 312 + 256 = 568 KiB.
            SmallDisk disk(int(whole.size() / 1024) + 256);
            if (!disk.mounted())
                GTEST_SKIP() << "no right to mount a small file system";
            // A link keeps the 20 s tone off the small disk, so only the output competes for its
            // space.
            fs::create_symlink(tone, disk / "a.wav");
            const fs::path output = disk / ("a" + extension);
            int failures = 0;
            // Free space falls short of the whole output by half of it, by 16, 8 and 4 KiB, then
            // by nothing.
            for (const qsizetype shortBy : {whole.size() / 2, qsizetype(16384), qsizetype(8192), qsizetype(4096), qsizetype(0)}) {
                fs::remove(output);
                if (mode == 1)
                    testsupport::WriteBytes(output, "what was there before");
                disk.leaveFree(std::uintmax_t(whole.size() - shortBy));
                const ConversionResult result = RunToEnd(*MakeJob(options, disk / "a.wav", output));
                const std::string at = "row " + std::to_string(row) + ", mode " + std::to_string(mode) + ", short by "
                    + std::to_string(shortBy) + ": " + result.reason.toStdString();
                std::set<std::string> expected{"a.wav", "filler"}; // and no partial file
                if (result.outcome == ConversionOutcome::Converted) {
                    EXPECT_EQ(testsupport::ReadBytes(output), whole) << at;
                } else {
                    ++failures;
                    // A failure here must be told as a full disk, in the converter's own words.
                    EXPECT_EQ(result.kind, FailureKind::DiskFull) << at;
                    EXPECT_TRUE(result.reason.contains("No space left on device")) << at;
                    if (mode == 1) {
                        EXPECT_EQ(testsupport::ReadBytes(output), "what was there before") << at;
                    }
                }
                // In mode 1 the output name exists either way, replaced whole or left untouched;
                // in mode 0 it exists only after a success.
                if (mode == 1 || result.outcome == ConversionOutcome::Converted)
                    expected.insert("a" + extension);
                EXPECT_EQ(Entries(disk.path()), expected) << at;
            }
            // Fewer than two failures means the full-disk path was never reached.
            EXPECT_GE(failures, 2) << "the disk never filled up";
        }
    }
}

// A time range that begins after the source's end gives a file without
// audio, which is no conversion.
TEST(ConversionJob, RangeBeyondTheEndIsAFailure)
{
    Folder dir;
    // A 1 s tone, so a start at 10 s lies past the end.
    testsupport::MakeTone(dir / "a.wav", 1);
    OptionSet options;
    options.C4_C5 = true;
    options.C4_01 = {0, 0, 10, 0, 0, 5}; // from 0:00:10 for 5 s
    for (const int row : {Mp3Row, AacRow}) {
        options.C3_01.setItemIndex(row);
        const ConversionResult result = RunToEnd(*MakeJob(options, dir / "a.wav", dir / ("a" + *OutputExtension(options))));
        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        EXPECT_EQ(result.reason, NoAudioInRangeReason);
        // No output and no partial file are left, for either format.
        EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"a.wav"});
    }
}

// Overwriting keeps the old file's permissions, and a file the user has
// write-protected is not replaced at all.
TEST(ConversionJob, OverwriteKeepsPermissionsAndSparesWriteProtectedFiles)
{
    Folder dir;
    const fs::path source = dir / "a.wav";
    const fs::path output = dir / "a.flac";
    testsupport::MakeTone(source, 0.2);
    OptionSet options;
    options.C1_02.setItemIndex(1);
    options.C3_01.setItemIndex(FlacRow);

    testsupport::WriteBytes(output, "private");
    // Owner read and write only, the permissions the replacement must take over.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
    auto job = MakeJob(options, source, output);
    EXPECT_FALSE(job->requestStop()) << "nothing runs before start()";
    EXPECT_EQ(RunToEnd(*job).outcome, ConversionOutcome::Converted);
    EXPECT_NE(testsupport::ReadBytes(output), "private");
    EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    testsupport::WriteBytes(output, "protected");
    // Without owner write the file counts as protected. DecideOutput refuses it up front, and a
    // job made anyway refuses again when it runs.
    fs::permissions(output, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(DecideOutput(options, source, {}, IsRegularFile).refusal, OutputWriteProtectedReason);
    const ConversionResult refused = RunToEnd(*MakeJob(options, source, output)); // protected meanwhile
    EXPECT_EQ(refused.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(refused.reason, OutputWriteProtectedReason);
    EXPECT_EQ(testsupport::ReadBytes(output), "protected");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.wav", "a.flac"}));
}

// A failing codec in mode 1: the converter's informative line is the reason, the
// file that lay at the output name is untouched, nothing else is left behind.
TEST(ConversionJob, FailureKeepsTheExistingOutputAndLeavesNothing)
{
    Folder dir;
    const fs::path source = dir / "a.wav";
    const fs::path output = dir / "a.m4a";
    testsupport::MakeTone(source, 0.3);
    testsupport::WriteBytes(output, "what was there before");
    OptionSet options;
    options.C1_02.setItemIndex(1);
    // This row's encoder is missing from the converter, which gives an EncoderMissing failure that
    // wraps the converter's line.
    options.C3_01.setItemIndex(M4aFaacRow);

    auto job = MakeJob(options, source, output);
    const ConversionResult result = RunToEnd(*job);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.kind, FailureKind::EncoderMissing);
    EXPECT_EQ(result.reason, ReasonOf(FailureKind::EncoderMissing, "Unknown encoder 'libfaac'").text);
    EXPECT_EQ(result.source, source);
    // The result names the source and output it was given, even when it fails.
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(testsupport::ReadBytes(output), "what was there before");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.wav", "a.m4a"}));
}

// The reasons of the real converter's refusals: the cause its words show, in
// our words where we tell it apart, then its informative line, with the
// output's name where it named the hidden file it was writing.
TEST(ConversionJob, FailureReasonIsTheConvertersInformativeLineAboutTheOutput)
{
    Folder dir;
    const fs::path source = dir / "a.wav";
    testsupport::MakeTone(source, 0.2);
    struct Case
    {
        // format, bitRate and volume are rows of C3_01, C3_02 and C3_05, and row 0 of each is the
        // default.
        int format, bitRate, volume;
        FailureKind kind;
        const char *words;
    };
    // The last case puts volume on format row 0, which copies frames, and the converter refuses
    // that because copied frames are not decoded.
    const Case cases[] = {
        {1, 0, 0, FailureKind::ConverterSaid, "Unable to find a suitable output format for 'a.4xm'"},
        {3, 0, 0, FailureKind::EncoderMissing, "Unknown encoder 'libamr_nb'"},
        {9, 0, 0, FailureKind::SettingsNotSupported, "Sample rate 8000Hz required for GSM, got 44100Hz"},
        {17, 0, 0, FailureKind::ConverterSaid, "Codec pcm_s16be not supported in WAVE format"},
        {12, 1, 0, FailureKind::SettingsNotSupported, "bitrate 16 is not allowed in mp2"},
        {0, 0, 1, FailureKind::CopyWithChanges, "-acodec copy and -vol are incompatible (frames are not decoded)"},
    };
    for (const Case &c : cases) {
        OptionSet options;
        options.C3_01.setItemIndex(c.format);
        options.C3_02.setItemIndex(c.bitRate);
        options.C3_05.setItemIndex(c.volume);
        // When OutputExtension has no value for the row, the name ends in .wav.
        const fs::path output = dir / "out" / ("a" + OutputExtension(options).value_or(".wav"));
        // A subfolder apart from the source, so is_empty can show that nothing, no partial either,
        // was left behind.
        fs::create_directories(output.parent_path());
        auto job = MakeJob(options, source, output);
        const ConversionResult result = RunToEnd(*job);
        EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
        EXPECT_EQ(result.kind, c.kind) << c.words;
        EXPECT_EQ(result.reason, ReasonOf(c.kind, c.words).text);
        EXPECT_TRUE(fs::is_empty(output.parent_path())) << output;
    }
}

// Sources the converter cannot read as audio: the cause in our words, then
// its line that tells it, never the warning it gives on the way.
TEST(ConversionJob, SourcesWithoutReadableAudioAreToldApart)
{
    Folder dir;
    testsupport::WriteBytes(dir / "text.mp3", "a note, not a song\n");
    testsupport::WriteBytes(dir / "empty.ogg", "");
    testsupport::WriteBytes(dir / "text.flac", "a note, not a song\n");
    testsupport::WriteBytes(dir / "empty.flac", "");
    // A video without audio, which the converter makes itself from its lavfi test source.
    const prooffixtures::ChildResult video = prooffixtures::RunChild(
        PathFromQt(FindConverter()), {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=32x32",
                                      "-c:v", "mpeg4", (dir / "picture.mp4").native()});
    ASSERT_EQ(video.exitCode, 0) << video.standardError.constData();
    const struct
    {
        const char *source;
        FailureKind kind;
        const char *words;
    } cases[] = {
        {"text.mp3", FailureKind::SourceUnreadable, "Failed to read frame size"},
        {"empty.ogg", FailureKind::SourceUnreadable, "empty.ogg: End of file"},
        {"text.flac", FailureKind::SourceUnreadable, "Cannot determine format of input stream"},
        {"empty.flac", FailureKind::SourceUnreadable, "Output file #0 does not contain any stream"},
        {"picture.mp4", FailureKind::SourceWithoutAudio, "Output file #0 does not contain any stream"},
    };
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    for (const auto &c : cases) {
        const ConversionResult result = RunToEnd(*MakeJob(options, dir / c.source, dir / "out.mp3"));
        EXPECT_EQ(result.kind, c.kind) << c.source;
        // startsWith, because the reason may go on after the converter's line. The empty FLAC and
        // the picture share those words but differ in kind.
        EXPECT_TRUE(result.reason.startsWith(FailureText(c.kind) + ": " + c.words)) << result.reason.toStdString();
        EXPECT_FALSE(fs::exists(dir / "out.mp3"));
    }
}

TEST(ConversionJob, StopKeepsTheExistingOutputAndLeavesNothing)
{
    Folder dir;
    const fs::path source = dir / "long.wav";
    const fs::path output = dir / "long.mp3";
    // 120 s, long enough that the stop lands while the converter is still writing.
    testsupport::MakeTone(source, 120);
    testsupport::WriteBytes(output, "what was there before");
    OptionSet options;
    options.C1_02.setItemIndex(1);
    options.C3_01.setItemIndex(Mp3Row);

    auto job = MakeJob(options, source, output);
    bool stopAsked = false;
    // The stop is asked for once the job's partial path is there, and stopAsked records that it
    // was.
    const auto stopper = batchsupport::StopWhenWriting([&] { return job->partialPath(); },
                                                       [&] { return job->requestStop(); }, stopAsked);
    const ConversionResult result = RunToEnd(*job);
    EXPECT_TRUE(stopAsked) << "the converter writes the hidden file while it works";
    EXPECT_EQ(result.outcome, ConversionOutcome::Stopped);
    // A stopped job has nothing running, so a second request returns false.
    EXPECT_FALSE(job->requestStop()) << "nothing left to stop";
    EXPECT_EQ(testsupport::ReadBytes(output), "what was there before");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"long.wav", "long.mp3"}));
}

TEST(ConversionJob, ModeZeroNeverReplacesANameTakenMeanwhile)
{
    Folder dir;
    const fs::path source = dir / "a.wav";
    const fs::path output = dir / "a.flac";
    testsupport::MakeTone(source, 0.3);
    OptionSet options;
    options.C3_01.setItemIndex(FlacRow);

    auto job = MakeJob(options, source, output);
    // The name is taken after the job is made but before it runs; in mode 0 the job must fail
    // rather than replace that file.
    testsupport::WriteBytes(output, "taken after the name was chosen");
    const ConversionResult result = RunToEnd(*job);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.reason, OutputNameTakenReason);
    EXPECT_EQ(testsupport::ReadBytes(output), "taken after the name was chosen");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.wav", "a.flac"}));
}

TEST(ConversionJob, VanishedSourceAndMissingProgramFailWithAReason)
{
    Folder dir;
    OptionSet options;
    options.C3_01.setItemIndex(FlacRow);
    // No file was ever written at this source path.
    auto vanished = MakeJob(options, dir / "gone.wav", dir / "gone.flac");
    ConversionResult result = RunToEnd(*vanished);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_EQ(result.reason, SourceMissingReason);

    testsupport::MakeTone(dir / "a.wav", 0.2);
    // The converter path points at a program that does not exist, so the process cannot start.
    ConversionJob unstartable(options, dir / "a.wav", dir / "a.flac", QtPath(dir / "no-such-program"));
    result = RunToEnd(unstartable);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    // startsWith, since the reason goes on past the fixed text.
    EXPECT_TRUE(result.reason.startsWith(ConverterNotStartedReason)) << result.reason.toStdString();
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"a.wav"});
}

// Names in a legacy code page are bytes QString cannot carry: they reach the
// converter through links, and the output gets its byte name.
TEST(ConversionJob, ConvertsNamesThatAreNotUtf8)
{
    Folder dir;
    const std::string sjisFolder = "\x83\x74\x83\x48\x83\x8B\x83\x5F"; // "フォルダ" in code page 932
    const std::string sjisName = "\x89\xb9\x8a\x79";                  // "音楽" in code page 932
    fs::create_directory(dir / sjisFolder);
    const fs::path source = dir / sjisFolder / (sjisName + ".wav");
    const fs::path output = dir / sjisFolder / (sjisName + ".flac");
    testsupport::MakeTone(dir / "plain.wav", 0.3);
    fs::rename(dir / "plain.wav", source);
    // The name must truly be one QString cannot hold, or the test would prove nothing.
    ASSERT_FALSE(IsQtRepresentable(source));

    OptionSet options;
    options.C3_01.setItemIndex(FlacRow);
    auto job = MakeJob(options, source, output);
    // The partial file sits inside the byte-named folder itself.
    EXPECT_TRUE(PathBytes(job->partialPath()).startsWith(PathBytes(dir / sjisFolder)));
    const ConversionResult result = RunToEnd(*job);
    EXPECT_EQ(result.outcome, ConversionOutcome::Converted) << result.reason.toStdString();
    EXPECT_GT(fs::file_size(output), 0u);
    EXPECT_EQ(fs::last_write_time(output), fs::last_write_time(source));
    EXPECT_EQ(Entries(dir / sjisFolder), (std::set<std::string>{sjisName + ".wav", sjisName + ".flac"}));
    // The outer folder holds only the byte-named folder, so no link made to reach the converter is
    // left there.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{sjisFolder});
}

} // namespace
