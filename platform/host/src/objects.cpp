// Classes, objects, attributes and the dispatch of messages into them.
#include "atom_rules.h"
#include "host_internal.h"
#include "standin/objects.h"
#include "standin/paths.h"
#include "standin/registration.h"
#include "message_rules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace standin {
namespace {

constexpr std::align_val_t object_alignment{alignof(std::max_align_t)};

struct registry {
    std::mutex class_lock;
    std::vector<std::unique_ptr<t_class>> classes;  // kept for the life of the process
    std::unordered_map<t_symbol*, t_class*> box_namespace;

    std::shared_mutex live_lock;
    std::unordered_set<const t_object*> live;
};

registry& reg() {
    static registry* r = new registry;
    return *r;
}

bool class_is_known(const t_class* c) {
    std::lock_guard<std::mutex> guard(reg().class_lock);
    return std::any_of(reg().classes.begin(), reg().classes.end(), [c](const auto& p) { return p.get() == c; });
}

bool known_class(const t_class* c, const char* call) {
    return detail::require(c != nullptr && class_is_known(c), call, "not a class made by class_new");
}

// Notes a registration call the host took, with how many path calls came before it, so that a
// reference page brought up to date between two of them shows there.
void note_call(t_class* c, const char* call, std::string name) {
    c->record.calls.push_back({call, std::move(name), path_call_total()});
}

bool live_object(const t_object* x, const char* call) {
    return detail::require(x != nullptr && detail::object_is_live(x), call, "not a live object");
}

void not_understood(t_object* x, t_symbol* selector) {
    const std::string text = "doesn't understand \"" + std::string(selector->name) + "\"";
    detail::post_line(level::error, x, text.c_str());
}

// Rationale: a message that comes back to a box it went through (a cord from a button to its own
// inlet, a send that reaches its own receive, a subpatcher's outlet wired to its inlet) recurses
// until the stack runs out. Every such path passes dispatch, so dispatch counts how deep the
// messages on this thread are nested and stops them this deep. One level takes up to 0.9 KiB of
// stack in a release build and 3.3 KiB under ASan (through a message box), so the deepest fits
// well within the 8 MiB a thread has by default, the scheduler's as the main thread's.
constexpr int deepest_dispatch = 1000;
thread_local int dispatch_depth = 0;
thread_local bool loop_stopped = false;  // and every message still under way on the thread with it

// One level of dispatch on this thread, for as long as it lives.
class nesting {
public:
    explicit nesting(t_object* x) {
        if (loop_stopped)
            return;
        if (dispatch_depth == deepest_dispatch) {
            loop_stopped = true;
            const std::string text = "messages nested " + std::to_string(deepest_dispatch) +
                                     " deep: the loop of cords or sends through this box is stopped here";
            detail::post_line(level::error, x, text.c_str());
            return;
        }
        ++dispatch_depth;
        entered_ = true;
    }
    ~nesting() {
        if (entered_ && --dispatch_depth == 0)
            loop_stopped = false;
    }
    nesting(const nesting&) = delete;
    nesting& operator=(const nesting&) = delete;
    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

// The messages whose methods run on this thread, innermost first: object_getinlet reads them.
class handling {
public:
    handling(t_object* x, long inlet) : x_(x), inlet_(inlet), outer_(innermost) { innermost = this; }
    ~handling() { innermost = outer_; }
    handling(const handling&) = delete;
    handling& operator=(const handling&) = delete;

