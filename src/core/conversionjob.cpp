/*
 * Runs the converter as a child process for one source, writing into a partial file, then moves
 * that file onto the output name and emits finished with a ConversionResult at most once. start()
 * checks the source and calls launch(), which may reach paths through symlinks in a temporary
 * folder. The process's signals then drive the silence watchdog, the progress parsing and
 * converterEnded, which picks the outcome or calls placeOutput. requestStop asks the process group
 * to end and arms a kill timer. conclude() and the destructor share removeTemporaries for the
 * partial file, the claim and the links.
 */
#include "conversionjob.h"

#include "atomicfile.h"
#include "optionset.h"
#include "outputcheck.h"
#include "outputpath.h"
#include "pathparts.h"
#include "partialfile.h"
#include "pathtext.h"
#include "platform.h"

#include <QTemporaryDir>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

std::string PathExtension(const fs::path &path)
{
    const QByteArray bytes = PathBytes(path);
    // Splits off the extension from the path's bytes with the platform's rules, so the staged
    // source link can keep it.
    return std::string(Extension({bytes.constData(), std::size_t(bytes.size())}, NativePathRule));
}

// The file replacing `existing` gets its permissions, so overwriting never
// makes a private file readable to others.
void KeepPermissions(const fs::path &existing, const fs::path &replacement)
{
    // Errors are ignored. When `existing` is missing or is not a regular file, the replacement
    // keeps the permissions the converter gave it.
    std::error_code error;
    const fs::file_status status = fs::status(existing, error);
    if (!error && fs::is_regular_file(status))
        fs::permissions(replacement, status.permissions(), error);
}

QString SystemMessage(const std::error_code &error)
{
    // std::error_code::message gives text in the local 8-bit encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(error.message());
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
    // If the process outlives StopGracePeriod after a polite request to end, it is killed along
    // with its group.
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(StopGracePeriod);
    connect(&m_killTimer, &QTimer::timeout, this, [this] { endProcessGroup(true); });
    m_silenceTimer.setSingleShot(true);
    connect(&m_silenceTimer, &QTimer::timeout, this, &ConversionJob::converterFellSilent);
    connect(&m_process, &QProcess::started, this, [this] {
        // The child's process id is kept as the group to end. heardFromConverter arms the silence
        // timer from the moment the process starts.
        m_processGroup = m_process.processId();
        heardFromConverter();
    });
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        heardFromConverter();
        const QByteArray chunk = m_process.readAllStandardError();
        m_errors.append(chunk);
        if (m_claim) // the converter reports on, after it has created its file
            m_claim->lockCreatedFile();
        // progressed is emitted only when the appended chunk changed what the progress parser
        // knows.
        if (m_progress.append(chunk))
            Q_EMIT progressed();
    });
    connect(&m_process, &QProcess::finished, this, &ConversionJob::converterEnded);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start concludes here; other process errors are ignored in this handler.
        if (error == QProcess::FailedToStart)
            converterFailedToStart();
    });
}

ConversionJob::~ConversionJob()
{
    // Disconnecting first keeps the kill below from running the job's slots or emitting finished
    // from an object being destroyed.
    disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning)
        endProcessGroup(true);
    if (!m_concluded)
        removeTemporaries();
}

void ConversionJob::start()
{
    std::error_code error;
    // The source's time is read before anything else, for placeOutput to stamp on the output. A
    // read error or a source that is not a regular file fails the job with no process started.
    m_sourceTime = fs::last_write_time(m_source, error);
    if (error || !IsRegularFile(m_source)) {
        conclude(ConversionOutcome::Failed, SourceMissingReason);
        return;
    }
    // A filesystem_error thrown while staging links, from stageLink's checks or from
    // create_symlink, becomes a not-started failure.
    try {
        launch();
    } catch (const fs::filesystem_error &failure) {
        conclude(ConversionOutcome::Failed, ConverterNotStartedReason + QStringLiteral(": ") + SystemMessage(failure.code()));
    }
}

