#pragma once

#include "converter/commandline.h"
#include "run/outputchecks.h"
#include "run/syncrecord.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane {

class OptionSet;
class OutputsMadeElsewhere;

struct PlannedConversion
{
    std::filesystem::path source;
    std::filesystem::path output;
    QString refusal;
    CommandLine commandLine;
};

// What a run would do with `sources` in order if every conversion succeeded:
// an output planned for an earlier source counts as taken, whatever the
// spelling of the two sources' paths; in mode 1, which replaces a taken name,
// such a source is refused instead (a run never overwrites its own output).
// In the folder-sync mode an output it wrote is no taken name, and one that
// is up to date is marked so. Hands each source's decision to `each` in list
// order, on this thread, a stretch at a time, so a long list is never held
// twice; the plan stops where `each` returns false. Meanwhile the sources
// ahead are being decided on other threads: `each` changes neither the file
// system, nor the folder-sync record, nor `made`.
using PlannedOutput = std::function<bool(const std::filesystem::path &source, const OutputDecision &decision)>;
// Returns the folder-sync mode's orphans (outputs whose sources are gone) once
// every source was planned.
// With `made`, a source's output made elsewhere and here whole is no taken
// name for that source. In the folder-sync mode, its record is `record`
// where that was read beforehand (SyncRecord::read), else it is read here.
std::vector<std::filesystem::path> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                             const PlannedOutput &each, const OutputsMadeElsewhere *made = nullptr,
                                             std::optional<SyncRecord> record = std::nullopt);
// The decisions of a plan, with the folder-sync mode's `sync` (or none) and
// the sources' common folder already known; false when `each` stopped it.
bool DecideInListOrder(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                       const std::filesystem::path &sourceRoot, const SyncState *sync, const PlannedOutput &each,
                       const OutputsMadeElsewhere *made = nullptr);
// The same, collected with each source's command line.
std::vector<PlannedConversion> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources);

} // namespace sorvane
