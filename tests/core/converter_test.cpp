/*
 * Runs the converter program for real and through fakes, and checks how the program reads what the
 * converter wrote to standard error. For a real run, BuildCommandLine turns the options and paths
 * into an argument list, PrepareConverterProcess loads it into a QProcess, and the standard error
 * is fed, as it arrives, into an ErrorTail. The lines the tail keeps then go to ConverterReason
 * and ConverterFailureKind, together with pairs of a path and the name to show for it, so a reason
 * shows the second name of a pair in place of the path the converter wrote. ConverterProcess is
 * driven by fake converters, once for each way a run can end.
 */
#include "converter/commandline.h"
#include "converter/converter.h"
#include "converter/converterprocess.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "testsupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

TEST(Converter, FoundOnPath)
{
    // An empty result would mean no converter was found, so the remaining checks could not mean
    // anything; the message for a missing converter is also checked to name the program.
    const QString program = FindConverter();
    ASSERT_FALSE(program.isEmpty());
    EXPECT_TRUE(program.endsWith(QStringLiteral("/ffmpeg")));
    EXPECT_TRUE(ConverterNotFoundMessage().contains(QStringLiteral("ffmpeg")));
}

TEST(Converter, ConvertsWithTheArgumentListAndNoStandardInput)
{
    QTemporaryDir dir;
    // A space, double quotes and non-ASCII text in one folder name: the converter finds the source
    // and writes the output only if each path reaches it as one argument, unchanged.
    const fs::path folder = PathFromQt(dir.path()) / "with space \"quoted\" 日本語";
    fs::create_directories(folder);
    const fs::path source = folder / "tone 1.wav";
    testsupport::MakeTone(source, 0.5);

    OptionSet options;
    options.C3_01.setItemIndex(FlacRow);
    const fs::path output = folder / "tone 1.flac";
    QProcess process;
    PrepareConverterProcess(process, FindConverter(), BuildCommandLine(options, source, output));
    ErrorTail tail;
    // Standard error is read each time some arrives, so the tail holds the converter's last lines;
    // they are printed only when the exit code is not 0, to show why.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { tail.append(process.readAllStandardError()); });
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    // One minute for half a second of tone; ASSERT stops here, because the exit status and the
    // output read below mean nothing for a run that never ended.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << tail.lines().join('\n').toStdString();
    EXPECT_GT(fs::file_size(output), 0u);
}

TEST(Converter, FailingConversionGivesItsReasonWithTheNameAsked)
{
    QTemporaryDir dir;
    const fs::path missing = PathFromQt(dir.path()) / "missing.wav";
    QProcess process;
    // The source does not exist, so the converter fails on its input; the output asked for is the
    // same path with ".mp3" added, "…/missing.wav.mp3".
    PrepareConverterProcess(process, FindConverter(), BuildCommandLine(OptionSet(), missing, missing.string() + ".mp3"));
    ErrorTail tail;
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { tail.append(process.readAllStandardError()); });
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_NE(process.exitCode(), 0);
    // The pair maps the full temporary path to "missing.wav", so the converter's "<temporary
    // folder>/missing.wav: No such file or directory" comes back as "missing.wav: No such file or
    // directory".
    EXPECT_EQ(ConverterReason(tail.lines(), {{QtPath(missing), "missing.wav"}}),
              "missing.wav: No such file or directory");
}

