#pragma once

#include <cstddef>
#include <functional>

namespace sorvane {

// Below this many paths a part of a list, worked on a thread of its own,
// would cost more than it saves.
inline constexpr std::size_t SmallestPartOfPaths = 4096;

// Into how many parts `count` items are split to be worked side by side: one
// per processor core the program may use, none smaller than `smallestPart`
// (below that a thread costs more than it saves); at least one.
std::size_t PartCount(std::size_t count, std::size_t smallestPart);

// Calls work(part, begin, end) for each of `parts` near-equal runs of `count`
// items, the first on this thread and each other on a thread of its own;
// returns when all are done, throwing what the first failing part threw.
void WorkInParts(std::size_t count, std::size_t parts,
                 const std::function<void(std::size_t part, std::size_t begin, std::size_t end)> &work);

} // namespace sorvane
