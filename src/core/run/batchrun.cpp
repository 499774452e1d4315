#include "run/batchrun.h"

#include "converter/converter.h"
#include "converter/converterprogress.h"
#include "options/optionset.h"
#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "run/outputcheck.h"
#include "run/outputchecks.h"
#include "run/outputfolders.h"
#include "run/outputnames.h"
#include "run/partialfile.h"
#include "run/launchorder.h"
#include "run/plan.h"
#include "tags/audiolength.h"

#include <QScopeGuard>

#include <algorithm>
#include <numeric>

namespace sorvane {

namespace fs = std::filesystem;

int ConversionsAtOnce(const OptionSet &options)
{
    return options.C4_C1 ? std::min(UsableProcessorCores(), MaxConversionsAtOnce) : 1;
}

namespace {

// What each source weighs in the run's progress: its size in bytes, 0 for
// what has none; one ended already (up to date) has nothing to convert.
std::vector<qint64> SourceSizes(const std::vector<fs::path> &sources, const std::vector<char> &ended)
{
    std::vector<qint64> sizes;
    sizes.reserve(sources.size());
    for (std::size_t index = 0; index < sources.size(); ++index) {
        std::error_code error;
        const std::uintmax_t size = ended[index] ? 0 : fs::file_size(sources[index], error);
        sizes.push_back(error ? 0 : qint64(size));
    }
    return sizes;
}

} // namespace

QString EndReportDetails(const BatchReport &report)
{
    QStringList lines;
    for (const ConversionResult &failure : report.failures)
        lines.append(DisplayPath(failure.source) + QStringLiteral(": ") + failure.reason);
    for (const fs::path &orphan : report.orphans)
        lines.append(DisplayPath(orphan) + QStringLiteral(": ") + OrphanText());
    for (const fs::path &source : report.belowTarget)
        lines.append(DisplayPath(source) + QStringLiteral(": ") + BelowTargetText());
    return lines.join(u'\n');
}

QString EndSummary(const BatchReport &report)
{
    return report.generalError.isEmpty() ? EndText() : report.generalError;
}

QString EndCounts(const BatchReport &report)
{
    QString counts = QCoreApplication::translate("Messages", "変換 %1 件・失敗 %2 件").arg(report.converted).arg(report.failed);
    if (report.skipped > 0)
        counts += QCoreApplication::translate("Messages", "・変更なし %1 件").arg(report.skipped);
    if (report.stopped > 0)
        counts += QCoreApplication::translate("Messages", "・中止 %1 件").arg(report.stopped);
    return counts;
}

BatchRun::BatchRun(const OptionSet &options, std::vector<fs::path> sources, int conversionsAtOnce, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_sources(std::move(sources))
    , m_sourceRoot(CommonSourceFolder(m_sources))
    , m_conversionsAtOnce(std::clamp(conversionsAtOnce, 1, MaxConversionsAtOnce))
{
}

BatchRun::~BatchRun() = default;

void BatchRun::useDecidedOutputs(std::vector<fs::path> outputs)
{
    m_decidedOutputs = std::move(outputs);
}

void BatchRun::useSyncRecord(SyncRecord record)
{
    m_openedRecord = std::move(record);
}

void BatchRun::useOutputsMadeElsewhere(const std::unordered_map<std::string, std::string> &outputBySource)
{
    m_madeElsewhere = OutputsMadeElsewhere(outputBySource);
}

void BatchRun::start()
{
    QMetaObject::invokeMethod(this, &BatchRun::begin, Qt::QueuedConnection);
}

bool BatchRun::requestStop(int index)
{
    const auto running = std::find_if(m_running.begin(), m_running.end(),
                                      [index](const RunningJob &r) { return r.index == index; });
    return running != m_running.end() && running->job->requestStop();
}

std::vector<RunningConversion> BatchRun::running() const
{
    std::vector<RunningConversion> conversions;
    for (const RunningJob &running : m_running) {
        const ConversionJob &job = *running.job;
        conversions.push_back({running.index, {m_sources[running.index], job.output(), job.partialPath()},
                               job.progress().fraction()});
    }
    return conversions;
}

std::optional<std::chrono::seconds> BatchRun::timeLeft() const
{
    if (!m_clock.isValid())
        return std::nullopt;
    return m_progress.timeLeft(std::chrono::milliseconds(m_clock.elapsed()));
}

void BatchRun::begin()
{
    m_clock.start();
    if (m_sources.empty()) {
        endWhenIdle();
        return;
    }
    m_converter = FindConverter();
    if (m_converter.isEmpty()) {
        m_report.converterMissing = true;
        endWhenIdle();
        return;
    }
    try {
        m_taken.assign(m_sources.size(), 0);
        m_done.assign(m_sources.size(), 0);
        m_untaken = m_sources.size();
        prepareFolders();
        openSyncRecord();
        if (m_cancelled) { // while the up-to-date sources were ended
            endWhenIdle();
            return;
        }
        prepareOrder();
        if (LevellingOf(m_options).kind != Levelling::None && m_loudness.empty() && !CopiesWithLevelling(m_options))
            measureLoudness();
        else
            levelAndLaunch();
    } catch (...) {
        endOnUnexpectedError();
    }
}

void BatchRun::prepareFolders()
{
    if (m_decidedOutputs.empty())
        PrepareDestinationFolder(m_options);
    for (const fs::path &output : m_decidedOutputs)
        PrepareOutputFolder(m_options, output);
}

// The folder-sync mode holds the chosen folder's record for the whole run.
void BatchRun::openSyncRecord()
{
    if (m_options.destinationMode() != DestinationMode::InStep || !m_decidedOutputs.empty())
        return;
    std::optional<SyncRecord> record
        = m_openedRecord ? std::exchange(m_openedRecord, std::nullopt) : SyncRecord::open(m_options.C1_03);
    if (!record) {
        m_syncBusy = true;
        return;
    }
    m_report.syncRecordDamaged = record->damaged();
    m_sync.emplace(std::move(*record), m_options, m_sourceRoot);
    // Whether a source is up to date is known before anything is made: its
    // output is its own from the start, and it ends as skipped as it is
    // decided, while the sources after it are decided on other threads. An
    // unchanged library costs its plan.
    m_endingUpToDate = true;
    const auto ended = qScopeGuard([this] { m_endingUpToDate = false; });
    int index = 0;
    DecideInListOrder(m_options, m_sources, m_sourceRoot, &*m_sync,
                      [this, &index](const fs::path &, const OutputDecision &decision) {
                          if (m_cancelled)
                              return false;
                          if (decision.upToDate) {
                              m_sync->give(decision.output, true);
                              endUpToDate(index, decision.output);
                          }
                          ++index;
                          return true;
                      });
}

// Before the run's progress is weighed: prepareOrder() ends the source there.
void BatchRun::endUpToDate(int index, const fs::path &output)
{
    take(index);
    ++m_report.skipped;
    m_done[index] = 1;
    Q_EMIT sourceEnded(index, {m_sources[index], output, ConversionOutcome::Skipped, FailureKind::None, {}});
}

// The sources' lengths from their headers weigh them in the run's progress
// from the start. One at a time, sources start in list order; several at
// once, the longest first, each after the earlier sources it shares a name
// or a file with.
void BatchRun::prepareOrder()
{
    const std::size_t count = m_sources.size();
    std::vector<std::filesystem::path> toConvert; // the headers of up-to-date sources are not read
    for (std::size_t index = 0; index < count; ++index)
        if (!m_taken[index])
            toConvert.push_back(m_sources[index]);
    const std::vector<std::optional<double>> headerLengths = HeaderLengths(toConvert);
    std::vector<std::optional<double>> lengths(count);
    const std::optional<TimeRange> range = TimeRangeOf(m_options);
    for (std::size_t index = 0, read = 0; index < count; ++index)
        if (!m_taken[index])
            lengths[index] = ExpectedLength(headerLengths[read++], range);
    const std::vector<qint64> sizes = SourceSizes(m_sources, m_taken);
    m_progress = RunProgress(sizes, lengths);
    for (std::size_t index = 0; index < count; ++index)
        if (m_taken[index]) // ended as up to date
            m_progress.end(int(index));
    if (m_untaken < count)
        Q_EMIT progressed();
    if (m_conversionsAtOnce > 1 && m_decidedOutputs.empty()) {
        m_order = LongestFirst(ExpectedWork(sizes, lengths));
        m_dependencies = NameDependencies(m_options, m_sources, m_sourceRoot);
    } else {
        m_order.resize(count);
        std::iota(m_order.begin(), m_order.end(), 0);
    }
}

// Every source to convert is measured before the first conversion starts, so
// that an album's gain comes from all its songs.
void BatchRun::measureLoudness()
{
    std::vector<bool> toConvert(m_sources.size());
    for (std::size_t index = 0; index < m_sources.size(); ++index)
        toConvert[index]
            = !m_taken[index] && !m_madeElsewhere.hasSource(m_sources[index]);
    const std::vector<bool> wanted = SourcesToMeasure(LevellingOf(m_options), m_sources, std::move(toConvert));
    m_survey = std::make_unique<LoudnessSurvey>(m_converter, m_options, m_sources, wanted, m_conversionsAtOnce);
    connect(m_survey.get(), &LoudnessSurvey::progressed, this, &BatchRun::progressed);
    connect(m_survey.get(), &LoudnessSurvey::finished, this, &BatchRun::loudnessMeasured);
    m_survey->start();
}

void BatchRun::loudnessMeasured()
{
    m_loudness = m_survey->loudness();
    m_unmeasured = m_survey->failures();
    m_survey.release()->deleteLater(); // its signal is still being delivered
    levelAndLaunch();
}

// The sources whose gain the peak holds back, or that are silent, are told
// in the report.
void BatchRun::levelAndLaunch()
{
    const LevellingChoice choice = LevellingOf(m_options);
    for (std::size_t index = 0; index < m_loudness.size(); ++index)
        if (m_loudness[index] && choice.kind != Levelling::None && choice.kind != Levelling::ReplayGain) {
            const std::optional<LevellingGain> gain = LevelledGain(choice, *m_loudness[index]);
            if (!gain || gain->held)
                m_report.belowTarget.push_back(m_sources[index]);
        }
    launchNext();
}

void BatchRun::useMeasuredLoudness(std::vector<std::optional<SourceLoudness>> loudness,
                                   std::vector<FailureReason> failures)
{
    m_loudness = std::move(loudness);
    m_unmeasured = std::move(failures);
}

FailureReason BatchRun::levellingRefusal(int index) const
{
    const std::size_t at = std::size_t(index);
    return LevellingRefusal(m_options, at < m_loudness.size() ? m_loudness[at] : std::nullopt,
                            at < m_unmeasured.size() ? m_unmeasured[at] : FailureReason{});
}

std::pair<int, int> BatchRun::measured() const
{
    return m_survey ? std::pair(m_survey->done(), m_survey->count()) : std::pair(0, 0);
}

// Starts sources in their order until the run is full or, in list order,
// the next one must wait (several at once, a source that must wait is passed
// over for the next). Refused sources end at once without a converter (the
// up-to-date ones have ended before).
void BatchRun::launchNext()
{
    const bool inListOrder = m_dependencies.empty();
    for (bool again = true; again;) {
        again = false;
        bool passedOver = false;
        for (std::size_t at = m_orderFirst; at < m_order.size() && m_untaken > 0; ++at) {
            const int index = m_order[at];
            if (m_taken[index])
                continue;
            if (m_running.size() >= std::size_t(m_conversionsAtOnce))
                break;
            if (!mayStart(index)) {
                if (inListOrder)
                    break;
                passedOver = true;
                continue;
            }
            take(index);
            if (!startConversion(index))
                again = again || passedOver;
        }
        while (m_orderFirst < m_order.size() && m_taken[m_order[m_orderFirst]])
            ++m_orderFirst;
    }
    endWhenIdle();
}

// Decides the source's output and starts its converter; false when it ends
// at once instead: refused, up to date, or converted elsewhere.
bool BatchRun::startConversion(int index)
{
    const OutputDecision decision = decideOutput(index);
    FailureReason refusal{decision.refusalKind, decision.refusal};
    if (refusal.kind == FailureKind::None && m_options.destinationMode() == DestinationMode::BesideOverwriting
        && !m_givenOutputs.insert(FileKey(decision.output)).second)
        refusal = ReasonOf(FailureKind::OutputOfEarlierSource);
    if (refusal.kind == FailureKind::None && m_syncBusy)
        refusal = ReasonOf(FailureKind::SyncRecordBusy);
    if (m_sync)
        m_sync->give(decision.output);
    bool replacing = false;
    if (refusal.kind == FailureKind::None && m_sync) {
        const auto [verdict, entry] = m_sync->check(m_sources[index], decision.output);
        if (verdict == SyncVerdict::UpToDate) {
            record(index, {m_sources[index], decision.output, ConversionOutcome::Skipped, FailureKind::None, {}});
            return false;
        }
        if (entry)
            m_syncEntries[index] = *entry;
        replacing = verdict == SyncVerdict::Changed;
    }
    if (refusal.kind == FailureKind::None && m_madeElsewhere.owns(m_sources[index], decision.output)) {
        takeMadeElsewhere(index, decision.output);
        return false;
    }
    if (refusal.kind == FailureKind::None)
        refusal = levellingRefusal(index);
    if (refusal.kind == FailureKind::None)
        refusal = m_outputFolders.make(m_options, decision.output);
    if (refusal.kind != FailureKind::None) {
        record(index, {m_sources[index], decision.output, ConversionOutcome::Failed, refusal.kind, refusal.text});
        return false;
    }
    launch(index, decision.output, replacing);
    return true;
}

bool BatchRun::mayStart(int index) const
{
    if (!m_dependencies.empty())
        for (const int earlier : m_dependencies[index])
            if (!m_done[earlier])
                return false;
    return !mustWait(index);
}

void BatchRun::take(int index)
{
    m_taken[index] = 1;
    --m_untaken;
}

OutputDecision BatchRun::decideOutput(std::size_t index) const
{
    const fs::path &source = m_sources[index];
    if (m_sync) // an output the mode wrote is no taken name (it is replaced when out of date), unless this run gave it
        return DecideOutput(m_options, source, m_sourceRoot, [this, index](const fs::path &path) {
            return m_sync->isGiven(path) || (takenHere(index, path) && !m_sync->wrote(PathByteString(path)));
        });
    if (m_decidedOutputs.empty())
        return DecideOutput(m_options, source, m_sourceRoot,
                            [this, index](const fs::path &path) { return takenHere(index, path); });
    const FailureReason refusal = RefusalOf(m_options, source, m_decidedOutputs[index], IsTakenName);
    return {m_decidedOutputs[index], refusal.text, refusal.kind};
}

bool BatchRun::takenHere(std::size_t index, const fs::path &path) const
{
    return IsTakenName(path) && !m_madeElsewhere.owns(m_sources[index], path);
}

void BatchRun::takeMadeElsewhere(int index, const fs::path &output)
{
    if (const auto entry = m_syncEntries.find(index); entry != m_syncEntries.end()) {
        m_sync->converted(output, entry->second);
        m_syncEntries.erase(entry);
    }
    record(index, {m_sources[index], output, ConversionOutcome::Converted, FailureKind::None, {}});
}

// Whether a running conversion reads or writes the source or a name its
// output could get: then the name is decided only once that one has ended.
bool BatchRun::mustWait(std::size_t index) const
{
    if (m_running.empty())
        return false;
    const fs::path &source = m_sources[index];
    std::vector<fs::path> files = m_decidedOutputs.empty() ? OutputCandidates(m_options, source, m_sourceRoot)
                                                           : std::vector<fs::path>{m_decidedOutputs[index]};
    files.push_back(source);
    for (const fs::path &file : files) {
        const fs::path key = FileKey(file);
        for (const RunningJob &running : m_running)
            if (std::find(running.files.begin(), running.files.end(), key) != running.files.end())
                return true;
    }
    return false;
}

void BatchRun::launch(int index, const fs::path &output, bool replacing)
{
    const fs::path outputKey = FileKey(output);
    if (m_clearedFolders.insert(outputKey.parent_path()).second) // the first conversion into that folder
        RemoveStalePartials(outputKey.parent_path());
    auto job = std::make_unique<ConversionJob>(m_options, m_sources[index], output, m_converter);
    if (replacing)
        job->setReplacing();
    if (!m_loudness.empty() && m_loudness[index])
        job->setLoudness(*m_loudness[index]);
    ConversionJob *started = job.get();
    connect(started, &ConversionJob::finished, this,
            [this, started](const ConversionResult &result) { jobEnded(started, result); });
    connect(started, &ConversionJob::progressed, this, [this, index, started] {
        m_progress.update(index, started->progress());
        Q_EMIT progressed();
    });
    const auto place = std::find_if(m_running.begin(), m_running.end(),
                                    [index](const RunningJob &running) { return running.index > index; });
    m_running.insert(place, {index, std::move(job), {FileKey(m_sources[index]), outputKey}});
    Q_EMIT sourceStarted(index);
    started->start();
}

void BatchRun::jobEnded(ConversionJob *job, const ConversionResult &result)
{
    const auto running = std::find_if(m_running.begin(), m_running.end(),
                                      [job](const RunningJob &r) { return r.job.get() == job; });
    const int index = running->index;
    running->job.release()->deleteLater(); // its signal is still being delivered
    m_running.erase(running);
    if (const auto entry = m_syncEntries.find(index); entry != m_syncEntries.end()) {
        if (result.outcome == ConversionOutcome::Converted)
            m_sync->converted(result.output, entry->second);
        m_syncEntries.erase(entry);
    }
    try {
        record(index, result);
        if (m_report.generalError.isEmpty())
            launchNext();
        else
            endWhenIdle();
    } catch (...) {
        endOnUnexpectedError();
    }
}

void BatchRun::record(int index, const ConversionResult &result)
{
    switch (result.outcome) {
    case ConversionOutcome::Converted:
        ++m_report.converted;
        break;
    case ConversionOutcome::Stopped:
        ++m_report.stopped;
        break;
    case ConversionOutcome::Failed:
        ++m_report.failed;
        m_report.failures.append(result);
        break;
    case ConversionOutcome::Skipped:
        ++m_report.skipped;
        break;
    }
    m_progress.end(index);
    m_done[index] = 1;
    Q_EMIT sourceEnded(index, result);
    Q_EMIT progressed();
}

// An unexpected error: no further source is taken; the run ends once the
// running conversions have stopped.
void BatchRun::endOnUnexpectedError()
{
    m_report.generalError = GeneralErrorMessage();
    cancel();
}

void BatchRun::cancel()
{
    m_cancelled = true;
    m_untaken = 0;
    if (m_survey)
        m_survey->stop(); // the run ends once it has
    for (RunningJob &running : m_running)
        running.job->requestStop();
    endWhenIdle();
}

void BatchRun::endWhenIdle()
{
    if (m_ended || !m_running.empty() || m_untaken > 0 || m_survey || m_endingUpToDate)
        return;
    m_ended = true;
    m_report.elapsed = std::chrono::milliseconds(m_clock.elapsed());
    if (m_progress.fraction() < 1) {
        m_progress.endAll(); // stopped early, or nothing to convert
        Q_EMIT progressed();
    }
    m_outputFolders.removeEmpty();
    m_openedRecord.reset(); // never used where the run ended before it opened its record
    if (m_sync) {
        m_sync->record().tidy();
        if (!m_cancelled)
            m_report.orphans = m_sync->orphans();
        m_sync.reset(); // the record is free once the run ends: the orphans may be pruned
    }
    Q_EMIT finished(m_report);
}

void ResultsInListOrder::take(int index, const ConversionResult &result,
                              const std::function<void(const ConversionResult &)> &due)
{
    if (index != m_nextIndex) {
        m_waiting.emplace(index, result);
        return;
    }
    due(result);
    ++m_nextIndex;
    for (auto first = m_waiting.begin(); first != m_waiting.end() && first->first == m_nextIndex;
         first = m_waiting.erase(first), ++m_nextIndex)
        due(first->second);
}

} // namespace sorvane
