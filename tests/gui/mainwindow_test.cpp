/*
 * Drives the main form through GoogleTest and QtTest, and each test gets a fresh window built on
 * the files of a temporary app folder owned by the fixture. Tests find controls by object name
 * through the fixture helpers, then check layout, tab order, built state, and how option lists,
 * time fields, the folder field and check boxes react to input and to showOptions. Other tests
 * send drag and drop events, click buttons, count presses reaching the window through an event
 * filter, and point PATH at a bare folder so opening a file fails. Many steps set options first
 * and then call showOptions, which pushes the values into the widgets and reruns the enable and
 * cue rules.
 */
#include "Mainwindow1.h"
#include "appfolder.h"
#include "folderfield.h"
#include "hintstyle.h"
#include "optionlistbox.h"
#include "ovalbutton.h"
#include "paths/pathtext.h"
#include "shadowlabel.h"
#include "spinfield.h"
#include "testsupport.h"
#include "uifont.h"
#include "verticallabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// White is the background with no cue, and every list and field starts with it.
const QColor White = Qt::white;
// Cyan is the option list cue: a list shows it after the program picks a row, and after
// showOptions runs the rule on an unset list, but not after the user picks a row.
const QColor Cyan = Rgb(0xC4FFFF);
// Yellow marks a time field whose value is above zero: 5, 45 and the clamped 59 show it, while 0
// and a typed -3 do not.
const QColor Yellow = Rgb(0xFFFF80);

// The members are built in declaration order, so folder exists before window takes folder.files(),
// and window is destroyed first.
class MainWindowTest : public ::testing::Test
{
protected:
    // Defaults to QWidget so tests that only check geometry or the enabled state need no template
    // argument.
    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        // findChild searches the whole tree, so controls nested several panels deep are found by
        // name alone.
        T *child = window.findChild<T *>(name);
        // A missing control is a non-fatal failure that names it, and the null is still returned
        // so a caller that checks can go on to the next control.
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    // The six time fields are numbered 1 to 6: 1 to 3 hold the start hours, minutes and seconds,
    // and 4 to 6 hold the end, as their hints in the layout table say.
    SpinField *field(int number) const { return control<SpinField>(QStringLiteral("C4_01_%1").arg(number)); }
    OptionListBox *list(const char *name) const { return control<OptionListBox>(QString::fromLatin1(name)); }

    testsupport::AppFolder folder;
    // Built straight from the folder's files and never shown unless a test calls show, so tests
    // that need focus or key events show it themselves.
    TMainForm1 window{folder.files()};
};

// Returns the caption of the three widget types that draw their own text; any other widget yields
// an empty string, which matches the "" captions in the layout table.
QString CaptionOf(const QWidget *widget)
{
    if (auto *button = qobject_cast<const OvalButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const ShadowLabel *>(widget))
        return label->text();
    if (auto *caption = qobject_cast<const VerticalLabel *>(widget))
        return caption->text();
    return {};
}

// Counts the presses that reach a widget, from it or from its children.
struct PressCounter : QObject
{
    // Grows by one for each press the filter sees; tests compare it before and after a press.
    int count = 0;
    // Returns false so the press goes on to the window, whose own handling is what the drag test
    // relies on.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

} // namespace

