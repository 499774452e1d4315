// The set of texts the plans keep their many keys in.

#include "paths/textset.h"

#include <gtest/gtest.h>

#include <string>

using namespace sorvane;

namespace {

// Texts of every shape, among many more that make the table grow: each is
// there once, whatever its bytes, and nothing else is.
TEST(TextSet, HoldsEachTextOnceThroughGrowth)
{
    TextSet set;
    EXPECT_FALSE(set.contains(""));
    const std::string odd[] = {"", std::string("a\0b", 3), std::string("a\0c", 3), "\xff\xfe", "/m/変換 ～ a.mp3"};
    for (const std::string &text : odd)
        EXPECT_TRUE(set.insert(text));
    for (int index = 0; index < 20000; ++index)
        ASSERT_TRUE(set.insert("/music/" + std::to_string(index) + ".mp3"));
    EXPECT_EQ(set.size(), 20005u);
    for (const std::string &text : odd) {
        EXPECT_TRUE(set.contains(text));
        EXPECT_FALSE(set.insert(text));
    }
    for (int index = 0; index < 20000; ++index)
        ASSERT_TRUE(set.contains("/music/" + std::to_string(index) + ".mp3"));
    EXPECT_FALSE(set.contains("/music/20000.mp3"));
    EXPECT_FALSE(set.contains("a"));
    EXPECT_FALSE(set.contains(std::string("a\0", 2)));
    EXPECT_EQ(set.size(), 20005u);
}

} // namespace
