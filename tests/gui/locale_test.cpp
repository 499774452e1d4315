// The windows as the program starts them under the locale CTest gives this
// executable (C, ja_JP, en_US, de_DE): the language each one speaks, and room
// for every text in it.

#include "Mainwindow1.h"
#include "Progresswindow1.h"
#include "appfolder.h"
#include "application.h"
#include "bevel.h"
#include "optionlistbox.h"
#include "ovalbutton.h"
#include "run/batchrun.h"
#include "run/progress.h"
#include "shadowlabel.h"
#include "sources/sourceintake.h"
#include "uifont.h"
#include "verticallabel.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtMath>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

bool ExpectEnglish()
{
    return qEnvironmentVariable("EXPECTED_LANGUAGE") == u"en";
}

std::string NameOf(const QWidget *widget)
{
    return widget->objectName().toStdString();
}

// A label stays inside its parent and the bevel it stands on, clear of every
// control beside it, and wide enough for its text without narrowing it.
void ExpectLabelFits(const ShadowLabel *label)
{
    const QRect at = label->geometry();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()) + 1, label->width())
        << NameOf(label) << ": " << label->text().toStdString();
    EXPECT_TRUE(label->parentWidget()->rect().contains(at)) << NameOf(label);
    for (const QObject *object : label->parentWidget()->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(object);
        if (!sibling || sibling == label)
            continue;
        if (qobject_cast<const Bevel *>(sibling) && sibling->geometry().contains(at.center())) {
            EXPECT_TRUE(sibling->geometry().contains(at)) << NameOf(label) << " leaves " << NameOf(sibling);
        }
        if (qobject_cast<const QAbstractButton *>(sibling) || sibling->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(at.intersects(sibling->geometry())) << NameOf(label) << " covers " << NameOf(sibling);
        }
    }
}

// Each line of a caption within the oval's width at that line's middle.
void ExpectCaptionFitsOval(const OvalButton *button)
{
    const QFontMetrics metrics(button->font());
    const QStringList lines = button->text().split(u'\n');
    const qreal a = button->width() / 2.0;
    const qreal b = button->height() / 2.0;
    EXPECT_LE(lines.size() * metrics.height(), button->height()) << NameOf(button);
    for (int line = 0; line < lines.size(); ++line) {
        const qreal middle = (line + 0.5 - lines.size() / 2.0) * metrics.height();
        const qreal room = 2 * a * qSqrt(qMax(0.0, 1 - (middle / b) * (middle / b)));
        EXPECT_LE(metrics.horizontalAdvance(lines[line]), room) << NameOf(button) << ": " << lines[line].toStdString();
    }
}

// Every row as the closed box shows it, and every cell of the dropped list;
// of the presets, only the first row is the program's.
void ExpectRowsFit(const OptionListBox *box)
{
    const OptionList &list = box->list();
    const int rows = list.name() == u"C2_00" ? 1 : list.rowCount();
    const QFontMetrics metrics(UiFont(11));
    const QList<ListColumn> &columns = list.columns();
    const int closedRoom = box->width() - 19; // left of the arrow
    const int total = box->dropDownWidth();
    for (int row = 0; row < rows; ++row) {
        const QString closed = list.shownColumnText(row, list.targetColumn());
        EXPECT_LE(metrics.horizontalAdvance(closed), closedRoom) << NameOf(box) << ": " << closed.toStdString();
        int left = 0;
        for (int column = 0; column < columns.size(); ++column) {
            const QString cell = list.shownColumnText(row, column);
            const bool last = list.shownColumnText(row, column + 1).isEmpty() || column == columns.size() - 1;
            const int room = (last ? total - left : columns[column].width) - 1;
            EXPECT_LE(metrics.horizontalAdvance(cell), room) << NameOf(box) << ": " << cell.toStdString();
            left += columns[column].width;
            if (last)
                break;
        }
    }
}

void ExpectTextsFit(QWidget &window)
{
    SCOPED_TRACE(NameOf(&window));
    for (const ShadowLabel *label : window.findChildren<ShadowLabel *>()) {
        if (label->objectName() != u"ShadowLabel3") // the formats line, narrowed into its width in every language
            ExpectLabelFits(label);
    }
    for (const OvalButton *button : window.findChildren<OvalButton *>())
        ExpectCaptionFitsOval(button);
    for (const VerticalLabel *caption : window.findChildren<VerticalLabel *>())
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->height() - 2) << NameOf(caption);
    for (const OptionListBox *box : window.findChildren<OptionListBox *>())
        ExpectRowsFit(box);
}

