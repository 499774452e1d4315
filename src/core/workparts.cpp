/*
 * Splits a count of items into contiguous ranges and works them on threads at once, part 0 on the
 * caller's thread, returning only after every part is done.
 */
#include "workparts.h"

#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

namespace sorvane {

std::size_t PartCount(std::size_t count, std::size_t smallestPart)
{
    const std::size_t cores = std::max(1, QThread::idealThreadCount());
    // With 1000 items, parts of at least 100 and 8 cores, 10 parts are clamped to 8; fewer items
    // than one part still give 1.
    return std::clamp<std::size_t>(count / smallestPart, 1, cores);
}

void WorkInParts(std::size_t count, std::size_t parts,
                 const std::function<void(std::size_t part, std::size_t begin, std::size_t end)> &work)
{
    // Boundaries are count*part/parts, so 10 items in 3 parts give 0–3, 3–6 and 6–10, with no gaps
    // and no overlaps.
    const auto workPart = [&](std::size_t part) { work(part, count * part / parts, count * (part + 1) / parts); };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(workPart, part);
    workPart(0);
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace sorvane
