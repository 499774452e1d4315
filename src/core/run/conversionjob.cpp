/*
 * Runs one converter process for one source and turns its end into exactly one ConversionResult.
 * start() queues begin(), which records the source's date and calls launch(). launch() links any
 * path Qt cannot carry into a temporary folder, builds the command line with any levelled gain,
 * claims the partial file and starts the process. converterEnded() maps each ending to a failure
 * or, on success, checks the partial file, runs the tag step on a worker thread when the options
 * ask for it, and then renames the file into place. conclude() is the only place finished() is
 * emitted; m_concluded guards it, and it removes the partial file, the claim and the links first.
 */
#include "run/conversionjob.h"

#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/filekeys.h"
#include "paths/pathparts.h"
#include "paths/pathtext.h"
#include "run/outputcheck.h"
#include "run/outputchecks.h"
#include "run/partialfile.h"
#include "system/platform.h"
#include "tags/tagcarry.h"

#include <QTemporaryDir>
#include <QThread>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Reads the extension from the path's raw bytes under the native rule, so it works on names Qt
// cannot represent.
std::string PathExtension(const fs::path &path)
{
    const QByteArray bytes = PathBytes(path);
    return std::string(Extension({bytes.constData(), std::size_t(bytes.size())}, NativePathRule));
}

} // namespace

ConversionJob::ConversionJob(const OptionSet &options, fs::path source, fs::path output, QString converter,
                             QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_source(std::move(source))
    , m_output(std::move(output))
    , m_partial(PartialPathFor(m_output))
    , m_converter(std::move(converter))
    , m_progress(TimeRangeOf(options))
{
}

ConversionJob::~ConversionJob()
{
    if (m_tagWorker)
        m_tagWorker->wait(); // the tag step ends before its file goes
    m_process.reset(); // a converter still running ends before its files go
    // Only a job that never concluded still holds temporaries; conclude() has already removed them
    // otherwise.
    if (!m_concluded)
        removeTemporaries();
}

void ConversionJob::start()
{
    m_started = true;
    // A stop asked between start() and the queued begin() reaches begin() through m_stoppedEarly.
    QMetaObject::invokeMethod(this, &ConversionJob::begin, Qt::QueuedConnection);
}

void ConversionJob::begin()
{
    if (m_stoppedEarly) {
        conclude(ConversionOutcome::Stopped, ReasonOf(FailureKind::Stopped));
        return;
    }
    std::error_code error;
    // The date is taken before the converter runs, so placeOutput() dates the output with the
    // source's time as it was when the conversion began.
    m_sourceTime = fs::last_write_time(m_source, error);
    if (error || !IsRegularFile(m_source)) {
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::SourceMissing));
        return;
    }
    try {
        // stageLink() throws filesystem_error when the temporary folder is unusable or a link
        // cannot be made; that becomes a failed start.
        launch();
    } catch (const fs::filesystem_error &failure) {
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::ConverterNotStarted, failure.code()));
    }
}

void ConversionJob::launch()
{
    fs::path source = m_source;
    fs::path partial = m_partial;
    if (!IsQtRepresentable(source)) {
        const std::string extension = PathExtension(source);
        // For example, an unrepresentable source ending in ".flac" is reached through a link named
        // "source.flac", keeping its extension; an extension Qt cannot carry either gives plain
        // "source".
        source = stageLink(fs::absolute(source), IsQtRepresentable(extension) ? "source" + extension : "source");
    }
    // Here only the folder is linked, as "output", and the partial file's own name is kept, so the
    // converter writes through the link into the real folder.
    if (!IsQtRepresentable(partial))
        partial = stageLink(fs::absolute(partial).parent_path(), "output") / partial.filename();
    source = PlainFilePath(source);
    partial = PlainFilePath(partial);
    // A reason names the source and the output, never the hidden file or a link.
    m_namedFiles = {{QtPath(source), DisplayPath(m_source.filename())}, {QtPath(partial), DisplayPath(m_output.filename())}};
    std::optional<double> gain;
    // No gain is passed unless loudness was set and LevelledGain() gives one for the chosen
    // levelling.
    if (const auto levelled = m_loudness ? LevelledGain(LevellingOf(m_options), *m_loudness) : std::nullopt)
        gain = levelled->decibels;
    m_process = std::make_unique<ConverterProcess>(m_converter, BuildCommandLine(m_options, source, partial, gain));
    m_process->setSilenceLimit(m_silenceLimit);
    connect(m_process.get(), &ConverterProcess::reported, this, &ConversionJob::converterReported);
    connect(m_process.get(), &ConverterProcess::done, this, &ConversionJob::converterEnded);
    // The claim is made on the real partial path, not on a link, just before the process starts.
    m_claim.emplace(m_partial);
    m_process->start();
}

