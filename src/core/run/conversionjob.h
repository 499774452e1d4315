#pragma once

#include "converter/converter.h"
#include "converter/converterprocess.h"
#include "converter/converterprogress.h"
#include "failures.h"
#include "loudness/loudness.h"
#include "run/partialfile.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;
class QThread;

namespace sorvane {

class OptionSet;

// Skipped: the folder-sync mode found the output up to date and ran no converter.
enum class ConversionOutcome { Converted, Failed, Stopped, Skipped };

struct ConversionResult
{
    std::filesystem::path source;
    std::filesystem::path output;
    ConversionOutcome outcome = ConversionOutcome::Failed;
    // Why it failed or stopped (see FailureKind), and the words the user reads:
    // the converter's informative line (see ConverterReason), or our own.
    FailureKind kind = FailureKind::None;
    QString reason;
};

// One conversion of one source by one run of the converter.
//
// The converter writes to a hidden file beside the output with the output's
// extension (so it still picks the format from the name). Only a complete,
// successful conversion is renamed to the output name, dated with the
// source's modification time first; in destination mode 1 it replaces what
// lies there, in the other modes it never does. A failed or stopped
// conversion removes its hidden file and leaves everything else as it was.
// An output counts as complete only when the converter ended well, said
// nothing of a failed write, and the file holds audio (IncompleteOutputReason);
// it is flushed to the disk before it takes its name, and its folder after.
// Between the check and the naming, the tag step (TagCarry) runs on a thread
// of its own when the options ask for it; a stop asked meanwhile takes effect
// when it is done.
// Paths that the converter's argument list cannot carry reach it through
// symbolic links with plain names in a temporary folder. The hidden file is
// claimed for the conversion (PartialClaim), so that no copy of the program
// takes it for one left behind. A converter that reports nothing for
// SilenceLimit (or the source's length, when that is longer) is taken for
// hung: it is ended, and the conversion fails.
class ConversionJob : public QObject
{
    Q_OBJECT
public:
    // How long a converter may go without a word before it is taken for hung.
    static constexpr std::chrono::minutes SilenceLimit{10};

    // `options` must outlive the job; `converter` is the converter's full path.
    ConversionJob(const OptionSet &options, std::filesystem::path source, std::filesystem::path output,
                  QString converter, QObject *parent = nullptr);
    ~ConversionJob() override;

    const std::filesystem::path &output() const { return m_output; }
    // The hidden file the converter writes until the output is complete.
    const std::filesystem::path &partialPath() const { return m_partial; }
    // How far the converter is, as it says.
    const ConverterProgress &progress() const { return m_progress; }

    // Captures the source's date and starts the converter. finished() follows
    // exactly once, from the event loop.
    void start();
    // Asks the running converter to end and kills it after
    // ConverterProcess::StopGracePeriod. False when no converter is running.
    bool requestStop();
    // Before start(): the output replaces the file at its name, as in mode 1
    // (the folder-sync mode's own earlier output).
    void setReplacing() { m_replacing = true; }
    // Before start(): the source's measured loudness, for the volume list's
    // levelling rows (its gain) and its ReplayGain row (the output's fields).
    void setLoudness(const SourceLoudness &loudness) { m_loudness = loudness; }
    // Before start(): a shorter silence limit, for tests of a hung converter.
    void setSilenceLimit(std::chrono::milliseconds limit) { m_silenceLimit = limit; }

Q_SIGNALS:
    // The converter told how long the source is or how far it has come.
    void progressed();
    void finished(const sorvane::ConversionResult &result);

private:
    void begin();
    void launch();
    std::filesystem::path stageLink(const std::filesystem::path &target, const std::string &name);
    void converterReported(const QByteArray &chunk);
    void converterEnded(const ConverterEnd &end);
    FailureReason unfinishedReason() const;
    void carryTags();
    void tagsCarried(bool written);
    void placeAndConclude();
    FailureReason placeOutput();
    FailureReason incompleteReason() const;
    FailureReason converterReasonOr(const FailureReason &fallback) const;
    void conclude(ConversionOutcome outcome, const FailureReason &reason);
    void removeTemporaries();

    const OptionSet &m_options;
    const std::filesystem::path m_source;
    const std::filesystem::path m_output;
    const std::filesystem::path m_partial;
    const QString m_converter;
    std::filesystem::file_time_type m_sourceTime;
    std::unique_ptr<ConverterProcess> m_process;
    std::chrono::milliseconds m_silenceLimit = SilenceLimit;
    ConverterProgress m_progress;
    std::optional<PartialClaim> m_claim;
    QList<NamedFile> m_namedFiles; // what the converter was given, for its reasons
    std::unique_ptr<QTemporaryDir> m_staging;
    std::vector<std::filesystem::path> m_links;
    bool m_replacing = false;
    bool m_started = false;
    bool m_stoppedEarly = false; // asked to stop after start(), before its converter started
    QThread *m_tagWorker = nullptr; // while the tag step runs on it
    bool m_carryingTags = false;
    std::optional<SourceLoudness> m_loudness;
    bool m_stopAfterTags = false;
    bool m_concluded = false;
};

} // namespace sorvane
