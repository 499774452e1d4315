/*
 * Tests how presets are read, applied and saved: a preset file is split into lines at every kind
 * of break and loaded into the C2_00 list, and a chosen line sets the four audio lists (C3_04,
 * C3_01, C3_03, C3_02). The tests also cover how a line is composed and cleaned for saving, and
 * how SavePreset rewrites the file in the encoding it was read in. The helpers make a throwaway
 * file in a temporary folder, catch the Failure a call throws, and read or set the four lists'
 * rows as one AudioRows value. Most tests build a fresh OptionSet, fill C2_00 from a PresetFile,
 * act, and then compare rows, file bytes and list state. A failed save must leave all three as
 * they were.
 */
#include "failure.h"
#include "options/commatext.h"
#include "options/optionset.h"
#include "options/presets.h"
#include "paths/pathtext.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <optional>
#include <sys/resource.h>

using namespace sorvane;
namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// A preset line whose columns after the name are keys for the four lists; applied, it gives rows
// {1, 13, 4, 9}, as the ApplyPreset tests check.
const QString Voice = QStringLiteral("Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps");

// Owns a QTemporaryDir, so the folder and its one file go away with the object; file() names the
// same path whether or not anything was written.
class PresetFolder
{
public:
    fs::path file() const { return PathFromQt(m_folder.path()) / "profile.txt"; }
    // Replaces the whole file with bytes and returns its path, so the result can go straight into
    // a PresetFile.
    fs::path write(const QByteArray &bytes) const
    {
        WriteBytes(file(), bytes);
        return file();
    }

private:
    // Removed on destruction; VanishedFolderIsReported relies on this to make a later save fail.
    QTemporaryDir m_folder;
};

// Builds the bytes a code page 932 file is expected to gain when a line is appended to it.
QByteArray CodePage932(const QString &text)
{
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(text);
}

// Returns the message of the Failure the action throws; if nothing is thrown, the test is marked
// failed and an empty string is returned, so the comparison that follows fails too.
QString ExpectFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.message();
    }
    ADD_FAILURE() << "no Failure thrown";
    return {};
}

// The chosen row of each audio list, in the order RowsOf and ChooseRows use; -1 means no row is
// chosen.
struct AudioRows
{
    int channels, format, sampleRate, bitRate;
    bool operator==(const AudioRows &) const = default;
};

// Used by gtest when an AudioRows comparison fails, so each number is labelled with the list it
// came from.
std::ostream &operator<<(std::ostream &out, const AudioRows &rows)
{
    return out << "{C3_04 " << rows.channels << ", C3_01 " << rows.format << ", C3_03 " << rows.sampleRate
               << ", C3_02 " << rows.bitRate << "}";
}

AudioRows RowsOf(const OptionSet &options)
{
    return {options.C3_04.itemIndex(), options.C3_01.itemIndex(), options.C3_03.itemIndex(), options.C3_02.itemIndex()};
}

void ChooseRows(OptionSet &options, const AudioRows &rows)
{
    options.C3_04.setItemIndex(rows.channels);
    options.C3_01.setItemIndex(rows.format);
    options.C3_03.setItemIndex(rows.sampleRate);
    options.C3_02.setItemIndex(rows.bitRate);
}

// Appends `line` to C2_00, chooses it and applies it.
AudioRows ApplyLine(OptionSet &options, const QString &line)
{
    // appendRow returns the new row's index, and that row is chosen before ApplyPreset, which
    // works from C2_00's chosen row.
    options.C2_00.setItemIndex(options.C2_00.appendRow(line));
    ApplyPreset(options);
    return RowsOf(options);
}

} // namespace

