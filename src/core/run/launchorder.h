#pragma once

#include <QtGlobal>

#include <filesystem>
#include <optional>
#include <vector>

namespace sorvane {

class OptionSet;

// What each source's conversion is expected to cost, in seconds of output:
// its expected length where known, else its size turned into seconds at the
// rate (seconds per byte) of the sources whose length is known, or the size
// alone while none is.
std::vector<double> ExpectedWork(const std::vector<qint64> &sizes, const std::vector<std::optional<double>> &lengths);

// The order in which a run of several conversions at once starts its
// sources: the most work first, sources of equal work in list order. The run
// then ends as soon as its longest source allows.
std::vector<int> LongestFirst(const std::vector<double> &work);

// For each source, the earlier sources in the list that share a file with it:
// its own file, or a name its output could get (its name, or the new name
// of the modes that never overwrite). It starts only once they have ended,
// so its output gets the name a run one source after another would give,
// whatever order the others start in. By nearest earlier source per file.
std::vector<std::vector<int>> NameDependencies(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                               const std::filesystem::path &sourceRoot);

} // namespace sorvane