// Checks parent, position, size, caption, hint and containment of each named control against the
// form's layout table.
TEST_F(MainWindowTest, EveryControlInItsPlace)
{
    // Place relative to the parent; width -1: the label sizes itself to its text.
    const struct
    {
        // Each control is looked up by name, and its parent by the parent widget's object name.
        const char *name, *parent;
        // A width of -1 or a height of 0 means that dimension is not checked; only position and
        // the rest are.
        QRect place;
        // Hints begin with a space in this table, and the tooltip must match it exactly, space
        // included.
        const char *caption, *hint;
    } controls[] = {
        {"GradBox6", "MainForm1", {0, 0, 514, 20}, "", ""},
        {"GradBox5", "MainForm1", {0, 355, 514, 16}, "", ""},
        {"GradBox4", "MainForm1", {446, 20, 68, 335}, "", ""},
        {"ShadowLabel1", "MainForm1", {6, 5, -1, 0}, "変換元の音声/動画ファイル or フォルダをドロップしてください。", ""},
        {"ShadowLabel2", "MainForm1", {6, 357, -1, 0}, "MERIDEX -Sorvane! Request Ver.2.8", ""},
        {"ShadowLabel3", "MainForm1", {258, 358, 251, 0}, "Support : WAVE, MP2, MP3, MP4, WMA, AC3, OGG, FLAC, etc...", ""},
        {"CButton4", "MainForm1", {358, 3, 76, 14}, "ｲﾝﾌｫﾒｰｼｮﾝ", " インフォメーションの表示"},
        {"CButton3", "MainForm1", {448, 3, 18, 14}, "？", " ユーザーズガイド"},
        {"CButton2", "MainForm1", {468, 3, 18, 14}, "＿", " 最小化"},
        {"CButton1", "MainForm1", {488, 3, 18, 14}, "×", " 閉じる"},
        {"CButton10", "MainForm1", {452, 34, 57, 240}, "G\nｏ\n !", " 変換処理の実行"},
        {"CButton11", "MainForm1", {452, 288, 57, 56}, "設定\n保存", " オリジナル設定の保存"},
        {"Panel5", "MainForm1", {0, 20, 445, 334}, "", ""},
        {"Panel1", "Panel5", {0, 0, 445, 160}, "", ""},
        {"Panel4", "Panel5", {0, 160, 445, 92}, "", ""},
        {"Panel3", "Panel5", {0, 252, 445, 82}, "", ""},
        {"GradBox1", "Panel1", {1, 1, 443, 158}, "", ""},
        {"GradBox2", "Panel4", {1, 1, 443, 90}, "", ""},
        {"GradBox7", "Panel3", {1, 1, 443, 80}, "", ""},
        {"dLabel1", "Panel1", {2, 12, 20, 110}, "変換対象ﾌｧｲﾙ", ""},
        {"dxfLabel1", "Panel4", {2, 8, 20, 70}, "音声設定", ""},
        {"dxfLabel2", "Panel3", {2, 2, 20, 82}, "オプション", ""},
        {"Bevel1", "Panel1", {22, 6, 412, 123}, "", ""},
        {"L0_01", "Panel1", {29, 14, 56, 0}, "対象ﾌｧｲﾙ ：", ""},
        {"CButton12", "Panel1", {27, 30, 57, 16}, "ｸﾘｱ→", " 登録したファイルのクリア"},
        {"CButton13", "Panel1", {27, 50, 57, 46}, "再生", " プレビュー画面の表示"},
        {"ListBox1", "Panel1", {88, 10, 340, 92}, "", " 変換対象ファイル"},
        {"L0_02", "Panel1", {42, 110, -1, 0}, "保存先 ：", ""},
        {"C1_02", "Panel1", {88, 104, 142, 19}, "", " 動画ﾌｧｲﾙの保存先"},
        {"L0_03", "Panel1", {246, 110, -1, 0}, "ﾌｫﾙﾀﾞ ：", ""},
        {"C1_03", "Panel1", {286, 104, 142, 19}, "", " 保存先のﾌｫﾙﾀﾞ"},
        {"L1_00", "Panel1", {33, 138, -1, 0}, "おまかせ ：", ""},
        {"C2_00", "Panel1", {88, 134, 340, 19}, "", " おまかせ設定"},
        {"Bevel2", "Panel4", {22, 6, 205, 28}, "", ""},
        {"Bevel5", "Panel4", {22, 38, 205, 48}, "", ""},
        {"Bevel6", "Panel4", {230, 6, 205, 48}, "", ""},
        {"L2_01", "Panel4", {28, 14, -1, 0}, "ﾌｧｲﾙ形式 ：", ""},
        {"C3_01", "Panel4", {88, 10, 132, 19}, "", " 音声のﾌｧｲﾙ形式(ｺｰﾃﾞｯｸ)"},
        {"L3_04", "Panel4", {42, 42, -1, 0}, "ﾁｬﾝﾈﾙ ：", ""},
        {"C3_04", "Panel4", {88, 42, 132, 19}, "", " 音声のﾁｬﾝﾈﾙ"},
        {"L3_05", "Panel4", {31, 66, -1, 0}, "音量補正 ：", ""},
        {"C3_05", "Panel4", {88, 62, 132, 19}, "", " 音声のﾎﾞﾘｭｰﾑ"},
        {"L3_03", "Panel4", {236, 14, -1, 0}, "ｻﾝﾌﾟﾙﾚｰﾄ ：", ""},
        {"C3_03", "Panel4", {296, 10, 132, 19}, "", " 音声のｻﾝﾌﾟﾙﾚｰﾄ"},
        {"L3_02", "Panel4", {245, 34, -1, 0}, "ﾋﾞｯﾄﾚｰﾄ ：", ""},
        {"C3_02", "Panel4", {296, 30, 132, 19}, "", " 音声のﾋﾞｯﾄﾚｰﾄ"},
        {"Bevel8", "Panel4", {230, 58, 205, 28}, "", ""},
        {"CheckBox6", "Panel4", {236, 66, 12, 12}, "", " 元のﾌｧｲﾙのｼﾞｬｹｯﾄ画像と曲情報(ﾀｸﾞ)を変換後のﾌｧｲﾙに引き継ぎます"},
        {"L3_06", "Panel4", {254, 67, -1, 0}, "ｼﾞｬｹｯﾄ画像とﾀｸﾞを保持", ""},
        {"Bevel7", "Panel3", {22, 6, 413, 24}, "", ""},
        {"Bevel11", "Panel3", {22, 30, 413, 46}, "", ""},
        {"CheckBox1", "Panel3", {28, 12, 12, 12}, "", ""},
        {"L4_01", "Panel3", {46, 13, -1, 0}, "ﾏﾙﾁｽﾚｯﾄﾞ高速変換 (ﾏﾙﾁｽﾚｯﾄﾞ対応CPU<Core2Duo等>以外はｴﾗｰになります)", ""},
        {"CheckBox5", "Panel3", {28, 36, 12, 12}, "", ""},
        {"L4_04", "Panel3", {46, 37, -1, 0}, "変換範囲を指定する (音声/動画の尺を超えた範囲を指定するとｴﾗｰになります)", ""},
        {"C4_01_1", "Panel3", {44, 50, 40, 19}, "", " 変換開始位置(時：分：秒単位)"},
        {"L4_04_1", "Panel3", {88, 57, -1, 0}, "時", ""},
        {"C4_01_2", "Panel3", {104, 50, 40, 19}, "", " 変換開始位置(時：分：秒単位)"},
        {"L4_04_2", "Panel3", {148, 57, -1, 0}, "分", ""},
        {"C4_01_3", "Panel3", {164, 50, 40, 19}, "", " 変換開始位置(時：分：秒単位)"},
        {"L4_04_3", "Panel3", {208, 57, -1, 0}, "秒から", ""},
        {"C4_01_4", "Panel3", {240, 50, 40, 19}, "", " 変換終了位置(時：分：秒単位)"},
        {"L4_04_4", "Panel3", {284, 57, -1, 0}, "時", ""},
        {"C4_01_5", "Panel3", {300, 50, 40, 19}, "", " 変換終了位置(時：分：秒単位)"},
        {"L4_04_5", "Panel3", {344, 57, -1, 0}, "分", ""},
        {"C4_01_6", "Panel3", {360, 50, 40, 19}, "", " 変換終了位置(時：分：秒単位)"},
        {"L4_04_6", "Panel3", {404, 57, -1, 0}, "秒間", ""},
    };
    // Every row is checked even after a failure, so one broken control does not hide the others.
    for (const auto &expected : controls) {
        // Tags every failure in this pass with the control's name.
        SCOPED_TRACE(expected.name);
        const QWidget *widget = control(QString::fromLatin1(expected.name));
        // The lookup has already reported the missing control; skipping avoids dereferencing null
        // below.
        if (!widget)
            continue;
        // Checks the nesting, for example that GradBox1 sits in Panel1, which sits in Panel5 on
        // the window.
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(expected.parent));
        // Positions are relative to the parent: C4_01_1 at (44, 50) is inside Panel3, which itself
        // sits at (0, 252) in Panel5.
        EXPECT_EQ(widget->pos(), expected.place.topLeft());
        // QRect(6, 5, -1, 0) reports width -1 and height 0, so a self-sizing label like
        // ShadowLabel1 has only its position checked.
        if (expected.place.width() >= 0) {
            EXPECT_EQ(widget->width(), expected.place.width());
        }
        // Labels give a height of 0, so their height is left to the font.
        if (expected.place.height() > 0) {
            EXPECT_EQ(widget->height(), expected.place.height());
        }
        // Widgets that are not buttons or labels give "" and must have "" in the table.
        EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(expected.caption));
        // Controls with no hint must have an empty tooltip, not an inherited one.
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(expected.hint));
        // Nothing spills out of its parent, but for the options caption, which
        // is laid out two pixels taller than its panel.
        if (QByteArray(expected.name) != "dxfLabel2") {
            // dxfLabel2 starts at y 2 and is 82 tall, reaching 84 inside the 82-pixel Panel3, so
            // it alone is exempt.
            EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()));
        }
    }
}

