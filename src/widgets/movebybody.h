#pragma once

class QWidget;

namespace sorvane {

// A window without a frame moves when the left button is pressed anywhere on
// its body that no control takes.
void MoveByBody(QWidget *window);

} // namespace sorvane
