// The host's own state behind the C API. Shared by the host's sources only.
#pragma once

#include "standin/console.h"
#include "standin/registration.h"
#include "standin/threads.h"
#include "max_api_calls.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin::detail {

// A class's methods or attributes by selector.
// Rationale: every message is looked up here, and interned symbols compare by address, so an
// open-addressed table of a power-of-two size finds one in a probe or two, where a node-based
// map spends a division and a chase through its nodes.
template <class Entry>
class selector_table {
public:
    const Entry* find(const t_symbol* selector) const {
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = slot_of(selector);; i = (i + 1) & mask()) {
            if (slots_[i].selector == selector)
                return &slots_[i].entry;
            if (!slots_[i].selector)
                return nullptr;
        }
    }
    bool contains(const t_symbol* selector) const { return find(selector) != nullptr; }
    // Adds a selector that the table does not hold yet.
    void add(const t_symbol* selector, Entry entry) {
        // At most half the slots are taken, so that a search always ends at an empty one.
        if (2 * (count_ + 1) > slots_.size())
            grow();
        place(selector, entry);
        ++count_;
    }

private:
    struct slot {
        const t_symbol* selector = nullptr;
        Entry entry{};
    };

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slot_of(const t_symbol* selector) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(selector) * 0x9e3779b97f4a7c15ull) >> 32) &
               mask();
    }
    void place(const t_symbol* selector, Entry entry) {
        std::size_t i = slot_of(selector);
        while (slots_[i].selector)
            i = (i + 1) & mask();
        slots_[i] = {selector, entry};
    }
    void grow() {
        std::vector<slot> old(std::max<std::size_t>(8, 2 * slots_.size()));
        old.swap(slots_);
        for (const slot& s : old)
            if (s.selector)
                place(s.selector, s.entry);
    }

    std::vector<slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace standin::detail

struct t_class {
    standin::class_record record;
    t_symbol* name = nullptr;
    t_new_routine create = nullptr;
    t_free_routine release = nullptr;
    t_assist_method assist = nullptr;
    std::size_t size = 0;
    struct method_entry {
        t_method fn = nullptr;
        long kind = 0;
    };
    standin::detail::selector_table<method_entry> methods;
    struct attr_entry {
        t_attr_getter get = nullptr;
        t_attr_setter set = nullptr;
    };
    standin::detail::selector_table<attr_entry> attributes;
};

namespace standin::detail {

// The host's record of one live object, found through the object's header.
struct object_record {
    t_class* cls = nullptr;
    std::vector<t_outlet*> outlets;  // handles, left to right
    std::vector<t_object*> listeners;
    std::vector<t_object*> subjects;  // objects this one listens to
    long inlets = 1;
};

}  // namespace standin::detail


struct t_qelem {
    t_object* owner = nullptr;
    t_qelem_routine fn = nullptr;
    std::atomic<bool> pending{false};
};

namespace standin::detail {

// ---- the calling thread's role

// Inline, with the role itself: every call that has a thread rule asks.
extern constinit thread_local thread_role this_thread_role;
inline bool on_main_thread() { return this_thread_role == thread_role::main; }
inline bool on_scheduler_thread() { return this_thread_role == thread_role::scheduler; }

// ---- the checking gate: every API call passes through it

// The header's calls and their thread rules, as generated from it.
using maxapi::api_call;
using maxapi::thread_rule;

// Records that the calling thread may not make the call under rule; returns false.
bool wrong_thread(const char* call, thread_rule rule);
// True when the calling thread may make the call; otherwise records a breach and returns false.
// Inline: every call passes here, and the rule holds but for a breach.
inline bool enter(const char* call, thread_rule rule) {
    switch (rule) {
    case thread_rule::any: return true;
    case thread_rule::main: return on_main_thread() || wrong_thread(call, rule);
    case thread_rule::main_or_scheduler:
        return on_main_thread() || on_scheduler_thread() || wrong_thread(call, rule);
    }
    return wrong_thread(call, rule);
}
// The same for a function of the API header, under the thread rule of its tag there.
inline const char* name_of(api_call call) { return maxapi::info_of(call).name; }
inline bool enter(api_call call) { return enter(maxapi::info_of(call).name, maxapi::info_of(call).rule); }
// Records a breach whose text is built; returns false.
bool breach(const char* call, const std::string& what);
// Records a breach of what the call requires; returns cond. Inline: every call passes here.
inline bool require(bool cond, const char* call, const char* what) { return cond || breach(call, what); }
// The same with a text that what() builds, only when the rule is broken.
template <std::invocable What>
inline bool require(bool cond, const char* call, const What& what) {
    return cond || breach(call, what());
}

// ---- objects

bool object_is_live(const t_object* x);
std::size_t live_object_count();
object_record* record_of(t_object* x);  // NULL when not live
std::string class_name_of(const t_object* x);
void register_live(t_object* x, t_class* cls);
void expect_live(std::size_t more);
void unregister_live(t_object* x);
t_class* find_registered(t_symbol* name);
// A class as class_new makes it, without the checks. The host's own classes (buffer references)
// pass no creation routine: no box makes their objects.
t_class* new_class(const char* name, t_new_routine create, t_free_routine release, std::size_t size);
// Calls the listener's "notify" method with s, msg, sender and data, as every notification
// reaches it; nothing when the listener is not live or has no such method.
std::optional<t_atom_long> call_notify(t_object* listener, t_symbol* s, t_symbol* msg, void* sender, void* data);

// ---- threads

void set_main_thread();
// Drops every deferred call and queue element that targets x (the object is going away).
void purge_deferred(t_object* x);
void purge_qelem(t_qelem* q);
void push_qelem(t_qelem* q);
void start_scheduler();
std::size_t live_qelem_count();

// ---- dispatch

// Delivers a message to an object's method or attribute, as a patch would.
void dispatch(t_object* x, t_symbol* selector, long argc, const t_atom* argv, long inlet);

// ---- sample buffers

std::size_t buffer_slots();
std::size_t buffer_ref_count();

// ---- console

void post_line(standin::level lvl, t_object* x, const char* text);

// ---- outlets

void release_outlets(object_record& record);
std::size_t outlet_slots();

}  // namespace standin::detail
