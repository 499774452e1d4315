#include "statusline.h"

#include "paths/pathtext.h"
#include "printers.h"
#include "run/batchrun.h"
#include "run/progress.h"
#include "system/platform.h"

using namespace sorvane;

namespace {

constexpr int DefaultColumns = 80;

// "1:02:03", or "2:03" under an hour.
QString Clock(std::chrono::seconds left)
{
    const qint64 hours = left.count() / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(left.count() / 60 % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(left.count() % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

// A name as it may go to a terminal: control characters (a line break, the
// escape that begins a terminal command) become "?".
QString Printable(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

// The columns a character takes on a terminal, counted generously: every
// character from the Hangul letters on as two, so the line never wraps.
int Columns(char32_t c)
{
    return c < 0x1100 ? 1 : 2;
}

// As much of `text` as fits in `columns`, never splitting a character.
QString FitToColumns(const QString &text, int columns)
{
    QString fitted;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        used += Columns(c);
        if (used > columns)
            break;
        fitted += QString::fromUcs4(&c, 1);
    }
    return fitted;
}

} // namespace

StatusLine::Mode StatusLine::ModeFor(std::FILE *stream, bool linesAsked)
{
    if (IsTerminal(stream) && qgetenv("TERM") != "dumb")
        return Mode::Terminal;
    return linesAsked ? Mode::Lines : Mode::Off;
}

StatusLine::StatusLine(const BatchRun &run, int total, Mode mode, std::FILE *stream)
    : m_run(run)
    , m_total(total)
    , m_mode(mode)
    , m_stream(stream)
{
    if (m_mode == Mode::Off)
        return;
    m_pause.setSingleShot(true);
    m_pause.setInterval(m_mode == Mode::Terminal ? TerminalPause : LinesPause);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_dirty)
            draw();
    });
    connect(&run, &BatchRun::sourceStarted, this, &StatusLine::changed);
    connect(&run, &BatchRun::progressed, this, &StatusLine::changed);
    connect(&run, &BatchRun::sourceEnded, this, [this] { ++m_done; });
}

void StatusLine::aside(const std::function<void()> &print)
{
    erase();
    print();
    changed();
}

void StatusLine::end()
{
    if (m_mode == Mode::Lines && m_dirty)
        draw();
    erase();
    m_ended = true;
    m_pause.stop();
}

void StatusLine::changed()
{
    if (m_mode == Mode::Off || m_ended)
        return;
    m_dirty = true;
    if (!m_pause.isActive())
        draw();
}

void StatusLine::draw()
{
    m_dirty = false;
    const QString done = doneText();
    const QString line = done + timeLeftText() + runningText();
    if (m_mode == Mode::Terminal) {
        const int columns = TerminalColumns(m_stream);
        write('\r' + FitToColumns(line, (columns > 0 ? columns : DefaultColumns) - 1).toUtf8() + "\x1b[K");
        m_shown = true;
    } else if (done != m_lastDone) {
        write("sorvane-batch: " + line.toUtf8() + '\n');
        m_lastDone = done;
    }
    m_pause.start();
}

void StatusLine::erase()
{
    if (m_shown)
        write("\r\x1b[K");
    m_shown = false;
}

// "3/10 42%": the sources done and the run's whole percentage.
QString StatusLine::doneText() const
{
    return QStringLiteral("%1/%2 %3%").arg(m_done).arg(m_total).arg(WholePercent(m_run.fraction()));
}

// " 1:23 left", once the run can tell.
QString StatusLine::timeLeftText() const
{
    const std::optional<std::chrono::seconds> left = m_run.timeLeft();
    return left ? u' ' + Clock(*left) + QStringLiteral(" left") : QString();
}

// " a.wav (+1)": the earliest source being converted and how many more are.
QString StatusLine::runningText() const
{
    if (m_run.measuring())
        return u' ' + MeasuringText(m_run.measured());
    const std::vector<RunningConversion> running = m_run.running();
    if (running.empty())
        return {};
    QString text = u' ' + Printable(DisplayPath(running.front().item.SourcePath.filename()));
    if (running.size() > 1)
        text += QStringLiteral(" (+%1)").arg(running.size() - 1);
    return text;
}

void StatusLine::write(const QByteArray &bytes)
{
    Print(m_stream, bytes);
    std::fflush(m_stream);
}
