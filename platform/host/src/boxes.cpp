// Object boxes: creating objects from their text, sending them messages, freeing them.
#include "host_internal.h"
#include "standin/atoms.h"
#include "standin/host.h"
#include "standin/objects.h"

#include <list>

namespace standin {
namespace {

// The boxes new_object made, oldest first, and where each stands in that order, so that freeing
// one finds it at once however many there are.
struct box_list {
    // List iterators stay valid while other elements come and go, which is what lets place keep
    // one for each box.
    std::list<t_object*> in_order;
    std::unordered_map<const t_object*, std::list<t_object*>::iterator> place;
};

box_list& boxes() {
    static auto* b = new box_list;
    return *b;
}

}  // namespace

// The static's initializer runs once, so later calls do nothing. The main thread is set before the
// scheduler starts.
void init() {
    static const bool started = [] {
        detail::set_main_thread();
        detail::start_scheduler();
        return true;
    }();
    (void)started;
}

t_object* new_object(std::string_view box_text) { return new_object(parse_atoms(box_text)); }

t_object* new_object(const atom_list& atoms) {
    if (!detail::enter("new_object", detail::thread_rule::main))
        return nullptr;
    // Refuses empty text and text that starts with a number, such as "5 foo", since the first atom
    // must name the class.
    if (atoms.empty() || atoms[0].type != ATOM_SYM) {
        detail::post_line(level::error, nullptr, ("no class name in box \"" + atoms_text(atoms) + "\"").c_str());
        return nullptr;
    }
    t_symbol* name = atoms[0].w.s;
    t_class* cls = detail::find_registered(name);
    if (!cls) {
        const load_result loaded = load_external(name->name);
        if (!loaded.ok) {
            detail::post_line(level::error, nullptr, loaded.error.c_str());
            return nullptr;
        }
        // Looked up again because loading is what gives the class a chance to register.
        cls = detail::find_registered(name);
    }
    // The name travels apart from the arguments: "foo 1 2" gives argc 2 with argv at the 1. For a
    // name alone argc is 0 and argv points past the end, so it must not be read.
    t_object* x = cls->create(name, static_cast<long>(atoms.size() - 1), atoms.data() + 1);
    if (!x)
        return nullptr;
    const auto* record = detail::record_of(x);
    if (!detail::require(record && record->cls == cls, "new_object", [name] {
            return "creation routine of " + std::string(name->name) + " returned no object of its class";
        }))
        return nullptr;
    auto& all = boxes();
    // Both containers change together: the insert returns the new element's position, which place
    // stores under x.
    all.place.emplace(x, all.in_order.insert(all.in_order.end(), x));
    return x;
}

void expect_objects(std::size_t more) {
    if (!detail::enter("expect_objects", detail::thread_rule::main))
        return;
    // reserve takes a total, so the boxes already there are added to more.
    boxes().place.reserve(boxes().place.size() + more);
    detail::expect_live(more);
}

void free_object(t_object* box) {
    if (!detail::enter("free_object", detail::thread_rule::main))
        return;
    auto& all = boxes();
    const auto found = all.place.find(box);
    if (!detail::require(found != all.place.end(), "free_object", "not a box made by new_object"))
        return;
    // The list goes first, as erasing from place would invalidate found. Both entries are gone
    // before object_free runs, so a free routine that calls back no longer finds this box.
    all.in_order.erase(found->second);
    all.place.erase(found);
    object_free(box);
}

void free_all_objects() {
    // Frees newest first, and reads the list afresh each round, so a box freed by another's free
    // routine does no harm.
    while (!boxes().in_order.empty())
        free_object(boxes().in_order.back());
}

handle_counts held_handles() {
    return {detail::live_object_count(), boxes().in_order.size(), detail::outlet_slots(), detail::buffer_slots(),
            detail::buffer_ref_count(), detail::live_qelem_count()};
}

void send(t_object* box, t_symbol* selector, const atom_list& args, long inlet) {
    detail::dispatch(box, selector, static_cast<long>(args.size()), args.data(), inlet);
}

outgoing message_of(const atom_list& atoms) {
    if (atoms.empty())
        return {gensym("bang"), {}};
    if (atoms[0].type == ATOM_SYM)
        return {atoms[0].w.s, atom_list(atoms.begin() + 1, atoms.end())};
    // Symbols have left above, so a lone atom that is no float counts as "int": "5" becomes int 5,
    // "1 2" falls through to list 1 2.
    if (atoms.size() == 1)
        return {gensym(atoms[0].type == ATOM_FLOAT ? "float" : "int"), atoms};
    return {gensym("list"), atoms};
}

void send_text(t_object* box, std::string_view text, long inlet) {
    const atom_list atoms = parse_atoms(text);
    // Blank text sends nothing, whereas message_of would turn no atoms into a bang.
    if (atoms.empty())
        return;
    const outgoing m = message_of(atoms);
    send(box, m.selector, m.atoms, inlet);
}

void double_click(t_object* box) {
    if (!detail::enter("double_click", detail::thread_rule::main))
        return;
    auto* record = detail::record_of(box);
    if (!detail::require(record != nullptr, "double_click", "not a live object"))
        return;
    static t_symbol* const dblclick = gensym("dblclick");
    // A class without this method ignores the double click, with no error.
    if (const auto* m = record->cls->methods.find(dblclick))
        m->fn(box, dblclick, 0, nullptr);
}

}  // namespace standin
