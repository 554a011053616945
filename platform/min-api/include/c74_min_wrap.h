// Turning a class into a host class: the trampolines every host call goes through, object
// creation and freeing, and class registration.
#pragma once

#include "c74_min_attribute.h"
#include "c74_min_message.h"
#include "c74_min_ports.h"
#include "c74_min_doc.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace c74::min {

namespace detail {

// The memory the host allocates for one object: its header, then the C++ object.
struct object_header {
    t_object maxobj;
    object_base* self;  // NULL until the C++ object is constructed
};

template <class T>
struct object_storage {
    object_header header;
    alignas(T) unsigned char body[sizeof(T)];
};

inline object_base* self_of(t_object* x) { return reinterpret_cast<object_header*>(x)->self; }

// How far the object base of every T lies from the host object it lives in, as in instance.
template <class T>
std::ptrdiff_t base_from_host(const T& instance) {
    const auto* whole = reinterpret_cast<const char*>(&instance);
    const auto* base = reinterpret_cast<const char*>(static_cast<const object_base*>(&instance));
    return static_cast<std::ptrdiff_t>(offsetof(object_storage<T>, body)) + (base - whole);
}

// Posts the exception being handled as an error line. Out of line, so that a trampoline's catch
// holds no text of its own and its common path keeps no register for one.
[[gnu::cold, gnu::noinline]] inline void post_current_exception(t_object* x) {
    try {
        throw;
    } catch (const std::exception& e) {
        post_line(log_level::error, x, e.what());
    } catch (...) {
        post_line(log_level::error, x, "unknown error");
    }
}

// Runs fn, turning an escaping exception into an error line, since none may cross into the host.
// Inlined, so that a bang pays for no extra call.
template <class Fn>
[[gnu::always_inline]] inline auto guarded(t_object* x, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        post_current_exception(x);
    }
    return decltype(fn())();
}

// Whether a message whose rule is runs_anywhere runs on the calling thread now: on the main
// thread always; a thread-safe one also on the scheduler thread, the other thread that may send
// from outlets. Elsewhere the call waits for the main thread.
inline bool runs_here(bool runs_anywhere) {
    const thread_role role = current_thread_role();
    return role == thread_role::main || (runs_anywhere && role == thread_role::scheduler);
}

template <std::size_t index>
void run_deferred(t_object* x, t_symbol*, long, const t_atom*) {
    guarded(x, [&] { self_of(x)->run_one_waiting(index); });
}

// What a handler's result gives the host: its first atom as an integer, 0 when empty.
inline t_atom_long host_result(const atoms& result) { return result.empty() ? 0 : static_cast<t_atom_long>(result.front()); }

// Rationale: a host method carries no data of its own, so each message gets a trampoline of its
// own, by its class and its index in the class's messages, and reaches its message without
// looking up the selector again: the host's lookup of the selector is the only one. Attributes
// have their own pair each the same way.
// One host call of a message: run now through the instance's handler, or queued for the main
// thread.
template <class T, std::size_t index>
t_atom_long method_trampoline(t_object* x, t_symbol*, long argc, const t_atom* argv) {
    return guarded(x, [&]() -> t_atom_long {
        const message_dispatch& d = facts_for<T>.dispatch[index];
        object_base* self = self_of(x);
        const atoms args = atoms::borrowed(argv, argc);
        if (!runs_here(d.runs_anywhere)) {
            self->queue_for_main_thread(index, &run_deferred<index>, args, d.host_inlet);
            return 0;
        }
        return host_result(self->member_at<message_base>(d.offset).call(args, d.host_inlet));
    });
}

// Rationale: the handler of a message declared in a class is a callable of a kind of its own, so
// a host method made for that kind calls it inline, one call fewer than through its invoker, and
// finds it at its class's fixed distance from the host object. What it does not run at once
// (a call to queue, or an instance whose handler is of another kind, which clears its message's
// invoker) it leaves to the message's own trampoline.
template <class F>
struct direct_binding {
    const message_dispatch* dispatch = nullptr;
    std::ptrdiff_t place = 0;  // of the message from the host object
    t_method trampoline = nullptr;
};
template <class F>
inline direct_binding<F> direct_binding_for;

