#include "run/plan.h"

#include "options/optionset.h"
#include "paths/textset.h"
#include "run/outputcheck.h"
#include "run/outputnames.h"
#include "run/syncrecord.h"
#include "sources/workparts.h"
#include "system/platform.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

using PlannedKeys = TextSet; // the outputs' FileKeys

// Decides sources' outputs one after another under one set of options. The
// outputs given to earlier sources of the run are told by a test on their keys.
class SourceDecider
{
public:
    SourceDecider(const OptionSet &options, const fs::path &sourceRoot, const SyncState *sync,
                  const OutputsMadeElsewhere *made)
        : m_checks(options), m_sourceRoot(sourceRoot), m_sync(sync), m_made(made)
    {
    }

    // The decision for `source` where `planned` holds the keys of the outputs
    // of earlier sources; with `asked`, the keys of the names it asked about
    // are appended there, each ended by a NUL.
    OutputDecision decide(const fs::path &source, const PlannedKeys &planned, std::string *asked = nullptr)
    {
        const Asking asking{source, planned, asked};
        OutputDecision decision
            = m_checks.decide(source, m_sourceRoot, [this, &asking](std::string_view path) { return isTaken(path, asking); });
        if (m_sync && decision.refusal.isEmpty())
            decision.upToDate = upToDate(source, PathByteString(decision.output));
        return decision;
    }

    const std::string &keyOf(const fs::path &output) { return m_checks.keys().of(PathByteString(output)); }

private:
    struct Asking
    {
        const fs::path &source;
        const PlannedKeys &planned;
        std::string *asked;
    };

    bool isTaken(std::string_view path, const Asking &asking)
    {
        const std::string &key = m_checks.keys().of(path);
        if (asking.asked)
            asking.asked->append(key).push_back('\0');
        return asking.planned.contains(key)
            || (m_checks.isTakenName(path) && !(m_sync && recorded(path))
                && !(m_made && m_made->owns(asking.source, PathFromByteView(path))));
    }

    // The record's entry of an output, looked up once when asked about twice in a row.
    const std::optional<RecordedEntry> &recorded(std::string_view output)
    {
        if (m_recordedOutput.empty() || output != m_recordedOutput) {
            m_recorded = m_sync->recorded(output);
            m_recordedOutput = output;
        }
        return m_recorded;
    }

    bool upToDate(const fs::path &source, const std::string &output)
    {
        const std::optional<RecordedEntry> entry = m_checks.exists(output) ? recorded(output) : std::nullopt;
        const std::optional<SizeAndTime> now = entry ? m_sourceFacts.of(source) : std::nullopt;
        return now && m_sync->upToDate(source, *now, *entry);
    }

    OutputChecks m_checks;
    FolderHeldFacts m_sourceFacts;
    std::string m_recordedOutput;
    std::optional<RecordedEntry> m_recorded;
    const fs::path &m_sourceRoot;
    const SyncState *m_sync;
    const OutputsMadeElsewhere *m_made;
};

// A source decided as if no source of the run had an output yet: it holds
// unless an earlier source's output took one of the names it asked about.
struct Provisional
{
    OutputDecision decision;
    std::string outputKey;
    std::string asked; // keys, each ended by a NUL
};

// How far ahead of the source handed on the next ones' lookups are started,
// and how far ahead of the one decided the next one's path is fetched.
constexpr std::size_t HandOnAhead = 16;
constexpr std::size_t DecideAhead = 4;

bool AskedIsPlanned(std::string_view asked, const PlannedKeys &planned)
{
    for (std::size_t end; (end = asked.find('\0')) != std::string_view::npos; asked.remove_prefix(end + 1))
        if (planned.contains(asked.substr(0, end)))
            return true;
    return false;
}

} // namespace

