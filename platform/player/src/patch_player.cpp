// Playing a patch: making its boxes, connecting its cords, telling it it has loaded; and the
// patches a run opens beside it.
#include "maxplayer/patch.h"

#include "patch_objects/patch_object.h"
#include "port_counts.h"

#include <iterator>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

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
// registered, or an external that loads now. Places inside the patcher start with prefix.
std::optional<patch_error> check_classes(const patch& p, const std::string& file, const std::string& prefix) {
    for (const auto& box : p.boxes) {
        const auto atoms = box_atoms(box);
        if (!atoms)
            continue;
        if (atoms->empty() || (*atoms)[0].type != ATOM_SYM)
            return patch_error{file, prefix + box.id, "object box \"" + box.text + "\" names no class"};
        t_symbol* name = (*atoms)[0].w.s;
        if (!class_registered(name->name)) {
            const load_result loaded = load_external(name->name);
            if (!loaded.ok)
                return patch_error{file, prefix + box.id, "no object \"" + std::string(name->name) + "\": " +
                                                              loaded.error + " (searched: " + patch_objects::search_path_text() + ")"};
        }
        if (is_subpatcher(*atoms) && box.subpatch)
            if (auto error = check_classes(*box.subpatch, file, prefix + subpatcher_name(box) + "/"))
                return error;
    }
    return std::nullopt;
}

std::string port_list(const std::vector<std::string>& types) {
    std::string out = "[";
    for (std::size_t i = 0; i < types.size(); ++i)
        out += (i ? ", \"" : "\"") + types[i] + "\"";
    return out + "]";
}

// A console warning on the box when the file saved other ports than its object has (a box
// without saved ports, as a patch of boxes given by their text, has nothing to disagree): the file
// was saved from another version of the object, or written by hand, and its cords may not fit.
// This host's outlets are untyped: each carries any message.
void warn_of_saved_ports(t_object* x, const patch_box& box) {
    const auto inlets = static_cast<long>(inlet_count(x)), outlets = static_cast<long>(outlet_count(x));
    if ((box.inlets && *box.inlets != inlets) || (box.outlets && *box.outlets != outlets))
        object_warn(x, ("saved with " + ports(box.inlets.value_or(0), "inlet") + " and " + ports(box.outlets.value_or(0), "outlet") +
                        ", made with " + ports(inlets, "inlet") + " and " + ports(outlets, "outlet"))
                           .c_str());
    const std::vector<std::string> untyped(static_cast<std::size_t>(outlets), "");
    if (box.outlet_types && *box.outlet_types != untyped)
        object_warn(x, ("saved with outlet types " + port_list(*box.outlet_types) + ", made with " + port_list(untyped))
                           .c_str());
}

}  // namespace

struct player::made {
    t_object* object = nullptr;
    std::string place;     // the box's id, after the names of the subpatchers it is in: "timing/obj-4"
    std::string maxclass;  // the box's kind, as saved: "newobj", "message", "button", ...
};

namespace {

// The objects made of a patcher's boxes, by box id; the ids are viewed in the patch.
using box_table = std::unordered_map<std::string_view, t_object*>;

// Makes the boxes and cords of one patcher into made; the objects by box id in ids, which is
// sized for every box at once, so that it never grows while the boxes are made. Places inside it
// start with prefix.
std::optional<patch_error> build(const patch& p, const std::string& file, const std::string& prefix,
                                 std::vector<player::made>& made, box_table& ids) {
    ids.reserve(p.boxes.size());
    for (const auto& box : p.boxes) {
        auto atoms = box_atoms(box);
        if (!atoms)
            continue;
        t_object* x = new_object(*atoms);
        if (!x) {
            object_error(nullptr, ((file.empty() ? "" : file + ": ") + "box " + prefix + box.id + " (" + atoms_text(*atoms) +
                                   ") was not made; it is left out with its cords")
                                      .c_str());
            continue;
        }
        made.push_back({x, prefix + box.id, box.maxclass});
        enter_place(x, made.back().place);
        ids[box.id] = x;
        if (is_subpatcher(*atoms) && box.subpatch) {
            box_table inner;
            if (auto error = build(*box.subpatch, file, prefix + subpatcher_name(box) + "/", made, inner))
                return error;
            // The ports of a subpatcher are numbered by where they stand, from left to right.
            std::vector<const patch_box*> ports;
            for (const auto& b : box.subpatch->boxes)
                if ((b.maxclass == "inlet" || b.maxclass == "outlet") && inner.count(b.id))
                    ports.push_back(&b);
            std::stable_sort(ports.begin(), ports.end(), [](const patch_box* a, const patch_box* b) { return a->rect.x < b->rect.x; });
            std::vector<t_object*> inlets, outlets;
            for (const patch_box* b : ports)
                (b->maxclass == "inlet" ? inlets : outlets).push_back(inner[b->id]);
            link_subpatcher(x, inlets, outlets);
        }
        warn_of_saved_ports(x, box);
    }
    for (const auto& cord : p.cords) {
        const auto from = ids.find(cord.from), to = ids.find(cord.to);
        if (from == ids.end() || to == ids.end())
            continue;  // an end that was left out
        const auto outlets = static_cast<long>(outlet_count(from->second));
        const auto inlets = static_cast<long>(inlet_count(to->second));
        if (cord.outlet >= outlets)
            return patch_error{file, prefix + cord.from, "cord from outlet " + std::to_string(cord.outlet) + " of an object with " +
                                                     ports(outlets, "outlet")};
        if (cord.inlet >= inlets)
            return patch_error{file, prefix + cord.to, "cord to inlet " + std::to_string(cord.inlet) + " of an object with " +
                                                   ports(inlets, "inlet")};
        connect(from->second, cord.outlet, to->second, cord.inlet);
    }
    return std::nullopt;
}

}  // namespace