    // The inlet of the innermost message to x, or nothing when no method of x runs on this thread.
    static std::optional<long> inlet_of(const t_object* x) {
        for (const handling* h = innermost; h; h = h->outer_)
            if (h->x_ == x)
                return h->inlet_;
        return std::nullopt;
    }

private:
    static thread_local const handling* innermost;
    const t_object* x_;
    long inlet_;
    const handling* outer_;
};

thread_local const handling* handling::innermost = nullptr;

// Rationale: every message checks that its object is live, and the set of live objects sits
// under a lock that all threads share. So each thread keeps the objects it found live since the
// last object was freed: every free moves the generation on, which empties each thread's cache
// before its next check, so a freed object is never found there, nor one made later at its
// address. Only what the set held is kept, so a foreign object is refused as before.
std::atomic<std::uint64_t> free_generation{0};

struct live_cache {
    static constexpr std::size_t slots = 16;
    std::uint64_t generation = 0;
    std::array<const t_object*, slots> objects{};
    std::array<detail::object_record*, slots> records{};
};

thread_local live_cache found_live;

detail::object_record* record_in_live_set(const t_object* x) {
    std::shared_lock<std::shared_mutex> guard(reg().live_lock);
    return reg().live.count(x) ? reinterpret_cast<detail::object_record*>(x->host_reserved[0]) : nullptr;
}

}  // namespace

namespace detail {

bool object_is_live(const t_object* x) { return record_of(const_cast<t_object*>(x)) != nullptr; }

std::size_t live_object_count() {
    std::shared_lock<std::shared_mutex> guard(reg().live_lock);
    return reg().live.size();
}

object_record* record_of(t_object* x) {
    live_cache& cache = found_live;
    if (const std::uint64_t generation = free_generation.load(std::memory_order_acquire);
        cache.generation != generation) {
        cache = live_cache{};
        cache.generation = generation;
    }
    // Objects are aligned to 16 bytes at least, so the bits above the lowest four tell them apart.
    const std::size_t slot = (reinterpret_cast<std::uintptr_t>(x) >> 4) % live_cache::slots;
    if (x && cache.objects[slot] == x)
        return cache.records[slot];
    object_record* record = record_in_live_set(x);
    if (record) {
        cache.objects[slot] = x;
        cache.records[slot] = record;
    }
    return record;
}

std::string class_name_of(const t_object* x) {
    auto* record = record_of(const_cast<t_object*>(x));
    return record ? record->cls->record.name : std::string();
}

void register_live(t_object* x, t_class* cls) {
    x->host_reserved[0] = reinterpret_cast<uintptr_t>(new object_record{cls, {}, {}, {}});
    std::unique_lock<std::shared_mutex> guard(reg().live_lock);
    reg().live.insert(x);
}

void expect_live(std::size_t more) {
    std::unique_lock<std::shared_mutex> guard(reg().live_lock);
    reg().live.reserve(reg().live.size() + more);
}

void unregister_live(t_object* x) {
    {
        std::unique_lock<std::shared_mutex> guard(reg().live_lock);
        reg().live.erase(x);
    }
    // After the erase: a thread that finds the new generation cannot find x in the set.
    free_generation.fetch_add(1, std::memory_order_release);
}

t_class* find_registered(t_symbol* name) {
    std::lock_guard<std::mutex> guard(reg().class_lock);
    auto it = reg().box_namespace.find(name);
    return it == reg().box_namespace.end() ? nullptr : it->second;
}

void dispatch(t_object* x, t_symbol* selector, long argc, const t_atom* argv, long inlet) {
    object_record* record = record_of(x);
    if (!require(record != nullptr, "dispatch", "not a live object") ||
        !require(argc >= 0 && (argc == 0 || argv), "dispatch", "bad argument list") ||
        !require(inlet >= 0 && inlet < record->inlets, "dispatch", [inlet] { return "no inlet " + std::to_string(inlet); }))
        return;
    const nesting nested(x);
    if (!nested.entered())
        return;
    const handling message(x, inlet);
    static t_symbol* const anything = gensym("anything");
    t_class* cls = record->cls;
    if (const auto* m = cls->methods.find(selector)) {
        // An internal method is the host's alone: a patch's message for it is not understood.
        if (maxapi::call_method(m->fn, m->kind, x, selector, selector, argc, argv))
            return;
    } else if (const auto* a = cls->attributes.find(selector)) {
        a->set(x, selector, argc, argv);
        return;
    } else if (const auto* fallback = cls->methods.find(anything)) {
        fallback->fn(x, selector, argc, argv);
        return;
    }
    not_understood(x, selector);
}

std::optional<t_atom_long> call_notify(t_object* listener, t_symbol* s, t_symbol* msg, void* sender, void* data) {
    static t_symbol* const notify_sym = gensym("notify");
    auto* record = record_of(listener);
    if (!record)
        return std::nullopt;
    const auto* m = record->cls->methods.find(notify_sym);
    if (!m)
        return std::nullopt;
    const auto args = maxapi::notification_atoms(s, msg, sender, data);
    return m->fn(listener, notify_sym, static_cast<long>(args.size()), args.data());
}

t_class* new_class(const char* name, t_new_routine create, t_free_routine release, std::size_t size) {
    auto c = std::make_unique<t_class>();
    c->record.name = name;
    c->record.object_size = size;
    note_call(c.get(), "class_new", name);
    c->name = gensym(name);
    c->create = create;
    c->release = release;
    c->size = size;
    std::lock_guard<std::mutex> guard(reg().class_lock);
    reg().classes.push_back(std::move(c));
    return reg().classes.back().get();
}

}  // namespace detail

t_atom_long notify(t_object* subject, t_symbol* msg, void* data) {
    if (!live_object(subject, "notify"))
        return 0;
    const auto* record = detail::record_of(subject);
    t_symbol* const name = record->cls->name;
    const auto listeners = record->listeners;
    t_atom_long result = 0;
    for (t_object* listener : listeners)
        if (auto r = detail::call_notify(listener, name, msg, subject, data))
            result = *r;
    return result;
}

long attr_get(t_object* box, const char* name, t_atom* out, long capacity) {
    if (!live_object(box, "attr_get"))
        return 0;
    t_class* cls = detail::record_of(box)->cls;
    t_symbol* sym = gensym(name);
    const auto* a = cls->attributes.find(sym);
    if (!a || capacity <= 0)
        return 0;
    return std::clamp<long>(a->get(box, sym, out, capacity), 0, capacity);
}

atom_list attr_get(t_object* box, const char* name) {
    atom_list out(64);
    out.resize(static_cast<std::size_t>(attr_get(box, name, out.data(), static_cast<long>(out.size()))));
    return out;
}

std::string assist(t_object* box, long io, long index) {
    if (!live_object(box, "assist"))
        return {};
    t_class* cls = detail::record_of(box)->cls;
    if (!cls->assist)
        return {};
    char text[ASSIST_MAX_TEXT + 1] = {};
    cls->assist(box, io, index, text, sizeof text);
    text[sizeof text - 1] = '\0';
    return text;
}

bool class_registered(const std::string& name) { return detail::find_registered(gensym(name.c_str())) != nullptr; }

std::optional<class_record> find_class(const std::string& name) {
    std::lock_guard<std::mutex> guard(reg().class_lock);
    for (const auto& c : reg().classes)
        if (c->record.name == name)
            return c->record;
    return std::nullopt;
}

}  // namespace standin