// A link named `name` to `target` in the job's temporary folder.
fs::path ConversionJob::stageLink(const fs::path &target, const std::string &name)
{
    if (!m_staging)
        m_staging = std::make_unique<QTemporaryDir>();
    if (!m_staging->isValid())
        throw fs::filesystem_error("temporary folder", std::make_error_code(std::errc::io_error));
    const fs::path link = PathFromQt(m_staging->path()) / name;
    fs::create_symlink(target, link);
    m_links.push_back(link);
    return link;
}

bool ConversionJob::requestStop()
{
    // During the tag step there is no process to stop: the stop is remembered, tagsCarried()
    // applies it, and the call reports success.
    if (m_carryingTags) {
        m_stopAfterTags = true;
        return true;
    }
    if (m_process)
        return m_process->stop();
    // True only after start() and before conclusion; before start() or once concluded, nothing is
    // stopped.
    m_stoppedEarly = m_started && !m_concluded; // started, but before its converter
    return m_stoppedEarly;
}

// The converter reports on after it has created its file. Once it tells the
// source's length, it may stay silent at least that long.
void ConversionJob::converterReported(const QByteArray &chunk)
{
    if (m_claim)
        m_claim->lockCreatedFile();
    // A chunk that tells nothing new emits no signal.
    if (!m_progress.append(chunk))
        return;
    if (const std::optional<double> length = m_progress.expectedLength())
        m_process->setSilenceLimit(std::max(m_silenceLimit, std::chrono::milliseconds(qint64(*length * 1000))));
    Q_EMIT progressed();
}

void ConversionJob::converterEnded(const ConverterEnd &end)
{
    switch (end.ending) {
    case ConverterEnding::FailedToStart:
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::ConverterNotStarted, end.startError));
        break;
    case ConverterEnding::TimedOut:
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::ConverterSilent));
        break;
    case ConverterEnding::Stopped:
        conclude(ConversionOutcome::Stopped, ReasonOf(FailureKind::Stopped));
        break;
    case ConverterEnding::Crashed:
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::ConverterCrashed));
        break;
    case ConverterEnding::ExitCode:
        conclude(ConversionOutcome::Failed,
                 converterReasonOr({FailureKind::ConverterError, FailureText(FailureKind::ConverterError).arg(end.exitCode)}));
        break;
    case ConverterEnding::Succeeded:
        if (const FailureReason unfinished = unfinishedReason(); unfinished.kind != FailureKind::None)
            conclude(ConversionOutcome::Failed, unfinished);
        else
            carryTags();
        break;
    }
}

// Why the converter's output is no whole output, or kind None.
FailureReason ConversionJob::unfinishedReason() const
{
    // A missing partial file is reported as no output before the converter's messages are weighed.
    if (!IsRegularFile(m_partial))
        return ReasonOf(FailureKind::NoOutput);
    return incompleteReason();
}

// The tag step, on a thread of its own: a large output may be rewritten whole.
void ConversionJob::carryTags()
{
    TagCarry carry = TagCarryOf(m_options);
    // ReplayGain fields are written only when loudness was measured and the levelling choice is
    // ReplayGain.
    if (m_loudness && LevellingOf(m_options).kind == Levelling::ReplayGain)
        carry.loudnessFields = ReplayGainFields(*m_loudness, WritesOpus(m_options));
    if (!carry.any()) {
        placeAndConclude();
        return;
    }
    m_carryingTags = true;
    // Shared so the flag outlives the thread's lambda and can still be read in the finished
    // handler.
    auto written = std::make_shared<bool>(false);
    m_tagWorker = QThread::create([source = m_source, partial = m_partial, carry, written] {
        try {
            *written = CarryTags(source, partial, carry);
        } catch (...) { // out of memory: this output fails, the program goes on
            *written = false;
        }
    });
    // With `this` as context, tagsCarried() runs on the job's own thread, not the worker's; it is
    // connected before deleteLater so it runs first.
    connect(m_tagWorker, &QThread::finished, this, [this, written] { tagsCarried(*written); });
    connect(m_tagWorker, &QThread::finished, m_tagWorker, &QObject::deleteLater);
    m_tagWorker->start();
}

