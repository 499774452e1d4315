/*
 * Plans the start order of a run that converts several sources at once. ExpectedWork turns file
 * sizes and any known lengths into estimated costs, and LongestFirst sorts source indexes by those
 * costs. NameDependencies lists, for each source, the earlier sources that share a file key with
 * its own path or with a name its output could get. All three take and return vectors indexed by
 * position in the source list, and they share no state.
 */
#include "run/launchorder.h"

#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "run/outputnames.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

namespace sorvane {

std::vector<double> ExpectedWork(const std::vector<qint64> &sizes, const std::vector<std::optional<double>> &lengths)
{
    double knownSeconds = 0;
    double knownBytes = 0;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        // `lengths` may be shorter than `sizes`; a missing entry counts as an unknown length.
        if (index < lengths.size() && lengths[index]) {
            knownSeconds += *lengths[index];
            knownBytes += double(sizes[index]);
        }
    }
    // Example: known lengths of 100 s and 300 s for sources of 1000 and 2000 bytes give 400/3000 ≈
    // 0.133 s per byte, so an unknown 1500-byte source gets 200. With no known length the rate is
    // 1, and work equals the size in bytes.
    const double secondsPerByte = knownBytes > 0 ? knownSeconds / knownBytes : 1;
    std::vector<double> work;
    work.reserve(sizes.size());
    for (std::size_t index = 0; index < sizes.size(); ++index)
        work.push_back(index < lengths.size() && lengths[index] ? *lengths[index] : double(sizes[index]) * secondsPerByte);
    return work;
}

std::vector<int> LongestFirst(const std::vector<double> &work)
{
    std::vector<int> order(work.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparator sorts by descending work, and the stable sort is what keeps ties in list
    // order.
    std::stable_sort(order.begin(), order.end(), [&work](int a, int b) { return work[a] > work[b]; });
    return order;
}

std::vector<std::vector<int>> NameDependencies(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                               const std::filesystem::path &sourceRoot)
{
    std::vector<std::vector<int>> dependencies(sources.size());
    std::unordered_map<std::string, int> lastUser; // by file key, the latest source so far that reads or writes it
    FileKeys keys;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        std::vector<std::filesystem::path> files = OutputCandidates(options, sources[index], sourceRoot);
        files.push_back(sources[index]);
        std::vector<int> &earlier = dependencies[index];
        for (const std::filesystem::path &file : files) {
            // A new key records this source as its first user; an existing key gives the latest
            // earlier user.
            auto [user, first] = lastUser.try_emplace(keys.of(PathByteString(file)), int(index));
            // A source whose own path and output candidate share a key finds itself as last user;
            // the index test skips that, and the find keeps each dependency listed once.
            if (!first && user->second != int(index)
                && std::find(earlier.begin(), earlier.end(), user->second) == earlier.end())
                earlier.push_back(user->second);
            // Moving the key to this source means a later source depends only on the nearest
            // earlier user, which itself waits for the one before it.
            user->second = int(index);
        }
    }
    return dependencies;
}

} // namespace sorvane