// How a converter's run ended comes once, and never from inside start(), so
// whoever started it has returned before it hears of the end.
TEST(ConverterProcess, ReportsItsEndOnceFromTheEventLoop)
{
    // The run never converts a.wav; only the way it ends is checked.
    const CommandLine line = BuildCommandLine(OptionSet(), "a.wav", "a.mp3");
    using testsupport::Fake;
    struct Case
    {
        const char *name;
        std::optional<Fake> fake; // none: no program at all
        testsupport::FakeSettings settings;
        ConverterEnding ending;
    };
    const Case cases[] = {
        {"no program", std::nullopt, {}, ConverterEnding::FailedToStart},
        {"exit 0", Fake::ExitCode, {{"FAKE_EXIT_CODE", "0"}}, ConverterEnding::Succeeded},
        {"exit 4", Fake::ExitCode, {{"FAKE_EXIT_CODE", "4"}}, ConverterEnding::ExitCode},
        {"crash", Fake::Crash, {}, ConverterEnding::Crashed},
        {"hang", Fake::Hang, {}, ConverterEnding::TimedOut},
    };
    for (const Case &c : cases) {
        // A path that cannot exist, so start fails and the end must be FailedToStart, with a start
        // error that is not empty.
        QString program = QStringLiteral("/nonexistent/ffmpeg");
        if (c.fake) {
            testsupport::InstallFakeConverter(*c.fake, c.settings);
            // FindConverter is asked only after the fake is installed, so the program points at
            // that fake.
            program = FindConverter();
        }
        ConverterProcess process(program, line);
        // 300 ms is what the "hang" fake overruns to end as TimedOut; the 10-second wait below
        // leaves room for every case.
        process.setTimeLimit(std::chrono::milliseconds(300));
        std::vector<ConverterEnd> ends;
        QObject::connect(&process, &ConverterProcess::done, [&](const ConverterEnd &end) { ends.push_back(end); });
        process.start();
        // Checked right after start() returns: no end, not even FailedToStart, may be reported
        // from inside start().
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ends.empty(); }, 10000));
        // 50 ms more of the event loop, so a second report of the same end would arrive before the
        // count is checked.
        QTest::qWait(50);
        ASSERT_EQ(ends.size(), 1u) << c.name;
        EXPECT_EQ(ends[0].ending, c.ending) << c.name;
        // Only the "exit 4" case carries a code, 4; every other ending reports 0.
        EXPECT_EQ(ends[0].exitCode, c.ending == ConverterEnding::ExitCode ? 4 : 0);
        EXPECT_EQ(ends[0].startError.isEmpty(), c.ending != ConverterEnding::FailedToStart);
    }
    testsupport::RemoveFakeConverter();
}

TEST(ErrorTail, KeepsTheLastLinesWithinBounds)
{
    ErrorTail tail;
    // Carriage returns end lines as newlines do, so the redrawn "size=" lines count as lines, and
    // "partial" joins " line" from the next append; the empty and blank lines are not kept, since
    // the last line is "partial line".
    tail.append("first\r\nsize=   1kB\rsize=   2kB\r");
    tail.append("partial");
    tail.append(" line\n\n   \n");
    EXPECT_EQ(tail.lines().last(), "partial line");
    EXPECT_EQ(tail.lines().first(), "first");

    // 100000 lines of 100 'x' and then 1048576 'y' with no newline: the tail keeps at most
    // MaxLines + 1 lines, and the unfinished 'y' line, still counted as a line, is cut to
    // MaxLineLength.
    for (int i = 0; i < 100000; ++i)
        tail.append(QByteArray(100, 'x') + '\n');
    tail.append(QByteArray(1 << 20, 'y'));
    EXPECT_LE(tail.lines().size(), ErrorTail::MaxLines + 1);
    EXPECT_EQ(tail.lines().last().size(), ErrorTail::MaxLineLength);
}

// What the converter says of an output it did not finish, however many
// lines follow, also when it exits with 0 after it.
TEST(ErrorTail, KeepsTheWordsOfAnUnfinishedOutput)
{
    ErrorTail full;
    // The write failure comes before 2 * MaxLines lines of encoder statistics, more than the tail
    // keeps, yet writeFailure still gives it, and gives the trailer line, not the "Error closing
    // file" line after it.
    full.append("Output #0, mp3, to '/m/.sorvane-x.mp3':\nsize=  300kB time=00:00:19.00\r");
    full.append("Error writing trailer of /m/.sorvane-x.mp3: No space left on device\n");
    full.append("Error closing file /m/.sorvane-x.mp3: No space left on device\n");
    for (int i = 0; i < 2 * ErrorTail::MaxLines; ++i)
        full.append("[aac @ 0x55d] Qavg: 492.434\n");
    EXPECT_EQ(full.writeFailure(), "Error writing trailer of /m/.sorvane-x.mp3: No space left on device");
    EXPECT_FALSE(full.encodedNothing());

    ErrorTail empty;
    // This output ended with no failure written, only the converter's note that nothing was
    // encoded; encodedNothing tells that case apart from writeFailure.
    empty.append("video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
                 "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)\n");
    EXPECT_TRUE(empty.encodedNothing());
    EXPECT_TRUE(empty.writeFailure().isEmpty());
}

