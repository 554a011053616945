// Messages: named handlers, run on the main thread unless declared thread-safe.
#pragma once

#include "c74_min_object.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace c74::min {

// Calls of one message that wait for the main thread, oldest first.
// Rationale: a message's queue holds three waiting calls; a burst beyond that from a timed source
// would otherwise grow without bound while the main thread is busy.
class deferred_calls {
public:
    static constexpr std::size_t capacity = 3;

    struct call {
        atoms args;
        int inlet = 0;
    };

    // False when three calls already wait. [any thread]
    bool push(call c) {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == capacity)
            return false;
        slots_[(first_ + count_) % capacity] = std::move(c);
        ++count_;
        return true;
    }

    std::optional<call> pop() {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0)
            return std::nullopt;
        std::optional<call> c(std::move(slots_[first_]));
        first_ = (first_ + 1) % capacity;
        --count_;
        return c;
    }

private:
    std::mutex lock_;
    std::array<call, capacity> slots_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

namespace detail {

// Names that only the host sends; such messages are registered so that a patch cannot send them.
inline bool is_host_only_message(const std::string& name) {
    static const char* const names[] = {"dblclick", "dsp64", "dspsetup", "edclose", "fileusage", "jitclass_setup",
                                        "maxclass_setup", "maxob_setup", "mop_setup", "notify", "okclose",
                                        "patchlineupdate", "savestate", "setup", "mouseenter", "mouseleave",
                                        "mousedown", "mouseup", "mousedragdelta", "mousedoubleclick"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// What defer calls to run the oldest waiting call of the object's message at index.
t_deferred deferred_runner(std::size_t index);

}  // namespace detail

class message_base {
public:
    message_base(const message_base&) = delete;
    message_base& operator=(const message_base&) = delete;
    virtual ~message_base() = default;

    // The name the host knows the message by ("integer" is registered as "int", "number" as "float").
    symbol name() const { return registered_name_; }
    // The host's argument kind: ATOM_NOTHING for "bang", ATOM_LONG, ATOM_FLOAT, ATOM_INTERNAL for
    // host-only messages, otherwise ATOM_ANY.
    long type() const { return kind_; }
    const std::string& description_string() const { return description_; }

    // Runs the handler now when its thread rule allows it; otherwise queues the call for the main
    // thread and returns an empty list. A thread-safe message runs at once on the threads that may
    // send from outlets, the main and the scheduler thread; from any other thread it is queued too.
    atoms dispatch(const atoms& args, int inlet) {
        if (systhread_ismainthread() || !owner_->maxobj() || (runs_anywhere_ && systhread_istimerthread()))
            return handler_(args, inlet);
        queue_for_main_thread(args, inlet);
        return {};
    }

    // The inlet number the handler sees for a call from the host: -1 for notifications.
    int host_inlet() const { return host_inlet_; }

    // Runs the oldest waiting call. [main-thread]
    void run_one_waiting() {
        if (auto c = waiting_.pop())
            handler_(c->args, c->inlet);
    }

protected:
    message_base(object_base* owner, const std::string& name, std::string description, function handler,
                 threadsafe ts)
        : owner_(owner),
          description_(std::move(description)),
          handler_(std::move(handler)),
          // The owner's setting is known here: the object's base is built before its members.
          runs_anywhere_((ts == threadsafe::undefined ? owner->class_threadsafe() : ts) == threadsafe::yes),
          host_inlet_(name == "notify" ? -1 : 0),
          index_(owner->messages().size()) {
        if (name == "integer") {
            registered_name_ = symbol("int");
            kind_ = ATOM_LONG;
        } else if (name == "number") {
            registered_name_ = symbol("float");
            kind_ = ATOM_FLOAT;
        } else {
            registered_name_ = symbol(name);
            kind_ = name == "bang" ? ATOM_NOTHING : detail::is_host_only_message(name) ? ATOM_INTERNAL : ATOM_ANY;
        }
        owner->add(this);
    }

private:
    // Kept out of the dispatch path, which a bang takes every time.
    [[gnu::noinline]] void queue_for_main_thread(const atoms& args, int inlet) {
        if (!waiting_.push({args, inlet})) {
            owner_->cerr << "\"" << registered_name_ << "\" dropped: " << static_cast<long long>(deferred_calls::capacity)
                         << " calls already wait for the main thread" << endl;
            return;
        }
        defer(owner_->maxobj(), detail::deferred_runner(index_), registered_name_, 0, nullptr);
    }

    object_base* owner_;
    symbol registered_name_;
    long kind_ = ATOM_ANY;
    std::string description_;
    function handler_;
    bool runs_anywhere_;
    int host_inlet_;
    std::size_t index_;  // in the owner's messages
    deferred_calls waiting_;
};

// A message declared with its thread rule: `message<threadsafe::no> bang { this, "bang", "...", MIN_FUNCTION {...} };`
template <threadsafe ts = threadsafe::undefined>
class message : public message_base {
public:
    message(object_base* owner, const std::string& name, std::string description, function handler)
        : message_base(owner, name, std::move(description), std::move(handler), ts) {}
    message(object_base* owner, const std::string& name, function handler)
        : message_base(owner, name, "", std::move(handler), ts) {}
};

}  // namespace c74::min
