// The windows as they are drawn: frames to their full size, disabled fields
// that look disabled, number fields that show three digits, focus marks that
// leave the cue colours alone, captions clear of their button's rim.

#include "Mainwindow1.h"
#include "Progresswindow1.h"
#include "appfolder.h"
#include "folderfield.h"
#include "optionlistbox.h"
#include "options/optionset.h"
#include "ovalbutton.h"
#include "sourcelistview.h"
#include "spinfield.h"
#include "uifont.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

using namespace sorvane;

namespace {

const QColor Grey = Rgb(0x808080);
const QColor White = Qt::white;
const QColor Cyan = Rgb(0xC4FFFF);
const QColor Yellow = Rgb(0xFFFF80);

QImage Grab(QWidget *widget)
{
    return widget->grab().toImage();
}

QColor At(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

template<typename T = QWidget>
T *Child(const QWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Lowered frames (grey above and left, white below and right), the panels'
// raised ones (the other way round) and the progress bar's: each runs along
// its widget's outermost rows and columns, the last ones included.
TEST(Looks, FramesReachTheirLastRowAndColumn)
{
    testsupport::AppFolder folder;
    TMainForm1 window(folder.files());
    window.show();
    TProgressForm1 progress(&window);
    progress.show();
    const struct { QWidget *widget; QColor topLeft, bottomRight; } frames[] = {
        {Child(window, "Bevel1"), Grey, White},  {Child(window, "Bevel7"), Grey, White},
        {Child(window, "Panel1"), White, Grey},  {Child(window, "Panel3"), White, Grey},
        {Child(progress, "ProgressBar1"), Grey, White},
    };
    for (const auto &frame : frames) {
        const QImage image = Grab(frame.widget);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        const std::string name = frame.widget->objectName().toStdString();
        for (const int x : {1, image.width() / 2, right - 1}) {
            EXPECT_EQ(At(image, x, 0), frame.topLeft) << name << " top at " << x;
            EXPECT_EQ(At(image, x, bottom), frame.bottomRight) << name << " bottom at " << x;
        }
        for (const int y : {1, image.height() / 2, bottom - 1}) {
            EXPECT_EQ(At(image, 0, y), frame.topLeft) << name << " left at " << y;
            EXPECT_EQ(At(image, right, y), frame.bottomRight) << name << " right at " << y;
        }
        EXPECT_EQ(At(image, right, bottom), frame.bottomRight) << name;
    }
}

// A spot of the field's face where no text lies.
struct Face
{
    const char *name;
    QWidget *(*surface)(QWidget *);
    QPoint at;
};

QWidget *Itself(QWidget *widget)
{
    return widget;
}

QWidget *FolderEdit(QWidget *widget)
{
    return static_cast<FolderField *>(widget)->edit();
}

QWidget *ListViewport(QWidget *widget)
{
    return static_cast<SourceListView *>(widget)->viewport();
}

int DarkestGrey(const QImage &image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The folder field, the number fields and the source list draw their faces
// and text as the platform draws a disabled field when they are disabled on
// their own or with the whole window (during a run); enabled again, they show
// their colours, a number field's cue included.
TEST(Looks, DisabledFieldsLookDisabled)
{
    testsupport::AppFolder folder;
    TMainForm1 window(folder.files());
    window.options().C1_02.setItemIndex(2);
    window.options().C1_03 = "/music";
    window.options().C4_C5 = true;
    window.options().C4_01[1] = 5;
    window.show();
    window.showOptions();
    const QColor disabledFace = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
    ASSERT_NE(disabledFace, White) << "the platform draws disabled fields as enabled ones";
    const struct { Face face; QColor enabled; } fields[] = {
        {{"C1_03", FolderEdit, {110, 9}}, White},
        {{"C4_01_1", Itself, {24, 9}}, White},
        {{"C4_01_2", Itself, {24, 9}}, Yellow},
        {{"ListBox1", ListViewport, {300, 80}}, White},
    };
    const auto faceOf = [&](const Face &face) {
        return At(Grab(face.surface(Child(window, face.name))), face.at.x(), face.at.y());
    };
    for (const auto &field : fields)
        EXPECT_EQ(faceOf(field.face), field.enabled) << field.face.name;

    window.options().C1_02.setItemIndex(0);
    window.options().C4_C5 = false;
    window.showOptions();
    EXPECT_EQ(faceOf(fields[0].face), disabledFace) << "the folder field in a mode without a folder";
    EXPECT_EQ(faceOf(fields[2].face), disabledFace) << "a number field while the range is off";
    EXPECT_EQ(Child<SpinField>(window, "C4_01_2")->background(), Yellow) << "the cue stays for later";

    window.options().C1_02.setItemIndex(2);
    window.options().C4_C5 = true;
    window.showOptions();
    window.setEnabled(false); // as during a run
    for (const auto &field : fields)
        EXPECT_EQ(faceOf(field.face), disabledFace) << field.face.name;
    const QRect folderText(3, 3, 60, 13); // "/music", inside the field's frame
    const int disabledText = DarkestGrey(Grab(FolderEdit(Child(window, "C1_03"))).copy(folderText));

    window.setEnabled(true);
    for (const auto &field : fields)
        EXPECT_EQ(faceOf(field.face), field.enabled) << field.face.name;
    const int enabledText = DarkestGrey(Grab(FolderEdit(Child(window, "C1_03"))).copy(folderText));
    EXPECT_GT(disabledText, enabledText + 40) << "the folder's text keeps its strength when disabled";
}

// Columns holding ink (dark pixels) from `left` to `right` of a row band.
int InkWidth(const QImage &image, int left, int right, int top, int bottom)
{
    int first = -1;
    int last = -1;
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
            }
    return first < 0 ? 0 : last - first + 1;
}

// In their 40 x 19 box, "120" and "999" show whole, and the frame runs round
// all 19 rows.
TEST(Looks, NumberFieldsShowThreeDigitsWhole)
{
    QWidget host;
    auto *field = new SpinField(99, &host);
    field->setGeometry(0, 0, 40, 19);
    host.show();
    const QImage empty = Grab(field);
    const QColor frame = At(empty, 20, 0);
    for (const QPoint &at : {QPoint(20, 18), QPoint(0, 9), QPoint(39, 9), QPoint(0, 0), QPoint(39, 18)})
        EXPECT_EQ(At(empty, at.x(), at.y()), frame) << at.x() << "," << at.y();
    EXPECT_NE(At(empty, 20, 1), frame);

    for (const char *digits : {"120", "999"}) {
        field->lineEdit()->setText(QString::fromLatin1(digits));
        const QRect text = field->lineEdit()->geometry();
        const QImage shown = Grab(field);
        QImage alone(100, 30, QImage::Format_RGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(field->font());
        painter.setPen(Qt::black);
        painter.drawText(10, 20, QString::fromLatin1(digits));
        painter.end();
        EXPECT_EQ(InkWidth(shown, text.left(), text.right(), 1, 17), InkWidth(alone, 0, 99, 0, 29)) << digits;
    }
}

// A focused option list keeps its white or cyan face and marks the focus
// with a line round its text; so does an empty source list, on its first row.
TEST(Looks, FocusKeepsTheCueColoursAndShows)
{
    OptionSet options;
    QWidget host;
    host.setAttribute(Qt::WA_KeyboardFocusChange); // as after Tab, when styles mark the focus most
    auto *list = new OptionListBox(options.C3_01, &host);
    list->setGeometry(0, 0, 132, 19);
    auto *sources = new SourceListView(&host);
    sources->setGeometry(0, 30, 200, 60);
    host.show();
    QApplication::setActiveWindow(&host);
    for (const QColor &cue : {White, Cyan}) {
        list->setBackground(cue);
        sources->setFocus();
        const QImage unfocused = Grab(list);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        const QImage focused = Grab(list);
        EXPECT_NE(focused, unfocused) << "no focus mark";
        for (const QPoint &at : {QPoint(60, 9), QPoint(100, 5), QPoint(100, 14)})
            EXPECT_EQ(At(focused, at.x(), at.y()), cue) << at.x() << "," << at.y();
    }

    const QImage unfocused = Grab(sources->viewport());
    sources->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sources->hasFocus());
    const QImage focused = Grab(sources->viewport());
    EXPECT_NE(focused, unfocused) << "an empty source list with the focus shows no mark";
    EXPECT_EQ(At(focused, 100, 30), White);
}

// Pixels of the caption's own colour that touch (also corner to corner) a
// dark pixel of something else: the button's rim, or what lies outside it.
int InkTouchingTheRim(const QImage &image)
{
    const QColor ink = Rgb(0x4D4D4D);
    int touching = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != ink)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint near(x + dx, y + dy);
                    const bool dark = !image.rect().contains(near)
                        || (At(image, near.x(), near.y()) != ink && qGray(image.pixel(near)) < 0xC0);
                    touching += dark ? 1 : 0;
                }
        }
    return touching;
}

// The minimise button's "＿", a low stroke in a low button, shows whole and
// clear of the rim.
TEST(Looks, MinimiseCaptionStandsClearOfTheRim)
{
    testsupport::AppFolder folder;
    TMainForm1 window(folder.files());
    window.show();
    const QImage image = Grab(Child(window, "CButton2"));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += At(image, x, y) == Rgb(0x4D4D4D) ? 1 : 0;
    EXPECT_GE(ink, 8) << "the stroke does not show whole";
    EXPECT_EQ(InkTouchingTheRim(image), 0);
    QDir().mkpath(TEST_BUILD_DIR "/tests");
    const QImage strip = window.grab(QRect(440, 0, 74, 20)).toImage();
    EXPECT_TRUE(strip.scaled(strip.size() * 6).save(TEST_BUILD_DIR "/tests/titlebuttons.png"));
}

} // namespace
