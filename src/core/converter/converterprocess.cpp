/*
 * Runs one converter process and turns how it ended into a single ConverterEnd. The time limit and
 * the silence limit both lead to exceededLimit(), which marks the run as timed out and goes
 * through stop(). stop() asks the process group to end and starts the kill timer, which kills the
 * group after the grace period. When the process finishes, ended() drains standard error, clears
 * away what the converter left behind after a stop, and picks the ending. finish() emits done()
 * once, queued.
 */
#include "converter/converterprocess.h"

#include "system/platform.h"

namespace sorvane {

ConverterProcess::ConverterProcess(const QString &program, const CommandLine &line, QObject *parent)
    : QObject(parent)
{
    PrepareConverterProcess(m_process, program, line);
    for (QTimer *timer : {&m_timeLimit, &m_silenceLimit, &m_killTimer})
        timer->setSingleShot(true);
    m_killTimer.setInterval(StopGracePeriod);
    connect(&m_timeLimit, &QTimer::timeout, this, &ConverterProcess::exceededLimit);
    connect(&m_silenceLimit, &QTimer::timeout, this, &ConverterProcess::exceededLimit);
    connect(&m_killTimer, &QTimer::timeout, this, [this] { endGroup(true); });
    connect(&m_process, &QProcess::started, this, [this] {
        // The child leads its own process group, so its id is kept as the group id. That lets
        // endGroup() still reach the children after the leader has exited.
        m_processGroup = m_process.processId();
        // A zero interval means no silence limit. The countdown begins only once the process runs,
        // not at start().
        if (m_silenceLimit.interval() > 0)
            m_silenceLimit.start();
    });
    connect(&m_process, &QProcess::readyReadStandardError, this, &ConverterProcess::readErrors);
    connect(&m_process, &QProcess::finished, this, &ConverterProcess::ended);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is reported here; other errors such as a crash still arrive through
        // finished and ended().
        if (error == QProcess::FailedToStart)
            finish({ConverterEnding::FailedToStart, 0, m_process.errorString()});
    });
}

ConverterProcess::~ConverterProcess()
{
    // After this, neither ended() nor done() can fire while the object is being destroyed.
    disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() == QProcess::NotRunning)
        return;
    endGroup(true);
    m_process.waitForFinished(); // killed: a matter of milliseconds
}

void ConverterProcess::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit.setInterval(limit);
}

void ConverterProcess::setSilenceLimit(std::chrono::milliseconds limit)
{
    m_silenceLimit.setInterval(limit);
    // start() on an active timer restarts the count from now, so a new interval takes effect at
    // once.
    if (m_silenceLimit.isActive())
        m_silenceLimit.start();
}

void ConverterProcess::start()
{
    // The time limit counts from this call, so it includes the time the process takes to start.
    if (m_timeLimit.interval() > 0)
        m_timeLimit.start();
    m_process.start();
}

bool ConverterProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // A repeated stop() does not restart the kill timer, so the grace period runs from the first
    // request.
    if (!m_stopRequested) {
        m_stopRequested = true;
        m_timeLimit.stop();
        m_silenceLimit.stop();
        endGroup(false);
        m_killTimer.start();
    }
    return true;
}

void ConverterProcess::readErrors()
{
    const QByteArray chunk = m_process.readAllStandardError();
    if (chunk.isEmpty())
        return;
    // Each chunk of standard error restarts the silence countdown. After a stop the timer is
    // inactive and stays off.
    if (m_silenceLimit.isActive())
        m_silenceLimit.start();
    m_errors.append(chunk);
    Q_EMIT reported(chunk);
}

// The converter and whatever it started: asked to end, or with `kill` ended at once.
void ConverterProcess::endGroup(bool kill)
{
    // With no group known yet (0) or when EndProcessGroup returns false, only the leader is ended,
    // through QProcess.
    if (m_processGroup > 0 && EndProcessGroup(m_processGroup, kill))
        return;
    if (kill)
        m_process.kill();
    else
        m_process.terminate();
}

void ConverterProcess::exceededLimit()
{
    m_timedOut = true;
    stop();
}

void ConverterProcess::ended(int exitCode, QProcess::ExitStatus status)
{
    m_killTimer.stop();
    m_timeLimit.stop();
    m_silenceLimit.stop();
    // Takes the last bytes before reporting, so errors() is complete when done() arrives.
    readErrors();
    if (m_stopRequested)
        endGroup(true); // what the converter started and left behind
    ConverterEnd end;
    // Timed out is checked before stopped, because exceededLimit() also sets m_stopRequested
    // through stop(). A normal exit with code 0 keeps the default Succeeded.
    if (m_timedOut)
        end.ending = ConverterEnding::TimedOut;
    else if (m_stopRequested)
        end.ending = ConverterEnding::Stopped;
    else if (status == QProcess::CrashExit)
        end.ending = ConverterEnding::Crashed;
    else if (exitCode != 0)
        end = {ConverterEnding::ExitCode, exitCode, {}};
    finish(end);
}

// Reports the end once, from the event loop: a start that fails at once
// reports it after start() has returned.
void ConverterProcess::finish(const ConverterEnd &end)
{
    // A failed start and a later finished signal could both reach here; only the first one is
    // reported.
    if (m_finished)
        return;
    m_finished = true;
    QMetaObject::invokeMethod(this, [this, end] { Q_EMIT done(end); }, Qt::QueuedConnection);
}

} // namespace sorvane
