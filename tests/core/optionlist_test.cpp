/*
 * Tests the catalogue of option lists an OptionSet builds and how a single OptionList behaves.
 * Each row is one comma-separated text, and its fields are the row's columns. getSelectedText
 * reads the field at targetColumn from the row at itemIndex. The tests also check that
 * setItemIndex rejects out-of-range indexes without signalling, while choose emits changed.
 * appendRow keeps the whole text and leaves the choice alone, and the last test checks each list's
 * column widths and backgrounds.
 */
#include "options/optionset.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using sorvane::OptionList;
using sorvane::OptionSet;

namespace {

TEST(Catalogue, FillsEveryListInOrderWithNoRowChosen)
{
    const OptionSet options;
    // Each list paired with its expected row count; a freshly built set must leave every list
    // unchosen (index -1) and aimed at column 0.
    const std::pair<const OptionList *, int> expected[] = {
        {&options.C1_02, 5}, {&options.C2_00, 1}, {&options.C3_01, 39}, {&options.C3_02, 19},
        {&options.C3_03, 10}, {&options.C3_04, 3}, {&options.C3_05, 13},
    };
    for (const auto &[list, rows] : expected) {
        SCOPED_TRACE(list->name().toStdString());
        EXPECT_EQ(list->rowCount(), rows);
        EXPECT_EQ(list->itemIndex(), -1);
        EXPECT_EQ(list->targetColumn(), 0);
    }
}

TEST(Catalogue, RowsByIndex)
{
    const OptionSet options;
    // Exact row texts at chosen indexes, compared as whole strings with their commas; the
    // halfwidth forms must match character for character.
    const std::tuple<const OptionList *, int, QString> samples[] = {
        {&options.C1_02, 0, QStringLiteral("変換元と同じﾌｫﾙﾀﾞ(別名),ﾌｧｲﾙ名が同じ場合は別名保存")},
        {&options.C1_02, 2, QStringLiteral("ﾌｫﾙﾀﾞ指定")},
        {&options.C1_02, 3, QStringLiteral("ﾌｫﾙﾀﾞ指定(構成維持),元のﾌｫﾙﾀﾞ構成を保存先に再現")},
        {&options.C2_00, 0, QStringLiteral("手動,[形式],[ﾁｬﾝﾈﾙ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]")},
        {&options.C3_01, 0, QStringLiteral("自動,元のﾌｧｲﾙ形式を維持")},
        {&options.C3_01, 9, QStringLiteral("GSM,LIBGSM,GSM")},
        {&options.C3_01, 13, QStringLiteral("MP3,LIBMP3LAME,MP3(MPEG-AudioLayer3)")},
        {&options.C3_01, 18, QStringLiteral("WAV,PCM_S16LE,WAVE-PCM(16bit)")},
        {&options.C3_01, 34, QStringLiteral("XA,ADPCM_XA,CDROM-XA-ADPCM")},
        {&options.C3_01, 35, QStringLiteral("M4A,AAC,AAC-LC(AdvancedAudioCoding)")},
        {&options.C3_01, 36, QStringLiteral("OGG,LIBVORBIS,Ogg-Vorbis(libvorbis)")},
        {&options.C3_01, 37, QStringLiteral("OPUS,LIBOPUS,Opus")},
        {&options.C3_01, 38, QStringLiteral("M4A,ALAC,AppleLossless")},
        {&options.C3_02, 0, QStringLiteral("自動,元のｻﾝﾌﾟﾙﾋﾞｯﾄを維持")},
        {&options.C3_02, 4, QStringLiteral("28kbps")},
        {&options.C3_02, 13, QStringLiteral("128kbps")},
        {&options.C3_02, 18, QStringLiteral("320kbps")},
        {&options.C3_03, 7, QStringLiteral("41000Hz")},
        {&options.C3_03, 8, QStringLiteral("44100Hz")},
        {&options.C3_03, 9, QStringLiteral("48000Hz")},
        {&options.C3_04, 2, QStringLiteral("2,ｽﾃﾚｵ")},
        {&options.C3_05, 1, QStringLiteral("128,0.5倍")},
        {&options.C3_05, 7, QStringLiteral("768,3.0倍")},
        {&options.C3_05, 8, QStringLiteral("-14LUFS,曲ごとにそろえる")},
        {&options.C3_05, 11, QStringLiteral("ｱﾙﾊﾞﾑ-14LUFS,ｱﾙﾊﾞﾑ単位でそろえる")},
        {&options.C3_05, 12, QStringLiteral("ReplayGain,ﾀｸﾞだけ記録")},
    };
    // The streamed name and row identify which sample failed, since the loop has no scoped trace.
    for (const auto &[list, row, text] : samples)
        EXPECT_EQ(list->rowText(row), text) << list->name().toStdString() << " row " << row;
}

TEST(OptionList, SelectedTextFollowsTargetColumn)
{
    OptionSet options;
    OptionList &formats = options.C3_01;
    // No row chosen gives empty text whatever the target column.
    EXPECT_EQ(formats.getSelectedText(), QString());
    formats.setTargetColumn(2);
    EXPECT_EQ(formats.getSelectedText(), QString()) << "no chosen row gives empty text";

    // Row 13 splits on commas into three fields, so columns 0, 1 and 2 each pick one of them.
    formats.setItemIndex(13);
    formats.setTargetColumn(0);
    EXPECT_EQ(formats.getSelectedText(), "MP3");
    formats.setTargetColumn(1);
    EXPECT_EQ(formats.getSelectedText(), "LIBMP3LAME");
    formats.setTargetColumn(2);
    EXPECT_EQ(formats.getSelectedText(), "MP3(MPEG-AudioLayer3)");

    // Row 2 holds only two fields, so target column 2 is past its end and yields empty text rather
    // than failing.
    formats.setItemIndex(2);
    EXPECT_EQ(formats.getSelectedText(), QString()) << "AC3,AC3 has no column 2";
    // C3_02 row 13 is the single field "128kbps", so column 1 is already out of range.
    options.C3_02.setItemIndex(13);
    options.C3_02.setTargetColumn(1);
    EXPECT_EQ(options.C3_02.getSelectedText(), QString());
}

TEST(OptionList, WritingTheIndexNeverNotifiesAndOutOfRangeChoosesNothing)
{
    OptionSet options;
    OptionList &list = options.C3_04;
    // The spy counts every changed emission from here on.
    QSignalSpy changed(&list, &OptionList::changed);

    list.setItemIndex(2);
    EXPECT_EQ(list.itemIndex(), 2);
    // C3_04 has 3 rows, so valid indexes are 0 to 2; 3 resets the choice to -1 instead of clamping
    // to 2.
    list.setItemIndex(3); // equal to the row count
    EXPECT_EQ(list.itemIndex(), -1);
    list.setItemIndex(1);
    // A negative index is treated the same way and gives -1.
    list.setItemIndex(-7);
    EXPECT_EQ(list.itemIndex(), -1);
    // Four writes through setItemIndex, and none of them emitted changed.
    EXPECT_EQ(changed.count(), 0);

    // choose is the path that notifies: one call, one emission.
    list.choose(1);
    EXPECT_EQ(list.itemIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(OptionList, AppendKeepsRowWholeAndChoiceUnchanged)
{
    OptionSet options;
    options.C2_00.setItemIndex(0);
    // C2_00 starts with one row, so the appended row gets index 1; the earlier choice of row 0
    // stays.
    const int row = options.C2_00.appendRow(QStringLiteral("Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps"));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(options.C2_00.itemIndex(), 0);
    EXPECT_EQ(options.C2_00.rowText(1), "Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps");
    // Field 4, counting from 0, of the appended text is "22050Hz".
    EXPECT_EQ(options.C2_00.columnText(1, 4), "22050Hz");
}

TEST(OptionList, ColumnLayout)
{
    const OptionSet options;
    // closedWidth is its own value and differs from the first column's width (132 against 112).
    EXPECT_EQ(options.C3_01.closedWidth(), 132);
    ASSERT_EQ(options.C3_01.columns().size(), 3);
    EXPECT_EQ(options.C3_01.columns()[0].width, 112);
    EXPECT_EQ(options.C3_01.columns()[1].width, 100);
    EXPECT_EQ(options.C3_01.columns()[1].background, 0xF0F0F0u);
    EXPECT_EQ(options.C3_01.columns()[2].width, 220);
    EXPECT_EQ(options.C2_00.closedWidth(), 340);
    ASSERT_EQ(options.C2_00.columns().size(), 6);
    EXPECT_EQ(options.C2_00.columns()[5].background, 0xC4FFFFu);
    EXPECT_EQ(options.C1_02.columns()[1].width, 160);
}

} // namespace