// What the converter wrote when it failed, cut to the lines its error tail
// keeps, and the reason each gives.
TEST(ConverterReason, TheInformativeLineOfWhatTheConverterWrote)
{
    const QString stream = QStringLiteral("  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, 1411 kb/s");
    const QString initializing = QStringLiteral("Error initializing output stream 0:0 -- Error while opening encoder for "
                                                "output stream #0:0 - maybe incorrect parameters such as bit_rate, rate, width or height");
    // The first pair is the source; the second maps the hidden working output to the name the user
    // asked for, which is how 'a.4xm' replaces './.sorvane-q4jcjjqwkz.4xm' in the expected
    // reasons.
    const QList<NamedFile> files{{"/music/a.wav", "a.wav"}, {"./.sorvane-q4jcjjqwkz.4xm", "a.4xm"}};
    const QList<std::pair<QStringList, QString>> cases{
        {{stream, "Unknown encoder 'libamr_nb'"}, "Unknown encoder 'libamr_nb'"},
        // the converter's own echo of the error after the message that explains it
        {{stream, "[NULL @ 0x5632e5515fc0] Unable to find a suitable output format for './.sorvane-q4jcjjqwkz.4xm'",
          "./.sorvane-q4jcjjqwkz.4xm: Invalid argument"},
         "Unable to find a suitable output format for 'a.4xm'"},
        {{"  Stream #0:0 -> #0:0 (pcm_s16le (native) -> gsm (libgsm))",
          "[libgsm @ 0x55b70786dd00] Sample rate 8000Hz required for GSM, got 44100Hz", initializing, "Conversion failed!"},
         "Sample rate 8000Hz required for GSM, got 44100Hz"},
        // one message over two lines from one component: its first line
        {{"Press [q] to stop, [?] for help",
          "[vorbis @ 0x5583df3a2d00] The encoder 'vorbis' is experimental but experimental codecs are not enabled, "
          "add '-strict -2' if you want to use it.",
          "[vorbis @ 0x5583df3a2d00] Alternatively use the non experimental encoder 'libvorbis'.", "Conversion failed!"},
         "The encoder 'vorbis' is experimental but experimental codecs are not enabled, add '-strict -2' if you want to use it."},
        // a nested component's line stands apart from its parent's
        {{"[libmp3lame @ 0x55cf756c8600] [Eval @ 0x7ffcaeafb860] Undefined constant or missing '(' in 'k'",
          "[libmp3lame @ 0x55cf756c8600] Unable to parse option value \"k\"",
          "[libmp3lame @ 0x55cf756c8600] Error setting option b to value k.", initializing, "Conversion failed!"},
         "Unable to parse option value \"k\""},
        // descriptions written after the message
        {{"[mp3 @ 0x560f3486afc0] Invalid audio stream. Exactly one MP3 audio stream is required.",
          "Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument",
          "Error initializing output stream 0:0 -- ", "Stream mapping:", "  Stream #0:0 -> #0:0 (copy)",
          "    Last message repeated 1 times"},
         "Invalid audio stream. Exactly one MP3 audio stream is required."},
        {{"  libpostproc    56.  6.100 / 56.  6.100", "/music/a.wav: No such file or directory"},
         "a.wav: No such file or directory"},
        {{stream, "-acodec copy and -vol are incompatible (frames are not decoded)"},
         "-acodec copy and -vol are incompatible (frames are not decoded)"},
        // an encoder's closing statistics after the cause
        {{"[aac @ 0x561c9d382ec0] Too many bits 8832.000000 > 6144 per frame requested, clamping to max",
          "av_interleaved_write_frame(): No space left on device", "Error writing trailer of ./.sorvane-q4jcjjqwkz.4xm: "
          "No space left on device", "[aac @ 0x561c9d382ec0] Qavg: 492.434"},
         "Error writing trailer of a.4xm: No space left on device"},
        // a warning on the way is not the cause
        {{"[mp3 @ 0x562f51374880] Format mp3 detected only with low score of 1, misdetection possible!",
          "[mp3 @ 0x562f51374880] Failed to read frame size: Could not seek to 1034.", "/music/a.wav: Invalid argument"},
         "Failed to read frame size: Could not seek to 1034."},
        {{"[ogg @ 0x56398e647940] Format ogg detected only with low score of 1, misdetection possible!",
          "/music/a.wav: End of file"},
         "a.wav: End of file"},
        {{"something went wrong"}, "something went wrong"},
        {{stream, "Conversion failed!"}, ""},
        {{}, ""},
    };
    // The last two cases give an empty reason: "Conversion failed!" after a stream line says
    // nothing of a cause, and no lines at all give nothing to say.
    for (const auto &[lines, reason] : cases)
        EXPECT_EQ(ConverterReason(lines, files), reason) << lines.join('\n').toStdString();
}

