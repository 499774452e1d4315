/*
 * Runs the converter as a child process that decodes one source as WAV float onto its standard
 * output, and feeds each read into a LoudnessMeasure while the tail of its error stream is kept. A
 * start failure, stop(), or the process's end through ended() all report through finish(), which
 * lets only the first outcome through and emits it queued. ended() ranks the outcomes: a measure
 * error first, then a stop, then an abnormal exit, then the measurement.
 */
#include "loudness/loudnessmeter.h"

#include "converter/commandline.h"
#include "paths/pathtext.h"
#include "system/platform.h"

namespace sorvane {

namespace {

// How much of the converter's error stream is kept for a reason.
constexpr qsizetype ErrorTailBytes = 4096;

} // namespace

LoudnessMeter::LoudnessMeter(const QString &converter, const OptionSet &options, const std::filesystem::path &source,
                             QObject *parent)
    : QObject(parent)
{
    IsolateChildProcess(m_process);
    m_process.setProgram(converter);
    std::filesystem::path readable = source;
    // A path Qt cannot represent is reached through a symlink in a temporary folder. It keeps the
    // source's extension when Qt can carry that, and is plain "source" otherwise. A failure is
    // kept in m_unstaged and reported by start().
    if (!IsQtRepresentable(source)) { // the converter reads it through a link with a plain name
        m_staging = std::make_unique<QTemporaryDir>();
        std::error_code error;
        const std::string extension = source.extension().string();
        readable = PathFromQt(m_staging->path()) / (IsQtRepresentable(extension) ? "source" + extension : "source");
        if (m_staging->isValid())
            std::filesystem::create_symlink(std::filesystem::absolute(source, error), readable, error);
        if (!m_staging->isValid() || error)
            m_unstaged = m_staging->isValid() ? QString::fromLocal8Bit(error.message()) : m_staging->errorString();
    }
    m_process.setArguments(MeasureCommandLine(options, readable).arguments());
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &LoudnessMeter::readSamples);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_errors = (m_errors + m_process.readAllStandardError()).right(ErrorTailBytes); });
    connect(&m_process, &QProcess::finished, this, &LoudnessMeter::ended);
    // Only a failed start ends here; a crash or a kill also ends with QProcess::finished, which
    // ended() handles.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt, ReasonOf(FailureKind::ConverterNotStarted, m_process.errorString()));
    });
}

LoudnessMeter::~LoudnessMeter()
{
    // Disconnected first, so that ending the process below runs no slot of a meter being
    // destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        EndProcessGroup(m_process.processId(), true);
        m_process.waitForFinished(-1); // killed: at once
    }
}

void LoudnessMeter::start()
{
    if (m_unstaged.isEmpty())
        m_process.start();
    else
        finish(std::nullopt, ReasonOf(FailureKind::LoudnessNotMeasured, m_unstaged));
}

void LoudnessMeter::stop()
{
    m_stopped = true;
    // With no process running, no QProcess::finished will come, so the Stopped result is given
    // here. Otherwise it comes through ended(), which sees m_stopped.
    if (m_process.state() == QProcess::NotRunning)
        finish(std::nullopt, ReasonOf(FailureKind::Stopped));
    else if (!EndProcessGroup(m_process.processId(), true) || m_process.processId() <= 0)
        m_process.kill();
}

// Samples that are no WAV end the converter; the measure says why.
void LoudnessMeter::readSamples()
{
    // When the measure refuses the bytes, the converter is ended; ended() then reports the
    // measure's error.
    if (!m_measure.add(m_process.readAllStandardOutput()) && m_process.state() != QProcess::NotRunning)
        EndProcessGroup(m_process.processId(), true);
}

void LoudnessMeter::ended()
{
    // Output still unread at the end is measured before the outcome is judged.
    readSamples();
    if (!m_measure.error().isEmpty()) {
        finish(std::nullopt, ReasonOf(FailureKind::LoudnessNotMeasured, m_measure.error()));
        return;
    }
    if (m_stopped) {
        finish(std::nullopt, ReasonOf(FailureKind::Stopped));
        return;
    }
    // The last line of the trimmed error text: "a\nb\n" gives "b".
    const QString said = QString::fromLocal8Bit(m_errors).trimmed().split(u'\n').last().trimmed();
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        finish(std::nullopt, ReasonOf(FailureKind::LoudnessNotMeasured,
                                      said.isEmpty() ? QStringLiteral("exit code %1").arg(m_process.exitCode()) : said));
        return;
    }
    const std::optional<Loudness> loudness = m_measure.finish();
    finish(loudness, loudness ? FailureReason{} : ReasonOf(FailureKind::LoudnessNotMeasured, m_measure.error()));
}

void LoudnessMeter::finish(const std::optional<Loudness> &loudness, const FailureReason &failure)
{
    // The first outcome wins: a failed start, a stop and the process's end may each reach here.
    if (m_finished)
        return;
    m_finished = true;
    // Queued, so finished() never comes from inside start() or stop(), but from the meter's event
    // loop.
    QMetaObject::invokeMethod(this, [this, loudness, failure] { Q_EMIT finished(loudness, failure); },
                              Qt::QueuedConnection);
}

} // namespace sorvane
