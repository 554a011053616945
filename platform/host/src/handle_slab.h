// Handles to the host's records: the index of a slot in a slab and the generation of that slot
// when the record was made. A released slot is reused with a new generation, so the memory held
// stays that of the most records alive at once; a handle kept past its release finds another
// generation in its slot and is refused, never followed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace standin::detail {

// Rationale: generations are odd while a slot's record is live and even once it is released, so
// a released handle never matches, and a slot's generation comes round to an old handle's only
// after 2^31 reuses of that one slot.
template <class Record>
class handle_slab {
public:
    using handle = std::uintptr_t;

    handle_slab() = default;
    handle_slab(const handle_slab&) = delete;
    handle_slab& operator=(const handle_slab&) = delete;
    ~handle_slab() {
        for (auto& c : chunks_)
            delete c.load();
    }

    // A new record, default-made, and its handle; 0 when the slab is full. Makes and releases
    // happen on one thread at a time.
    handle make() {
        std::size_t index = made_;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else if (index == max_slots) {
            return 0;
        } else {
            if (index % chunk_slots == 0)
                chunks_[index / chunk_slots].store(new chunk, std::memory_order_release);
            ++made_;
        }
        slot& s = slot_at(index);
        s.record = Record{};
        const std::uint32_t generation = s.generation.load(std::memory_order_relaxed) + 1;
        s.generation.store(generation, std::memory_order_release);
        ++live_;
        return (static_cast<handle>(generation) << 32) | (index + 1);
    }

    // The record of a live handle, or NULL for any other value. [any thread]
    Record* find(handle h) const {
        const std::size_t index = static_cast<std::size_t>(h & 0xffffffffu) - 1;
        const std::uint32_t generation = generation_of(h);
        if (index >= max_slots || generation % 2 == 0)
            return nullptr;
        chunk* c = chunks_[index / chunk_slots].load(std::memory_order_acquire);
        if (!c)
            return nullptr;
        slot& s = (*c)[index % chunk_slots];
        return s.generation.load(std::memory_order_acquire) == generation ? &s.record : nullptr;
    }

    // The generation of the slot's record when the handle was given out.
    static std::uint32_t generation_of(handle h) { return static_cast<std::uint32_t>(h >> 32); }

    // A handle this slab gave out whose record has since been released. On the thread that makes
    // and releases.
    bool released(handle h) const {
        const std::size_t index = static_cast<std::size_t>(h & 0xffffffffu) - 1;
        const std::uint32_t generation = generation_of(h);
        if (index >= made_ || generation % 2 == 0)
            return false;
        const chunk* c = chunks_[index / chunk_slots].load(std::memory_order_relaxed);
        return generation < (*c)[index % chunk_slots].generation.load(std::memory_order_relaxed);
    }

    // The handle's record goes and its slot waits to be reused; false when it was not live.
    bool release(handle h) {
        Record* record = find(h);
        if (!record)
            return false;
        *record = Record{};
        const std::size_t index = static_cast<std::size_t>(h & 0xffffffffu) - 1;
        slot_at(index).generation.fetch_add(1, std::memory_order_release);
        free_.push_back(index);
        --live_;
        return true;
    }

    // Calls fn(handle, record) for every live record. On the thread that makes and releases.
    template <class Fn>
    void for_each(Fn fn) {
        for (std::size_t index = 0; index < made_; ++index) {
            slot& s = slot_at(index);
            const std::uint32_t generation = s.generation.load(std::memory_order_relaxed);
            if (generation % 2 == 1)
                fn((static_cast<handle>(generation) << 32) | (index + 1), s.record);
        }
    }

    std::size_t live() const { return live_; }
    // Slots made, live or waiting: what the slab holds.
    std::size_t slots() const { return made_; }

private:
    static constexpr std::size_t chunk_slots = 1024;
    static constexpr std::size_t max_chunks = 16384;
    static constexpr std::size_t max_slots = chunk_slots * max_chunks;

    struct slot {
        std::atomic<std::uint32_t> generation{0};
        Record record;
    };
    using chunk = std::array<slot, chunk_slots>;

    slot& slot_at(std::size_t index) { return (*chunks_[index / chunk_slots].load(std::memory_order_relaxed))[index % chunk_slots]; }

    // Chunks never move or go before the slab does, so that find needs no lock.
    std::array<std::atomic<chunk*>, max_chunks> chunks_{};
    std::deque<std::size_t> free_;  // released slots, the longest released first
    std::size_t made_ = 0;
    std::size_t live_ = 0;
};

}  // namespace standin::detail
