// Registering the patch objects through the C API and running them behind their t_object headers.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/console.h"
#include "standin/host.h"
#include "maxplayer/patch.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

// The block object_alloc gives a patch object: the header, then the object it stands for.
struct holder {
    // Must stay the first member: a t_object pointer is cast straight to holder, which only works
    // while the header sits at offset zero.
    t_object header;
    // Owned by the block: create stores it once the factory has succeeded, and release deletes it.
    patch_object* object;
};

struct patch_class {
    t_class* cls;
    factory make;
};

// By every name a class is registered under. Filled once, on the main thread, before any box is made.
std::unordered_map<t_symbol*, patch_class>& classes() {
    // Allocated once and never deleted, so the map stays usable while other statics are destroyed
    // at exit.
    static auto* c = new std::unordered_map<t_symbol*, patch_class>;
    return *c;
}

// The patch objects alive now. They are made and freed on the main thread and looked up from the
// main and scheduler threads.
struct live_objects {
    // Held exclusively to insert, erase or reserve, and shared for lookups, so lookups from both
    // threads do not block each other.
    std::shared_mutex lock;
    std::unordered_set<const t_object*> objects;
};

live_objects& live() {
    static auto* l = new live_objects;
    return *l;
}

// Builds the box in two steps, the C block first and then the C++ object on it. An unknown name, a
// failed allocation or a throwing constructor gives a null pointer.
t_object* create(t_symbol* name, long argc, const t_atom* argv) {
    const auto found = classes().find(name);
    if (found == classes().end())
        return nullptr;
    auto* x = object_alloc(found->second.cls);
    if (!x)
        return nullptr;
    try {
        // The factory needs x because constructors add their inlets and outlets to it. release()
        // hands ownership from the smart pointer to the holder.
        reinterpret_cast<holder*>(x)->object = found->second.make(x, atom_list(argv, argv + argc)).release();
    } catch (const std::exception& e) {
        // Posted before the free, since the message is reported on x itself.
        object_error(x, e.what());
        object_free(x);
        return nullptr;
    }
    // Listed only once the object pointer is set, so patch_object_of cannot find a half-built box.
    std::unique_lock<std::shared_mutex> guard(live().lock);
    live().objects.insert(x);
    return x;
}

void release(t_object* x) {
    {
        // The lock covers the erase only. A receive_object destructor waits for the scheduler to
        // run a task, and a scheduler task blocked on this lock in patch_object_of would make that
        // wait endless.
        std::unique_lock<std::shared_mutex> guard(live().lock);
        live().objects.erase(x);
    }
    delete reinterpret_cast<holder*>(x)->object;
}

t_atom_long anything(t_object* x, t_symbol* selector, long argc, const t_atom* argv) {
    reinterpret_cast<holder*>(x)->object->receive(object_getinlet(x), selector, argc, argv);
    return 0;
}

}  // namespace

// Makes room for that many objects on top of those alive, so that adding them does not rehash the
// set again and again.
void expect_objects(std::size_t more) {
    std::unique_lock<std::shared_mutex> guard(live().lock);
    live().objects.reserve(live().objects.size() + more);
}

bool main_thread_call(const char* call) {
    return systhread_ismainthread() || add_breach(call, "called off the main thread");
}

bool main_or_scheduler_call(const char* call) {
    return systhread_ismainthread() || systhread_istimerthread() ||
           add_breach(call, "called from a thread other than the main and scheduler threads");
}

// A box already has one inlet, so only the extra ones are added. Outlets are made from the last
// index down: with 3, the order is 2, 1, 0, which leaves index 0 leftmost.
void patch_object::make_ports(long inlets, long outlets) {
    if (inlets > 1)
        object_addinlets(self_, inlets - 1);
    outlets_.assign(static_cast<std::size_t>(outlets), nullptr);
    // Each new outlet goes left of those made before it.
    for (long i = outlets - 1; i >= 0; --i)
        outlets_[static_cast<std::size_t>(i)] = outlet_new(self_, nullptr);
}

void patch_object::send(long outlet, t_symbol* selector, long argc, const t_atom* argv) const {
    static t_symbol* const int_sym = gensym("int");
    static t_symbol* const list_sym = gensym("list");
    if (outlet < 0 || outlet >= outlets()) {
        add_breach("patch object send", "no such outlet");
        return;
    }
    // Has to precede the cast to short below, which would change a count too large for it: with a
    // 16-bit short, 65537 would become 1.
    if (argc > most_atoms_per_send) {
        post(level::error, "cannot send " + std::to_string(argc) + " atoms: one send carries at most " +
                               std::to_string(most_atoms_per_send));
        return;
    }
    t_outlet* o = outlets_[static_cast<std::size_t>(outlet)];
    const auto count = static_cast<short>(argc);
    // Only an int message with exactly one long atom takes the typed call. Floats, and an int
    // message holding a float atom, go out through outlet_anything under their selector.
    if (selector == int_sym && argc == 1 && argv[0].type == ATOM_LONG)
        outlet_int(o, argv[0].w.l);
    else if (selector == list_sym)
        outlet_list(o, list_sym, count, argv);
    else
        outlet_anything(o, selector, count, argv);
}

void patch_object::send_bang(long outlet) const { send(outlet, gensym("bang"), 0, nullptr); }

void patch_object::send_int(long outlet, t_atom_long value) const {
    const t_atom a = make_long(value);
    send(outlet, gensym("int"), 1, &a);
}

