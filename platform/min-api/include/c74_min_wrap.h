// Turning a class into a host class: the trampolines every host call goes through, object
// creation and freeing, and class registration.
#pragma once

#include "c74_min_attribute.h"
#include "c74_min_message.h"
#include "c74_min_ports.h"
#include "c74_min_doc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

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

// Runs fn, turning an escaping exception into an error line, since none may cross into the host.
// Inlined, so that a bang pays for no extra call.
template <class Fn>
[[gnu::always_inline]] inline auto guarded(t_object* x, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        post_line(log_level::error, x, e.what());
    } catch (...) {
        post_line(log_level::error, x, "unknown error");
    }
    return decltype(fn())();
}

// Inlined, so that a message without arguments pays for no call.
[[gnu::always_inline]] inline atoms to_atoms(long argc, const t_atom* argv) { return argc > 0 ? atoms(argv, argv + argc) : atoms{}; }

// Rationale: a host method carries no data of its own, so each message gets a trampoline of its
// own, by its index in the object's messages, and reaches its message without looking up the
// selector again: the host's lookup of the selector is the only one.
inline constexpr std::size_t most_messages = 64;

template <std::size_t index>
t_atom_long method_trampoline(t_object* x, t_symbol*, long argc, const t_atom* argv) {
    return guarded(x, [&]() -> t_atom_long {
        message_base* m = self_of(x)->messages()[index];
        const atoms result = m->dispatch(to_atoms(argc, argv), m->host_inlet());
        return result.empty() ? 0 : static_cast<t_atom_long>(result.front());
    });
}

template <std::size_t index>
void run_deferred(t_object* x, t_symbol*, long, const t_atom*) {
    guarded(x, [&] { self_of(x)->messages()[index]->run_one_waiting(); });
}

template <std::size_t... index>
constexpr std::array<t_method, sizeof...(index)> method_trampolines(std::index_sequence<index...>) {
    return {&method_trampoline<index>...};
}

template <std::size_t... index>
constexpr std::array<t_deferred, sizeof...(index)> deferred_runners(std::index_sequence<index...>) {
    return {&run_deferred<index>...};
}

inline t_method method_trampoline_at(std::size_t index) {
    static constexpr auto trampolines = method_trampolines(std::make_index_sequence<most_messages>{});
    return trampolines[index];
}

inline t_deferred deferred_runner(std::size_t index) {
    static constexpr auto runners = deferred_runners(std::make_index_sequence<most_messages>{});
    return runners[index];
}

inline long attr_get_trampoline(t_object* x, t_symbol* name, t_atom* out, long capacity) {
    return guarded(x, [&]() -> long {
        attribute_base* a = self_of(x)->find_attribute(name);
        if (!a)
            return 0;
        const atoms value = a->get();
        long n = 0;
        for (; n < capacity && static_cast<std::size_t>(n) < value.size(); ++n)
            out[n] = value[static_cast<std::size_t>(n)];
        return n;
    });
}

inline t_max_err attr_set_trampoline(t_object* x, t_symbol* name, long argc, const t_atom* argv) {
    return guarded(x, [&]() -> t_max_err {
        object_base* self = self_of(x);
        attribute_base* a = self->find_attribute(name);
        if (!a)
            return MAX_ERR_GENERIC;
        try {
            a->set(to_atoms(argc, argv));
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

inline void apply_pending_trampoline(t_object* x) {
    guarded(x, [&] { self_of(x)->apply_pending_attributes(); });
}

inline void assist_trampoline(t_object* x, long io, long index, char* text, size_t capacity) {
    if (!text || capacity == 0)
        return;
    text[0] = '\0';
    const object_base* self = self_of(x);
    const port* p = nullptr;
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

inline attribute_base* object_base::find_attribute(t_symbol* name) const {
    for (attribute_base* a : attributes_)
        if (static_cast<t_symbol*>(a->name()) == name)
            return a;
    return nullptr;
}

inline void object_base::finish_creation(long argc, const t_atom* argv) {
    initialized_ = true;
    // Each new host outlet goes left of the existing ones, so the first declared ends leftmost.
    for (auto it = outlets_.rbegin(); it != outlets_.rend(); ++it)
        (*it)->create();
    pending_attributes_ = qelem_new(maxobj_, &detail::apply_pending_trampoline);
    object_listen(maxobj_, maxobj_);
    // Positional arguments are ignored: attribute arguments start at the first "@name".
    applying_attribute_arguments_ = true;
    attr_args_process(maxobj_, argc, argv);
    applying_attribute_arguments_ = false;
    if (creation_error_)
        std::rethrow_exception(std::exchange(creation_error_, nullptr));
}

inline void object_base::apply_pending_attributes() {
    for (attribute_base* a : attributes_)
        a->apply_pending();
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

    if (prototype->messages().size() > detail::most_messages) {
        post_line(log_level::error, nullptr,
                  maxname + ": more than " + std::to_string(detail::most_messages) + " messages");
        return;
    }

    // 2. The class, with its creation and free routines.
    t_class* cls = class_new(maxname.c_str(), &detail::new_routine<T>, &detail::free_trampoline,
                             sizeof(detail::object_storage<T>));
    if (!cls)
        return;
    detail::class_of<T>() = cls;

    // 3. Every declared message under its registered name and kind, through its own trampoline.
    const auto& messages = prototype->messages();
    for (std::size_t index = 0; index < messages.size(); ++index)
        class_addmethod(cls, messages[index]->name().c_str(), detail::method_trampoline_at(index),
                        messages[index]->type());

    // 4. Every attribute, labelled with its own name, order 0.
    for (const attribute_base* a : prototype->attributes()) {
        const t_attr_decl decl{a->name().c_str(), a->datatype(), a->name().c_str(), 0, a->style(),
                               &detail::attr_get_trampoline, &detail::attr_set_trampoline};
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
