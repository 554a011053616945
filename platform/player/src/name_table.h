// Names to numbers, for the box ids of a patcher and the places of a player's boxes: sized for
// every name before the first is entered (a patcher's boxes are counted before they are read), so
// that a table of a million boxes is two allocations that never grow or rehash. The names and
// their numbers lie in the order entered, which is the order they are mostly looked up in; the
// slots that find them hold 8 bytes each, and a lookup reads one slot, and the name's bytes only
// when the slot's part of its hash matches, or none when the name is where the lookup before
// leads it to look first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace maxplayer {

class name_table {
public:
    // Room for most names; a table told too few still takes every name, doubling when half full.
    explicit name_table(std::size_t most) : slots_(std::bit_ceil(2 * most + 1)) { entries_.reserve(most); }

    // Enters name with value, unless the name is in already: the value the name has, and whether
    // it is new. The name is viewed, not copied, so its bytes must stay while the table does.
    std::pair<std::size_t, bool> insert(std::string_view name, std::size_t value) {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t at = slot_of(name, hash);
        if (slots_[at].entry != 0)
            return {entries_[slots_[at].entry - 1].value, false};
        if (2 * (entries_.size() + 1) >= slots_.size()) {
            grow();
            at = slot_of(name, hash);
        }
        entries_.push_back({name, value});
        slots_[at] = {tag_of(hash), static_cast<std::uint32_t>(entries_.size())};
        return {value, true};
    }
    std::optional<std::size_t> find(std::string_view name) const {
        std::size_t near = 0;
        return find(name, near);
    }
    // The same, trying first the name entered at near and the one after it: names looked up in
    // about the order they were entered then cost no look into the slots, which a large table
    // holds far apart. near becomes the place of the name found, for the next lookup.
    std::optional<std::size_t> find(std::string_view name, std::size_t& near) const {
        for (std::size_t at = near; at < near + 2 && at < entries_.size(); ++at)
            if (entries_[at].name == name) {
                near = at;
                return entries_[at].value;
            }
        const slot& s = slots_[slot_of(name, std::hash<std::string_view>{}(name))];
        if (s.entry == 0)
            return std::nullopt;
        near = s.entry - 1;
        return entries_[near].value;
    }

private:
    // A slot's place comes from the low bits of a name's hash and its tag from the high ones.
    struct slot {
        std::uint32_t tag;
        std::uint32_t entry;  // 1 + the index of the name in entries_; 0 when the slot is empty
    };
    struct entry {
        std::string_view name;
        std::size_t value;
    };
    static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32); }
    // The slot of name, or the empty one where it would go: at least half the slots stay empty.
    std::size_t slot_of(std::string_view name, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& s = slots_[i];
            if (s.entry == 0 || (s.tag == tag && entries_[s.entry - 1].name == name))
                return i;
        }
    }
    void grow() {
        slots_.assign(2 * slots_.size(), slot{});
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::size_t hash = std::hash<std::string_view>{}(entries_[i].name);
            slots_[slot_of(entries_[i].name, hash)] = {tag_of(hash), static_cast<std::uint32_t>(i + 1)};
        }
    }
    std::vector<slot> slots_;
    std::vector<entry> entries_;  // in the order entered
};

}  // namespace maxplayer
