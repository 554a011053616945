// Playing a patch: making its boxes, connecting its cords, telling it it has loaded; and the
// patches a run opens beside it.
#include "maxplayer/patch.h"

#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "name_table.h"
#include "patch_objects/patch_object.h"
#include "port_counts.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace standin;

namespace maxplayer {
namespace {

// The kinds of box that have an object beside object boxes ("newobj") and message boxes.
constexpr std::string_view object_kinds[] = {"button", "toggle", "number", "flonum", "inlet", "outlet"};

bool has_object(const patch_box& box) {
    return box.maxclass == "newobj" || box.maxclass == "message" ||
           std::find(std::begin(object_kinds), std::end(object_kinds), box.maxclass) != std::end(object_kinds);
}

// The atoms of a box that has an object up to its class: an object box's whole text, the kind of
// any other.
atom_list class_atoms(const patch_box& box) {
    return box.maxclass == "newobj" ? parse_atoms(box.text) : atom_list{make_sym(box.maxclass.c_str())};
}

// The atoms a box is made from, or nothing for a box that has no object (a comment, a panel).
std::optional<atom_list> box_atoms(const patch_box& box) {
    if (!has_object(box))
        return std::nullopt;
    if (box.maxclass != "message")
        return class_atoms(box);
    const atom_list content = parse_atoms(box.text);
    atom_list atoms;
    atoms.reserve(content.size() + 1);
    atoms.push_back(make_sym(box.maxclass.c_str()));
    atoms.insert(atoms.end(), content.begin(), content.end());
    return atoms;
}

// A "p name" or "patcher name" box with the patcher it holds.
bool holds_subpatcher(const patch_box& box) {
    if (box.maxclass != "newobj" || !box.subpatch)
        return false;
    const auto words = split_words(box.text);
    return !words.empty() && (words[0] == "p" || words[0] == "patcher");
}

// The place of every box a player made, for the console lines of its object, and how many places
// start with each name and a slash, for the names a loaded file can go by; a box is entered as
// soon as its object is made and leaves before the object is freed.
struct place_book {
    std::mutex lock;
    std::unordered_map<const t_object*, std::string> by_object;
    std::unordered_map<std::string, long> heads;  // "basic" of "basic/obj-1", for places with a slash
    std::string making;  // the place of the box whose object is being made, which has none yet
};

place_book& book() {
    static auto* b = new place_book;
    return *b;
}

std::optional<std::string> head_of(const std::string& place) {
    const auto slash = place.find('/');
    return slash == std::string::npos ? std::nullopt : std::optional<std::string>(place.substr(0, slash));
}

// Room in the book for more places, so that a patch's boxes enter it without a rehash.
void expect_places(std::size_t more) {
    std::lock_guard<std::mutex> guard(book().lock);
    book().by_object.reserve(book().by_object.size() + more);
}

void enter_place(const t_object* box, const std::string& place) {
    std::lock_guard<std::mutex> guard(book().lock);
    book().by_object[box] = place;
    if (const auto head = head_of(place))
        ++book().heads[*head];
}

void leave_place(const t_object* box) {
    std::lock_guard<std::mutex> guard(book().lock);
    const auto found = book().by_object.find(box);
    if (found == book().by_object.end())
        return;
    if (const auto head = head_of(found->second); head && --book().heads[*head] == 0)
        book().heads.erase(*head);
    book().by_object.erase(found);
}

// While it lives, an object that has no place yet is the box's at place: what its object says as
// it is made (an attribute refused) names the box.
class making_box {
public:
    explicit making_box(const std::string& place) {
        std::lock_guard<std::mutex> guard(book().lock);
        book().making = place;
    }
    ~making_box() {
        std::lock_guard<std::mutex> guard(book().lock);
        book().making.clear();
    }
    making_box(const making_box&) = delete;
    making_box& operator=(const making_box&) = delete;
};

// True when a box of the process goes by a place that starts with name and a slash; name has none.
bool place_taken(const std::string& name) {
    std::lock_guard<std::mutex> guard(book().lock);
    return book().heads.count(name) > 0;
}

// Why a subpatcher's boxes do not go by its own name: another subpatcher of that name stands
// before it in its patcher, or a box is where one of its boxes would be. Places from its patcher.
struct renaming {
    bool named_twice = false;
    std::string other;    // the box before it of that name, or the box at a place of its boxes
    std::string example;  // one of its boxes, from inside it: the one whose place was taken
    std::string name;     // the name its boxes go by
};

// The names the boxes of subpatchers go by in their places, by subpatcher box, and the
// subpatchers that do not go by their own; and how many boxes there are, and how many of them
// have objects, subpatchers' boxes too.
struct place_plan {
    std::map<const patch_box*, std::string> names;
    std::map<const patch_box*, renaming> renamed;
    std::size_t boxes = 0;
    std::size_t objects = 0;

