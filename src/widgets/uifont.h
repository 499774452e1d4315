#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QStyle>

class QWidget;

namespace sorvane {

// The window font (a Japanese proportional Gothic) at a height in pixels.
QFont UiFont(int pixelSize, bool bold = false);
// A colour from 0xRRGGBB.
inline QColor Rgb(quint32 rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// Gives the widget a colour while it is enabled; disabled, it keeps the
// platform's, and so looks as the platform draws a disabled control.
void SetEnabledColour(QWidget &widget, QPalette::ColorRole role, const QColor &colour);

// The one style of its kind for the whole program: made at first use, owned by the application.
template <typename Style>
QStyle *ProgramStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new Style;
        style->setParent(qApp);
    }
    return style;
}

} // namespace sorvane
