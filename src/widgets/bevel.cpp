/*
 * Draws the one-pixel bevel frames and dotted focus marks that the widgets share. Bevel, a lowered
 * frame, is grey at the top left and white at the bottom right. BevelPanel, a raised frame, uses
 * the reverse colours over a black fill, with a GradBox face inset by one pixel.
 */
#include "bevel.h"

#include "gradbox.h"
#include "uifont.h"

#include <QPainter>

namespace sorvane {

void DrawBevelFrame(QPainter &painter, const QRect &area, const QColor &topLeft, const QColor &bottomRight)
{
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
    // QRect::bottom() and right() are the last row and column inside the rectangle (top + height -
    // 1), so the frame stays within area.
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
}

void DrawFocusMark(QPainter &painter, const QRect &area, const QColor &colour)
{
    // Dots fall on every second pixel counted from the left and top edges: an area 5 pixels wide
    // gets dots at x 0, 2 and 4.
    for (int x = area.left(); x <= area.right(); x += 2) {
        painter.fillRect(x, area.top(), 1, 1, colour);
        painter.fillRect(x, area.bottom(), 1, 1, colour);
    }
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        painter.fillRect(area.left(), y, 1, 1, colour);
        painter.fillRect(area.right(), y, 1, 1, colour);
    }
}

Bevel::Bevel(QWidget *parent)
    : QWidget(parent)
{
    // Clicks go through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawBevelFrame(painter, rect(), Rgb(0x808080), Qt::white);
}

BevelPanel::BevelPanel(const QString &faceName, const QRect &place, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(place);
    auto *face = new GradBox(GradientLight(), GradientDark(), Qt::Vertical, this);
    face->setObjectName(faceName);
    // Inset by one pixel on each side, so the frame that paintEvent draws on the outer pixels
    // stays visible around the face.
    face->setGeometry(rect().adjusted(1, 1, -1, -1));
    // Presses on the panel are not passed on to its parent, so they never reach whatever moves the
    // window.
    setAttribute(Qt::WA_NoMousePropagation);
    // Autofill paints the panel in its Window colour, set to black here, before paintEvent draws
    // the bevel.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void BevelPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawBevelFrame(painter, rect(), Qt::white, Rgb(0x808080));
}

} // namespace sorvane
