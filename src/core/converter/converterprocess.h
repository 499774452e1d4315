#pragma once

#include "converter/converter.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>

namespace sorvane {

class CommandLine;

// How a run of the converter ended.
enum class ConverterEnding {
    Succeeded,     // exit code 0
    ExitCode,      // another exit code
    Crashed,       // ended by a signal it was not sent
    FailedToStart, // never ran
    TimedOut,      // ran past its time limit, or fell silent past its silence limit
    Stopped,       // asked to stop
};

struct ConverterEnd
{
    ConverterEnding ending = ConverterEnding::Succeeded;
    int exitCode = 0;   // with ExitCode
    QString startError; // with FailedToStart: the system's words
};

// One run of the converter as a child process: started with its argument
// list (never through a shell), isolated (IsolateChildProcess: the leader of
// a process group of its own), its standard error read once and both kept as
// an error tail and handed on as it comes. A stop, a time limit or a silence
// limit asks the whole process group to end and kills it after
// StopGracePeriod. done() follows start() exactly once, always from the
// event loop.
class ConverterProcess : public QObject
{
    Q_OBJECT
public:
    // How long a converter asked to stop may take before it is killed.
    static constexpr std::chrono::milliseconds StopGracePeriod{3000};

    ConverterProcess(const QString &program, const CommandLine &line, QObject *parent = nullptr);
    // A converter still running is killed with what it started, at once.
    ~ConverterProcess() override;

    // Before start(): the longest the converter may run.
    void setTimeLimit(std::chrono::milliseconds limit);
    // The longest it may go without writing a word, from its last word; may
    // change while it runs.
    void setSilenceLimit(std::chrono::milliseconds limit);

    void start();
    // Asks the running converter to end. False when it does not run.
    bool stop();

    const ErrorTail &errors() const { return m_errors; }

Q_SIGNALS:
    // Bytes the converter wrote to its standard error, as they came.
    void reported(const QByteArray &chunk);
    void done(const sorvane::ConverterEnd &end);

private:
    void readErrors();
    void endGroup(bool kill);
    void exceededLimit();
    void ended(int exitCode, QProcess::ExitStatus status);
    void finish(const ConverterEnd &end);

    QProcess m_process;
    qint64 m_processGroup = 0; // the converter's, which may outlive its leader
    ErrorTail m_errors;
    QTimer m_timeLimit;
    QTimer m_silenceLimit;
    QTimer m_killTimer;
    bool m_stopRequested = false;
    bool m_timedOut = false;
    bool m_finished = false;
};

} // namespace sorvane