template <class F>
t_atom_long direct_method(t_object* x, t_symbol* selector, long argc, const t_atom* argv) {
    const direct_binding<F>& b = direct_binding_for<F>;
    const message_dispatch& d = *b.dispatch;
    if (!d.invoke || !runs_here(d.runs_anywhere))
        return b.trampoline(x, selector, argc, argv);
    return guarded(x, [&]() __attribute__((always_inline)) -> t_atom_long {
        const auto& m = *reinterpret_cast<const message_base*>(reinterpret_cast<char*>(x) + b.place);
        return host_result(function::callable_in<F>(m.handler().space())(atoms::borrowed(argv, argc), d.host_inlet));
    });
}

template <class F>
t_method bind_direct_method(const message_dispatch* dispatch, std::ptrdiff_t place, t_method trampoline) {
    direct_binding<F>& b = direct_binding_for<F>;
    if (b.dispatch && b.dispatch != dispatch)
        return nullptr;
    b = {dispatch, place, trampoline};
    return &direct_method<F>;
}

template <class T, std::size_t index>
long attr_get_trampoline(t_object* x, t_symbol*, t_atom* out, long capacity) {
    return guarded(x, [&]() -> long {
        const atoms value = self_of(x)->member_at<attribute_base>(facts_for<T>.attribute_offsets[index]).get();
        long n = 0;
        for (; n < capacity && static_cast<std::size_t>(n) < value.size(); ++n)
            out[n] = value[static_cast<std::size_t>(n)];
        return n;
    });
}

template <class T, std::size_t index>
t_max_err attr_set_trampoline(t_object* x, t_symbol*, long argc, const t_atom* argv) {
    return guarded(x, [&]() -> t_max_err {
        object_base* self = self_of(x);
        auto& a = self->member_at<attribute_base>(facts_for<T>.attribute_offsets[index]);
        try {
            a.set(atoms::borrowed(argv, argc));
        } catch (...) {
            // An attribute argument that fails fails the creation; later ones are only reported.
            if (!self->applying_attribute_arguments())
                throw;
            self->keep_creation_error(std::current_exception());
            return MAX_ERR_GENERIC;
        }
        return MAX_ERR_NONE;
    });
}

// The trampolines of T by index, made at compile time.
template <class T, std::size_t... index>
constexpr std::array<t_method, sizeof...(index)> method_trampolines(std::index_sequence<index...>) {
    return {&method_trampoline<T, index>...};
}

template <class T, std::size_t... index>
constexpr std::array<std::pair<t_attr_getter, t_attr_setter>, sizeof...(index)> attr_trampolines(
    std::index_sequence<index...>) {
    return {std::pair<t_attr_getter, t_attr_setter>{&attr_get_trampoline<T, index>, &attr_set_trampoline<T, index>}...};
}

inline void apply_pending_trampoline(t_object* x) {
    guarded(x, [&] { self_of(x)->apply_pending_attributes(); });
}

inline void assist_trampoline(t_object* x, long io, long index, char* text, size_t capacity) {
    if (!text || capacity == 0)
        return;
    text[0] = '\0';
    const object_base* self = self_of(x);
    const port_facts* p = nullptr;
    if (io == ASSIST_INLET && index >= 0 && static_cast<std::size_t>(index) < self->inlets().size())
        p = self->inlets()[static_cast<std::size_t>(index)];
    else if (io == ASSIST_OUTLET && index >= 0 && static_cast<std::size_t>(index) < self->outlets().size())
        p = self->outlets()[static_cast<std::size_t>(index)];
    if (!p)
        return;
    const std::size_t n = std::min({p->description().size(), static_cast<std::size_t>(ASSIST_MAX_TEXT), capacity - 1});
    std::memcpy(text, p->description().data(), n);
    text[n] = '\0';
}

inline void free_trampoline(t_object* x) {
    if (object_base* self = self_of(x))
        guarded(x, [&] { self->~object_base(); });
}

// Creation steps 1 to 6 for one object box. An error raised on the way (a constructor, a setter
// given an attribute argument) is posted and leaves no object behind.
template <class T>
t_object* create_trampoline(t_class* cls, t_symbol* classname, long argc, const t_atom* argv) {
    t_object* x = object_alloc(cls);
    if (!x)
        return nullptr;
    auto* storage = reinterpret_cast<object_storage<T>*>(x);
    auto fail = [&](const char* what) {
        constructing_maxobj = nullptr;
        post_line(log_level::error, nullptr, std::string(classname->name) + ": " + what);
        object_free(x);  // destroys the C++ object too, when it was made
        return nullptr;
    };
    try {
        constructing_maxobj = x;
        storage->header.self = new (storage->body) T();
        constructing_maxobj = nullptr;
        storage->header.self->finish_creation(argc, argv);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
    return x;
}

// The host class of T; set once registration has made it.
template <class T>
t_class*& class_of() {
    static t_class* cls = nullptr;
    return cls;
}

template <class T>
t_object* new_routine(t_symbol* classname, long argc, const t_atom* argv) {
    return create_trampoline<T>(class_of<T>(), classname, argc, argv);
}

}  // namespace detail

