/*
 * Draws a bevelled progress bar whose filled part grows with position over maximum, with the
 * percentage text centred over it. The setters only store their value and schedule a repaint, so
 * position and maximum may be set in either order.
 */
#include "progressbar.h"

#include "bevel.h"
#include "run/progress.h"
#include "uifont.h"

#include <QLinearGradient>
#include <QPainter>

namespace sorvane {

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFont(UiFont(11));
    setAttribute(Qt::WA_NoMousePropagation);
}

void ProgressBar::setMaximum(int maximum)
{
    m_maximum = maximum;
    update();
}

void ProgressBar::setPosition(int position)
{
    m_position = position;
    update();
}

QString ProgressBar::text() const
{
    return PercentText(m_position, 0, m_maximum);
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawBevelFrame(painter, rect(), Rgb(0x808080), Qt::white);

    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inside, Rgb(0xF0F0F0));
    // A zero or negative maximum leaves the bar unfilled and avoids dividing by it.
    if (m_maximum > 0) {
        // The position is clamped to 0..maximum and multiplied in 64 bits so large maxima cannot
        // overflow; width 200, position 30, maximum 120 gives 200 * 30 / 120 = 50 pixels.
        const int done = int(qint64(inside.width()) * qBound(0, m_position, m_maximum) / m_maximum);
        QLinearGradient shade(inside.topLeft(), inside.topRight());
        shade.setColorAt(0, Rgb(0x808080));
        shade.setColorAt(1, Qt::white);
        painter.fillRect(QRect(inside.topLeft(), QSize(done, inside.height())), shade);
    }
    painter.setPen(Rgb(0x464646));
    painter.drawText(inside, Qt::AlignCenter, text());
}

} // namespace sorvane
