#pragma once

#include <QWidget>

class QPainter;

namespace sorvane {

// A one-pixel frame on the outermost rows and columns of `area`: its top and
// left in one colour, its bottom and right (the last row and column) in the other.
void DrawBevelFrame(QPainter &painter, const QRect &area, const QColor &topLeft, const QColor &bottomRight);

// The mark of the keyboard focus: a dotted one-pixel line on the outermost
// rows and columns of `area`, which leaves the face inside as it is.
void DrawFocusMark(QPainter &painter, const QRect &area, const QColor &colour);

// A lowered one-pixel frame drawn over what lies below; it takes no clicks.
class Bevel : public QWidget
{
    Q_OBJECT
public:
    explicit Bevel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A black panel with a raised one-pixel bevel and a gradient face inside it.
// Presses on a panel never move the window.
class BevelPanel : public QWidget
{
    Q_OBJECT
public:
    BevelPanel(const QString &faceName, const QRect &place, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sorvane
