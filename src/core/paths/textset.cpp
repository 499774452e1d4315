/*
 * An open-addressing hash set with linear probing. Each slot keeps a 32-bit hash, the length plus
 * one, and an offset into one shared string that holds all texts. insert reserves room first, so
 * the table stays at most half full and every probe reaches a free slot. reserve rebuilds the
 * table from the stored hashes without hashing any text again.
 */
#include "paths/textset.h"

#include "system/platform.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace sorvane {

TextSet::TextSet(std::size_t expected)
{
    reserve(expected);
}

std::uint32_t HashOfText(std::string_view text)
{
    const std::uint64_t hash = std::hash<std::string_view>()(text);
    // Folds the 64-bit hash into 32 bits by XOR-ing its two halves, so both halves affect the
    // slot.
    return std::uint32_t(hash ^ (hash >> 32));
}

std::size_t TextSet::slotOf(std::string_view text, std::uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    // The loop needs no end test because a free slot always exists while the table is at most half
    // used.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (slot.lengthAndOne == 0
            || (slot.hash == hash && std::string_view(m_texts).substr(slot.start, slot.lengthAndOne - 1) == text))
            return at;
    }
}

bool TextSet::contains(std::string_view text) const
{
    // Checking m_count first keeps an empty table, whose size minus one would wrap around, from
    // being probed.
    return m_count > 0 && m_slots[slotOf(text, HashOfText(text))].lengthAndOne != 0;
}

void TextSet::prefetch(std::string_view text) const
{
    if (!m_slots.empty())
        PrefetchForReading(&m_slots[HashOfText(text) & (m_slots.size() - 1)]);
}

bool TextSet::insert(std::string_view text)
{
    reserve(m_count + 1);
    const std::uint32_t hash = HashOfText(text);
    Slot &slot = m_slots[slotOf(text, hash)];
    if (slot.lengthAndOne != 0)
        return false;
    // The length plus one must fit in 32 bits, because 0 marks a free slot.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("TextSet: a text of 4 GiB or more");
    slot = {hash, std::uint32_t(text.size() + 1), m_texts.size()};
    m_texts += text;
    ++m_count;
    return true;
}

void TextSet::reserve(std::size_t count)
{
    if (2 * count <= m_slots.size())
        return;
    // Example: reserve(9) needs 18 slots, more than 16, so the table grows to bit_ceil(18) = 32.
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::bit_ceil(std::max<std::size_t>(2 * count, 16))));
    for (const Slot &slot : old)
        if (slot.lengthAndOne != 0)
            m_slots[slotOf(std::string_view(m_texts).substr(slot.start, slot.lengthAndOne - 1), slot.hash)] = slot;
}

} // namespace sorvane