using namespace standin;

extern "C" {

t_class* class_new(const char* name, t_new_routine create, t_free_routine release, size_t size) {
    if (!detail::enter(detail::api_call::class_new) ||
        !detail::require(name && *name && create && release && size >= sizeof(t_object), "class_new",
                         "needs a name, a creation and a free routine, and a size that holds t_object"))
        return nullptr;
    return detail::new_class(name, create, release, size);
}

t_max_err class_addmethod(t_class* c, const char* name, t_method method, long kind) {
    const bool kind_ok = kind == ATOM_NOTHING || kind == ATOM_LONG || kind == ATOM_FLOAT || kind == ATOM_ANY ||
                         kind == ATOM_INTERNAL;
    if (!detail::enter(detail::api_call::class_addmethod) || !known_class(c, "class_addmethod") ||
        !detail::require(name && *name && method && kind_ok, "class_addmethod", "needs a name, a method and a kind"))
        return MAX_ERR_GENERIC;
    if (c->record.registered) {
        detail::breach("class_addmethod", "class already registered");
        return MAX_ERR_GENERIC;
    }
    if (!detail::require(std::strcmp(name, "anything") != 0 || kind == ATOM_ANY, "class_addmethod",
                         "the \"anything\" method takes any atoms (ATOM_ANY)"))
        return MAX_ERR_GENERIC;
    if (c->methods.contains(gensym(name))) {
        detail::breach("class_addmethod", "method \"" + std::string(name) + "\" added twice");
        return MAX_ERR_GENERIC;
    }
    c->methods.add(gensym(name), {method, kind});
    c->record.methods.push_back({name, kind});
    note_call(c, "class_addmethod", name);
    return MAX_ERR_NONE;
}

t_max_err class_addassist(t_class* c, t_assist_method method) {
    if (!detail::enter(detail::api_call::class_addassist) || !known_class(c, "class_addassist") ||
        !detail::require(method != nullptr, "class_addassist", "no method"))
        return MAX_ERR_GENERIC;
    if (c->assist) {
        detail::breach("class_addassist", "assist added twice");
        return MAX_ERR_GENERIC;
    }
    c->assist = method;
    c->record.methods.push_back({"assist", ATOM_INTERNAL});
    note_call(c, "class_addassist", "assist");
    return MAX_ERR_NONE;
}

t_max_err class_addattr(t_class* c, const t_attr_decl* d) {
    if (!detail::enter(detail::api_call::class_addattr) || !known_class(c, "class_addattr") ||
        !detail::require(d && d->name && *d->name && d->type && d->get && d->set, "class_addattr",
                         "needs a name, a type, a getter and a setter") ||
        !detail::require(std::strcmp(d->type, "long") == 0 || std::strcmp(d->type, "symbol") == 0, "class_addattr",
                         "type must be \"long\" or \"symbol\""))
        return MAX_ERR_GENERIC;
    if (c->attributes.contains(gensym(d->name))) {
        detail::breach("class_addattr", "attribute \"" + std::string(d->name) + "\" added twice");
        return MAX_ERR_GENERIC;
    }
    c->attributes.add(gensym(d->name), {d->get, d->set});
    c->record.attributes.push_back({d->name, d->type, d->label ? d->label : "", d->order, d->style ? d->style : ""});
    note_call(c, "class_addattr", d->name);
    return MAX_ERR_NONE;
}

t_max_err class_register(t_symbol* name_space, t_class* c) {
    if (!detail::enter(detail::api_call::class_register) || !known_class(c, "class_register") ||
        !detail::require(name_space == gensym("box"), "class_register", "only the \"box\" namespace exists"))
        return MAX_ERR_GENERIC;
    std::lock_guard<std::mutex> guard(reg().class_lock);
    if (reg().box_namespace.count(c->name) != 0) {
        detail::breach("class_register", "class \"" + c->record.name + "\" registered twice");
        return MAX_ERR_GENERIC;
    }
    reg().box_namespace[c->name] = c;
    c->record.registered = true;
    note_call(c, "class_register", c->record.name);
    return MAX_ERR_NONE;
}

t_object* object_alloc(t_class* c) {
    if (!detail::enter(detail::api_call::object_alloc) || !known_class(c, "object_alloc"))
        return nullptr;
    void* memory = ::operator new(c->size, object_alignment);
    std::memset(memory, 0, c->size);
    auto* x = static_cast<t_object*>(memory);
    detail::register_live(x, c);
    return x;
}

void object_free(t_object* x) {
    if (!x || !detail::enter(detail::api_call::object_free) || !live_object(x, "object_free"))
        return;
    auto* record = detail::record_of(x);
    record->cls->release(x);
    detail::purge_deferred(x);
    for (t_object* subject : record->subjects)
        if (auto* s = detail::record_of(subject))
            std::erase(s->listeners, x);
    for (t_object* listener : record->listeners)
        if (auto* l = detail::record_of(listener))
            std::erase(l->subjects, x);
    detail::release_outlets(*record);
    detail::unregister_live(x);
    delete record;
    ::operator delete(x, object_alignment);
}

t_symbol* object_classname(t_object* x) {
    if (!detail::enter(detail::api_call::object_classname))
        return nullptr;
    auto* record = detail::record_of(x);
    return record ? record->cls->name : nullptr;
}

t_max_err object_listen(t_object* listener, t_object* subject) {
    if (!detail::enter(detail::api_call::object_listen) || !live_object(listener, "object_listen") ||
        !live_object(subject, "object_listen"))
        return MAX_ERR_GENERIC;
    auto& listeners = detail::record_of(subject)->listeners;
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
        detail::record_of(listener)->subjects.push_back(subject);
    }
    return MAX_ERR_NONE;
}

