#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace sorvane {

// The window font (a Japanese proportional Gothic) at a height in pixels.
QFont UiFont(int pixelSize, bool bold = false);
// A colour from 0xRRGGBB.
inline QColor Rgb(quint32 rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// Gives the widget a colour while it is enabled; disabled, it keeps the
// platform's, and so looks as the platform draws a disabled control.
void SetEnabledColour(QWidget &widget, QPalette::ColorRole role, const QColor &colour);

} // namespace sorvane
