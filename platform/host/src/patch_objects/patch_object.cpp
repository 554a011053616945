// Registering the host's own patch objects and running them behind their t_object headers.
#include "patch_object.h"

#include "maxhost/patch.h"

#include <stdexcept>
#include <unordered_map>

namespace maxhost::patch_objects {
namespace {

// The block object_alloc gives a patch object: the header, then the object it stands for.
struct holder {
    // Must stay the first member: the host passes a t_object* around, and the functions here cast
    // that same address to holder*.
    t_object header;
    // Owned by the holder: create stores the pointer it releases from the factory's result, and
    // release deletes it.
    patch_object* object;
};

// Keyed by symbol address, which works because gensym returns one pointer for each text.
std::unordered_map<t_symbol*, factory>& factories() {
    static auto* f = new std::unordered_map<t_symbol*, factory>;
    return *f;
}

// The box is allocated before its object is made, because the factory takes the header it will
// stand behind. An unknown name gives null before anything is allocated.
t_object* create(t_symbol* name, long argc, const t_atom* argv) {
    const auto found = factories().find(name);
    if (found == factories().end())
        return nullptr;
    t_class* cls = detail::find_registered(name);
    auto* x = object_alloc(cls);
    if (!x)
        return nullptr;
    // A factory turns down its arguments by throwing a std::exception. Its text is posted against
    // the box, the box is freed, and the caller gets null as for an unknown name.
    try {
        reinterpret_cast<holder*>(x)->object = found->second(x, atom_list(argv, argv + argc)).release();
    } catch (const std::exception& e) {
        detail::post_line(level::error, x, e.what());
        object_free(x);
        return nullptr;
    }
    return x;
}

// Deletes only the C++ object; the block around it came from object_alloc and is not freed here.
void release(t_object* x) { delete reinterpret_cast<holder*>(x)->object; }

// Besides passing messages on, this function's address marks a class as one of the host's own:
// patch_object_of compares against it.
void receive(t_object* x, long inlet, t_symbol* selector, long argc, const t_atom* argv) {
    reinterpret_cast<holder*>(x)->object->receive(inlet, selector, argc, argv);
}

}  // namespace

void patch_object::make_ports(long inlets, long outlets) {
    if (auto* record = detail::record_of(self_))
        record->inlets = inlets;
    // The slots exist before the loop because it fills them from the right. With 3 outlets it
    // makes 2, then 1, then 0, so outlets_ and the host record, where each new outlet goes to the
    // front, end up in the same order.
    outlets_.assign(static_cast<std::size_t>(outlets), nullptr);
    // Each new outlet goes left of those made before it.
    for (long i = outlets - 1; i >= 0; --i)
        outlets_[static_cast<std::size_t>(i)] = outlet_new(self_, nullptr);
}

void patch_object::send(long outlet, t_symbol* selector, long argc, const t_atom* argv) const {
    static t_symbol* const int_sym = gensym("int");
    static t_symbol* const list_sym = gensym("list");
    if (!detail::require(outlet >= 0 && outlet < outlets(), "patch object send", "no such outlet"))
        return;
    // Has to come before the cast to short below, which could wrap a larger count. A message that
    // is too long is dropped whole with an error, not cut short.
    if (argc > detail::max_atoms_per_send) {
        post(level::error, "cannot send " + std::to_string(argc) + " atoms: one send carries at most " +
                               std::to_string(detail::max_atoms_per_send));
        return;
    }
    t_outlet* o = outlets_[static_cast<std::size_t>(outlet)];
    const auto count = static_cast<short>(argc);
    // Only a true long goes through outlet_int; selector "int" with a float atom falls through to
    // outlet_anything and keeps its type. Bangs and floats take that last branch too.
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

void patch_object::post(level lvl, const std::string& text) const { detail::post_line(lvl, self_, text.c_str()); }

// The class is checked before the cast, since only blocks made by create have the holder layout. A
// box of another class, or one without a record, gives null.
patch_object* patch_object_of(t_object* x) {
    auto* record = detail::record_of(x);
    if (!record || record->cls->receive != receive)
        return nullptr;
    return reinterpret_cast<holder*>(x)->object;
}

// Several names may share one factory, but each gets its own class and its own entry in the map.
// The class gets its receive function and its factory before class_register makes it known.
void define(const std::vector<std::string>& names, factory make) {
    for (const auto& name : names) {
        t_class* cls = detail::new_class(name.c_str(), create, release, sizeof(holder));
        cls->receive = receive;
        factories()[gensym(name.c_str())] = make;
        class_register(gensym("box"), cls);
    }
}

// Selectors that the atoms already imply are dropped and others go in front: "list" with 1 2 gives
// 1 2, "set" with 1 2 gives set 1 2, and "bang" gives an empty list.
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

// Returns a pointer to the caller's own atom, valid only as long as argv is. A list that starts
// with a number gives null, because the selector must be "int" or "float".
const t_atom* number_in(t_symbol* selector, long argc, const t_atom* argv) {
    static t_symbol* const int_sym = gensym("int");
    static t_symbol* const float_sym = gensym("float");
    // Tests whether number_of holds a value, not what the value is, so a 0 counts as a number.
    if ((selector == int_sym || selector == float_sym) && argc > 0 && number_of(argv[0]))
        return argv;
    return nullptr;
}

// An empty list of atoms reads as "bang", which covers a "list" without atoms as well.
std::string message_text(t_symbol* selector, long argc, const t_atom* argv) {
    const atom_list atoms = message_atoms(selector, argc, argv);
    return atoms.empty() ? std::string("bang") : atoms_text(atoms);
}

}  // namespace maxhost::patch_objects

namespace maxhost {

void add_patch_objects() {
    if (!detail::enter("add_patch_objects", detail::thread_rule::main))
        return;
    // The initialiser of a static runs once, so later calls define nothing again. The thread check
    // stands before it, so a refused call leaves the work for a later one.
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
    if (!detail::enter("loadbang", detail::thread_rule::main))
        return;
    // Boxes that are not patch objects are passed over without an error.
    if (auto* object = patch_objects::patch_object_of(box))
        object->loadbang();
}

}  // namespace maxhost
