/*
 * Builds a small whole-number spin box whose line edit text is the only store of its value. A
 * shared proxy style lays out the edit field and a narrow arrow column, while paintEvent draws the
 * arrows and the frame itself. getValue replaces unreadable text with "0" before reading, stepBy
 * and focusOutEvent clamp to 0..maximum, and stepEnabled greys each arrow at its bound.
 * keyPressEvent beeps at and drops typed printable text holding anything but digits, "+" and "-".
 */
#include "spinfield.h"

#include "bevel.h"
#include "options/windowrules.h"
#include "uifont.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>

namespace sorvane {

namespace {

constexpr int ArrowWidth = 11;

// The field's parts: a one-pixel frame round the whole box, the arrows in a
// narrow column at its right, the text in all the rest, so that three digits
// show whole in a 40 x 19 field.
class SpinFieldStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        if (control != CC_SpinBox)
            return QProxyStyle::subControlRect(control, option, part, widget);
        // Parts are laid out inside the one-pixel frame that paintEvent draws.
        const QRect inside = option->rect.adjusted(1, 1, -1, -1);
        // For a 40 x 19 field, the inside spans x 1..38 and y 1..17, so the arrows start at x 28,
        // the edit field is 27 wide, the up arrow is 8 high and the down arrow 9.
        const int arrowsLeft = inside.right() + 1 - ArrowWidth;
        const int upHeight = inside.height() / 2;
        switch (part) {
        case SC_SpinBoxEditField:
            return QRect(inside.left(), inside.top(), arrowsLeft - inside.left(), inside.height());
        case SC_SpinBoxUp:
            return QRect(arrowsLeft, inside.top(), ArrowWidth, upHeight);
        case SC_SpinBoxDown:
            return QRect(arrowsLeft, inside.top() + upHeight, ArrowWidth, inside.height() - upHeight);
        default:
            // Any other part is given the whole control.
            return option->rect;
        }
    }
};

// A small triangle pointing up or down, centred in `area`.
void DrawArrow(QPainter &painter, const QRect &area, bool up, const QColor &colour)
{
    const QPoint centre = area.center();
    // The tip is one pixel from the centre and the base two pixels beyond it, giving a triangle 7
    // wide and 3 tall.
    const int tipY = up ? centre.y() - 1 : centre.y() + 1;
    const int baseY = up ? tipY + 2 : tipY - 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygon({{centre.x(), tipY}, {centre.x() - 3, baseY}, {centre.x() + 3, baseY}}));
}

bool IsRefusedCharacter(const QString &typed)
{
    // Empty text and text starting with a control character, such as that of Backspace or Enter,
    // are never refused.
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return false;
    for (const QChar c : typed) {
        // A single other character refuses the whole typed text.
        if (!(c >= u'0' && c <= u'9') && c != u'+' && c != u'-')
            return true;
    }
    return false;
}

} // namespace

SpinField::SpinField(int maximum, QWidget *parent)
    : QAbstractSpinBox(parent)
    , m_maximum(maximum)
{
    setStyle(ProgramStyle<SpinFieldStyle>());
    setFont(UiFont(11));
    // At most MaximumLength characters can be typed, so 999 is the largest number that can be
    // entered.
    lineEdit()->setMaxLength(MaximumLength);
    lineEdit()->setAcceptDrops(false);
    lineEdit()->setText(QStringLiteral("0"));
    SetEnabledColour(*this, QPalette::Text, Qt::black);
    SetEnabledColour(*this, QPalette::Base, Qt::white);
    // changed follows every text change, including those made by setValue, stepBy and the "0" that
    // getValue writes back.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinField::changed);
}

int SpinField::getValue()
{
    // The field itself is rewritten, so that what it shows matches the value returned.
    if (!ParseNumberField(text()))
        lineEdit()->setText(QStringLiteral("0"));
    return NumberFieldValue(text());
}

void SpinField::setValue(int value)
{
    lineEdit()->setText(QString::number(value));
}

QColor SpinField::background() const
{
    return palette().color(QPalette::Active, QPalette::Base);
}

void SpinField::setBackground(const QColor &colour)
{
    if (colour != background())
        SetEnabledColour(*this, QPalette::Base, colour);
}

void SpinField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const QStyleOptionSpinBox parts = partsOption();
    // The arrow rectangles come from the style, so the drawing matches SpinFieldStyle's layout.
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &parts, QStyle::SC_SpinBoxUp, this);
    const QRect down = style()->subControlRect(QStyle::CC_SpinBox, &parts, QStyle::SC_SpinBoxDown, this);
    const QRect arrows = up.united(down);
    painter.fillRect(arrows, enabled ? Rgb(0xE8E8E8) : palette().color(QPalette::Disabled, QPalette::Button));
    // A one-pixel divider along the arrows' left edge.
    painter.fillRect(QRect(arrows.left(), arrows.top(), 1, arrows.height()), Rgb(0xB0B0B0));
    const QColor active = enabled ? Rgb(0x464646) : Rgb(0xA0A0A0);
    const QColor idle = Rgb(0xA0A0A0);
    // Each arrow is centred in its area minus the divider column; an arrow greys when stepping
    // that way is not possible.
    DrawArrow(painter, up.adjusted(1, 0, 0, 0), true, stepEnabled() & StepUpEnabled ? active : idle);
    DrawArrow(painter, down.adjusted(1, 0, 0, 0), false, stepEnabled() & StepDownEnabled ? active : idle);
    const QColor frame = enabled ? Rgb(0x7A7A7A) : palette().color(QPalette::Disabled, QPalette::Mid);
    // The frame is drawn last, over the edges of the arrow fill.
    DrawBevelFrame(painter, rect(), frame, frame);
}

QStyleOptionSpinBox SpinField::partsOption() const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return option;
}

void SpinField::stepBy(int steps)
{
    // The step is clamped; with maximum 120, value 115 stepped by 10 becomes 120.
    setValue(qBound(0, getValue() + steps, m_maximum));
}

QAbstractSpinBox::StepEnabled SpinField::stepEnabled() const
{
    // Read without repair, since this method cannot change the text.
    const int value = NumberFieldValue(text());
    StepEnabled enabled = StepNone;
    if (value < m_maximum)
        enabled |= StepUpEnabled;
    if (value > 0)
        enabled |= StepDownEnabled;
    return enabled;
}

void SpinField::keyPressEvent(QKeyEvent *event)
{
    // With Control held the key is passed on, so shortcuts whose text is printable still work.
    if (IsRefusedCharacter(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinField::focusOutEvent(QFocusEvent *event)
{
    // getValue runs first, so unreadable text is already "0"; with maximum 99 a typed 150 becomes
    // 99 and -5 becomes 0.
    const int value = getValue();
    if (value != qBound(0, value, m_maximum))
        setValue(qBound(0, value, m_maximum));
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace sorvane
