// Attributes: one value of their type, set through an optional setter.
#pragma once

#include "c74_min_object.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace c74::min {

// Options an attribute may be declared with.
struct description {
    std::string text;
};
struct setter {
    function fn;
};
// Whether setting the value the attribute already has runs its setter again (it does by default).
struct allow_repetitions {
    bool allowed;
};
namespace limit {
// No range: every value is stored as given.
struct none {};
}  // namespace limit

class attribute_base {
public:
    attribute_base(const attribute_base&) = delete;
    attribute_base& operator=(const attribute_base&) = delete;
    virtual ~attribute_base() = default;

    symbol name() const { return name_; }
    const std::string& description_string() const { return description_; }
    bool writable() const { return true; }
    // The host's type name: "long" for integers and booleans, "symbol" for symbols.
    virtual const char* datatype() const = 0;
    // The host's display style, or NULL.
    virtual const char* style() const = 0;
    virtual atoms get() const = 0;

    // Sets from the host or the object. On the main thread (or with no host object behind the
    // owner) the value is applied at once; elsewhere it becomes the pending value, replacing any
    // earlier one, and the main thread applies the latest. An empty list changes nothing.
    void set(const atoms& args) {
        if (owner_->maxobj() && !systhread_ismainthread()) {
            {
                std::lock_guard<std::mutex> guard(pending_lock_);
                pending_ = args;
            }
            owner_->request_pending_attributes();
            return;
        }
        apply(args);
    }

    // Applies the pending value, if any. [main-thread]
    void apply_pending() {
        std::optional<atoms> value;
        {
            std::lock_guard<std::mutex> guard(pending_lock_);
            value.swap(pending_);
        }
        if (value)
            apply(*value);
    }

protected:
    attribute_base(object_base* owner, symbol name) : owner_(owner), name_(name) { owner->add(this); }

    virtual void apply(const atoms& args) = 0;

    void take(const description& d) { description_ = d.text; }
    void take(setter s) { setter_ = std::move(s.fn); }
    void take(allow_repetitions r) { allow_repetitions_ = r.allowed; }
    void take(limit::none) {}

    object_base* owner_;
    symbol name_;
    std::string description_;
    function setter_;
    bool allow_repetitions_ = true;

private:
    std::mutex pending_lock_;
    std::optional<atoms> pending_;
};

// An attribute holding an int (32-bit), a bool or a symbol. Its value can be read on any thread.
template <class T>
class attribute : public attribute_base {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool> || std::is_same_v<T, symbol>,
                  "attributes hold int, bool or symbol");

public:
    template <class... Options>
    attribute(object_base* owner, symbol name, T default_value, Options... options) : attribute_base(owner, name) {
        (take(std::move(options)), ...);
        apply(atoms{atom(default_value)});
    }

    operator T() const { return value_.load(std::memory_order_relaxed); }
    T get_value() const { return *this; }

    const char* datatype() const override { return std::is_same_v<T, symbol> ? "symbol" : "long"; }
    const char* style() const override { return std::is_same_v<T, bool> ? "onoff" : nullptr; }
    atoms get() const override { return atoms{atom(get_value())}; }

protected:
    void apply(const atoms& args) override {
        if (args.empty())
            return;
        if (!allow_repetitions_ && static_cast<T>(args.front()) == get_value())
            return;
        const atoms stored = setter_ ? setter_(args, -1) : args;
        if (!stored.empty())
            value_.store(static_cast<T>(stored.front()), std::memory_order_relaxed);
    }

private:
    std::atomic<T> value_{};
};

}  // namespace c74::min
