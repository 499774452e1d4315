/*
 * Replaces the platform tool tips with one HintWindow, driven by an event filter on the whole
 * application. Enter and Leave events find the nearest hinted widget and make it m_target. A first
 * hint waits ShowPause on m_showTimer; once a hint has shown (m_active), the next target's hint
 * shows at once, until m_quickTimer runs out after the pointer leaves hinted controls. Presses,
 * keys and window deactivation hide the window. Short hints hide after HidePause, and long ones
 * stay until their control is left.
 */
#include "hintstyle.h"

#include "uifont.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace sorvane {

namespace {

constexpr int Margin = 4;
constexpr int MaximumTextWidth = 300;
// Where a usual tool tip stands below the pointer.
const QPoint UsualOffset(2, 16);

// A QPointer, so install() makes a new style after uninstall() has deleted the old one.
QPointer<HintStyle> Installed;

// The nearest widget from `widget` up that has a hint, within its window.
QWidget *HintedWidget(QWidget *widget)
{
    // The walk stops at the widget's own window, so a hint is never taken from a widget outside
    // that window.
    for (; widget; widget = widget->parentWidget()) {
        if (!widget->toolTip().isEmpty())
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

HintWindow::HintWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(UiFont(16));
}

QRect HintWindow::textArea() const
{
    // Insets of 4 left, 3 top, 5 right and 4 bottom leave room for the shadow drawn one pixel
    // right and down; text 100×20 gives a 109×28 window and a text area of 100×21 at (4,3).
    return rect().adjusted(Margin, Margin - 1, -Margin - 1, -Margin);
}

void HintWindow::showText(const QString &text, const QPoint &globalPos)
{
    m_text = text;
    // The height of 10000 leaves the wrapping to the width alone, so bounds is the size of the
    // wrapped text at most 300 pixels wide.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, MaximumTextWidth, 10000),
                                                    Qt::TextWordWrap, text);
    // Long means more than one line: either an explicit newline or text wider than the wrap width.
    m_long = text.contains(u'\n') || fontMetrics().horizontalAdvance(text) > MaximumTextWidth;
    resize(bounds.width() + 2 * Margin + 1, bounds.height() + 2 * Margin);
    QPoint place = globalPos;
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect available = screen->availableGeometry();
        // The window is only moved left or up, so it ends inside the screen's available area; off
        // every screen, the place stays as given.
        place.setX(qMin(place.x(), available.right() - width()));
        place.setY(qMin(place.y(), available.bottom() - height()));
    }
    move(place);
    update();
    QWidget::show();
}

void HintWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(Rgb(0x555555));
    // The half-pixel inset puts the one-pixel black outline on pixel centres, so antialiasing
    // keeps it sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    painter.setPen(Rgb(0x4F4F4F));
    // The grey shadow is drawn first, one pixel right and down, and the white text goes over it.
    painter.drawText(textArea().translated(1, 1), flags, m_text);
    painter.setPen(Qt::white);
    painter.drawText(textArea(), flags, m_text);
}

HintStyle *HintStyle::install()
{
    if (!Installed) {
        // Its parent is qApp, so it is deleted with the application object even if uninstall() is
        // never called.
        Installed = new HintStyle;
        Installed->setParent(qApp);
        qApp->installEventFilter(Installed);
    }
    return Installed;
}

void HintStyle::uninstall()
{
    delete Installed;
}

HintStyle::HintStyle()
{
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(ShowPause);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(HidePause);
    connect(&m_showTimer, &QTimer::timeout, this, &HintStyle::show);
    connect(&m_hideTimer, &QTimer::timeout, &m_window, &QWidget::hide);
    // Crossing a gap between two hinted controls keeps the next hint quick.
    m_quickTimer.setSingleShot(true);
    m_quickTimer.setInterval(ShowPause);
    // Runs out ShowPause after a shown hint's control was left without entering another, and the
    // next hint waits again.
    connect(&m_quickTimer, &QTimer::timeout, this, [this] { m_active = false; });
}

bool HintStyle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Returning true swallows the event, so Qt never shows its own tool tip.
        return true; // the platform's tool tips never show
    case QEvent::Enter:
        if (watched->isWidgetType())
            enter(static_cast<QWidget *>(watched));
        break;
    case QEvent::Leave:
        if (watched->isWidgetType())
            leave(static_cast<QWidget *>(watched));
        break;
    case QEvent::ToolTipChange:
        // A target whose hint was cleared is dropped; a shown hint whose text changed is redrawn;
        // a widget that gains a hint while under the pointer is treated as entered.
        if (watched == m_target && m_target->toolTip().isEmpty())
            reset(); // as if the pointer had left it
        else if (watched == m_target && m_window.isVisible())
            showChangedText();
        else if (watched->isWidgetType() && static_cast<QWidget *>(watched)->underMouse())
            enter(static_cast<QWidget *>(watched)); // a hint given under the pointer (a row of a list)
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::WindowDeactivate:
        m_showTimer.stop();
        m_window.hide();
        break;
    default:
        break;
    }
    // Every other event goes on to its object: the filter only watches.
    return false;
}

void HintStyle::enter(QWidget *widget)
{
    QWidget *hinted = HintedWidget(widget);
    // Entering a child that has no hint of its own finds the same target, so the hint and its
    // timers go on undisturbed.
    if (hinted == m_target)
        return;
    if (!hinted) {
        reset();
        return;
    }
    m_target = hinted;
    m_quickTimer.stop();
    // After a hint has shown, moving straight on to the next hinted control shows its hint with no
    // pause.
    if (m_active)
        show();
    else
        m_showTimer.start();
}

void HintStyle::leave(QWidget *widget)
{
    // Only a Leave from the target or a widget containing it matters; Leave events from other
    // widgets are ignored.
    if (!m_target || !(widget == m_target || widget->isAncestorOf(m_target)))
        return;
    reset();
    // Back on an outer hinted control: its hint follows as if just entered.
    if (QWidget *outer = HintedWidget(widget->parentWidget()); outer && outer->underMouse())
        enter(outer);
}

void HintStyle::show()
{
    // During the pause the target may have lost its hint, been hidden, or been deleted, which the
    // QPointer turns into null.
    if (!m_target || m_target->toolTip().isEmpty() || !m_target->isVisible()) {
        m_window.hide();
        return;
    }
    m_active = true;
    // The hint stands 2 pixels right of and 8 below the pointer: the usual offset of 16 below,
    // less Raise.
    m_window.showText(m_target->toolTip(), QCursor::pos() + UsualOffset - QPoint(0, Raise));
    startHideTimer();
}

void HintStyle::startHideTimer()
{
    // Stopping the timer for a long hint also cancels a countdown left over from an earlier, short
    // text.
    if (m_window.isLong())
        m_hideTimer.stop();
    else
        m_hideTimer.start();
}

// A hint that changes while it shows (a running task's progress) shows the new text in its place.
void HintStyle::showChangedText()
{
    // The window keeps its place; showText only moves it back within the screen if the new text
    // makes it larger.
    m_window.showText(m_target->toolTip(), m_window.pos());
    startHideTimer();
}

void HintStyle::reset()
{
    m_target = nullptr;
    m_showTimer.stop();
    m_window.hide();
    // The quick period starts only after a hint has shown; when it ends, m_active is cleared.
    if (m_active)
        m_quickTimer.start();
}

} // namespace sorvane
