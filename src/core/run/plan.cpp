#include "run/plan.h"

#include "options/optionset.h"
#include "run/outputcheck.h"
#include "run/outputnames.h"
#include "run/syncrecord.h"

#include <unordered_set>

namespace sorvane {

namespace fs = std::filesystem;

bool DecideInListOrder(const OptionSet &options, const std::vector<fs::path> &sources, const fs::path &sourceRoot,
                       const SyncState *sync, const PlannedOutput &each, const OutputsMadeElsewhere *made)
{
    const fs::path *deciding = nullptr; // the source whose output is being decided
    OutputChecks checks(options);
    std::unordered_set<std::string, TextHash, std::equal_to<>> planned; // the outputs' keys
    planned.reserve(sources.size());
    const NameTest isTaken = [&](std::string_view path) {
        return planned.contains(checks.keys().of(path))
            || (checks.isTakenName(path) && !(sync && sync->wrote(path))
                && !(made && made->owns(*deciding, PathFromByteView(path))));
    };
    for (const fs::path &source : sources) {
        deciding = &source;
        OutputDecision decision = checks.decide(source, sourceRoot, isTaken);
        if (sync && decision.refusal.isEmpty())
            decision.upToDate = sync->check(source, decision.output, checks.exists(PathByteString(decision.output))).first
                == SyncVerdict::UpToDate;
        // Only in mode 1 can a planned output come again: elsewhere it is a taken name.
        if (decision.refusal.isEmpty() && !planned.insert(checks.keys().of(PathByteString(decision.output))).second) {
            const FailureReason earlier = ReasonOf(FailureKind::OutputOfEarlierSource);
            decision = {decision.output, earlier.text, earlier.kind};
        }
        if (!each(source, decision))
            return false;
    }
    return true;
}

std::vector<fs::path> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                const PlannedOutput &each, const OutputsMadeElsewhere *made)
{
    // Only the folder-keeping mode reads the sources' common folder.
    const fs::path sourceRoot
        = KeepsFolderTree(options.destinationMode()) ? CommonSourceFolder(sources) : fs::path();
    std::optional<SyncState> sync; // in the folder-sync mode, its record as it stands
    if (options.destinationMode() == DestinationMode::InStep)
        sync.emplace(SyncRecord::read(options.C1_03), options, sourceRoot);
    const bool whole = DecideInListOrder(options, sources, sourceRoot, sync ? &*sync : nullptr,
                                         [&](const fs::path &source, const OutputDecision &decision) {
                                             if (sync)
                                                 sync->give(decision.output);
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