// Each case pairs raw bytes with the lines expected. CR LF, LF and CR each end a line, and a final
// break adds no empty line. "\n\r" counts as two breaks, so "a\n\rb" gives a, "", b. Blanks and
// tabs inside a line are kept.
TEST(PresetFile, SplitsLinesAtEveryKindOfBreak)
{
    struct Case
    {
        QByteArray bytes;
        QStringList lines;
    };
    const QList<Case> cases{
        {"", {}},
        {"\r\n", {""}},
        {"a,b\r\nc,d\r\n", {"a,b", "c,d"}},
        {"a,b\nc,d\n", {"a,b", "c,d"}},
        {"a,b\rc,d\r", {"a,b", "c,d"}},
        {"a,b\r\nc,d", {"a,b", "c,d"}},
        {"a\n\rb\r\r\nc", {"a", "", "b", "", "c"}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {" a ,\t b \n", {" a ,\t b "}},
    };
    for (const Case &c : cases) {
        PresetFolder folder;
        const PresetFile file(folder.write(c.bytes));
        EXPECT_EQ(file.lines(), c.lines) << c.bytes.toStdString();
        OptionSet options;
        file.fillPresetList(options.C2_00);
        // The list holds one fixed row ahead of the file's lines, so line i of the file is row i +
        // 1.
        ASSERT_EQ(options.C2_00.rowCount(), c.lines.size() + 1);
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(options.C2_00.rowText(i + 1), c.lines.at(i));
        // Filling the list chooses no row.
        EXPECT_EQ(options.C2_00.itemIndex(), -1);
    }
}

// A missing file and a path that is a folder give the same Failure, naming the path as DisplayPath
// shows it.
TEST(PresetFile, MissingOrUnreadableFileNamesItsPath)
{
    PresetFolder folder;
    const fs::path path = folder.file();
    const QString expected = QStringLiteral("ファイル %1 は開けません").arg(DisplayPath(path));
    EXPECT_EQ(ExpectFailure([&] { PresetFile file(path); }), expected);
    fs::create_directory(path);
    EXPECT_EQ(ExpectFailure([&] { PresetFile file(path); }), expected);
}

TEST(ApplyPreset, VoiceChoosesItsRowsAndCallsEachHandlerTwice)
{
    OptionSet options;
    // C3_05 and C1_02 start off row 0 to show that applying leaves lists other than the four
    // alone.
    options.C3_05.setItemIndex(5);
    options.C1_02.setItemIndex(2);
    options.C3_01.setItemIndex(7);
    QStringList calls;
    const AudioRows rows = [&] {
        options.C2_00.setItemIndex(options.C2_00.appendRow(Voice));
        // The handler logs each call. Each of the four lists is called twice, first at row 0 and
        // then at its matched row, in the order C3_04, C3_01, C3_03, C3_02; only C3_01 has target
        // column 1 during its calls.
        ApplyPreset(options, [&](OptionList &list) {
            calls.append(QStringLiteral("%1:%2:%3").arg(list.name()).arg(list.itemIndex()).arg(list.targetColumn()));
        });
        return RowsOf(options);
    }();
    EXPECT_EQ(rows, (AudioRows{1, 13, 4, 9}));
    EXPECT_EQ(calls, QStringList({"C3_04:0:0", "C3_04:1:0", "C3_01:0:1", "C3_01:13:1", "C3_03:0:0", "C3_03:4:0",
                                  "C3_02:0:0", "C3_02:9:0"}));
    // After applying, every list's target column is back at 0.
    for (const OptionList *list : {&options.C2_00, &options.C3_01, &options.C3_02, &options.C3_03, &options.C3_04})
        EXPECT_EQ(list->targetColumn(), 0) << list->name().toStdString();
    // The selected text of C2_00 is the name column only, not the whole line.
    EXPECT_EQ(options.C2_00.getSelectedText(), "Voice");
    EXPECT_EQ(options.C3_05.itemIndex(), 5);
    EXPECT_EQ(options.C1_02.itemIndex(), 2);
}

TEST(ApplyPreset, FirstRowHoldingTheKeyWins)
{
    struct Case
    {
        QString line;
        AudioRows rows;
    };
    // Column 2 is the key of C3_04, column 3 of C3_01, column 4 of C3_03 and column 5 of C3_02. A
    // list whose key is empty or found in no row is left at row 0.
    const QList<Case> cases{
        {"a,,,,,28kbps", {0, 0, 0, 4}},
        {"a,,,,,24kbps", {0, 0, 0, 3}},
        {"a,,,,8000Hz", {0, 0, 1, 0}},
        {"a,,,LIBGSM", {0, 9, 0, 0}},
        {"a,,,WAV", {0, 16, 0, 0}},
        {"a,,,PCM", {0, 1, 0, 0}},
        {"a,,ｽﾃﾚｵ", {2, 0, 0, 0}},
        {"a,,,lame", {0, 0, 0, 0}}, // case-sensitive
        {"a,自動,自動,元のﾌｧｲﾙ形式を維持,自動,自動", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"name only", {0, 0, 0, 0}},
        // A space in a hand-written name shifts every later column one place right.
        {"My Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps", {0, 17, 0, 0}},
        {"\"My Voice\",MP3,1,LIBMP3LAME,22050Hz,64kbps", {1, 13, 4, 9}},
    };
    for (const Case &c : cases) {
        OptionSet options;
        // Every list starts away from row 0, so an expected 0 proves the list was reset.
        ChooseRows(options, {2, 30, 9, 18});
        int calls = 0;
        options.C2_00.setItemIndex(options.C2_00.appendRow(c.line));
        ApplyPreset(options, [&](OptionList &) { ++calls; });
        EXPECT_EQ(RowsOf(options), c.rows) << c.line.toStdString();
        // Four calls come from resetting every list to row 0, plus one for each key that matches.
        // Example: "a,,,LIBGSM" gives 4 + 1 = 5 calls. The line of row-0 texts matches row 0 in
        // all four lists, giving 4 + 0 + 4 = 8.
        const int matchedOffRowZero = (c.rows.channels > 0) + (c.rows.format > 0) + (c.rows.sampleRate > 0) + (c.rows.bitRate > 0);
        const int matchedRowZero = c.line.contains(u"自動") ? 4 : 0;
        EXPECT_EQ(calls, 4 + matchedOffRowZero + matchedRowZero) << c.line.toStdString();
    }
}

// A row with a column equal to the key goes before the first row holding it
// in a longer text. For every column of every row the lists had before the
// formats after XA were added, used as the key of all four lists, the choice
// is still the first row holding it; so stored presets keep their meaning.
TEST(ApplyPreset, EqualColumnChangesNoChoiceOfTheEarlierCatalogue)
{
    // Only the first 35 rows of C3_01 are the earlier catalogue; the other lists are used whole.
    constexpr int EarlierFormatRows = 35;
    const OptionSet catalogue;
    QStringList keys;
    // C3_05's columns are also used as keys, so texts from other lists are tried against the four
    // lists.
    for (const OptionList *list : {&catalogue.C3_01, &catalogue.C3_02, &catalogue.C3_03, &catalogue.C3_04, &catalogue.C3_05}) {
        const int rows = list == &catalogue.C3_01 ? EarlierFormatRows : list->rowCount();
        for (int row = 0; row < rows; ++row)
            keys += list->rowColumns(row);
    }
    ASSERT_GT(keys.size(), 150);
    // The older rule: the first row whose whole text contains the key, or row 0 if none does.
    // Agreement with it for every key shows the equal-column rule changes nothing here.
    const auto firstHolding = [](const OptionList &list, const QString &key) {
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.rowText(row).contains(key))
                return row;
        return 0;
    };
    for (const QString &key : keys) {
        OptionSet options;
        const AudioRows expected{firstHolding(options.C3_04, key), firstHolding(options.C3_01, key),
                                 firstHolding(options.C3_03, key), firstHolding(options.C3_02, key)};
        // The key fills every key column, so all four lists are searched for it at once.
        EXPECT_EQ(ApplyLine(options, QStringList{"n", "x", key, key, key, key}.join(u',')), expected)
            << key.toStdString();
    }
}

