// Playing a patch: making its boxes, connecting its cords, telling it it has loaded.
#include "maxplayer/patch.h"

#include "port_counts.h"

#include <algorithm>
#include <map>
#include <mutex>

using namespace maxhost;

namespace maxplayer {
namespace {

// The atoms a box is made from, or nothing for a box that has no object (a comment, a panel).
std::optional<atom_list> box_atoms(const patch_box& box) {
    if (box.maxclass == "newobj")
        return parse_atoms(box.text);
    if (box.maxclass == "message") {
        atom_list atoms{make_sym("message")};
        const atom_list content = parse_atoms(box.text);
        atoms.insert(atoms.end(), content.begin(), content.end());
        return atoms;
    }
    static const char* const kinds[] = {"button", "toggle", "number", "flonum", "inlet", "outlet"};
    for (const char* kind : kinds)
        if (box.maxclass == kind)
            return atom_list{make_sym(kind)};
    return std::nullopt;
}

// The place of every box a player made, for the console lines of its object; a box is entered as
// soon as its object is made and leaves before the object is freed.
std::mutex& places_lock() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<const t_object*, std::string>& places() {
    static auto* p = new std::map<const t_object*, std::string>;
    return *p;
}

void enter_place(const t_object* box, const std::string& place) {
    std::lock_guard<std::mutex> guard(places_lock());
    places()[box] = place;
}

void leave_place(const t_object* box) {
    std::lock_guard<std::mutex> guard(places_lock());
    places().erase(box);
}

bool is_subpatcher(const atom_list& atoms) {
    return !atoms.empty() && atoms[0].type == ATOM_SYM &&
           (std::string_view(atoms[0].w.s->name) == "p" || std::string_view(atoms[0].w.s->name) == "patcher");
}

// Every class the patch names must exist before anything is made: a patch object, a class already
// registered, or an external that loads now.
std::optional<patch_error> check_classes(const patch& p, const std::string& file) {
    for (const auto& box : p.boxes) {
        const auto atoms = box_atoms(box);
        if (!atoms)
            continue;
        if (atoms->empty() || (*atoms)[0].type != ATOM_SYM)
            return patch_error{file, box.id, "object box \"" + box.text + "\" names no class"};
        t_symbol* name = (*atoms)[0].w.s;
        if (!class_registered(name->name)) {
            const load_result loaded = load_external(name->name);
            if (!loaded.ok)
                return patch_error{file, box.id, "no object \"" + std::string(name->name) + "\": " + loaded.error};
        }
        if (is_subpatcher(*atoms) && box.subpatch)
            if (auto error = check_classes(*box.subpatch, file))
                return error;
    }
    return std::nullopt;
}

}  // namespace

struct player::made {
    t_object* object = nullptr;
    std::string place;  // the box's id, after the names of the subpatchers it is in: "timing/obj-4"
};

namespace {

// Makes the boxes and cords of one patcher into made; the objects by box id in ids. Places inside
// it start with prefix.
std::optional<patch_error> build(const patch& p, const std::string& file, const std::string& prefix,
                                 std::vector<player::made>& made, std::map<std::string, t_object*>& ids) {
    for (const auto& box : p.boxes) {
        auto atoms = box_atoms(box);
        if (!atoms)
            continue;
        t_object* x = new_object(*atoms);
        if (!x) {
            object_error(nullptr, (file + ": box " + box.id + " (" + atoms_text(*atoms) +
                                   ") was not made; it is left out with its cords")
                                      .c_str());
            continue;
        }
        made.push_back({x, prefix + box.id});
        enter_place(x, made.back().place);
        ids[box.id] = x;
        if (is_subpatcher(*atoms) && box.subpatch) {
            // A subpatcher is known by its name, or by its box's id when it has none.
            const std::string name = atoms->size() > 1 ? atoms_text(atoms->data() + 1, static_cast<long>(atoms->size() - 1)) : box.id;
            std::map<std::string, t_object*> inner;
            if (auto error = build(*box.subpatch, file, prefix + name + "/", made, inner))
                return error;
            // The ports of a subpatcher are numbered by where they stand, from left to right.
            std::vector<const patch_box*> ports;
            for (const auto& b : box.subpatch->boxes)
                if ((b.maxclass == "inlet" || b.maxclass == "outlet") && inner.count(b.id))
                    ports.push_back(&b);
            std::stable_sort(ports.begin(), ports.end(), [](const patch_box* a, const patch_box* b) { return a->x < b->x; });
            std::vector<t_object*> inlets, outlets;
            for (const patch_box* b : ports)
                (b->maxclass == "inlet" ? inlets : outlets).push_back(inner[b->id]);
            link_subpatcher(x, inlets, outlets);
        }
    }
    for (const auto& cord : p.cords) {
        const auto from = ids.find(cord.from), to = ids.find(cord.to);
        if (from == ids.end() || to == ids.end())
            continue;  // an end that was left out
        const auto outlets = static_cast<long>(outlet_count(from->second));
        const auto inlets = static_cast<long>(inlet_count(to->second));
        if (cord.outlet >= outlets)
            return patch_error{file, cord.from, "cord from outlet " + std::to_string(cord.outlet) + " of an object with " +
                                                     ports(outlets, "outlet")};
        if (cord.inlet >= inlets)
            return patch_error{file, cord.to, "cord to inlet " + std::to_string(cord.inlet) + " of an object with " +
                                                   ports(inlets, "inlet")};
        connect(from->second, cord.outlet, to->second, cord.inlet);
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::unique_ptr<player>, patch_error> player::open(const patch& p, const std::string& file) {
    add_patch_objects();
    if (auto error = check_classes(p, file))
        return *error;
    std::unique_ptr<player> played(new player);
    std::map<std::string, t_object*> ids;
    if (auto error = build(p, file, "", played->boxes_, ids))
        return *error;  // what was made goes with played
    return played;
}

player::~player() {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        leave_place(it->object);
        free_object(it->object);
    }
}

void player::loadbang() {
    for (const auto& m : boxes_)
        maxplayer::loadbang(m.object);
}

t_object* player::box(const std::string& place) const {
    for (const auto& m : boxes_)
        if (m.place == place)
            return m.object;
    return nullptr;
}

std::string place_of(const t_object* box) {
    std::lock_guard<std::mutex> guard(places_lock());
    const auto found = places().find(box);
    return found == places().end() ? std::string() : found->second;
}

}  // namespace maxplayer