void ConversionJob::launch()
{
    fs::path source = m_source;
    fs::path partial = m_partial;
    // A path that Qt cannot represent is reached through a symlink with a plain name. The source
    // link is "source" plus the extension when that extension is representable, otherwise just
    // "source". The partial file is reached through a link named "output" to its folder.
    if (!IsQtRepresentable(source)) {
        const std::string extension = PathExtension(source);
        source = stageLink(fs::absolute(source), IsQtRepresentable(extension) ? "source" + extension : "source");
    }
    if (!IsQtRepresentable(partial))
        partial = stageLink(fs::absolute(partial).parent_path(), "output") / partial.filename();
    source = PlainFilePath(source);
    partial = PlainFilePath(partial);
    // A reason names the source and the output, never the hidden file or a link.
    m_namedFiles = {{QtPath(source), DisplayPath(m_source.filename())}, {QtPath(partial), DisplayPath(m_output.filename())}};
    // The converter gets only the staged, Qt-representable paths.
    PrepareConverterProcess(m_process, m_converter, BuildCommandLine(m_options, source, partial));
    // The claim is on the real partial path and is taken before the process starts, so it exists
    // by the time stderr output calls lockCreatedFile.
    m_claim.emplace(m_partial);
    m_process.start();
}

// A link named `name` to `target` in the job's temporary folder.
fs::path ConversionJob::stageLink(const fs::path &target, const std::string &name)
{
    // One temporary folder is created lazily and shared by both links of the job.
    if (!m_staging)
        m_staging = std::make_unique<QTemporaryDir>();
    if (!m_staging->isValid())
        throw fs::filesystem_error("temporary folder", std::make_error_code(std::errc::io_error));
    const fs::path link = PathFromQt(m_staging->path()) / name;
    fs::create_symlink(target, link);
    // Each link is recorded so removeTemporaries can delete it.
    m_links.push_back(link);
    return link;
}

bool ConversionJob::requestStop()
{
    // False when there is nothing left to stop.
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // A second request neither signals again nor restarts the kill timer, so the grace period
    // counts from the first request.
    if (!m_stopRequested) {
        m_stopRequested = true;
        endProcessGroup(false);
        m_killTimer.start();
    }
    return true;
}

// The converter and whatever it started: asked to end, or with `kill` ended at once.
void ConversionJob::endProcessGroup(bool kill)
{
    // Ending the whole group comes first. Only when no group is known, or EndProcessGroup returns
    // false, are terminate or kill sent to the child alone.
    if (m_processGroup > 0 && EndProcessGroup(m_processGroup, kill))
        return;
    if (kill)
        m_process.kill();
    else
        m_process.terminate();
}

// Every word from the converter puts off the moment it counts as hung; a
// long source gives it at least its own length.
void ConversionJob::heardFromConverter()
{
    std::chrono::milliseconds limit = m_silenceLimit;
    if (const std::optional<double> length = m_progress.expectedLength())
        limit = std::max(limit, std::chrono::milliseconds(qint64(*length * 1000)));
    m_silenceTimer.start(limit);
}

void ConversionJob::converterFellSilent()
{
    // The flag is set before stopping, because converterEnded tests it ahead of m_stopRequested
    // and so reports silence rather than a plain stop.
    m_fellSilent = true;
    requestStop();
}

void ConversionJob::converterFailedToStart()
{
    conclude(ConversionOutcome::Failed, ConverterNotStartedReason + QStringLiteral(": ") + m_process.errorString());
}

void ConversionJob::converterEnded(int exitCode, QProcess::ExitStatus status)
{
    // Both timers are stopped so neither fires after the process has ended.
    m_killTimer.stop();
    m_silenceTimer.stop();
    // Collects any standard error the process wrote before ending that no readyRead signal has
    // delivered.
    m_errors.append(m_process.readAllStandardError());
    if (m_stopRequested)
        endProcessGroup(true); // what the converter started and left behind
    // The outcome is chosen in a fixed order: silence, then a stop, then a crash, then a non-zero
    // exit code. Only a clean exit reaches placeOutput.
    if (m_fellSilent)
        conclude(ConversionOutcome::Failed, ConverterSilentReason);
    else if (m_stopRequested)
        conclude(ConversionOutcome::Stopped, StoppedReason);
    else if (status == QProcess::CrashExit)
        conclude(ConversionOutcome::Failed, ConverterCrashedReason);
    else if (exitCode != 0)
        conclude(ConversionOutcome::Failed, converterReasonOr(ConverterErrorReason.arg(exitCode)));
    else
        conclude(placeOutput());
}

