/*
 * Runs the small progress window of a batch run: a frameless, always-on-top 316 by 72 window. Its
 * owner pushes in the source count, the current index, the names line and the pair of files to
 * watch. A QTimer, started and stopped by the owner, rereads both file sizes every PollInterval
 * milliseconds into the sizes line, and a new pair is read at once while polling. The first show
 * centres the window on its screen, and a disable inherited from the owning window is undone so
 * that cancel stays usable.
 */
#include "Progresswindow1.h"

#include "application.h"
#include "gradbox.h"
#include "hintstyle.h"
#include "movebybody.h"
#include "ovalbutton.h"
#include "progressbar.h"
#include "run/progress.h"
#include "shadowlabel.h"
#include "uifont.h"

#include <QScreen>

namespace sorvane {

TProgressForm1::TProgressForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    HintStyle::install();
    setObjectName(QStringLiteral("ProgressForm1"));
    setWindowTitle(ApplicationTitle);
    MoveByBody(this);
    setFixedSize(316, 72);
    setFont(UiFont(12));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Rgb(0xF0F0F0));
    setPalette(colours);

    // Created before the labels, bar and button, so as the earliest sibling it lies beneath them
    // and paints the whole face.
    auto *face = new GradBox(GradientLight(), GradientDark(), Qt::Vertical, this);
    face->setObjectName(QStringLiteral("GradBox6"));
    face->setGeometry(0, 0, 316, 72);

    m_names = new ShadowLabel(QStringLiteral("***.*** -> ***.***"), 12, this);
    m_names->setObjectName(QStringLiteral("Label1"));
    m_names->move(12, 18);
    m_sizes = new ShadowLabel(QStringLiteral("0KB -> 0KB"), 12, this);
    m_sizes->setObjectName(QStringLiteral("Label2"));
    m_sizes->move(12, 32);

    m_bar = new ProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setGeometry(8, 48, 300, 15);

    m_cancel = new OvalButton(tr("ｷｬﾝｾﾙ"), 12, this);
    m_cancel->setObjectName(QStringLiteral("CButton1"));
    m_cancel->setGeometry(236, 4, 76, 16);
    m_cancel->setToolTip(tr(" キャンセル"));
    connect(m_cancel, &OvalButton::clicked, this, &TProgressForm1::cancelRequested);

    // Only configured here: nothing polls until startPolling(), so the sizes line keeps its "0KB
    // -> 0KB" placeholder until the owner starts the timer.
    m_timer.setInterval(PollInterval);
    connect(&m_timer, &QTimer::timeout, this, &TProgressForm1::Timer1Timer);
}

void TProgressForm1::setMaximum(int maximum)
{
    m_bar->setMaximum(maximum);
}

void TProgressForm1::setPosition(int position)
{
    m_bar->setPosition(position);
}

void TProgressForm1::setNames(const QString &names)
{
    m_names->setText(names);
    // repaint() paints synchronously, where update() would wait for the event loop to get round to
    // it.
    repaint();
}

// A new pair shows at once: the line never holds another conversion's sizes.
void TProgressForm1::setPollPaths(const std::filesystem::path &source, const std::filesystem::path &output)
{
    if (source == m_sourcePath && output == m_outputPath)
        return;
    m_sourcePath = source;
    m_outputPath = output;
    if (isPolling())
        Timer1Timer();
}

void TProgressForm1::startPolling()
{
    m_timer.start();
}

void TProgressForm1::stopPolling()
{
    m_timer.stop();
}

void TProgressForm1::Timer1Timer()
{
    m_sizes->setText(SizesLine(FileSizeOf(m_sourcePath), FileSizeOf(m_outputPath)));
}

void TProgressForm1::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        // Set before centring, so later shows keep whatever position the window has by then.
        // Example: an available area centred at (960, 520) and a rect().center() of (157, 35) put
        // the top-left corner at (803, 485).
        m_placed = true;
        if (const QScreen *desktop = screen())
            move(desktop->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

void TProgressForm1::changeEvent(QEvent *event)
{
    // The run disables the owning window; the cancel button must stay live.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
    QWidget::changeEvent(event);
}

} // namespace sorvane
