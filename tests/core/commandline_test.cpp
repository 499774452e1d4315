/*
 * Checks how BuildCommandLine turns an OptionSet, a source path and an output path into a
 * converter command, both as one quoted text and as a separate argument list. Most tests first put
 * every audio list on row 0 through ChooseRowZero and then move one list or set one box, so each
 * case shows the single piece that change adds. Other tests cover the measuring line from
 * MeasureCommandLine, the one list a run waits on, and that building leaves the list's target
 * column unchanged. The last group checks that path bytes reach both views intact, whatever their
 * characters or length.
 */
#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/pathtext.h"

#include <gtest/gtest.h>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

// Goes through PathFromBytes, the same byte route the non-UTF-8 test at the end uses for its raw
// name.
fs::path P(const char *utf8)
{
    return PathFromBytes(QByteArray(utf8));
}

// All audio lists on row 0, both boxes clear, mode 0.
void ChooseRowZero(OptionSet &options)
{
    // C1_02 is the list OverwriteModeAddsYRightAfterInput steps through as the mode; the other
    // five lists are the ones whose pieces EachAudioPieceWithItsUnitStripped checks.
    for (OptionList *list : {&options.C1_02, &options.C3_01, &options.C3_02, &options.C3_03, &options.C3_04, &options.C3_05})
        list->setItemIndex(0);
}

TEST(BuildCommandLine, WorkedExample)
{
    OptionSet options;
    ChooseRowZero(options);
    // C4_C1 adds -threads 2. In the rows below, C3_01 row 13 gives libmp3lame, C3_02 row 13 gives
    // 128k, C3_03 row 8 gives 44100 and C3_04 row 2 gives two channels.
    options.C4_C1 = true;
    options.C3_01.setItemIndex(13);
    options.C3_02.setItemIndex(13);
    options.C3_03.setItemIndex(8);
    options.C3_04.setItemIndex(2);
    const CommandLine line = BuildCommandLine(options, P("/in/a.mp4"), P("/in/a.mp3"));
    // text() starts with ffmpeg and wraps each path in double quotes, while arguments() holds the
    // same pieces without the program name and with the paths bare.
    EXPECT_EQ(line.text(), "ffmpeg -i \"/in/a.mp4\" -threads 2 -flags bitexact -vn -acodec libmp3lame -ab 128k -ar 44100 -ac 2 \"/in/a.mp3\"");
    EXPECT_EQ(line.arguments(), QStringList({"-i", "/in/a.mp4", "-threads", "2", "-flags", "bitexact", "-vn",
                                             "-acodec", "libmp3lame", "-ab", "128k", "-ar", "44100", "-ac", "2", "/in/a.mp3"}));
}

// Row 0 of the format list still adds -acodec copy, and -threads is missing because C4_C1 stays
// false.
TEST(BuildCommandLine, AllRowZero)
{
    OptionSet options;
    ChooseRowZero(options);
    EXPECT_EQ(BuildCommandLine(options, P("/m/a.wav"), P("/m/a.wav.out")).text(),
              "ffmpeg -i \"/m/a.wav\" -flags bitexact -vn -acodec copy \"/m/a.wav.out\"");
}

TEST(BuildCommandLine, NoChosenRowCountsAsRowZero)
{
    // No list has a chosen row, yet the text matches the all-row-zero one, and the destination
    // mode reads as Beside.
    const OptionSet options; // the state of a first start
    const CommandLine line = BuildCommandLine(options, P("/m/a.wav"), P("/m/b.wav"));
    EXPECT_EQ(line.text(), "ffmpeg -i \"/m/a.wav\" -flags bitexact -vn -acodec copy \"/m/b.wav\"");
    EXPECT_EQ(options.destinationMode(), DestinationMode::Beside);
}

// A blank format list would copy each source beside itself, so a run waits
// for a row there; every other list may stay blank, as a first start leaves it.
TEST(ListToChooseBeforeRun, OnlyTheFormatList)
{
    OptionSet options;
    // C3_01 is returned until it has a row, and any row, even 0, clears it.
    EXPECT_EQ(ListToChooseBeforeRun(options), &options.C3_01);
    options.C3_01.setItemIndex(0);
    EXPECT_EQ(ListToChooseBeforeRun(options), nullptr);
}

TEST(BuildCommandLine, OverwriteModeAddsYRightAfterInput)
{
    OptionSet options;
    ChooseRowZero(options);
    options.C4_C1 = true;
    // Only mode 1 adds -y, placed right after the input path and before -threads; modes 0 and 2
    // add none.
    for (int mode : {0, 1, 2}) {
        options.C1_02.setItemIndex(mode);
        const QByteArray text = BuildCommandLine(options, P("/a.wav"), P("/b.wav")).text();
        if (mode == 1)
            EXPECT_TRUE(text.startsWith("ffmpeg -i \"/a.wav\" -y -threads 2 -flags")) << text.constData();
        else
            EXPECT_FALSE(text.contains(" -y")) << text.constData();
    }
}

