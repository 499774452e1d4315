#include "sources/workparts.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace sorvane {

std::size_t PartCount(std::size_t count, std::size_t smallestPart)
{
    const std::size_t cores = std::max(1, QThread::idealThreadCount());
    return std::clamp<std::size_t>(count / smallestPart, 1, cores);
}

void WorkInParts(std::size_t count, std::size_t parts,
                 const std::function<void(std::size_t part, std::size_t begin, std::size_t end)> &work)
{
    // Neither a failing part nor a thread the system refuses may end the
    // program: a part without a thread is worked here, and the first failure
    // is thrown again once every part has ended.
    std::vector<std::exception_ptr> failures(parts);
    const auto workPart = [&](std::size_t part) {
        try {
            work(part, count * part / parts, count * (part + 1) / parts);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::size_t> withoutThread;
    withoutThread.reserve(parts);
    std::vector<std::jthread> helpers;
    helpers.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(workPart, part);
        } catch (const std::system_error &) {
            withoutThread.push_back(part);
        }
    }
    workPart(0);
    for (const std::size_t part : withoutThread)
        workPart(part);
    helpers.clear(); // waits for each
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace sorvane