std::variant<std::unique_ptr<player>, patch_error> player::open(const patch& p, const std::string& file,
                                                                const std::string& prefix) {
    add_patch_objects();
    if (auto error = check_classes(p, file, prefix))
        return *error;
    std::unique_ptr<player> played(new player);
    box_table ids;
    if (auto error = build(p, file, prefix, played->boxes_, ids))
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

std::string player::deliver(const patch_line& line) const {
    const outgoing message = message_of(line.message);
    if (line.kind == patch_line::form::receive) {
        if (send_to_receivers(gensym(line.name.c_str()), message.selector, message.atoms) == 0)
            return "no receive object named \"" + line.name + "\" in the patch";
        return {};
    }
    const auto found = std::find_if(boxes_.begin(), boxes_.end(), [&](const made& m) { return m.place == line.name; });
    if (found == boxes_.end())
        return "no box at \"" + line.name + "\" in the patch";
    if (line.kind == patch_line::form::to_box) {
        send(found->object, message.selector, message.atoms);
        return {};
    }
    // What a click does to a box is what a bang into it does, for the kinds a click acts on.
    static const char* const clickable[] = {"button", "message", "toggle"};
    if (std::find(std::begin(clickable), std::end(clickable), found->maxclass) == std::end(clickable))
        return "box \"" + line.name + "\" is a " + found->maxclass + " box; a click acts on a button, a message box or a toggle";
    send(found->object, "bang");
    return {};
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

namespace {

session*& live_session() {
    static session* live = nullptr;
    return live;
}

// The same file by whatever name it was found: a patch and a link to it are open once.
std::string file_identity(const std::string& file) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(file, ec);
    return ec ? std::filesystem::absolute(file, ec).lexically_normal().string() : real.string();
}

bool place_taken(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(places_lock());
    return std::any_of(places().begin(), places().end(),
                       [&prefix](const auto& entry) { return entry.second.compare(0, prefix.size(), prefix) == 0; });
}

}  // namespace

struct session::open_patch {
    std::string identity;  // file_identity of its file; "" for a patch of no file
    std::string prefix;    // what its places start with: "" for the played patch
    std::unique_ptr<player> played;
};

session::session(load_hook loaded) : loaded_(std::move(loaded)) {
    if (!patch_objects::main_thread_call("session"))
        return;
    if (live_session())
        add_breach("session", "a second session while one is alive: pcontrol boxes load into the first");
    else
        live_session() = this;
}

session::~session() {
    if (live_session() == this)
        live_session() = nullptr;
    while (!open_.empty())
        open_.pop_back();
}

std::optional<patch_error> session::open(const patch& p, const std::string& file) {
    if (!open_.empty())
        return patch_error{file, "", "the session plays a patch already"};
    auto opened = player::open(p, file);
    if (auto* error = std::get_if<patch_error>(&opened))
        return *error;
    open_.push_back({file.empty() ? std::string() : file_identity(file), "",
                     std::move(std::get<std::unique_ptr<player>>(opened))});
    return std::nullopt;
}

void session::loadbang() {
    if (!open_.empty())
        open_.front().played->loadbang();
}

std::string session::deliver(const patch_line& line) const {
    if (open_.empty())
        return "no patch is open";
    // A receive reaches every patch alike; a place, the patch that holds it, and a place that no
    // patch holds is refused by the played patch.
    if (line.kind != patch_line::form::receive)
        for (const auto& o : open_)
            if (o.played->box(line.name))
                return o.played->deliver(line);
    return open_.front().played->deliver(line);
}

t_object* session::box(const std::string& place) const {
    for (const auto& o : open_)
        if (t_object* x = o.played->box(place))
            return x;
    return nullptr;
}

// The file's name, unless a box of the run goes by a place starting with it already: then the
// name with the first free "-2", "-3", ... after it.
std::string session::unique_prefix(const std::string& file_name) const {
    std::string prefix = file_name + "/";
    for (int n = 2; place_taken(prefix); ++n)
        prefix = file_name + "-" + std::to_string(n) + "/";
    return prefix;
}

std::optional<session::report> session::load(const std::string& name) {
    auto refused = [&name](const std::string& why) { return report{level::error, "load " + name + ": " + why}; };
    const auto found = patch_objects::find_file(name);
    if (!found)
        return refused("no such file in the search path's folders (" + patch_objects::search_path_text() +
                       ") or the current folder");
    const std::string identity = file_identity(*found);
    for (const auto& o : open_)
        if (o.identity == identity)
            return report{level::post, "load " + name + ": open already, " +
                                           (o.prefix.empty() ? std::string("as the patch this run plays")
                                                             : "its boxes at " + o.prefix + "PLACE") +
                                           "; nothing more is done"};
    auto parsed = read_patch(*found);
    if (auto* error = std::get_if<patch_error>(&parsed))
        return refused(error->describe());
    const std::string prefix = unique_prefix(std::filesystem::path(*found).filename().string());
    auto opened = player::open(std::get<patch>(parsed), *found, prefix);
    if (auto* error = std::get_if<patch_error>(&opened))
        return refused(error->describe() + "; nothing of it was made");
    open_.push_back({identity, prefix, std::move(std::get<std::unique_ptr<player>>(opened))});
    if (loaded_)
        loaded_(name, prefix);
    open_.back().played->loadbang();
    return std::nullopt;
}

std::optional<session::report> load_patch(const std::string& name) {
    if (!patch_objects::main_thread_call("load_patch"))
        return std::nullopt;
    if (!live_session())
        return session::report{level::error, "load " + name + ": no run is playing that a patch could open in"};
    return live_session()->load(name);
}

}  // namespace maxplayer