TEST(BuildCommandLine, TimeRange)
{
    OptionSet options;
    ChooseRowZero(options);
    options.C4_C5 = true;
    // With the box on and C4_01 left at its default, the range still appears, as zeros, just
    // before -flags bitexact.
    EXPECT_TRUE(BuildCommandLine(options, P("/a"), P("/b")).text().contains(" -ss 00:00:00 -t 00:00:00 -flags bitexact"));

    // C4_01 holds the start's hours, minutes and seconds, then the length's: {1,2,3,0,45,0} gives
    // -ss 01:02:03 -t 00:45:00.
    options.C4_01 = {1, 2, 3, 0, 45, 0};
    const CommandLine line = BuildCommandLine(options, P("/a"), P("/b"));
    EXPECT_TRUE(line.text().contains(" -ss 01:02:03 -t 00:45:00 -flags"));
    EXPECT_TRUE(line.arguments().join(' ').contains("-ss 01:02:03 -t 00:45:00"));

    // Hours are not cut to two digits, so 100 stays 100, while minutes and seconds are padded to
    // two, as 7 becomes 07.
    options.C4_01 = {100, 7, 59, 0, 0, 9};
    EXPECT_TRUE(BuildCommandLine(options, P("/a"), P("/b")).text().contains(" -ss 100:07:59 -t 00:00:09"));

    options.C4_C5 = false;
    // Clearing the box drops the range even though C4_01 still holds values.
    EXPECT_FALSE(BuildCommandLine(options, P("/a"), P("/b")).text().contains("-ss"));
}

struct AudioPieceCase
{
    // A pointer to member, so one loop can choose which list of a fresh OptionSet moves off row 0.
    OptionList OptionSet::*list;
    int row;
    const char *piece;
};

TEST(BuildCommandLine, EachAudioPieceWithItsUnitStripped)
{
    // Each expected piece has a space on both sides, so a match cannot be the start of a longer
    // value; the values are bare, as in 16k, 8000 and 768.
    const AudioPieceCase cases[] = {
        {&OptionSet::C3_01, 2, " -acodec ac3 "},
        {&OptionSet::C3_01, 13, " -acodec libmp3lame "},
        {&OptionSet::C3_01, 18, " -acodec pcm_s16le "},
        {&OptionSet::C3_02, 1, " -ab 16k "},
        {&OptionSet::C3_02, 13, " -ab 128k "},
        {&OptionSet::C3_03, 1, " -ar 8000 "},
        {&OptionSet::C3_03, 7, " -ar 41000 "},
        {&OptionSet::C3_04, 1, " -ac 1 "},
        {&OptionSet::C3_05, 1, " -vol 128 "},
        {&OptionSet::C3_05, 7, " -vol 768 "},
    };
    for (const AudioPieceCase &c : cases) {
        OptionSet options;
        ChooseRowZero(options);
        (options.*c.list).setItemIndex(c.row);
        const QByteArray text = BuildCommandLine(options, P("/a"), P("/b")).text();
        EXPECT_TRUE(text.contains(c.piece)) << text.constData() << " lacks" << c.piece;
    }
    OptionSet options;
    ChooseRowZero(options);
    // Row 0 of the bit-rate, sample-rate, channel and volume lists adds nothing, unlike row 0 of
    // the format list.
    const QByteArray rowZero = BuildCommandLine(options, P("/a"), P("/b")).text();
    for (const char *absent : {" -ab ", " -ar ", " -ac ", " -vol "})
        EXPECT_FALSE(rowZero.contains(absent));
}

