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

}  // namespace detail

// A message: its handler. Its name, kind, description and thread rule are its class's.
class message_base {
public:
    message_base(const message_base&) = delete;
    message_base& operator=(const message_base&) = delete;

    // Runs the handler on the calling thread, whatever its rule.
    atoms call(const atoms& args, int inlet) const { return handler_(args, inlet); }
    const function& handler() const { return handler_; }

protected:
    message_base(object_base* owner, const std::string& name, std::string description, function handler,
                 threadsafe ts)
        : handler_(std::move(handler)) {
        owner->add_message(this, name, std::move(description), ts, handler_.call_target());
    }

private:
    function handler_;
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

// The facts of a message named name, declared with ts in an object of the class rule
// class_rule, at offset in the object.
namespace detail {
inline message_facts facts_of_message(const std::string& name, std::string description, threadsafe ts,
                                      threadsafe class_rule, std::ptrdiff_t offset) {
    message_facts f{symbol(name), ATOM_ANY, std::move(description),
                    (ts == threadsafe::undefined ? class_rule : ts) == threadsafe::yes, name == "notify" ? -1 : 0,
                    offset};
    if (name == "integer") {
        f.registered_name = symbol("int");
        f.kind = ATOM_LONG;
    } else if (name == "number") {
        f.registered_name = symbol("float");
        f.kind = ATOM_FLOAT;
    } else if (name == "bang") {
        f.kind = ATOM_NOTHING;
    } else if (is_host_only_message(name)) {
        f.kind = ATOM_INTERNAL;
    }
    return f;
}
}  // namespace detail

}  // namespace c74::min