TEST_F(MainWindowTest, WindowItself)
{
    // 514 is the 446-pixel panel area plus the 68-pixel right strip, and 371 is 20 for the top
    // strip, 335 for the middle and 16 for the bottom.
    EXPECT_EQ(window.size(), QSize(514, 371));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // With no frame, the window is moved by dragging its own strips, as the drag test checks.
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sorvane! Request"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(window.pos(), QPoint(20, 20));
    EXPECT_TRUE(window.acceptDrops());
    // The family is printed on failure, since which installed font answers depends on the machine.
    EXPECT_TRUE(QFontInfo(UiFont(12)).family().contains(QStringLiteral("Gothic"))) << QFontInfo(UiFont(12)).family().toStdString();
}

TEST_F(MainWindowTest, TabOrderFollowsTheForm)
{
    // The order follows the form rather than the screen: C3_04 comes before C3_01 although it sits
    // lower.
    const QStringList expected{"ListBox1", "C1_02", "C1_03", "C2_00", "C3_04", "C3_01", "C3_03", "C3_02", "C3_05",
                               "CheckBox6", "CheckBox1", "CheckBox5", "C4_01_1", "C4_01_2", "C4_01_3", "C4_01_4", "C4_01_5",
                               "C4_01_6"};
    // Walk the focus chain from the source list, naming each stop by its named control.
    QStringList order;
    QWidget *start = control(QStringLiteral("ListBox1"));
    QWidget *widget = start;
    do {
        // Only widgets that take tab focus and pass it to no proxy are real stops in the chain.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) {
            QWidget *named = widget;
            // A stop can be an inner child of a named control, so the walk climbs to the nearest
            // ancestor named in the expected list.
            while (named && !expected.contains(named->objectName()))
                named = named->parentWidget();
            // A stop with no named ancestor gets a trailing "?" so it shows up as a clear
            // mismatch.
            const QString name = named ? named->objectName() : widget->objectName() + QStringLiteral("?");
            // Consecutive stops inside one control count once, so a control with several focusable
            // parts still appears a single time.
            if (order.isEmpty() || order.last() != name)
                order << name;
        }
        // The focus chain is circular, so the walk ends on returning to ListBox1.
        widget = widget->nextInFocusChain();
    } while (widget != start);
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindowTest, BuiltState)
{
    // Every option list starts with no row, no current index, a white background and enabled.
    for (const char *name : {"C1_02", "C2_00", "C3_01", "C3_02", "C3_03", "C3_04", "C3_05"}) {
        SCOPED_TRACE(name);
        OptionListBox *box = list(name);
        EXPECT_EQ(box->list().itemIndex(), -1);
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->background(), White);
        EXPECT_TRUE(box->isEnabled());
    }
    // The file format list is filled at build time, unlike the other lists, which start empty of a
    // choice.
    EXPECT_EQ(list("C3_01")->count(), 39);
    // All six time fields start at 0, enabled, with no cue, and so do their unit labels.
    for (int number = 1; number <= 6; ++number) {
        EXPECT_EQ(field(number)->text(), QStringLiteral("0"));
        EXPECT_TRUE(field(number)->isEnabled());
        EXPECT_EQ(field(number)->background(), White);
        EXPECT_TRUE(control(QStringLiteral("L4_04_%1").arg(number))->isEnabled());
    }
    // Hours go to 99 and minutes to 59; the typing test relies on these limits when it clamps 120.
    EXPECT_EQ(field(1)->maximum(), 99);
    EXPECT_EQ(field(2)->maximum(), 59);
    EXPECT_EQ(field(4)->maximum(), 99);
    EXPECT_EQ(control<FolderField>(QStringLiteral("C1_03"))->getPath(), QString());
    EXPECT_TRUE(control(QStringLiteral("C1_03"))->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("L0_03"))->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("CheckBox1"))->isChecked());
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("CheckBox5"))->isChecked());
    EXPECT_EQ(window.prompt(), DropPrompt());
    // Go stays disabled while there are no source files; every other button is usable from the
    // start.
    EXPECT_FALSE(control(QStringLiteral("CButton10"))->isEnabled());
    for (const char *name : {"CButton1", "CButton2", "CButton3", "CButton4", "CButton11", "CButton12", "CButton13"})
        EXPECT_TRUE(control(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(MainWindowTest, DestinationModeEnablesTheFolderOnlyForChosenFolder)
{
    // The destination mode option drives whether the folder field is enabled.
    OptionList &mode = window.options().C1_02;
    auto *folder = control<FolderField>(QStringLiteral("C1_03"));
    // The path is set once and must survive every change of mode below.
    folder->setPath(QStringLiteral("/music"));
    // Rows 2, 3 and 4 enable the folder; rows 0 and 1 and no row disable it, and repeating a row
    // keeps the same state.
    const struct { int row; bool enabled; } cases[] = {
        {2, true}, {0, false}, {3, true}, {1, false}, {2, true}, {-1, false}, {3, true}, {3, true}, {4, true}, {0, false}};
    for (const auto &c : cases) {
        // choose picks a row the way the program does, and it also runs the mode rule.
        if (c.row >= 0)
            mode.choose(c.row);
        else {
            // setItemIndex alone does not run the rule, so the change handler is called by hand
            // for the no-row case.
            mode.setItemIndex(-1);
            window.C1_02Change();
        }
        EXPECT_EQ(folder->isEnabled(), c.enabled) << c.row;
        EXPECT_EQ(control(QStringLiteral("L0_03"))->isEnabled(), c.enabled) << c.row;
        // Disabling the folder field never clears the path typed into it.
        EXPECT_EQ(folder->getPath(), QStringLiteral("/music"));
    }
}

TEST_F(MainWindowTest, ListCueFollowsTheUsersChoice)
{
    for (const char *name : {"C3_01", "C3_02", "C3_03", "C3_04", "C3_05"}) {
        SCOPED_TRACE(name);
        OptionListBox *box = list(name);
        // A row picked by the program gives the cyan cue.
        box->list().choose(1);
        EXPECT_EQ(box->background(), Cyan);
        // Emitting activated stands in for the user picking from the dropped list, which clears
        // the cue.
        Q_EMIT box->activated(0); // the user picks row 0 in the dropped list
        EXPECT_EQ(box->list().itemIndex(), 0);
        EXPECT_EQ(box->background(), White);
        // The program sets no row: the cue shows once the rule runs.
        box->list().setItemIndex(-1);
        EXPECT_EQ(box->background(), White);
        window.showOptions();
        EXPECT_EQ(box->background(), Cyan);
    }
}

TEST_F(MainWindowTest, TimeCueReadsTheFieldOnEveryChange)
{
    SpinField *minutes = field(2);
    // The option follows each change of the edit text, not only a finished edit; field 2 is index
    // 1 of C4_01.
    minutes->lineEdit()->setText(QStringLiteral("5"));
    EXPECT_EQ(minutes->background(), Yellow);
    EXPECT_EQ(window.options().C4_01[1], 5);
    // An emptied edit reads back as "0" with no cue.
    minutes->lineEdit()->clear();
    EXPECT_EQ(minutes->text(), QStringLiteral("0"));
    EXPECT_EQ(minutes->background(), White);
    // A lone sign reads as zero rather than as an invalid value.
    for (const char *sign : {"-", "+"}) {
        minutes->lineEdit()->setText(QString::fromLatin1(sign));
        EXPECT_EQ(minutes->text(), QStringLiteral("0")) << sign;
        EXPECT_EQ(minutes->background(), White) << sign;
    }
}

TEST_F(MainWindowTest, FieldsKeepTypedValuesUntilTheFocusLeaves)
{
    // The window must be active for setFocus and the key clicks to reach the fields.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With the range box cleared the fields are disabled and ignore typing.
    control<QCheckBox>(QStringLiteral("CheckBox5"))->setChecked(true); // the fields take typing only when on
    // Typed after the field's text was selected; a leading "-" goes in front of a digit.
    const struct { int number; const char *typed; bool minusInFront; int whileTyping; QColor cue; int afterwards; QColor cueAfter; } cases[] = {
        {3, "3", true, -3, White, 0, White},
        {2, "120", false, 120, Yellow, 59, Yellow},
        {1, "120", false, 120, Yellow, 99, Yellow},
        {6, "45", false, 45, Yellow, 45, Yellow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        SpinField *spin = field(c.number);
        spin->setFocus();
        // Selecting all first makes the typing replace the "0" instead of adding to it.
        spin->lineEdit()->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(c.typed));
        if (c.minusInFront) {
            // Home then "-" puts the sign in front of the typed digit, giving -3.
            QTest::keyClick(spin, Qt::Key_Home);
            QTest::keyClick(spin, '-');
        }
        EXPECT_EQ(spin->text(), QString::number(c.whileTyping));
        EXPECT_EQ(spin->background(), c.cue);
        // The option takes the unclamped value while the user is still typing.
        EXPECT_EQ(window.options().C4_01[c.number - 1], c.whileTyping);
        // Moving focus away ends the edit, which is when the value is clamped into range.
        control(QStringLiteral("ListBox1"))->setFocus();
        EXPECT_EQ(spin->text(), QString::number(c.afterwards));
        EXPECT_EQ(spin->background(), c.cueAfter);
        EXPECT_EQ(window.options().C4_01[c.number - 1], c.afterwards);
    }
}

// A path typed into the folder field keeps every "/" while it is typed; the
// folder (what a run and the settings file take) and the hint never end in
// one, and the field loses its trailing ones once the user is done with it.
TEST_F(MainWindowTest, FolderFieldTakesTypedPathsAndDropsTrailingSeparators)
{
    window.show();
    // Row 2 of the destination mode is one that enables the folder field.
    window.options().C1_02.setItemIndex(2); // into the chosen folder: the field is enabled
    window.showOptions();
    auto *folder = control<FolderField>(QStringLiteral("C1_03"));
    QLineEdit *edit = folder->edit();
    // Trailing slashes are dropped from the option and the hint, but a lone "/" stays the root and
    // an empty path stays empty.
    const struct { const char *typed, *path; } cases[] = {
        {"/music/out", "/music/out"}, {"/music/", "/music"}, {"/music///", "/music"},
        {"/", "/"},                   {"/音楽/出力/", "/音楽/出力"}, {"", ""},
    };
    for (const auto &c : cases) {
        edit->clear();
        edit->setFocus();
        const QString typed = QString::fromUtf8(c.typed);
        // ASCII characters are typed as keys; other characters are inserted, since QTest has keys
        // for ASCII only.
        for (const QChar character : typed) {
            if (character.unicode() < 0x80)
                QTest::keyClicks(edit, character);
            else
                edit->insert(character); // what typing does; QTest has keys for ASCII only
            // The hint follows the stored folder after every character, so it never shows a
            // trailing "/".
            EXPECT_EQ(folder->toolTip(), DisplayPath(window.options().C1_03));
        }
        // The field keeps exactly what was typed until the user is done, so typing "/music/" is
        // not cut back to "/music" partway.
        EXPECT_EQ(folder->getPath(), typed) << "every character stays while typing";
        EXPECT_EQ(window.options().C1_03, c.path) << c.typed;
        EXPECT_EQ(folder->toolTip(), QString::fromUtf8(c.path)) << c.typed;
        // Return counts as the user being done, and the field then drops its trailing separators.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(folder->getPath(), QString::fromUtf8(c.path)) << c.typed;
    }

    // Leaving the field tidies it too.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("/out/"));
    control(QStringLiteral("C2_00"))->setFocus();
    EXPECT_EQ(folder->getPath(), QStringLiteral("/out"));

    // A folder whose name is not UTF-8 keeps its bytes when a "/" is typed after it.
    window.options().C1_03 = "/\x89\xb9\x8a\x79";
    window.showOptions();
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, '/');
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(window.options().C1_03, "/\x89\xb9\x8a\x79");
}

// The folder picker opens at the field's path and sets the field to the chosen folder.
TEST_F(MainWindowTest, FolderPickerSetsTheField)
{
    QTemporaryDir music;
    // A non-ASCII folder name checks that the chosen path reaches the field and the option
    // unchanged.
    const QString chosen = music.path() + QStringLiteral("/出力");
    QDir().mkpath(chosen);
    window.show();
    window.options().C1_02.setItemIndex(2);
    window.showOptions();
    auto *folder = control<FolderField>(QStringLiteral("C1_03"));
    // The trailing "/" must not reach the dialog: it is expected to open at the folder without it.
    folder->setPath(music.path() + u'/');
    QString openedAt;
    QTimer answer;
    // The click below blocks inside the dialog's own event loop, so a timer finds the open dialog
    // and answers it from there.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            openedAt = dialog->directory().absolutePath();
            // The chosen folder also ends in "/", and the field receives it without one.
            dialog->setDirectory(chosen + u'/');
            // Accepted through the event queue so the dialog closes after this handler returns.
            QMetaObject::invokeMethod(dialog, &QDialog::accept);
        }
    });
    // Fires every 20 ms until the dialog is up.
    answer.start(20);
    QTest::mouseClick(folder->findChild<QToolButton *>(), Qt::LeftButton);
    EXPECT_EQ(openedAt, music.path());
    EXPECT_EQ(folder->getPath(), chosen);
    EXPECT_EQ(folder->toolTip(), chosen);
    // The option holds the chosen folder converted to a filesystem path.
    EXPECT_EQ(window.options().C1_03, PathFromQt(chosen));
}