namespace detail {

struct waiting_work {
    explicit waiting_work(const class_facts& facts) : calls(facts.messages.size()), values(facts.attributes.size()) {}

    std::vector<deferred_calls> calls;  // by message
    std::mutex values_lock;
    std::vector<std::optional<atoms>> values;  // by attribute
};

}  // namespace detail

inline object_base::~object_base() {
    if (pending_attributes_)
        qelem_free(pending_attributes_);
}

inline std::size_t object_base::add_inlet(const inlet* member, std::string description, std::string type) {
    facts_->inlets.reach(inlet_count_, [&] {
        return detail::port_facts{std::move(description), std::move(type), offset_of(member)};
    });
    return inlet_count_++;
}

inline std::size_t object_base::add_outlet(const outlet* member, std::string description, std::string type) {
    facts_->outlets.reach(outlet_count_, [&] {
        return detail::port_facts{std::move(description), std::move(type), offset_of(member)};
    });
    return outlet_count_++;
}

inline std::size_t object_base::add_message(const message_base* member, const std::string& name,
                                            std::string description, threadsafe ts, function::invoker invoke) {
    // The owner's rule is known here: the object's base is built before its members.
    const bool first = facts_->messages.reach(message_count_, [&] {
        return detail::facts_of_message(name, std::move(description), ts, threadsafe_, offset_of(member));
    });
    if (message_count_ < detail::most_messages) {
        detail::message_dispatch& d = facts_->dispatch[message_count_];
        if (first) {
            const detail::message_facts& f = facts_->messages[message_count_];
            d = {f.offset, invoke, f.runs_anywhere, f.host_inlet};
        } else if (d.invoke != invoke) {
            d.invoke = nullptr;
        }
    }
    return message_count_++;
}

inline std::size_t object_base::add_attribute(const attribute_base* member, detail::attribute_facts facts) {
    if (facts_->attributes.reach(attribute_count_, [&] {
            facts.offset = offset_of(member);
            return std::move(facts);
        }) &&
        attribute_count_ < detail::most_attributes)
        facts_->attribute_offsets[attribute_count_] = offset_of(member);
    return attribute_count_++;
}

inline void object_base::finish_creation(long argc, const t_atom* argv) {
    initialized_ = true;
    waiting_ = std::make_unique<detail::waiting_work>(*facts_);
    // Each new host outlet goes left of the existing ones, so the first declared ends leftmost.
    for (auto it = outlets().rbegin(); it != outlets().rend(); ++it)
        member_at<outlet>((*it)->offset).create((*it)->type());
    pending_attributes_ = qelem_new(maxobj_, &detail::apply_pending_trampoline);
    object_listen(maxobj_, maxobj_);
    // Positional arguments are ignored: attribute arguments start at the first "@name".
    applying_attribute_arguments_ = true;
    attr_args_process(maxobj_, argc, argv);
    applying_attribute_arguments_ = false;
    if (creation_error_)
        std::rethrow_exception(std::exchange(creation_error_, nullptr));
}

inline void object_base::keep_pending_attribute(std::size_t index, const atoms& value) {
    {
        std::lock_guard<std::mutex> guard(waiting_->values_lock);
        waiting_->values[index] = value;
    }
    if (pending_attributes_)
        qelem_set(pending_attributes_);
}

inline void object_base::apply_pending_attributes() {
    for (std::size_t index = 0; index < waiting_->values.size(); ++index) {
        std::optional<atoms> value;
        {
            std::lock_guard<std::mutex> guard(waiting_->values_lock);
            value.swap(waiting_->values[index]);
        }
        if (value)
            member_at<attribute_base>(facts_->attributes[index].offset).apply(*value);
    }
}

