// Attributes: one value of their type, set through an optional setter.
#pragma once

#include "c74_min_object.h"

#include <atomic>
#include <cstdint>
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

// An attribute: its owner, its setter and (in attribute<T>) its value. Its name, type,
// description and repetition rule are its class's.
class attribute_base {
public:
    attribute_base(const attribute_base&) = delete;
    attribute_base& operator=(const attribute_base&) = delete;

    const detail::attribute_facts& facts() const { return owner_->facts().attributes[index_]; }
    symbol name() const { return facts().name(); }
    atoms get() const { return facts().get(*this); }

    // Sets from the host or the object. On the main thread (or with no host object behind the
    // owner) the value is applied at once; elsewhere it becomes the pending value, replacing any
    // earlier one, and the main thread applies the latest. An empty list changes nothing.
    void set(const atoms& args) {
        if (owner_->maxobj() && !on_main_thread()) {
            owner_->keep_pending_attribute(index_, args);
            return;
        }
        apply(args);
    }
    // Applies args at once. [main-thread]
    void apply(const atoms& args) {
        const detail::attribute_facts& f = facts();
        f.apply(*this, f, args);
    }

protected:
    // What an attribute's options declare.
    struct declared {
        std::string description;
        function setter;
        bool allow_repetitions = true;

        void take(const c74::min::description& d) { description = d.text; }
        void take(c74::min::setter s) { setter = std::move(s.fn); }
        void take(c74::min::allow_repetitions r) { allow_repetitions = r.allowed; }
        void take(limit::none) {}
    };

    attribute_base(object_base* owner, symbol name, declared options, const char* datatype, const char* style,
                   atoms (*getter)(const attribute_base&),
                   void (*applier)(attribute_base&, const detail::attribute_facts&, const atoms&))
        : owner_(owner),
          setter_(std::move(options.setter)),
          index_(static_cast<std::uint16_t>(owner->add_attribute(
              this, {name, std::move(options.description), datatype, style, options.allow_repetitions, 0, getter, applier}))) {}

    object_base* owner_;
    function setter_;
    std::uint16_t index_;
};

// An attribute holding an int (32-bit), a bool or a symbol. Its value can be read on any thread.
template <class T>
class attribute : public attribute_base {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool> || std::is_same_v<T, symbol>,
                  "attributes hold int, bool or symbol");

public:
    template <class... Options>
    attribute(object_base* owner, symbol name, T default_value, Options... options)
        : attribute_base(owner, name, declare(std::move(options)...), std::is_same_v<T, symbol> ? "symbol" : "long",
                         std::is_same_v<T, bool> ? "onoff" : nullptr, &get_of, &apply_to) {
        apply(atoms{atom(default_value)});
    }

    operator T() const { return value_.load(std::memory_order_relaxed); }
    T get_value() const { return *this; }

private:
    template <class... Options>
    static declared declare(Options... options) {
        declared d;
        (d.take(std::move(options)), ...);
        return d;
    }

    static atoms get_of(const attribute_base& a) { return atoms{atom(static_cast<const attribute&>(a).get_value())}; }

    static void apply_to(attribute_base& base, const detail::attribute_facts& facts, const atoms& args) {
        auto& a = static_cast<attribute&>(base);
        if (args.empty())
            return;
        if (!facts.allow_repetitions && static_cast<T>(args.front()) == a.get_value())
            return;
        if (!a.setter_) {
            a.value_.store(static_cast<T>(args.front()), std::memory_order_relaxed);
            return;
        }
        const atoms stored = a.setter_(args, -1);
        if (!stored.empty())
            a.value_.store(static_cast<T>(stored.front()), std::memory_order_relaxed);
    }

    std::atomic<T> value_{};
};

}  // namespace c74::min