// The formats added after XA: a key equal to their codec column finds them,
// though "AAC" is part of "LIBFAAC" in row 11 and "VORBIS" is row 14's own.
TEST(ApplyPreset, KeysOfTheAddedFormatsFindTheirRows)
{
    // Each key is paired with the C3_01 row it must reach. "AAC" reaches row 35 through an equal
    // column, ahead of row 11 whose text contains it. "FAAC" falls back to row 11, the first row
    // holding it.
    const QList<std::pair<QString, int>> cases{
        {"AAC", 35}, {"LIBVORBIS", 36}, {"LIBOPUS", 37}, {"ALAC", 38},
        {"VORBIS", 14}, {"LIBFAAC", 11}, {"FAAC", 11}, {"OPUS", 37},
    };
    for (const auto &[key, row] : cases) {
        OptionSet options;
        // The key sits in column 3, the column read by C3_01.
        EXPECT_EQ(ApplyLine(options, "n,x,," + key).format, row) << key.toStdString();
    }
}

TEST(ApplyPreset, FixedRowAndNoChosenRowSetEveryListToRowZero)
{
    // Row 0 of C2_00, the fixed row, and no chosen row both reset every list.
    for (int presetRow : {0, -1}) {
        OptionSet options;
        ChooseRows(options, {1, 13, 4, 9});
        options.C2_00.setItemIndex(presetRow);
        ApplyPreset(options);
        EXPECT_EQ(RowsOf(options), (AudioRows{0, 0, 0, 0}));
    }
}