TEST_F(MainWindowTest, RangeCheckBoxEnablesTheSixFields)
{
    auto *range = control<QCheckBox>(QStringLiteral("CheckBox5"));
    // A value is set before the box is toggled, to show later that disabling the fields keeps it.
    field(5)->setValue(30);
    // click changes the box as the user does, so C4_C5 follows it.
    range->click(); // ticked
    EXPECT_TRUE(window.options().C4_C5);
    range->click(); // cleared
    EXPECT_FALSE(window.options().C4_C5);
    // Clearing the box disables the six fields and their unit labels.
    for (int number = 1; number <= 6; ++number) {
        EXPECT_FALSE(field(number)->isEnabled()) << number;
        EXPECT_FALSE(control(QStringLiteral("L4_04_%1").arg(number))->isEnabled()) << number;
    }
    // The box's own caption and the other option stay enabled.
    for (const char *name : {"L4_04", "CheckBox1", "L4_01"})
        EXPECT_TRUE(control(QString::fromLatin1(name))->isEnabled()) << name;
    range->click();
    for (int number = 1; number <= 6; ++number)
        EXPECT_TRUE(field(number)->isEnabled()) << number;
    // The value survives being disabled and enabled, and its yellow cue returns with it.
    EXPECT_EQ(field(5)->text(), QStringLiteral("30"));
    EXPECT_EQ(field(5)->background(), Yellow);
}

