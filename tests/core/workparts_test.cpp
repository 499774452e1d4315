// Splitting a long list across threads: every item in exactly one part, and
// a part's failure thrown to the caller once every part has ended.

#include "sources/workparts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace sorvane;

namespace {

TEST(WorkInParts, CoversEveryItemOnce)
{
    for (const std::size_t parts : {1, 2, 3, 7}) {
        SCOPED_TRACE(parts);
        std::vector<std::atomic<int>> visits(1001);
        WorkInParts(visits.size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t index = begin; index < end; ++index)
                ++visits[index];
        });
        for (const std::atomic<int> &count : visits)
            ASSERT_EQ(count, 1);
    }
}

TEST(WorkInParts, ThrowsAPartsFailureAfterEveryPartEnded)
{
    std::atomic<int> ended = 0;
    EXPECT_THROW(WorkInParts(3000, 3,
                             [&](std::size_t part, std::size_t, std::size_t) {
                                 if (part == 1)
                                     throw std::runtime_error("part failed");
                                 ++ended;
                             }),
                 std::runtime_error);
    EXPECT_EQ(ended, 2);
}

} // namespace