// Every combination of the four lists, each also without a chosen row: the
// saved line, chosen later, gives back the rows (row 0 for an unchosen list).
TEST(PresetRoundTrip, EveryCombinationComesBack)
{
    // One target applies all the lines, so each application must overwrite every row the previous
    // one set.
    OptionSet source;
    OptionSet target;
    int combinations = 0;
    // Each loop starts at -1 to include an unchosen list.
    for (int channels = -1; channels < source.C3_04.rowCount(); ++channels)
        for (int format = -1; format < source.C3_01.rowCount(); ++format)
            for (int sampleRate = -1; sampleRate < source.C3_03.rowCount(); ++sampleRate)
                for (int bitRate = -1; bitRate < source.C3_02.rowCount(); ++bitRate) {
                    const AudioRows saved{channels, format, sampleRate, bitRate};
                    ChooseRows(source, saved);
                    const QString line = ComposePresetLine(CleanPresetName("Round trip"), source);
                    // An unchosen list writes an empty column, and an empty key leaves row 0.
                    const AudioRows expected{qMax(channels, 0), qMax(format, 0), qMax(sampleRate, 0), qMax(bitRate, 0)};
                    // ASSERT stops at the first mismatch instead of reporting thousands.
                    ASSERT_EQ(ApplyLine(target, line), expected) << line.toStdString();
                    ++combinations;
                }
    // 4 * 40 * 11 * 20 = 35200, which fixes the row counts at 3, 39, 10 and 19.
    EXPECT_EQ(combinations, 4 * 40 * 11 * 20);
}

TEST(ComposePresetLine, TakesTheDocumentedColumns)
{
    OptionSet options;
    // With no rows chosen, every column after the name is empty; with every row at 0, each list's
    // row-0 text is written.
    EXPECT_EQ(ComposePresetLine("n", options), "n,,,,,");
    ChooseRows(options, {0, 0, 0, 0});
    EXPECT_EQ(ComposePresetLine("n", options), "n,自動,自動,元のﾌｧｲﾙ形式を維持,自動,自動");
    ChooseRows(options, {2, 13, 8, 13});
    // C3_01 supplies both column 1 and column 3 ("MP3" and "LIBMP3LAME"), and composing must leave
    // its target column at 0.
    EXPECT_EQ(ComposePresetLine("Voice", options), "Voice,MP3,2,LIBMP3LAME,44100Hz,128kbps");
    EXPECT_EQ(options.C3_01.targetColumn(), 0);
}

TEST(CleanPresetName, KeepsTheNameOneColumn)
{
    struct Case
    {
        QString typed;
        QString cleaned;
    };
    // Commas, blanks, tabs, control characters and quotes become full-width forms or ideographic
    // spaces, so the name cannot split or quote its column; CR LF gives two spaces.
    const QList<Case> cases{
        {"Voice", "Voice"},
        {"a,b c", "a，b　c"},
        {"   ", "　　　"},
        {"a\tb", "a　b"},
        {"\"quoted", "＂quoted"},
        {"say \"hi\"", "say　＂hi＂"},
        {QString("a") + QChar(1) + "b" + QChar(0x7F) + "c\r\nd", "a　b　c　　d"},
        {"音声,メモ", "音声，メモ"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CleanPresetName(c.typed), c.cleaned) << c.typed.toStdString();
        // An empty name stays empty and is not checked as a column.
        if (c.cleaned.isEmpty())
            continue;
        // The cleaned name plus five columns must split into exactly six, with the name intact as
        // column 0.
        const QStringList columns = SplitCommaText(CleanPresetName(c.typed) + ",MP3,1,LIBMP3LAME,22050Hz,64kbps");
        EXPECT_EQ(columns.size(), 6) << c.typed.toStdString();
        EXPECT_EQ(columns.value(0), c.cleaned);
    }
}