TEST_F(MainWindowTest, ShowOptionsPushesValuesAndRunsEveryRule)
{
    OptionSet &options = window.options();
    // Row 1 is a mode that disables the folder field.
    options.C1_02.setItemIndex(1);
    // The trailing "/" is stripped from both the field and the stored option when the options are
    // shown.
    options.C1_03 = "/out/";
    options.C3_01.setItemIndex(13);
    options.C3_04.setItemIndex(0);
    options.C4_C1 = true;
    options.C4_C5 = false;
    options.C4_C6 = true;
    // The six values map to fields 1 to 6: minutes 1 and seconds 30 at the start, seconds 45 at
    // the end.
    options.C4_01 = {0, 1, 30, 0, 0, 45};
    // Pushes every value into its widget and runs every enable and cue rule in one call.
    window.showOptions();

    EXPECT_FALSE(control(QStringLiteral("C1_03"))->isEnabled());
    EXPECT_EQ(control<FolderField>(QStringLiteral("C1_03"))->getPath(), QStringLiteral("/out"));
    EXPECT_EQ(options.C1_03, "/out");
    // The program's row 13 shows the cue, row 0 in C3_04 does not, and C3_02, left unset, gets the
    // cue from the rule.
    EXPECT_EQ(list("C3_01")->background(), Cyan);
    EXPECT_EQ(list("C3_01")->currentIndex(), 13);
    EXPECT_EQ(list("C3_04")->background(), White);
    EXPECT_EQ(list("C3_02")->background(), Cyan);
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("CheckBox1"))->isChecked());
    // C4_C5 is false, so the time fields are disabled though they still show their values.
    EXPECT_FALSE(field(1)->isEnabled());
    EXPECT_EQ(field(2)->text(), QStringLiteral("1"));
    EXPECT_EQ(field(2)->background(), Yellow);
    EXPECT_EQ(field(4)->background(), White);
    EXPECT_EQ(field(6)->text(), QStringLiteral("45"));
    // Clicking the check boxes writes back into the options, so the binding works both ways.
    control<QCheckBox>(QStringLiteral("CheckBox1"))->click();
    EXPECT_FALSE(options.C4_C1);
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("CheckBox6"))->isChecked());
    control<QCheckBox>(QStringLiteral("CheckBox6"))->click();
    EXPECT_FALSE(options.C4_C6);
}

