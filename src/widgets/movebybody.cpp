/*
 * Lets a frameless window be dragged by its body. An event filter, parented to the window so that
 * it is deleted with it, hands each left-button press that reaches the window itself to the
 * platform's system move and consumes it.
 */
#include "movebybody.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace sorvane {

namespace {

class BodyPress : public QObject
{
public:
    explicit BodyPress(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A press is taken only while the window has a native handle; without one the press goes
        // on to normal handling.
        if (watched == m_window && event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_window->windowHandle()) {
            m_window->windowHandle()->startSystemMove();
            return true;
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void MoveByBody(QWidget *window)
{
    window->installEventFilter(new BodyPress(window));
}

} // namespace sorvane