// Saving appends the composed line and adds and chooses its row, but emits no changed signal and
// applies nothing, so the rows stay as chosen.
TEST(SavePreset, WritesTheLineAndChoosesTheNewRowWithoutApplyingIt)
{
    PresetFolder folder;
    const QByteArray before = "Old,MP3,1,LIBMP3LAME,22050Hz,64kbps\r\n";
    PresetFile file(folder.write(before));
    OptionSet options;
    file.fillPresetList(options.C2_00);
    ChooseRows(options, {2, 13, 8, 13});
    QSignalSpy notifications(&options.C2_00, &OptionList::changed);

    ASSERT_TRUE(SavePreset(file, options, "Voice"));

    EXPECT_EQ(ReadBytes(file.path()), before + "Voice,MP3,2,LIBMP3LAME,44100Hz,128kbps\r\n");
    EXPECT_EQ(file.lines().size(), 2);
    // Three rows: the fixed row, "Old" and the new "Voice".
    EXPECT_EQ(options.C2_00.rowCount(), 3);
    EXPECT_EQ(options.C2_00.itemIndex(), 2);
    EXPECT_EQ(options.C2_00.getSelectedText(), "Voice");
    EXPECT_EQ(notifications.count(), 0);
    EXPECT_EQ(RowsOf(options), (AudioRows{2, 13, 8, 13}));

    // The next start reads it back and choosing it gives the same rows.
    OptionSet restarted;
    // A new PresetFile reads the file from disk again.
    PresetFile(file.path()).fillPresetList(restarted.C2_00);
    ASSERT_TRUE(ChoosePreset(restarted, "Voice"));
    EXPECT_EQ(RowsOf(restarted), (AudioRows{2, 13, 8, 13}));
}

// An empty name returns false and leaves the file, the lines and the list unchanged.
TEST(SavePreset, EmptyNameSavesNothing)
{
    PresetFolder folder;
    const QByteArray before = "a,b\n";
    PresetFile file(folder.write(before));
    OptionSet options;
    file.fillPresetList(options.C2_00);
    EXPECT_FALSE(SavePreset(file, options, QString()));
    EXPECT_EQ(ReadBytes(file.path()), before);
    EXPECT_EQ(file.lines().size(), 1);
    EXPECT_EQ(options.C2_00.rowCount(), 2);
    EXPECT_EQ(options.C2_00.itemIndex(), -1);
}

TEST(SavePreset, RewritesWithCrLfAndKeepsTheFinalBreakAsRead)
{
    struct Case
    {
        QByteArray before;
        QByteArray after;
    };
    // Every break the file had becomes CR LF. A file that ended without a break gets CR LF before
    // the new line and none after it, so it still ends as it did, e.g. "a\r\nlast,line" becomes
    // "a\r\nlast,line\r\nN,,,,,".
    const QList<Case> cases{
        {"", "N,,,,,\r\n"},
        {"a\nb\n", "a\r\nb\r\nN,,,,,\r\n"},
        {"a\rb\r", "a\r\nb\r\nN,,,,,\r\n"},
        {"a\n\nb\n", "a\r\n\r\nb\r\nN,,,,,\r\n"},
        {"a\r\nlast,line", "a\r\nlast,line\r\nN,,,,,"},
        {"a\nb\n\n", "a\r\nb\r\n\r\nN,,,,,\r\n"},
    };
    for (const Case &c : cases) {
        PresetFolder folder;
        PresetFile file(folder.write(c.before));
        OptionSet options;
        file.fillPresetList(options.C2_00);
        ASSERT_TRUE(SavePreset(file, options, "N"));
        EXPECT_EQ(ReadBytes(file.path()), c.after) << c.before.toStdString();
        // A second save keeps the same shape.
        ASSERT_TRUE(SavePreset(file, options, "N"));
        // A second save follows the same rule, based on how the first save left the file's end.
        const QByteArray twice = c.after.endsWith('\n') ? c.after + "N,,,,,\r\n" : c.after + "\r\nN,,,,,";
        EXPECT_EQ(ReadBytes(file.path()), twice) << c.before.toStdString();
    }
}