TEST_F(MainWindowTest, DropsFillTheSourceListAndClearEmptiesIt)
{
    window.show();
    QTemporaryDir music;
    // The names are created out of order, and one is non-ASCII, to check the order the list shows.
    for (const char *name : {"b.wav", "A.wav", "曲.mp3"})
        QFile(music.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    auto *go = control<OvalButton>(QStringLiteral("CButton10"));
    EXPECT_FALSE(go->isEnabled());

    QMimeData data;
    // A folder URL and a remote URL; only the local folder's files end up in the list.
    data.setUrls({QUrl::fromLocalFile(music.path()), QUrl(QStringLiteral("http://example.com/b.wav"))});
    const QPoint at(200, 60);
    // The enter event must be accepted, or a real drag would never deliver the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &drop);

    const QAbstractItemModel *list = control<QListView>(QStringLiteral("ListBox1"))->model();
    // The folder expands to its three files, and the remote URL adds no row.
    ASSERT_EQ(list->rowCount(), 3);
    // A.wav comes first although b.wav was created first, and 曲.mp3 comes last.
    EXPECT_EQ(list->index(0, 0).data().toString(), music.filePath(QStringLiteral("A.wav")));
    EXPECT_EQ(list->index(2, 0).data().toString(), music.filePath(QStringLiteral("曲.mp3")));
    // With sources in the list the prompt points to Go, and Go becomes enabled.
    EXPECT_EQ(window.prompt(), QStringLiteral("Ｇｏ！ボタンで変換処理を開始します。"));
    EXPECT_TRUE(go->isEnabled());

    // The clear button empties the list and restores the drop prompt and the disabled Go.
    QTest::mouseClick(control(QStringLiteral("CButton12")), Qt::LeftButton);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(window.prompt(), DropPrompt());
    EXPECT_FALSE(go->isEnabled());
}

TEST_F(MainWindowTest, PlayWithoutSelectionDoesNothing)
{
    QTemporaryDir music;
    QFile(music.filePath(QStringLiteral("a.wav"))).open(QIODevice::WriteOnly);
    // TakeDroppedFiles fills the list without sending drag events.
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    // Nothing selected: no shell action, nothing changes.
    QTest::mouseClick(control(QStringLiteral("CButton13")), Qt::LeftButton);
    // Nothing is selected before or after the click, so play has no file to open.
    EXPECT_FALSE(control<QListView>(QStringLiteral("ListBox1"))->selectionModel()->hasSelection());
}

// Presses on the strips, their labels and the corners of a strip's button
// reach the window (which then moves itself); presses on panels and buttons do not.
TEST_F(MainWindowTest, OnlyTheOwnSurfaceDragsTheWindow)
{
    window.show();
    PressCounter reached;
    // Filters the window itself, so the count grows only when a press is passed up to it.
    window.installEventFilter(&reached);
    // CButton4 is 76 by 14, so a press at its corner (1, 1) passes to the window while one at its
    // middle (38, 7) is taken by the button.
    const struct { const char *name; QPoint at; bool drags; } presses[] = {
        {"GradBox6", {200, 10}, true},  {"ShadowLabel1", {5, 5}, true},  {"GradBox5", {100, 8}, true},
        {"GradBox4", {30, 300}, true},  {"ShadowLabel3", {100, 4}, true}, {"CButton4", {1, 1}, true},
        {"CButton4", {38, 7}, false},   {"Panel1", {200, 140}, false},  {"GradBox1", {10, 140}, false},
        {"L0_01", {5, 5}, false},       {"ListBox1", {20, 20}, false},  {"CButton12", {28, 8}, false},
    };
    for (const auto &press : presses) {
        const int before = reached.count;
        // Each press is paired with a release on the same spot, so no press state carries into the
        // next case.
        QTest::mousePress(control(QString::fromLatin1(press.name)), Qt::LeftButton, {}, press.at);
        EXPECT_EQ(reached.count > before, press.drags) << press.name;
        QTest::mouseRelease(control(QString::fromLatin1(press.name)), Qt::LeftButton, {}, press.at);
    }
}

// ｲﾝﾌｫﾒｰｼｮﾝ: the program's own box, with the converter's version once it answered.
TEST_F(MainWindowTest, InformationNamesTheProgramItsConverterFilesAndLicence)
{
    // The box is found by object name, so it must exist as a child of the window once the click
    // returns.
    QTest::mouseClick(control(QStringLiteral("CButton4")), Qt::LeftButton);
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("InformationBox"));
    ASSERT_NE(box, nullptr);
    for (const QString &part : {QStringLiteral("Sorvane! Request Ver." SORVANE_VERSION), folder.files().settingsFile,
                                folder.files().presetFile, QStringLiteral("Copyright 2026")})
        EXPECT_TRUE(box->text().contains(part)) << part.toStdString();
    // The converter path is whatever PATH gives for ffmpeg, and it is empty if none is installed.
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("変換プログラム: ") + converter)) << box->text().toStdString();
    // The converter's version is filled in later, once the converter has answered, so the test
    // waits up to five seconds for a digit after the label.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QRegularExpression(QStringLiteral("バージョン: [0-9]")).match(box->text()).hasMatch(); },
                                5000))
        << box->text().toStdString();
    box->close();
}