template <class Control>
QString CaptionOf(const QWidget &window, const char *name)
{
    const auto *control = window.findChild<Control *>(QString::fromLatin1(name));
    return control ? control->text() : QStringLiteral("(missing)");
}

class LocaleTest : public ::testing::Test
{
protected:
    testsupport::AppFolder folder;
    TMainForm1 window{folder.files()};
};

} // namespace

// The window's words, the option rows and Qt's own buttons in the locale's
// language; the program's face in every box.
TEST_F(LocaleTest, TheWindowsSpeakTheLocalesLanguage)
{
    window.show();
    const bool english = ExpectEnglish();
    EXPECT_EQ(CaptionOf<OvalButton>(window, "CButton10"), english ? u"G\no\n!" : u"G\nｏ\n !");
    EXPECT_EQ(CaptionOf<OvalButton>(window, "CButton11"), english ? u"Save\npreset" : u"設定\n保存");
    EXPECT_EQ(CaptionOf<ShadowLabel>(window, "L2_01"), english ? u"Format:" : u"ﾌｧｲﾙ形式 ：");
    EXPECT_EQ(CaptionOf<VerticalLabel>(window, "dxfLabel2"), english ? u"Options" : u"オプション");
    EXPECT_EQ(window.prompt(), english ? u"Drop audio or video files or folders to convert."
                                       : u"変換元の音声/動画ファイル or フォルダをドロップしてください。");
    window.options().C1_02.setItemIndex(0);
    EXPECT_EQ(window.options().C1_02.shownSelectedText(), english ? u"Same folder, new name" : u"変換元と同じﾌｫﾙﾀﾞ(別名)");
    EXPECT_EQ(window.options().C1_02.getSelectedText(), u"変換元と同じﾌｫﾙﾀﾞ(別名)"); // the stored row never changes
    EXPECT_EQ(window.options().C3_02.shownColumnText(5, 0), u"32kbps");

    const QString guide = english ? QStringLiteral("Readme_en.txt") : QStringLiteral("Readme.txt");
    EXPECT_EQ(QFileInfo(folder.files().readmeFile).fileName(), guide); // what "？" opens
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TEST_BUILD_DIR "/") + guide));

    TProgressForm1 progress;
    EXPECT_EQ(CaptionOf<OvalButton>(progress, "CButton1"), english ? u"Cancel" : u"ｷｬﾝｾﾙ");

    QMessageBox box(QMessageBox::Warning, ApplicationTitle, EndText(), QMessageBox::Ok);
    box.setDetailedText(QStringLiteral("details"));
    QStringList buttons;
    for (const QPushButton *button : box.findChildren<QPushButton *>())
        buttons.append(button->text());
    EXPECT_TRUE(buttons.contains(english ? u"Show Details..." : u"詳細を表示...")) << buttons.join(u'|').toStdString();
    const auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), english ? u"Conversion finished." : u"変換処理は終了しました。");
    EXPECT_FALSE(QFontInfo(text->font()).fixedPitch());
    EXPECT_EQ(text->font().families(), UiFont(12).families());

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text() == u"Look in:", english) << lookIn->text().toStdString();
}

// Every caption, label and option row has room in its control, with each
// text the prompt line and the progress window's name line can show.
TEST_F(LocaleTest, NoTextIsWiderThanItsControl)
{
    window.show();
    for (const QString &prompt : {DropPrompt(), GoPrompt(), EndText()}) {
        window.intake().setPrompt(prompt);
        ExpectTextsFit(window);
    }
    TProgressForm1 progress;
    progress.setNames(MeasuringText({9999, 9999}));
    ExpectTextsFit(progress);
    const QString language = ExpectEnglish() ? QStringLiteral("en") : QStringLiteral("ja");
    EXPECT_TRUE(window.grab().save(QStringLiteral(TEST_BUILD_DIR "/tests/mainwindow-%1.png").arg(language)));
    EXPECT_TRUE(progress.grab().save(QStringLiteral(TEST_BUILD_DIR "/tests/progresswindow-%1.png").arg(language)));
}