    std::string inside(const patch_box& sub, const std::string& prefix) const { return prefix + names.at(&sub) + "/"; }
};

// Enters the names of p's subpatchers in plan, and the places of the boxes of p that have objects,
// from p, in places when given. Every place is one box's: the ids of p's boxes keep theirs, and
// then each subpatcher in file order, the Nth of its name in p, goes by its name ("a"), or "a#N"
// from the second on; when a place of its boxes would be taken there already (a box id "a/obj-1"
// beside "p a"), by the next number free.
void plan_places(const patch& p, place_plan& plan, std::vector<std::string>* places) {
    // A subpatcher's places hold a slash, so only ids with one can take them.
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::pair<long, std::string>> named_so_far;  // count and first box id, by name
    plan.boxes += p.boxes.size();
    for (const auto& box : p.boxes) {
        if (!has_object(box))
            continue;
        ++plan.objects;
        if (box.id.find('/') != std::string::npos)
            taken.insert(box.id);
        if (places)
            places->push_back(box.id);
    }
    for (const auto& box : p.boxes) {
        if (!holds_subpatcher(box))
            continue;
        std::vector<std::string> inner;
        plan_places(*box.subpatch, plan, &inner);
        const std::string name = subpatcher_name(box);
        auto& [count, first] = named_so_far.try_emplace(name, 0, box.id).first->second;
        auto named = [&name](long n) { return n == 1 ? name : name + "#" + std::to_string(n); };
        auto clash = [&](long n) {
            return std::find_if(inner.begin(), inner.end(),
                                [&](const std::string& place) { return taken.count(named(n) + "/" + place) > 0; });
        };
        long n = ++count;
        std::optional<renaming> why;
        if (n > 1)
            why = renaming{true, first, inner.empty() ? std::string() : inner.front(), {}};
        for (auto at = clash(n); at != inner.end(); at = clash(++n))
            if (!why)
                why = renaming{false, named(n) + "/" + *at, *at, {}};
        const std::string chosen = named(n);
        for (const auto& place : inner) {
            taken.insert(chosen + "/" + place);
            if (places)
                places->push_back(chosen + "/" + place);
        }
        plan.names[&box] = chosen;
        if (why) {
            why->name = chosen;
            plan.renamed[&box] = std::move(*why);
        }
    }
}

// The warning of a subpatcher that does not go by its own name; places from prefix.
std::string renaming_warning(const renaming& r, const std::string& prefix) {
    const std::string there = prefix + r.name + "/";
    const std::string example = r.example.empty() ? std::string() : ", its box " + r.example + " at " + there + r.example;
    if (r.named_twice)
        return "box " + prefix + r.other + " is a subpatcher of this name too: this one's boxes go by " + there +
               "PLACE" + example;
    return "box " + prefix + r.other + " is where this subpatcher's box " + r.example + " would be: its boxes go by " +
           there + "PLACE" + example;
}

// Calls visit(place, prefix, box) for every box of p, in the order a player makes them (a
// subpatcher's boxes after its own box), its place starting with prefix.
template <class Visit>
void visit_places(const patch& p, const std::string& prefix, const place_plan& plan, const Visit& visit) {
    for (const auto& box : p.boxes) {
        visit(prefix + box.id, prefix, box);
        if (holds_subpatcher(box))
            visit_places(*box.subpatch, plan.inside(box, prefix), plan, visit);
    }
}

// Every class the patch names must exist before anything is made: a patch object, a class already
// registered, or an external that loads now. Places inside the patcher start with prefix.
std::optional<patch_error> check_classes(const patch& p, const std::string& file, const std::string& prefix,
                                         const place_plan& plan) {
    t_symbol* checked = nullptr;  // the class of the box before, found: boxes of one class often follow each other
    for (const auto& box : p.boxes) {
        if (!has_object(box))
            continue;
        const atom_list atoms = class_atoms(box);
        if (atoms.empty() || atoms[0].type != ATOM_SYM)
            return patch_error{file, prefix + box.id, "object box \"" + box.text + "\" names no class"};
        t_symbol* name = atoms[0].w.s;
        if (name != checked && !class_registered(name->name)) {
            const load_result loaded = load_external(name->name);
            if (!loaded.ok)
                return patch_error{file, prefix + box.id, "no object \"" + std::string(name->name) + "\": " +
                                                              loaded.error + " (searched: " + patch_objects::search_path_text() + ")"};
        }
        checked = name;
        if (holds_subpatcher(box))
            if (auto error = check_classes(*box.subpatch, file, plan.inside(box, prefix), plan))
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
    if ((box.inlets && *box.inlets != inlets) || (box.outlets && *box.outlets != outlets)) {
        std::string text = "saved with " + ports(box.inlets.value_or(0), "inlet");
        text += " and " + ports(box.outlets.value_or(0), "outlet");
        text += ", made with " + ports(inlets, "inlet");
        text += " and " + ports(outlets, "outlet");
        object_warn(x, text.c_str());
    }
    if (!box.outlet_types)
        return;
    const auto& saved = *box.outlet_types;
    if (saved.size() != static_cast<std::size_t>(outlets) ||
        std::any_of(saved.begin(), saved.end(), [](const std::string& type) { return !type.empty(); }))
        object_warn(x, ("saved with outlet types " + port_list(saved) + ", made with " +
                        port_list(std::vector<std::string>(static_cast<std::size_t>(outlets))))
                           .c_str());
}

}  // namespace

struct player::made {
    t_object* object = nullptr;  // NULL for a box without one: a comment, a panel, a box left out
    std::string place;     // the box's id, after the names of the subpatchers it is in: "timing/obj-4"
    std::string maxclass;  // the box's kind, as saved: "newobj", "message", "button", ...
};

namespace {

// Makes the boxes and cords of one patcher into made; the index in made of each object by its box
// id in ids, which views the ids in p and has room for each of p's boxes. Places inside it start
// with prefix.
std::optional<patch_error> build(const patch& p, const std::string& file, const std::string& prefix, const place_plan& plan,
                                 std::vector<player::made>& made, name_table& ids) {
    for (const auto& box : p.boxes) {
        auto atoms = box_atoms(box);
        if (!atoms)
            continue;
        std::string place = prefix + box.id;
        t_object* x = nullptr;
        {
            const making_box making(place);
            x = new_object(*atoms);
        }
        if (!x) {
            object_error(nullptr, ((file.empty() ? "" : file + ": ") + "box " + place + " (" + atoms_text(*atoms) +
                                   ") was not made; it is left out with its cords")
                                      .c_str());
            continue;
        }
        made.push_back({x, std::move(place), box.maxclass});
        enter_place(x, made.back().place);
        ids.insert(box.id, made.size() - 1);
        if (holds_subpatcher(box)) {
            if (const auto renamed = plan.renamed.find(&box); renamed != plan.renamed.end())
                object_warn(x, renaming_warning(renamed->second, prefix).c_str());
            name_table inner(box.subpatch->boxes.size());
            if (auto error = build(*box.subpatch, file, plan.inside(box, prefix), plan, made, inner))
                return error;
            // The ports of a subpatcher are numbered by where they stand, from left to right.
            std::vector<const patch_box*> ports;
            for (const auto& b : box.subpatch->boxes)
                if ((b.maxclass == "inlet" || b.maxclass == "outlet") && inner.find(b.id))
                    ports.push_back(&b);
            std::stable_sort(ports.begin(), ports.end(), [](const patch_box* a, const patch_box* b) { return a->rect.x < b->rect.x; });
            std::vector<t_object*> inlets, outlets;
            for (const patch_box* b : ports)
                (b->maxclass == "inlet" ? inlets : outlets).push_back(made[*inner.find(b->id)].object);
            link_subpatcher(x, inlets, outlets);
        }
        warn_of_saved_ports(x, box);
    }
    std::size_t near = 0;
    for (const auto& cord : p.cords) {
        const auto from_at = ids.find(cord.from, near), to_at = ids.find(cord.to, near);
        if (!from_at || !to_at)
            continue;  // an end that was left out
        t_object* const from = made[*from_at].object;
        t_object* const to = made[*to_at].object;
        const auto outlets = static_cast<long>(outlet_count(from));
        const auto inlets = static_cast<long>(inlet_count(to));
        if (cord.outlet >= outlets)
            return patch_error{file, prefix + cord.from, "cord from outlet " + std::to_string(cord.outlet) + " of an object with " +
                                                     ports(outlets, "outlet")};
        if (cord.inlet >= inlets)
            return patch_error{file, prefix + cord.to, "cord to inlet " + std::to_string(cord.inlet) + " of an object with " +
                                                   ports(inlets, "inlet")};
        connect(from, cord.outlet, to, cord.inlet);
    }
    return std::nullopt;
}

}  // namespace

outcome<std::unique_ptr<player>, patch_error> player::open(const patch& p, const std::string& file,
                                                           const std::string& prefix) {
    add_patch_objects();
    place_plan plan;
    plan_places(p, plan, nullptr);
    if (auto error = check_classes(p, file, prefix, plan))
        return *error;
    std::unique_ptr<player> played(new player);
    // Room for every box, so that the places the table views in boxes_ never move.
    auto& boxes = played->boxes_;
    boxes.reserve(plan.boxes);
    expect_places(plan.objects);
    expect_objects(plan.objects);
    patch_objects::expect_objects(plan.objects);
    name_table ids(p.boxes.size());
    if (auto error = build(p, file, prefix, plan, boxes, ids))
        return *error;  // what was made goes with played
    auto by_place = std::make_unique<name_table>(plan.boxes);
    name_table& places = *by_place;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        places.insert(boxes[i].place, i);
    // Then the boxes without an object, at the places no box before them has.
    std::size_t near = 0;
    visit_places(p, prefix, plan, [&](std::string place, const std::string&, const patch_box& box) {
        if (places.find(place, near))
            return;
        boxes.push_back({nullptr, std::move(place), box.maxclass});
        places.insert(boxes.back().place, boxes.size() - 1);
    });
    played->by_place_ = std::move(by_place);
    return played;
}

player::~player() {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if (it->object) {
            leave_place(it->object);
            free_object(it->object);
        }
}

void player::loadbang() {
    for (const auto& m : boxes_)
        if (m.object)
            maxplayer::loadbang(m.object);
}

outcome<done> player::deliver(const patch_line& line) const {
    const outgoing message = message_of(line.message);
    if (line.kind == patch_line::form::receive) {
        if (send_to_receivers(gensym(line.name.c_str()), message.selector, message.atoms) == 0)
            return "no receive object named \"" + line.name + "\" in the patch";
        return done{};
    }
    const auto at = by_place_->find(line.name);
    if (!at)
        return "no box at \"" + line.name + "\" in the patch";
    const made* found = &boxes_[*at];
    if (!found->object) {
        if (found->maxclass == "newobj")
            return "box \"" + line.name + "\" was left out: its object was not made";
        return "box \"" + line.name + "\" is a " + found->maxclass + " box, which has no object: " +
               (line.kind == patch_line::form::click ? "a click does nothing to it" : "nothing takes a message there");
    }
    if (line.kind == patch_line::form::to_box) {
        send(found->object, message.selector, message.atoms);
        return done{};
    }
    // What a click does to a box is what a bang into it does, for the kinds a click acts on.
    if (click_does(found->maxclass).empty())
        return "box \"" + line.name + "\" is " + (found->maxclass == "newobj" ? std::string("an object") : "a " + found->maxclass) +
               " box; a click acts on a button, a message box or a toggle";
    send(found->object, "bang");
    return done{};
}

bool player::holds(const std::string& place) const { return by_place_->find(place).has_value(); }

std::string_view click_does(std::string_view maxclass) {
    if (maxclass == "button")
        return "bangs";
    if (maxclass == "message")
        return "sends its content";
    if (maxclass == "toggle")
        return "flips";
    return {};
}

std::vector<placed_box> places_of(const patch& p, const std::string& prefix) {
    place_plan plan;
    plan_places(p, plan, nullptr);
    std::vector<placed_box> out;
    out.reserve(plan.boxes);
    visit_places(p, prefix, plan, [&out](std::string place, const std::string& inside, const patch_box& box) {
        out.push_back({std::move(place), inside.empty() ? std::string() : inside.substr(0, inside.size() - 1), &box});
    });
    return out;
}

t_object* player::box(const std::string& place) const {
    const auto at = by_place_->find(place);
    return at ? boxes_[*at].object : nullptr;
}

std::string place_of(const t_object* box) {
    std::lock_guard<std::mutex> guard(book().lock);
    const auto found = book().by_object.find(box);
    if (found != book().by_object.end())
        return found->second;
    return box ? book().making : std::string();
}

namespace {

session*& live_session() {
    static session* live = nullptr;
    return live;
}

}  // namespace

struct session::open_patch {
    std::string prefix;  // what its places start with: "" for the played patch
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

outcome<done, patch_error> session::open(const patch& p, const std::string& file) {
    if (!open_.empty())
        return patch_error{file, "", "the session plays a patch already"};
    auto opened = player::open(p, file);
    if (const auto* error = why_not(opened))
        return *error;
    if (const auto identity = identity_of(file))
        open_files_.emplace(*identity, open_.size());
    open_.push_back({"", std::move(std::get<std::unique_ptr<player>>(opened))});
    return done{};
}

void session::loadbang() {
    if (!open_.empty())
        open_.front().played->loadbang();
}

outcome<done> session::deliver(const patch_line& line) const {
    if (open_.empty())
        return "no patch is open";
    // A receive reaches every patch alike; a place, the patch that holds it, and a place that no
    // patch holds is refused by the played patch.
    if (line.kind != patch_line::form::receive)
        for (const auto& o : open_)
            if (o.played->holds(line.name))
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
// name with the first free "-2", "-3", ... after it. Each name's count goes on from where it
// stopped, so that the Nth file of one name takes no more than its own tries.
std::string session::unique_prefix(const std::string& file_name) {
    long& n = names_given_[file_name];
    auto numbered = [&file_name](long k) { return k < 2 ? file_name : file_name + "-" + std::to_string(k); };
    while (place_taken(numbered(n)))
        n = std::max(n, 1L) + 1;
    return numbered(n) + "/";
}

outcome<done, session::report> session::load(const std::string& name) {
    auto refused = [&name](const std::string& why) { return report{level::error, "load " + name + ": " + why}; };
    const auto found = patch_objects::find_file(name);
    if (!found)
        return refused("no such file in the search path's folders (" + patch_objects::search_path_text() +
                       ") or the current folder");
    const auto identity = identity_of(*found);
    if (const auto open = identity ? open_files_.find(*identity) : open_files_.end(); open != open_files_.end()) {
        const std::string& prefix = open_[open->second].prefix;
        return report{level::post, "load " + name + ": open already, " +
                                       (prefix.empty() ? std::string("as the patch this run plays")
                                                       : "its boxes at " + prefix + "PLACE") +
                                       "; nothing more is done"};
    }
    auto parsed = read_patch(*found);
    if (const auto* error = why_not(parsed))
        return refused(error->describe());
    const std::string prefix = unique_prefix(std::filesystem::path(*found).filename().string());
    auto opened = player::open(std::get<patch>(parsed), *found, prefix);
    if (const auto* error = why_not(opened))
        return refused(error->describe() + "; nothing of it was made");
    if (identity)
        open_files_.emplace(*identity, open_.size());
    open_.push_back({prefix, std::move(std::get<std::unique_ptr<player>>(opened))});
    if (loaded_)
        loaded_(name, prefix);
    open_.back().played->loadbang();
    return done{};
}

outcome<done, session::report> load_patch(const std::string& name) {
    if (!patch_objects::main_thread_call("load_patch"))
        return session::report{level::error, "load " + name + ": called off the main thread"};
    if (!live_session())
        return session::report{level::error, "load " + name + ": no run is playing that a patch could open in"};
    return live_session()->load(name);
}

}  // namespace maxplayer