t_max_err object_addinlets(t_object* x, long count) {
    if (!detail::enter(detail::api_call::object_addinlets) || !live_object(x, "object_addinlets"))
        return MAX_ERR_GENERIC;
    auto* record = detail::record_of(x);
    if (!detail::require(count >= 0 && count <= std::numeric_limits<long>::max() - record->inlets, "object_addinlets",
                         [count] { return "cannot add " + std::to_string(count) + " inlets"; }))
        return MAX_ERR_GENERIC;
    record->inlets += count;
    return MAX_ERR_NONE;
}

long object_getinlet(t_object* x) {
    if (!detail::enter(detail::api_call::object_getinlet))
        return 0;
    const std::optional<long> inlet = handling::inlet_of(x);
    detail::require(inlet.has_value(), "object_getinlet", "no method of the object is handling a message on this thread");
    return inlet.value_or(0);
}

t_max_err attr_args_process(t_object* x, long argc, const t_atom* argv) {
    if (!detail::enter(detail::api_call::attr_args_process) || !live_object(x, "attr_args_process") ||
        !detail::require(argc >= 0 && (argc == 0 || argv), "attr_args_process", "bad argument list"))
        return MAX_ERR_GENERIC;
    t_class* cls = detail::record_of(x)->cls;
    maxapi::for_each_attribute_argument(argc, argv, [&](const char* text, long count, const t_atom* values) {
        t_symbol* name = gensym(text);
        if (const auto* a = cls->attributes.find(name))
            a->set(x, name, count, values);
        else {
            std::vector<std::string> names;
            for (const auto& attribute : cls->record.attributes)
                names.push_back(attribute.name);
            detail::post_line(level::error, x, maxapi::no_attribute_text(name->name, cls->name->name, names).c_str());
        }
    });
    return MAX_ERR_NONE;
}

}  // extern "C"
