#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace sorvane {
class BatchRun;
}

// How far a run is, on standard error, beside the records on standard
// output: on a terminal one line redrawn in place, at most a few times a
// second, erased before any other line is printed and at the end; elsewhere,
// when asked, a plain line whenever a source ends or the run's whole
// percentage moves, at most once a second.
class StatusLine : public QObject
{
public:
    enum class Mode { Off, Terminal, Lines };
    static constexpr int TerminalPause = 250; // ms from one drawing of the line to the next
    static constexpr int LinesPause = 1000;   // ms from one plain line to the next

    // The redrawn line when `stream` is a terminal that can redraw a line,
    // plain lines when they are asked for, otherwise nothing.
    static Mode ModeFor(std::FILE *stream, bool linesAsked);

    StatusLine(const sorvane::BatchRun &run, int total, Mode mode, std::FILE *stream = stderr);

    // Runs `print` with the line out of its way; the line comes back after it.
    void aside(const std::function<void()> &print);
    // The run is over: the line is erased for good (plain lines end with the last state).
    void end();

private:
    void changed();
    void draw();
    void erase();
    QString doneText() const;
    QString timeLeftText() const;
    QString runningText() const;
    void write(const QByteArray &bytes);

    const sorvane::BatchRun &m_run;
    const int m_total;
    const Mode m_mode;
    std::FILE *const m_stream;
    QTimer m_pause;
    int m_done = 0;
    bool m_dirty = false;
    bool m_shown = false;
    bool m_ended = false;
    QString m_lastDone; // the last plain line's sources done and percentage
};
