#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The hash a flat table of texts files a text by (TextSet, the folder-sync record).
std::uint32_t HashOfText(std::string_view text);

// A set of many byte strings (paths, keys) kept in one block of text and one
// table: adding one allocates nothing of its own, a lookup reads a slot of
// the table or a few next to it and, where the hashes match, the text, and
// the whole is freed at once. Texts (each shorter than 4 GiB) are never removed.
class TextSet
{
public:
    TextSet() = default;
    explicit TextSet(std::size_t expected);

    // False when the text was there already.
    bool insert(std::string_view text);
    bool contains(std::string_view text) const;
    // A hint that `text` is asked about soon: the table's place for it is
    // fetched into the processor's cache meanwhile, where it would otherwise
    // be waited for (the table of a large set is spread wide).
    void prefetch(std::string_view text) const;
    std::size_t size() const { return m_count; }

private:
    // Small, so that more of the table stays in the processor's caches.
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t lengthAndOne = 0; // 0: free
        std::size_t start = 0;
    };
    // The slot holding `text`, or the free one where it belongs.
    std::size_t slotOf(std::string_view text, std::uint32_t hash) const;
    void reserve(std::size_t count);

    std::vector<Slot> m_slots; // a power of two long, at most half used
    std::string m_texts;
    std::size_t m_count = 0;
};

} // namespace sorvane