TEST(SavePreset, CodePage932FileIsWrittenBackByteExact)
{
    const QByteArray fixture = ReadBytes(TEST_SOURCE_DIR "/fixtures/presets/cp932.txt");
    ASSERT_FALSE(fixture.isEmpty());
    PresetFolder folder;
    PresetFile file(folder.write(fixture));
    // The fixture is detected as code page 932 and decoded into four lines, the third of them
    // empty.
    EXPECT_EQ(file.encoding(), TextEncoding::CodePage932);
    ASSERT_EQ(file.lines().size(), 4);
    EXPECT_EQ(file.lines().at(0), "音声メモ\uFF5E①,MP3,1,LIBMP3LAME,22050Hz,64kbps");
    EXPECT_EQ(file.lines().at(1), "ｽﾃﾚｵ高音質(表),MP3,2,LIBMP3LAME,44100Hz,320kbps");
    EXPECT_EQ(file.lines().at(2), "");

    OptionSet options;
    file.fillPresetList(options.C2_00);
    EXPECT_TRUE(ChoosePreset(options, "名前 付き")); // a quoted name holds its blank
    EXPECT_EQ(RowsOf(options), (AudioRows{2, 18, 8, 0}));
    // CleanPresetName turns the blank into an ideographic space. The fixture's bytes are kept
    // exactly, and only the new line, encoded in code page 932, is added.
    ASSERT_TRUE(SavePreset(file, options, "表示 テスト"));
    const QString added = "表示　テスト,WAV,2,PCM_S16LE,44100Hz,自動";
    EXPECT_EQ(ReadBytes(file.path()), fixture + CodePage932(added) + "\r\n");
}

TEST(SavePreset, ANameWithACharacterTheFileLacksIsRefusedAndNothingWritten)
{
    const QByteArray fixture = ReadBytes(TEST_SOURCE_DIR "/fixtures/presets/cp932.txt");
    // Each name is paired with how the message shows its character that code page 932 cannot hold,
    // with its code point.
    const std::pair<QString, QString> names[] = {
        {"歌\U0001F3B5", "「\U0001F3B5」(U+1F3B5)"}, // beyond the basic plane
        {"Caf\u00E9", "「\u00E9」(U+00E9)"},
    };
    for (const auto &[name, named] : names) {
        PresetFolder folder;
        PresetFile file(folder.write(fixture));
        const QStringList before = file.lines();
        OptionSet options;
        file.fillPresetList(options.C2_00);
        const QString message = ExpectFailure([&] { SavePreset(file, options, name); });
        EXPECT_EQ(message, QStringLiteral("おまかせ名の文字%1 は ファイル %2 の文字コードで保存できません")
                               .arg(named, DisplayPath(file.path())));
        EXPECT_EQ(ReadBytes(file.path()), fixture) << "the file stays code page 932, untouched";
        EXPECT_EQ(file.lines(), before);
        // No row was added to the list.
        EXPECT_EQ(options.C2_00.rowCount(), before.size() + 1);
        // After the refusal, a name the encoding can hold saves normally.
        ASSERT_TRUE(SavePreset(file, options, "歌"));
        EXPECT_EQ(ReadBytes(file.path()), fixture + CodePage932("歌,,,,,") + "\r\n");
    }
}

TEST(SavePreset, Utf8FilesStayUtf8WithOrWithoutByteOrderMark)
{
    // Files with and without a byte order mark are both read as UTF-8, and any mark is kept on
    // rewrite; the LF becomes CR LF.
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        PresetFolder folder;
        const QByteArray before = mark + QString("音声,MP3,1,LIBMP3LAME,22050Hz,64kbps\n").toUtf8();
        PresetFile file(folder.write(before));
        EXPECT_EQ(file.lines().value(0), "音声,MP3,1,LIBMP3LAME,22050Hz,64kbps");
        OptionSet options;
        file.fillPresetList(options.C2_00);
        ASSERT_TRUE(SavePreset(file, options, "曲"));
        EXPECT_EQ(ReadBytes(file.path()), mark + QString("音声,MP3,1,LIBMP3LAME,22050Hz,64kbps\r\n曲,,,,,\r\n").toUtf8());
    }
}

