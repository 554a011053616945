/*
 * Creates boxes of the class under test from many argument lists, frees each one straight away,
 * and turns what goes wrong into findings. Every box passes through one helper, which names the
 * step, makes the box, frees it and then has the session check the outcome. The argument lists go
 * from fixed edge cases through random atoms to attributes, one at a time and then together.
 * Repeated cycles come last and compare the host's handle totals before and after. Nothing runs if
 * the session fails to load the module.
 */
#include "arguments.h"
#include "groups.h"
#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/threads.h"

namespace maxvalidator::detail {
namespace {

// Makes the box and frees it; whether it was made.
bool make_and_free(session& host, const standin::atom_list& box) {
    const std::string text = "box \"" + standin::printable(standin::atoms_text(box)) + "\"";
    // Reported before the box is made, so that a crash or hang inside the creation leaves this box
    // as the last step.
    host.out.step("creating " + text);
    // Taken before the creation: a refused box is accepted if the console count has moved since,
    // whatever the line says.
    const long lines_before = host.console_count();
    t_object* made = standin::new_object(box);
    if (made) {
        standin::free_object(made);
    } else if (host.console_count() == lines_before) {
        host.out.finding("creating " + text + ": a box that is not made says why on the console: it said nothing");
    }
    // Runs after the free and before the check, so that work still queued for the box is done
    // while its text names the step.
    standin::run_until_idle();
    host.check("creating " + text, !made);
    return made != nullptr;
}

// The counts may grow with the first box of a kind (a slot kept for reuse), never after it.
void check_cycles(session& host, const standin::atom_list& box, int cycles) {
    const std::string text = "box \"" + standin::printable(standin::atoms_text(box)) + "\"";
    make_and_free(host, box);
    // The baseline follows one full make and free, so a slot kept from the first box is in both
    // totals.
    const standin::handle_counts first = standin::held_handles();
    for (int i = 0; i < cycles; ++i)
        make_and_free(host, box);
    const standin::handle_counts after = standin::held_handles();
    // Any difference counts, a drop as well as a growth.
    if (after != first) {
        const auto shown_counts = [](const standin::handle_counts& c) {
            return std::to_string(c.objects) + " objects, " + std::to_string(c.boxes) + " boxes, " +
                   std::to_string(c.outlets) + " outlets, " + std::to_string(c.buffers) + " buffer~s, " +
                   std::to_string(c.buffer_refs) + " buffer references, " + std::to_string(c.queue_elements) +
                   " queue elements";
        };
        host.out.finding("creating and freeing " + text + ": a freed box leaves no handle behind: after the first cycle "
                         "the host held " + shown_counts(first) + ", after " + std::to_string(cycles) + " more " +
                         shown_counts(after));
    }
    // The one extra is the baseline cycle: with 16 rounds each call adds 17, and the two calls
    // below make 34 in all.
    host.out.count("cycles", cycles + 1);
}

}  // namespace

void create_boxes(const subject& s, reporter& out) {
    session host(s, out);
    if (!host.load())
        return;
    auto random = group_random(s, "creation");
    std::vector<std::string> names;
    for (const auto& a : host.registration().attributes)
        names.push_back(a.name);
    const int rounds = s.level >= 3 ? 64 : s.level == 2 ? 16 : 4;
    long made = 0;
    const auto make = [&](const standin::atom_list& args) { made += make_and_free(host, box_of(s.name, args)) ? 1 : 0; };

    const auto positional = edge_arguments();
    // Made apart from the rest because a refusal is itself a finding here; the other lists may be
    // refused if the console says why. It needs edge_arguments() to start with the empty list.
    if (!make_and_free(host, box_of(s.name, positional.front())))
        out.finding("creating box \"" + s.name + "\": a box of the class is made with no arguments: it was not");
    for (auto args = positional.begin() + 1; args != positional.end(); ++args)
        make(*args);
    for (int i = 0; i < rounds; ++i)
        make(random_atoms(random, names));
    // Every attribute meets every edge value in a box of its own, so 3 attributes and 10 values
    // make 30 boxes.
    for (const auto& a : host.registration().attributes) {
        for (const auto& value : edge_arguments()) {
            standin::atom_list args;
            append_attribute(args, a.name, value);
            make(args);
        }
    }
    for (const std::string unknown : {"nosuchattribute", "", "@"}) {
        standin::atom_list args;
        append_attribute(args, unknown, {standin::make_long(1)});
        make(args);
    }
    // Combinations: positional atoms, then every attribute at once with random values, an unknown
    // one among them.
    for (int i = 0; i < rounds; ++i) {
        standin::atom_list args = random_atoms(random, names);
        for (const auto& a : host.registration().attributes)
            append_attribute(args, a.name, random_atoms(random, names));
        append_attribute(args, "nosuchattribute", random_atoms(random, names));
        make(args);
    }
    // Counts the boxes made through the lambda; the first box without arguments and the cycles are
    // not in it.
    out.count("objects", made);

    // Cycles of a plain box, and of one whose attributes all take a value, symbols naming a buffer~.
    t_buffer_obj* buffer = standin::buffer_new(buffer_names.front(), 2, 8);
    check_cycles(host, box_of(s.name, {}), rounds);
    standin::atom_list full;
    for (const auto& a : host.registration().attributes)
        append_attribute(full, a.name, {a.type == "symbol" ? standin::make_sym(buffer_names.front().c_str()) : standin::make_long(1)});
    check_cycles(host, box_of(s.name, full), rounds);
    // Freed after the last cycle: the buffer~ exists through both pairs of totals, so it cannot
    // show up as a difference.
    standin::buffer_free(buffer);
}

}  // namespace maxvalidator::detail
