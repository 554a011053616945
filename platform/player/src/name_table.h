// Names to numbers, for the box ids of a patcher and the places of a player's boxes: one array
// sized for every name before the first is entered (a patcher's boxes are counted before they are
// read), so that a table of a million boxes is one allocation that never grows or rehashes, and a
// lookup reads one slot and the name's bytes only when their hash matches.
#pragma once

#include <bit>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace maxplayer {

class name_table {
public:
    // Room for most names; a table told too few still takes every name, doubling when half full.
    explicit name_table(std::size_t most) : slots_(std::bit_ceil(2 * most + 1)) {}

    // Enters name with value, unless the name is in already: the value the name has, and whether
    // it is new. The name is viewed, not copied, so its bytes must stay while the table does.
    std::pair<std::size_t, bool> insert(std::string_view name, std::size_t value) {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t at = slot_of(name, hash);
        if (slots_[at].value != empty)
            return {slots_[at].value, false};
        if (2 * (entered_ + 1) >= slots_.size()) {
            grow();
            at = slot_of(name, hash);
        }
        slots_[at] = {hash, name, value};
        ++entered_;
        return {value, true};
    }
    std::optional<std::size_t> find(std::string_view name) const {
        const slot& s = slots_[slot_of(name, std::hash<std::string_view>{}(name))];
        return s.value == empty ? std::nullopt : std::optional<std::size_t>(s.value);
    }

private:
    static constexpr std::size_t empty = static_cast<std::size_t>(-1);
    struct slot {
        std::size_t hash = 0;
        std::string_view name;
        std::size_t value = empty;
    };
    // The slot of name, or the empty one where it would go: at least half the slots stay empty.
    std::size_t slot_of(std::string_view name, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& s = slots_[i];
            if (s.value == empty || (s.hash == hash && s.name == name))
                return i;
        }
    }
    void grow() {
        std::vector<slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const slot& s : old)
            if (s.value != empty)
                slots_[slot_of(s.name, s.hash)] = s;
    }
    std::vector<slot> slots_;
    std::size_t entered_ = 0;
};

}  // namespace maxplayer
