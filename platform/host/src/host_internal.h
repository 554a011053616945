// The host's own state behind the C API. Shared by the host's sources only.
#pragma once

#include "maxhost/host.h"
#include "max_api_calls.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct t_class {
    maxhost::class_record record;
    t_symbol* name = nullptr;
    t_new_routine create = nullptr;
    t_free_routine release = nullptr;
    t_assist_method assist = nullptr;
    std::size_t size = 0;
    struct method_entry {
        t_method fn = nullptr;
        long kind = 0;
    };
    std::unordered_map<t_symbol*, method_entry> methods;
    struct attr_entry {
        t_attr_getter get = nullptr;
        t_attr_setter set = nullptr;
    };
    std::unordered_map<t_symbol*, attr_entry> attributes;
};

namespace maxhost::detail {

// The host's record of one live object, found through the object's header.
struct object_record {
    t_class* cls = nullptr;
    std::vector<t_outlet*> outlets;  // handles, left to right
    std::vector<t_object*> listeners;
    std::vector<t_object*> subjects;  // objects this one listens to
    long inlets = 1;
};

}  // namespace maxhost::detail


struct t_qelem {
    t_object* owner = nullptr;
    t_qelem_routine fn = nullptr;
    std::atomic<bool> pending{false};
};

namespace maxhost::detail {

// ---- the checking gate: every API call passes through it

// True when the calling thread may make the call; otherwise records a breach and returns false.
bool enter(const char* call, thread_rule rule);
// The same for a function of the API header, under the thread rule of its tag there.
inline const char* name_of(api_call call) { return api_calls[static_cast<std::size_t>(call)].name; }
inline bool enter(api_call call) {
    const api_call_info& info = api_calls[static_cast<std::size_t>(call)];
    return info.rule == thread_rule::any || enter(info.name, info.rule);
}
// Records a breach of what the call requires; returns cond.
bool require(bool cond, const char* call, const char* what);
// Records a breach whose text must be built; returns false. Use as `cond || breach(...)`, so
// that nothing is built while the rules hold.
bool breach(const char* call, const std::string& what);

// ---- objects

bool object_is_live(const t_object* x);
std::size_t live_object_count();
object_record* record_of(t_object* x);  // NULL when not live
std::string class_name_of(const t_object* x);
void register_live(t_object* x, t_class* cls);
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
bool on_main_thread();
bool on_scheduler_thread();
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

void post_line(maxhost::level lvl, t_object* x, const char* text);

// ---- outlets

// The most atoms one send carries.
constexpr long max_atoms_per_send = 32767;

void release_outlets(object_record& record);
std::size_t outlet_slots();

}  // namespace maxhost::detail