// A file with no bytes or only ASCII counts as code page 932, so a non-ASCII name is written in
// that encoding.
TEST(SavePreset, PlainAsciiOrEmptyFileIsWrittenInCodePage932)
{
    for (const QByteArray &before : {QByteArray(), QByteArray("Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps\r\n")}) {
        PresetFolder folder;
        PresetFile file(folder.write(before));
        EXPECT_EQ(file.encoding(), TextEncoding::CodePage932);
        OptionSet options;
        ASSERT_TRUE(SavePreset(file, options, "音声～メモ"));
        EXPECT_EQ(ReadBytes(file.path()), before + CodePage932("音声\uFF5Eメモ,,,,,") + "\r\n");
    }
}

// Lines the program did not write go back byte for byte, also where they
// hold no code page 932 character or one whose table entry has a twin.
TEST(SavePreset, LinesReadKeepTheirBytes)
{
    const std::pair<QByteArray, const char *> files[] = {
        {"\xED\x40\x8A\x79,MP3,2,LIBMP3LAME,,\r\n", "an NEC extension (ED 40, which encodes back as FA 5C)"},
        {"ok,MP3\r\nstray\x81,x\r\n\xFF\r\n", "bytes that are no character"},
        {"ok,MP3\r\nlast\x82", "a lead byte cut off at the end"},
    };
    for (const auto &[before, what] : files) {
        SCOPED_TRACE(what);
        PresetFolder folder;
        PresetFile file(folder.write(before));
        EXPECT_EQ(file.encoding(), TextEncoding::CodePage932);
        OptionSet options;
        file.fillPresetList(options.C2_00);
        ASSERT_TRUE(SavePreset(file, options, "音声"));
        const QByteArray added = CodePage932("音声,,,,,");
        // The lines read come back byte for byte; only the break before or after the added line
        // depends on how the file ended.
        const QByteArray once = before.endsWith('\n') ? before + added + "\r\n" : before + "\r\n" + added;
        EXPECT_EQ(ReadBytes(file.path()), once);
        ASSERT_TRUE(SavePreset(file, options, "音声"));
        EXPECT_EQ(ReadBytes(file.path()), once.endsWith('\n') ? once + added + "\r\n" : once + "\r\n" + added);
    }
}

// Write protection counts even for root, who could ignore it; a rewrite
// keeps the file's permissions.
TEST(SavePreset, AWriteProtectedFileIsNeverReplacedAndARewriteKeepsPermissions)
{
    const QByteArray before = "Old,MP3,1,LIBMP3LAME,22050Hz,64kbps\r\n";
    // Each permission set is paired with whether a save may succeed; files without owner write are
    // refused even for root.
    const std::pair<fs::perms, bool> cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
        {fs::perms::owner_read, false},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write, true},
    };
    for (const auto &[permissions, writable] : cases) {
        SCOPED_TRACE(int(permissions));
        PresetFolder folder;
        PresetFile file(folder.write(before));
        fs::permissions(file.path(), permissions);
        OptionSet options;
        file.fillPresetList(options.C2_00);
        if (writable) {
            ASSERT_TRUE(SavePreset(file, options, "N"));
            EXPECT_EQ(ReadBytes(file.path()), before + "N,,,,,\r\n");
        } else {
            // The same message is used for every save whose write fails.
            EXPECT_EQ(ExpectFailure([&] { SavePreset(file, options, "N"); }),
                      QStringLiteral("ファイル %1 を作成できません").arg(DisplayPath(file.path())));
            EXPECT_EQ(ReadBytes(file.path()), before);
            EXPECT_EQ(options.C2_00.rowCount(), 2);
        }
        // Permissions are unchanged either way.
        EXPECT_EQ(fs::status(file.path()).permissions(), permissions);
        // Only the preset file is left in the folder, so no temporary file remains after a save or
        // a refusal.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.path().parent_path()), fs::directory_iterator()), 1);
    }
}