void patch_object::send_float(long outlet, double value) const {
    const t_atom a = make_float(value);
    send(outlet, gensym("float"), 1, &a);
}

void patch_object::post(level lvl, const std::string& text) const {
    switch (lvl) {
    case level::post: object_post(self_, text.c_str()); return;
    case level::warn: object_warn(self_, text.c_str()); return;
    case level::error: object_error(self_, text.c_str()); return;
    }
}

// Gives null for a box that is not one of these objects. Membership is tested before the cast
// because other boxes do not have the holder layout.
patch_object* patch_object_of(t_object* x) {
    std::shared_lock<std::shared_mutex> guard(live().lock);
    return live().objects.count(x) ? reinterpret_cast<holder*>(x)->object : nullptr;
}

void define(const std::vector<std::string>& names, factory make) {
    for (const auto& name : names) {
        // Each name gets a class of its own, so aliases such as "t" and "trigger" share a factory
        // but not a t_class.
        t_class* cls = class_new(name.c_str(), create, release, sizeof(holder));
        class_addmethod(cls, "anything", anything, ATOM_ANY);
        if (class_register(gensym("box"), cls) == MAX_ERR_NONE)
            classes()[gensym(name.c_str())] = {cls, make};
    }
}

// Keeps the selector as a leading symbol unless it is int, float, list or bang: "foo 1 2" gives
// three atoms, "list 1 2" gives two and bang gives none.
atom_list message_atoms(t_symbol* selector, long argc, const t_atom* argv) {
    static t_symbol* const int_sym = gensym("int");
    static t_symbol* const float_sym = gensym("float");
    static t_symbol* const list_sym = gensym("list");
    static t_symbol* const bang_sym = gensym("bang");
    const bool named = selector != int_sym && selector != float_sym && selector != list_sym && selector != bang_sym;
    atom_list atoms(static_cast<std::size_t>(argc) + (named ? 1 : 0));
    if (named) {
        atoms[0].type = ATOM_SYM;
        atoms[0].w.s = selector;
    }
    std::copy(argv, argv + argc, atoms.begin() + (named ? 1 : 0));
    return atoms;
}

std::optional<double> number_of(const t_atom& a) {
    if (a.type == ATOM_LONG)
        return static_cast<double>(a.w.l);
    if (a.type == ATOM_FLOAT)
        return a.w.f;
    return std::nullopt;
}

// The result points into the caller's argv, so it lives no longer than that array. Atoms after the
// first are ignored, and "list 5" does not count as a number.
const t_atom* number_in(t_symbol* selector, long argc, const t_atom* argv) {
    static t_symbol* const int_sym = gensym("int");
    static t_symbol* const float_sym = gensym("float");
    if ((selector == int_sym || selector == float_sym) && argc > 0 && number_of(argv[0]))
        return argv;
    return nullptr;
}

std::string message_text(t_symbol* selector, long argc, const t_atom* argv) {
    const atom_list atoms = message_atoms(selector, argc, argv);
    // An empty list has no atoms either, so it also reads as "bang".
    return atoms.empty() ? std::string("bang") : atoms_text(atoms);
}

void refuse(const patch_object& x, const char* takes, t_symbol* selector, long argc, const t_atom* argv) {
    x.post(level::error, std::string("takes ") + takes + ", not \"" + message_text(selector, argc, argv) + "\"");
}

// Tries the search path folders in order, then the name as given; an absolute name skips the
// folders. A regular file wins over anything else found earlier: if the first folder has a
// directory of that name and the second a file, the file is returned.
std::optional<std::string> find_file(const std::string& name) {
    const std::filesystem::path given(name);
    std::vector<std::string> places;
    if (given.is_relative())
        for (const auto& folder : search_path())
            places.push_back((std::filesystem::path(folder) / given).string());
    places.push_back(name);
    std::optional<std::string> first_thing;
    for (const auto& place : places) {
        if (!something_at(place))
            continue;
        if (!first_thing)
            first_thing = place;
        if (std::holds_alternative<done>(check_regular_file(place)))
            return place;
    }
    // Without a regular file this is the first thing found under the name, so callers can get a
    // path that is not a regular file; it is empty when nothing was there.
    return first_thing;
}

std::string search_path_text() {
    std::string folders;
    for (const auto& folder : search_path())
        folders += (folders.empty() ? "" : ", ") + folder;
    return folders.empty() ? "no folders" : folders;
}

}  // namespace maxplayer::patch_objects

namespace maxplayer {

void add_patch_objects() {
    if (!patch_objects::main_thread_call("add_patch_objects"))
        return;
    // The initializer of a static runs once, so later calls define nothing again. The thread check
    // comes first so that a refused call does not use up that one run.
    static const bool defined = [] {
        patch_objects::define_console_objects();
        patch_objects::define_message_objects();
        patch_objects::define_timed_objects();
        patch_objects::define_buffer_objects();
        patch_objects::define_subpatch_objects();
        return true;
    }();
    (void)defined;
}

void loadbang(t_object* box) {
    if (!patch_objects::main_thread_call("loadbang"))
        return;
    // The lookup has released its lock by the time the object is called, so whatever the bang
    // reaches may look up, make or free boxes without deadlocking.
    if (auto* object = patch_objects::patch_object_of(box))
        object->loadbang();
}

}  // namespace maxplayer
