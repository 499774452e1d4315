#include "ovalbutton.h"

#include "uifont.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace sorvane {

OvalButton::OvalButton(const QString &caption, int pixelSize, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(caption);
    // Crisp strokes: a thin stroke such as "＿" all but vanishes when smoothed.
    QFont crisp = UiFont(pixelSize);
    crisp.setStyleStrategy(QFont::NoAntialias);
    setFont(crisp);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool OvalButton::hitButton(const QPoint &pos) const
{
    QPainterPath oval;
    oval.addEllipse(QRectF(rect()));
    return oval.contains(QPointF(pos));
}

QRect OvalButton::captionArea() const
{
    // A one-line caption whose strokes sit low (an underscore, say) would lie
    // on the rim of a low button, where the ellipse narrows: lift it until its
    // ink stands clear of the rim, at most to the middle.
    constexpr qreal Rim = 1.5;
    if (text().contains(u'\n'))
        return rect();
    const QFontMetrics metrics(font());
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const int left = (width() - metrics.horizontalAdvance(text())) / 2;
    const QRect ink = metrics.tightBoundingRect(text()).translated(left, baseline);
    QPainterPath inside;
    inside.addEllipse(QRectF(rect()).adjusted(Rim, Rim, -Rim, -Rim));
    const auto clear = [&](int lift) { return inside.contains(QRectF(ink.translated(0, -lift))); };
    int lift = 0;
    while (ink.center().y() - lift > height() / 2 && !clear(lift))
        ++lift;
    return rect().translated(0, -lift);
}

void OvalButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();
    QRadialGradient shade(face.center() - QPointF(face.width() / 6, face.height() / 6),
                          qMax(face.width(), face.height()) * 0.75);
    shade.setColorAt(0.0, Qt::white);
    shade.setColorAt(0.6, down ? Rgb(0xDCDCDC) : Rgb(0xF4F4F4));
    shade.setColorAt(1.0, down ? Rgb(0xA8A8A8) : Rgb(0xC8C8C8));
    painter.setBrush(shade);
    painter.setPen(QPen(Rgb(0x606060), 1));
    painter.drawEllipse(face);

    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect area = captionArea().translated(down ? QPoint(1, 1) : QPoint());
    const int flags = Qt::AlignCenter;
    if (isEnabled()) {
        painter.setPen(Rgb(0x4D4D4D));
        painter.drawText(area, flags, text());
    } else {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Light));
        painter.drawText(area.translated(1, 1), flags, text());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Dark));
        painter.drawText(area, flags, text());
    }
}

} // namespace sorvane