// Kept out of the dispatch path, which a bang takes every time.
[[gnu::noinline]] inline void object_base::queue_for_main_thread(std::size_t index, t_deferred run,
                                                                  const atoms& args, int inlet) {
    const symbol name = facts_->messages[index].name();
    if (!waiting_->calls[index].push({args, inlet})) {
        cerr << "\"" << name << "\" dropped: " << static_cast<long long>(deferred_calls::capacity)
             << " calls already wait for the main thread" << endl;
        return;
    }
    defer(maxobj_, run, name, 0, nullptr);
}

inline void object_base::run_one_waiting(std::size_t index) {
    if (auto c = waiting_->calls[index].pop())
        member_at<message_base>(facts_->messages[index].offset).call(c->args, c->inlet);
}

inline void logger::keep(const std::string& text) {
    auto& lines = *owner_->unfinished_;
    std::lock_guard<std::mutex> guard(lines.lock);
    lines.waiting[static_cast<int>(level_)] += text;
}

inline void logger::post(const std::string& text) {
    auto& lines = *owner_->unfinished_;
    std::string full;
    {
        std::lock_guard<std::mutex> guard(lines.lock);
        full.swap(lines.waiting[static_cast<int>(level_)]);
    }
    full += text;
    post_line(level_, owner_->maxobj(), full);
}

// The host class name is the source file's name without folders and extension.
inline std::string deduce_maxclassname(const char* source_path) {
    std::string name = source_path ? source_path : "";
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Registers T as a host class once per process; later calls register nothing.
template <class T>
void wrap_as_max_external(const char* cppname, const char* source_path, void* resources) {
    static bool attempted = false;
    if (attempted)
        return;
    attempted = true;
    (void)resources;
    const std::string maxname = deduce_maxclassname(source_path);

    // 1. The prototype instance lists the declarations; it has no host object and gets no message.
    detail::constructing_maxobj = nullptr;
    std::unique_ptr<T> prototype;
    try {
        prototype = std::make_unique<T>();
    } catch (const std::exception& e) {
        post_line(log_level::error, nullptr, maxname + ": " + e.what());
        return;
    }

    if (prototype->messages().size() > detail::most_messages ||
        prototype->attributes().size() > detail::most_attributes) {
        post_line(log_level::error, nullptr,
                  maxname + ": more than " + std::to_string(detail::most_messages) + " messages or " +
                      std::to_string(detail::most_attributes) + " attributes");
        return;
    }

    // 2. The class, with its creation and free routines.
    t_class* cls = class_new(maxname.c_str(), &detail::new_routine<T>, &detail::free_trampoline,
                             sizeof(detail::object_storage<T>));
    if (!cls)
        return;
    detail::class_of<T>() = cls;

    // 3. Every declared message under its registered name and kind, through its own trampoline.
    static constexpr auto methods = detail::method_trampolines<T>(std::make_index_sequence<detail::most_messages>{});
    const auto& messages = prototype->messages();
    const std::ptrdiff_t base_from_host = detail::base_from_host(*prototype);
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const t_method trampoline = methods[index];
        const detail::message_dispatch* entry = &detail::facts_for<T>.dispatch[index];
        const t_method direct = entry->invoke ? prototype->template member_at<message_base>(entry->offset)
                                                       .handler()
                                                       .bind_direct(entry, base_from_host + entry->offset, trampoline)
                                                 : nullptr;
        class_addmethod(cls, messages[index]->name().c_str(), direct ? direct : trampoline, messages[index]->type());
    }

    // 4. Every attribute, labelled with its own name, order 0, through its own pair of trampolines.
    static constexpr auto accessors = detail::attr_trampolines<T>(std::make_index_sequence<detail::most_attributes>{});
    const auto& attributes = prototype->attributes();
    for (std::size_t index = 0; index < attributes.size(); ++index) {
        const detail::attribute_facts& a = *attributes[index];
        const t_attr_decl decl{a.name().c_str(), a.datatype(), a.name().c_str(), 0, a.style(),
                               accessors[index].first, accessors[index].second};
        class_addattr(cls, &decl);
    }

    // 5. The reference page; a page that cannot be written never stops registration.
    doc_update(*prototype, maxname, cppname);

    // 6. Assist, then the class joins the box namespace.
    class_addassist(cls, &detail::assist_trampoline);
    class_register(gensym("box"), cls);
}

}  // namespace c74::min

// The module's one exported function. The host calls it once when it loads the module.
#define MIN_EXTERNAL(cls)                                                                  \
    extern "C" MAX_EXT_EXPORT void ext_main(void* resources) {                             \
        c74::min::wrap_as_max_external<cls>(#cls, __FILE__, resources);                    \
    }
