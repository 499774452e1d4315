/*
 * Builds the program's font from an ordered list of fallback families at a pixel size, and gives a
 * widget a colour in its active and inactive palette groups only, leaving the disabled group as it
 * was.
 */
#include "uifont.h"

#include <QStringList>
#include <QWidget>

namespace sorvane {

QFont UiFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetEnabledColour(QWidget &widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Active, role, colour);
    colours.setColor(QPalette::Inactive, role, colour);
    widget.setPalette(colours);
}

} // namespace sorvane