// ？ and 再生 with nothing to open the file: a box says so, with the opener's words.
TEST_F(MainWindowTest, AFileNothingCanOpenIsSaidInABox)
{
    QTemporaryDir bin;
    // Saved so PATH can be restored for later tests.
    const QByteArray path = qgetenv("PATH");
    const auto press = [&](const char *button) {
        QTest::mouseClick(control(QString::fromLatin1(button)), Qt::LeftButton);
        QMessageBox *box = nullptr;
        // The box may be shown after the click returns, so the test polls for any message box
        // child for up to five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = window.findChild<QMessageBox *>()) != nullptr; }, 5000));
        return box;
    };
    // An empty folder as the only PATH entry leaves nothing that can open the user's guide.
    qputenv("PATH", QFile::encodeName(bin.path()));
    if (QMessageBox *box = press("CButton3")) {
        // The guide's path is shown with native separators, followed by the words saying it could
        // not be opened.
        EXPECT_TRUE(box->text().startsWith(QDir::toNativeSeparators(folder.files().readmeFile) + QStringLiteral(" を開けませんでした。")))
            << box->text().toStdString();
        // Deleting the box removes it, so the next findChild does not return it.
        delete box;
    }
    const std::filesystem::path opener = PathFromQt(bin.filePath(QStringLiteral("xdg-open")));
    // An opener that writes a reason to standard error and exits with status 3, so its words can
    // be checked in the box.
    testsupport::WriteBytes(opener, "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    // Owner read, write and execute bits make the script runnable.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    QTemporaryDir music;
    QFile(music.filePath(QStringLiteral("a.wav"))).open(QIODevice::WriteOnly);
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.filePath(QStringLiteral("a.wav")))});
    // The test waits until the intake holds the one source before selecting it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.intake().sources().count() == 1; }, 5000));
    auto *sources = control<QListView>(QStringLiteral("ListBox1"));
    // Selecting the row gives play a file to open, unlike the test with no selection.
    sources->setCurrentIndex(sources->model()->index(0, 0));
    if (QMessageBox *box = press("CButton13")) {
        EXPECT_TRUE(box->text().startsWith(music.filePath(QStringLiteral("a.wav")) + QStringLiteral(" を開けませんでした。")))
            << box->text().toStdString();
        // The opener's standard error goes into the box's details rather than its main text.
        EXPECT_TRUE(box->detailedText().contains("no method available")) << box->detailedText().toStdString();
        delete box;
    }
    // Restored at the end; an assertion failure above returns before this line.
    qputenv("PATH", path);
}

// Saves pictures of a filled-in window and a freshly built one for a person to look at; only the
// saves themselves are checked.
TEST_F(MainWindowTest, GrabForLooking)
{
    window.options().C3_01.setItemIndex(13);
    window.options().C3_04.setItemIndex(2);
    // The destination mode row is taken from the enum's value, converted to int.
    window.options().C1_02.setItemIndex(int(DestinationMode::IntoFolderTree));
    window.options().C1_03 = "/home/user/音楽/変換済み";
    // Index 4 is field 5, the end minutes.
    window.options().C4_01[4] = 45;
    window.show();
    window.showOptions();
    // Sources are added directly to the intake, without drop events.
    window.intake().sources().add({"/home/user/音楽/01 曲名.wav", "/home/user/video.mp4"});
    QDir().mkpath(TEST_BUILD_DIR "/tests");
    EXPECT_TRUE(window.grab().save(TEST_BUILD_DIR "/tests/mainwindow.png"));
    // A second window on the same files shows the state straight after construction.
    TMainForm1 built{folder.files()};
    built.show();
    EXPECT_TRUE(built.grab().save(TEST_BUILD_DIR "/tests/mainwindow-built.png"));
}