// A levelling row's piece is the source's measured gain in place of -vol;
// the ReplayGain row and a row whose source has no gain (silence) add none.
TEST(BuildCommandLine, LevellingRowsGiveTheMeasuredGain)
{
    // The gain is printed with two decimals and a dB suffix, so -3.2149 becomes -3.21dB and 12.5
    // becomes 12.50dB. Rows 10 and 12 with no gain add neither -af nor -vol.
    const struct
    {
        int row;
        std::optional<double> gain;
        QByteArray text;
        QList<QByteArray> arguments;
    } cases[] = {
        {8, -3.2149, " -af volume=-3.21dB ", {"-af", "volume=-3.21dB"}},
        {11, 12.5, " -af volume=12.50dB ", {"-af", "volume=12.50dB"}},
        {10, std::nullopt, "", {}},
        {12, std::nullopt, "", {}},
    };
    for (const auto &c : cases) {
        OptionSet options;
        ChooseRowZero(options);
        options.C3_05.setItemIndex(c.row);
        // The fourth argument carries the measured gain, and std::nullopt is a source without one.
        const CommandLine line = BuildCommandLine(options, P("/a"), P("/b"), c.gain);
        EXPECT_FALSE(line.text().contains(" -vol ")) << c.row;
        EXPECT_EQ(line.text().contains(" -af "), !c.text.isEmpty()) << c.row;
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(line.text().contains(c.text)) << line.text().constData();
            // -af and its value must be neighbouring entries; two entries are taken from where -af
            // sits and compared.
            EXPECT_TRUE(line.argumentBytes().mid(line.argumentBytes().indexOf("-af"), 2) == c.arguments);
        }
    }
}

// The measuring line decodes what the conversion would encode: the range
// and the channel count go with it, the format and rates do not.
TEST(MeasureCommandLine, DecodesTheConvertedStretchToFloatWav)
{
    OptionSet options;
    ChooseRowZero(options);
    options.C3_01.setItemIndex(13);
    options.C3_02.setItemIndex(13);
    options.C3_04.setItemIndex(1);
    options.C4_C5 = true;
    options.C4_01 = {0, 1, 2, 0, 0, 30};
    // The dash-led relative name reaches the converter as ./-a.wav, so it cannot read as an
    // option. The output goes to - as float WAV, and only the range and -ac 1 come from the
    // options, not the format or bit rate.
    EXPECT_EQ(MeasureCommandLine(options, P("-a.wav")).argumentBytes(),
              (QList<QByteArray>{"-nostdin", "-v", "error", "-i", "./-a.wav", "-ss", "00:01:02", "-t", "00:00:30", "-vn",
                                 "-sn", "-dn", "-ac", "1", "-c:a", "pcm_f32le", "-f", "wav", "-"}));
}

TEST(BuildCommandLine, LeavesTargetColumnAsItFoundIt)
{
    OptionSet options;
    options.C3_01.setItemIndex(13);
    // The column is set before building so the check below can show that building put it back as
    // it was.
    options.C3_01.setTargetColumn(2);
    BuildCommandLine(options, P("/a"), P("/b"));
    EXPECT_EQ(options.C3_01.targetColumn(), 2);
}

TEST(BuildCommandLine, PathsPassIntact)
{
    OptionSet options;
    ChooseRowZero(options);
    // Spaces, both kinds of quote, non-Latin text, a leading dash and percent signs; the text must
    // hold each one unescaped inside plain double quotes.
    const char *paths[] = {
        "/music/my song.wav",
        "/music/\"quoted\" 'single'.wav",
        "/音楽/変換 ～ テスト.wav",
        "/music/-leading dash.wav",
        "/music/emoji 🎵 #1 %20 &.wav",
    };
    for (const char *path : paths) {
        const CommandLine line = BuildCommandLine(options, P(path), P("/out/x.wav"));
        EXPECT_EQ(line.arguments().at(1), QString::fromUtf8(path));
        EXPECT_TRUE(line.text().contains(QByteArray("-i \"") + path + '"'));
    }
}

TEST(BuildCommandLine, LongLinesAreBuiltWhole)
{
    OptionSet options;
    // 12000 name bytes plus the slash and extension; the text must hold all of them and still end
    // with the quoted output.
    const QByteArray longName = "/" + QByteArray(12000, 'a') + ".wav";
    const CommandLine line = BuildCommandLine(options, PathFromBytes(longName), P("/b.wav"));
    EXPECT_GT(line.text().size(), 12000);
    EXPECT_TRUE(line.text().endsWith("\"/b.wav\""));
    EXPECT_EQ(line.arguments().at(1).size(), longName.size());
}

TEST(BuildCommandLine, NonUtf8PathBytesStayInTheText)
{
    OptionSet options;
    const QByteArray name = "/m/\x95\xcf\x8a\xb7.wav"; // code page 932 bytes
    const QByteArray text = BuildCommandLine(options, PathFromBytes(name), P("/o.wav")).text();
    // The text is a byte array, so bytes that are not valid UTF-8 stay exactly as they were in the
    // path.
    EXPECT_TRUE(text.contains("-i \"" + name + '"'));
}

TEST(AsciiLower, OnlyAsciiLetters)
{
    // Only A to Z are lowered; the full-width letter keeps its case.
    EXPECT_EQ(AsciiLower(QStringLiteral("LIBMP3LAME_Ｘ")), QStringLiteral("libmp3lame_Ｘ"));
}

} // namespace