// Tests run as root, where permissions stop nothing: a file size limit makes
// the write of the new version fail for real.
TEST(SavePreset, FailedWriteLeavesFileLinesAndListAsTheyWere)
{
    PresetFolder folder;
    const QByteArray before = "Old,MP3,1,LIBMP3LAME,22050Hz,64kbps\r\n";
    PresetFile file(folder.write(before));
    OptionSet options;
    file.fillPresetList(options.C2_00);
    options.C2_00.setItemIndex(1);

    // With RLIMIT_FSIZE at 8 bytes, writing the new version fails. SIGXFSZ is ignored so the write
    // returns an error instead of killing the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = ExpectFailure([&] { SavePreset(file, options, "Voice"); });
    // The limit and the handler are restored straight after the call, before any check, so a
    // failing check cannot leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, QStringLiteral("ファイル %1 を作成できません").arg(DisplayPath(file.path())));
    EXPECT_EQ(ReadBytes(file.path()), before);
    EXPECT_EQ(file.lines(), QStringList{"Old,MP3,1,LIBMP3LAME,22050Hz,64kbps"});
    EXPECT_EQ(options.C2_00.rowCount(), 2);
    // The chosen row stays 1, and no row was added.
    EXPECT_EQ(options.C2_00.itemIndex(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.path().parent_path()), fs::directory_iterator()), 1);

    // Trying again once the cause is gone saves the line once.
    ASSERT_TRUE(SavePreset(file, options, "Voice"));
    // No audio rows were chosen, so the line has empty columns after the name.
    EXPECT_EQ(ReadBytes(file.path()), before + "Voice,,,,,\r\n");
    EXPECT_EQ(options.C2_00.rowCount(), 3);
}

TEST(SavePreset, VanishedFolderIsReported)
{
    fs::path path;
    std::optional<PresetFile> file;
    {
        // The folder is removed at the end of this block while the PresetFile, and the lines it
        // read, stay.
        PresetFolder folder;
        file.emplace(folder.write("a\r\n"));
        path = folder.file();
    }
    OptionSet options;
    file->fillPresetList(options.C2_00);
    EXPECT_EQ(ExpectFailure([&] { SavePreset(*file, options, "N"); }),
              QStringLiteral("ファイル %1 を作成できません").arg(DisplayPath(path)));
    EXPECT_EQ(file->lines().size(), 1);
    EXPECT_EQ(options.C2_00.rowCount(), 2);
}

TEST(ChoosePreset, TakesTheFirstPresetOfThatName)
{
    // The first line takes row 1, after the fixed row, so the first "Voice" is row 2 and the
    // duplicate at row 3 is never found.
    OptionSet options;
    for (const QString &line : {QString("手動2,,,,,"), QString("Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps"),
                                QString("Voice,FLAC,2,FLAC,,"), QString("\"My Voice\",WAV,2,PCM_S16LE,,")})
        options.C2_00.appendRow(line);
    // Neither lookups nor choosing a preset emit changed.
    QSignalSpy notifications(&options.C2_00, &OptionList::changed);
    EXPECT_EQ(FindPresetRow(options.C2_00, "Voice"), 2);
    EXPECT_EQ(FindPresetRow(options.C2_00, "My Voice"), 4);
    EXPECT_EQ(FindPresetRow(options.C2_00, "手動"), -1); // the fixed row is no preset
    // Names match exactly and case-sensitively.
    EXPECT_EQ(FindPresetRow(options.C2_00, "voice"), -1);

    ASSERT_TRUE(ChoosePreset(options, "Voice"));
    EXPECT_EQ(options.C2_00.itemIndex(), 2);
    EXPECT_EQ(RowsOf(options), (AudioRows{1, 13, 4, 9}));
    ASSERT_TRUE(ChoosePreset(options, "My Voice"));
    // The empty columns of the "My Voice" line leave those lists at row 0.
    EXPECT_EQ(RowsOf(options), (AudioRows{2, 18, 0, 0}));

    // An unknown name returns false and keeps the chosen row and rows.
    EXPECT_FALSE(ChoosePreset(options, "Nothing"));
    EXPECT_EQ(options.C2_00.itemIndex(), 4);
    EXPECT_EQ(RowsOf(options), (AudioRows{2, 18, 0, 0}));
    EXPECT_EQ(notifications.count(), 0);
}
