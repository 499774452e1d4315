#pragma once

#include "failures.h"
#include "loudness/loudness.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>

namespace sorvane {

class OptionSet;

// Measures one source's loudness: the converter decodes what a conversion
// with the options would encode (MeasureCommandLine()) onto a pipe, and the
// samples are measured as they come. Started once; ends with finished()
// (also after stop()), always from the event loop. The work is in the
// samples: a meter may live in a thread of its own (see LoudnessSurvey).
class LoudnessMeter : public QObject
{
    Q_OBJECT
public:
    LoudnessMeter(const QString &converter, const OptionSet &options, const std::filesystem::path &source,
                  QObject *parent = nullptr);
    // A converter still running is killed with what it started.
    ~LoudnessMeter() override;

    void start();
    // Ends the measuring; finished() follows with the reason Stopped.
    void stop();

Q_SIGNALS:
    // The measurement, or why there is none (kind LoudnessNotMeasured or Stopped).
    void finished(const std::optional<sorvane::Loudness> &loudness, const sorvane::FailureReason &failure);

private:
    void readSamples();
    void ended();
    void finish(const std::optional<Loudness> &loudness, const FailureReason &failure);

    QProcess m_process{this}; // a child, so that it moves with the meter to another thread
    std::unique_ptr<QTemporaryDir> m_staging; // a link to a source whose name Qt cannot carry
    QString m_unstaged;                       // why that link could not be made
    QByteArray m_errors; // the converter's last words
    LoudnessMeasure m_measure;
    bool m_stopped = false;
    bool m_finished = false;
};

} // namespace sorvane