// TagLib does not tell every failed write (a disk that filled while the
// file grew): the output is checked whole again before it takes its name.
void ConversionJob::tagsCarried(bool written)
{
    m_carryingTags = false;
    m_tagWorker = nullptr;
    // After a failed write the file is not checked again, so the failure text stays empty; a
    // requested stop takes precedence over both failure and success.
    const FailureReason damaged = written ? unfinishedReason() : FailureReason{};
    if (m_stopAfterTags)
        conclude(ConversionOutcome::Stopped, ReasonOf(FailureKind::Stopped));
    else if (!written || damaged.kind != FailureKind::None)
        conclude(ConversionOutcome::Failed, ReasonOf(FailureKind::TagsNotWritten, damaged.text));
    else
        placeAndConclude();
}

void ConversionJob::placeAndConclude()
{
    const FailureReason failure = placeOutput();
    conclude(failure.kind == FailureKind::None ? ConversionOutcome::Converted : ConversionOutcome::Failed, failure);
}

FailureReason ConversionJob::placeOutput()
{
    // Existing files at the output name are replaced only for a replacing job or in the
    // beside-and-overwrite mode.
    return PlacePartialOutput(m_partial, m_output, m_sourceTime,
                              m_replacing || m_options.destinationMode() == DestinationMode::BesideOverwriting);
}

// Why the converter's output is not whole although it ended well, or kind None.
FailureReason ConversionJob::incompleteReason() const
{
    const ErrorTail &errors = m_process->errors();
    if (!errors.writeFailure().isEmpty()) {
        const FailureKind cause = ConverterFailureKind({errors.writeFailure()}, m_namedFiles);
        // A write failure the converter reported is classified; the generic "converter said" kind
        // becomes OutputNotWritten.
        return ReasonOf(cause == FailureKind::ConverterSaid ? FailureKind::OutputNotWritten : cause,
                        ConverterReason({errors.writeFailure()}, m_namedFiles));
    }
    ConverterAccount account{errors.encodedNothing(), std::nullopt, TimeRangeOf(m_options).has_value()};
    // The written length is passed only when the converter reported a positive amount.
    if (m_progress.written() > 0)
        account.writtenSeconds = m_progress.written();
    return IncompleteOutputReason(m_partial, account);
}

FailureReason ConversionJob::converterReasonOr(const FailureReason &fallback) const
{
    const QStringList lines = m_process->errors().lines();
    const QString words = ConverterReason(lines, m_namedFiles);
    FailureKind kind = ConverterFailureKind(lines, m_namedFiles);
    std::error_code error;
    if (kind == FailureKind::SourceWithoutAudio && fs::file_size(m_source, error) == 0 && !error)
        kind = FailureKind::SourceUnreadable; // an empty file holds no streams at all
    return words.isEmpty() ? fallback : ReasonOf(kind, words);
}

void ConversionJob::conclude(ConversionOutcome outcome, const FailureReason &reason)
{
    if (m_concluded)
        return;
    // Temporaries go before finished() is emitted, so listeners never see the partial file or
    // links still present.
    removeTemporaries();
    m_concluded = true;
    Q_EMIT finished({m_source, m_output, outcome, reason.kind, reason.text});
}

void ConversionJob::removeTemporaries()
{
    std::error_code ignored;
    fs::remove(m_partial, ignored); // gone already after a successful rename
    m_claim.reset();
    for (const fs::path &link : m_links)
        fs::remove(link, ignored); // the link itself, never what it points to
    m_links.clear();
    m_staging.reset();
}

} // namespace sorvane