ConversionResult ConversionJob::placeOutput()
{
    // A clean exit without a partial file fails with NoOutputReason.
    if (!IsRegularFile(m_partial))
        return {m_source, m_output, ConversionOutcome::Failed, NoOutputReason};
    if (const QString reason = incompleteReason(); !reason.isEmpty())
        return {m_source, m_output, ConversionOutcome::Failed, reason};
    std::error_code error;
    fs::last_write_time(m_partial, m_sourceTime, error); // an undated output is no reason to lose it
    FlushToDisk(m_partial, error);
    if (error)
        return {m_source, m_output, ConversionOutcome::Failed, OutputNotSavedReason + QStringLiteral(": ") + SystemMessage(error)};
    // In destination mode 1, an existing output is replaced by rename, after a write-protection
    // check and a copy of its permissions. Otherwise RenameWithoutReplacing fails with file_exists
    // when the name is taken, and that is reported as OutputNameTakenReason.
    if (m_options.destinationMode() == 1) {
        if (IsWriteProtected(QtPath(m_output)))
            return {m_source, m_output, ConversionOutcome::Failed, OutputWriteProtectedReason};
        KeepPermissions(m_output, m_partial);
        fs::rename(m_partial, m_output, error);
    } else
        RenameWithoutReplacing(m_partial, m_output, error);
    if (error == std::errc::file_exists)
        return {m_source, m_output, ConversionOutcome::Failed, OutputNameTakenReason};
    if (error)
        return {m_source, m_output, ConversionOutcome::Failed, OutputNotSavedReason + QStringLiteral(": ") + SystemMessage(error)};
    // The output is whole on the disk by now; a folder that cannot be flushed
    // only leaves its new name to the system's next write.
    FlushToDisk(fs::absolute(m_output, error).parent_path(), error);
    // The folder flush's error is ignored, so the result is Converted whatever that flush did.
    return {m_source, m_output, ConversionOutcome::Converted, {}};
}

// Why the converter's output is not whole although it ended well, or empty text.
QString ConversionJob::incompleteReason() const
{
    const QString writeFailure = m_errors.writeFailure();
    // A write failure reported on the converter's standard error takes precedence over checking
    // the file itself.
    if (!writeFailure.isEmpty())
        return ConverterReason({writeFailure}, m_namedFiles);
    ConverterAccount account{m_errors.encodedNothing(), std::nullopt, TimeRangeOf(m_options).has_value()};
    // writtenSeconds stays unset unless the progress parser saw a positive written time.
    if (m_progress.written() > 0)
        account.writtenSeconds = m_progress.written();
    return IncompleteOutputReason(m_partial, account);
}

QString ConversionJob::converterReasonOr(const QString &fallback) const
{
    // The converter's own error lines are used when they yield a reason, with the named files
    // mapped to the source and output names; otherwise the fallback is used.
    const QString reason = ConverterReason(m_errors.lines(), m_namedFiles);
    return reason.isEmpty() ? fallback : reason;
}

void ConversionJob::conclude(ConversionOutcome outcome, const QString &reason)
{
    conclude({m_source, m_output, outcome, reason});
}

void ConversionJob::conclude(ConversionResult result)
{
    // A later conclude, such as a finished signal after a failed start, is ignored, so finished is
    // emitted at most once.
    if (m_concluded)
        return;
    removeTemporaries();
    // Set before the emit, so a conclude called from a slot of finished does nothing.
    m_concluded = true;
    Q_EMIT finished(result);
}

void ConversionJob::removeTemporaries()
{
    std::error_code ignored;
    fs::remove(m_partial, ignored); // gone already after a successful rename
    m_claim.reset();
    for (const fs::path &link : m_links)
        fs::remove(link, ignored); // the link itself, never what it points to
    m_links.clear();
    // Dropping the QTemporaryDir removes the staging folder, which by default it deletes when
    // destroyed.
    m_staging.reset();
}

} // namespace sorvane