// What is slow in a decision (the output's name, the file system's answers,
// the source's state) is worked out for many sources side by side, as if no
// source of the run had an output yet, while the stretch before is handed on:
// in list order, a source that asked about a name an earlier source's output
// holds is decided again.
bool DecideInListOrder(const OptionSet &options, const std::vector<fs::path> &sources, const fs::path &sourceRoot,
                       const SyncState *sync, const PlannedOutput &each, const OutputsMadeElsewhere *made)
{
    PlannedKeys planned(sources.size());
    const PlannedKeys none;
    const std::size_t parts = PartCount(sources.size(), SmallestPartOfPaths);
    const std::size_t stretch = parts * SmallestPartOfPaths; // sources decided side by side before they are handed on
    // One a part and, last, the one that decides again in list order; each
    // is kept from stretch to stretch, with the folders it looked up.
    std::vector<std::unique_ptr<SourceDecider>> deciders;
    for (std::size_t part = 0; part <= parts; ++part)
        deciders.push_back(std::make_unique<SourceDecider>(options, sourceRoot, sync, made));
    SourceDecider &inOrder = *deciders.back();
    const auto decideStretch = [&](std::size_t first, std::vector<Provisional> &decided) {
        decided.resize(std::min(stretch, sources.size() - first));
        WorkInParts(decided.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
            for (std::size_t at = begin; at < end; ++at) {
                if (at + DecideAhead < end) // a long list's paths lie all over memory
                    PrefetchForReading(sources[first + at + DecideAhead].native().data());
                Provisional &provisional = decided[at];
                provisional.asked.clear();
                provisional.decision = deciders[part]->decide(sources[first + at], none, &provisional.asked);
                provisional.outputKey = deciders[part]->keyOf(provisional.decision.output);
            }
        });
    };
    std::vector<Provisional> decided;
    std::vector<Provisional> next;
    if (!sources.empty())
        decideStretch(0, decided);
    for (std::size_t first = 0; first < sources.size(); first += stretch) {
        const bool more = first + stretch < sources.size();
        std::future<void> nextDecided; // waited for on every way out
        try {
            if (more)
                nextDecided = std::async(std::launch::async, decideStretch, first + stretch, std::ref(next));
        } catch (const std::system_error &) { // no thread to be had: the next stretch is decided after this one
        }
        for (std::size_t at = 0; at < decided.size(); ++at) {
            if (at + HandOnAhead < decided.size()) { // what handing on a later source reads is fetched meanwhile
                PrefetchForReading(sources[first + at + HandOnAhead].native().data());
                planned.prefetch(decided[at + HandOnAhead].outputKey);
                if (sync)
                    sync->expect(decided[at + HandOnAhead].decision.output);
            }
            const fs::path &source = sources[first + at];
            Provisional &provisional = decided[at];
            OutputDecision &decision = provisional.decision;
            if (AskedIsPlanned(provisional.asked, planned)) {
                decision = inOrder.decide(source, planned);
                provisional.outputKey = inOrder.keyOf(decision.output);
            }
            // Only in mode 1 can a planned output come again: elsewhere it is a taken name.
            if (decision.refusal.isEmpty() && !planned.insert(provisional.outputKey)) {
                const FailureReason earlier = ReasonOf(FailureKind::OutputOfEarlierSource);
                decision = {decision.output, earlier.text, earlier.kind};
            }
            if (!each(source, decision))
                return false;
        }
        if (nextDecided.valid())
            nextDecided.get();
        else if (more)
            decideStretch(first + stretch, next);
        std::swap(decided, next);
    }
    return true;
}

std::vector<fs::path> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                const PlannedOutput &each, const OutputsMadeElsewhere *made,
                                std::optional<SyncRecord> record)
{
    // Only the folder-keeping mode reads the sources' common folder.
    const fs::path sourceRoot
        = KeepsFolderTree(options.destinationMode()) ? CommonSourceFolder(sources) : fs::path();
    std::optional<SyncState> sync; // in the folder-sync mode, its record as it stands
    if (options.destinationMode() == DestinationMode::InStep)
        sync.emplace(record ? std::move(*record) : SyncRecord::read(options.C1_03), options, sourceRoot);
    const bool whole = DecideInListOrder(options, sources, sourceRoot, sync ? &*sync : nullptr,
                                         [&](const fs::path &source, const OutputDecision &decision) {
                                             if (sync)
                                                 sync->give(decision.output, decision.upToDate);
                                             return each(source, decision);
                                         },
                                         made);
    return whole && sync ? sync->orphans() : std::vector<fs::path>();
}

std::vector<PlannedConversion> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources)
{
    std::vector<PlannedConversion> plan;
    PlanBatch(options, sources, [&](const fs::path &source, const OutputDecision &decision) {
        plan.push_back({source, decision.output, decision.refusal, BuildCommandLine(options, source, decision.output)});
        return true;
    });
    return plan;
}

} // namespace sorvane