// The causes the program tells apart, from the converter's last lines; the
// source is the first file.
TEST(ConverterFailureKind, TheCauseTheConvertersWordsShow)
{
    // The same words on the source's path or on the output's path give the same kind, as the
    // Permission denied and No such file pairs show.
    const QList<NamedFile> files{{"/music/a.wav", "a.wav"}, {"./.sorvane-q4jcjjqwkz.mp3", "a.mp3"}};
    const QList<std::pair<QStringList, FailureKind>> cases{
        {{"/music/a.wav: Invalid data found when processing input"}, FailureKind::SourceUnreadable},
        {{"[ogg @ 0x5] Format ogg detected only with low score of 1, misdetection possible!", "/music/a.wav: End of file"},
         FailureKind::SourceUnreadable},
        {{"/music/a.wav: Permission denied"}, FailureKind::AccessDenied},
        {{"/music/a.wav: No such file or directory"}, FailureKind::FileMissing},
        {{"./.sorvane-q4jcjjqwkz.mp3: Permission denied"}, FailureKind::AccessDenied},
        {{"./.sorvane-q4jcjjqwkz.mp3: No such file or directory"}, FailureKind::FileMissing},
        {{"Output #0, mp3, to './.sorvane-q4jcjjqwkz.mp3':", "Output file #0 does not contain any stream"},
         FailureKind::SourceWithoutAudio},
        {{"-acodec copy and -vol are incompatible (frames are not decoded)"}, FailureKind::CopyWithChanges},
        {{"Filtering and streamcopy cannot be used together."}, FailureKind::CopyWithChanges},
        {{"Unknown encoder 'libfaac'"}, FailureKind::EncoderMissing},
        {{"[libopus @ 0x5] Specified sample rate 44100 is not supported",
          "Error initializing output stream 0:0 -- Error while opening encoder for output stream #0:0 - maybe "
          "incorrect parameters such as bit_rate, rate, width or height",
          "Conversion failed!"},
         FailureKind::SettingsNotSupported},
        {{"av_interleaved_write_frame(): No space left on device",
          "Error writing trailer of ./.sorvane-q4jcjjqwkz.mp3: No space left on device"},
         FailureKind::DiskFull},
        {{"Unable to find a suitable output format for './.sorvane-q4jcjjqwkz.4xm'",
          "./.sorvane-q4jcjjqwkz.4xm: Invalid argument"},
         FailureKind::ConverterSaid},
        {{}, FailureKind::ConverterSaid},
    };
    // Words the program has no kind for, such as the unsuitable output format, and an empty list
    // both fall to ConverterSaid.
    for (const auto &[lines, kind] : cases)
        EXPECT_EQ(ConverterFailureKind(lines, files), kind) << lines.join('\n').toStdString();
}

} // namespace
