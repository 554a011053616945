/*
 * Builds the atom lists that checks send and turns them into text. One fixed table of edge atoms
 * feeds both the systematic lists, which try each value alone, and the random ones, which mix it
 * with small numbers and names. Randomness comes only from the caller's generator, which each call
 * advances, so the order of calls matters to a replay.
 */
#include "arguments.h"

#include "standin/atoms.h"
#include "standin/console.h"

#include <cstdint>
#include <limits>

namespace maxvalidator::detail {

std::vector<t_atom> edge_atoms() {
    using standin::make_float;
    using standin::make_long;
    // Held as t_atom_long so that the sums below reach 2147483648 and -2147483649 instead of
    // overflowing 32 bits.
    constexpr t_atom_long int32_max = std::numeric_limits<std::int32_t>::max();
    constexpr t_atom_long int32_min = std::numeric_limits<std::int32_t>::min();
    return {make_long(0),
            make_long(-1),
            make_long(int32_max),
            make_long(int32_min),
            make_long(int32_max + 1),
            make_long(int32_min - 1),
            make_long(std::numeric_limits<t_atom_long>::max()),
            make_long(std::numeric_limits<t_atom_long>::min()),
            make_float(0.5),
            make_float(-1e300),
            make_float(std::numeric_limits<double>::quiet_NaN()),
            standin::make_sym(""),
            standin::make_sym("x"),
            standin::make_sym(buffer_names.front().c_str())};
}

std::vector<standin::atom_list> edge_arguments() {
    // The inner braces make one empty list, so the 14 edge atoms give 15 lists.
    std::vector<standin::atom_list> lists{{}};
    for (const t_atom& a : edge_atoms())
        lists.push_back({a});
    return lists;
}

standin::atom_list random_atoms(std::mt19937_64& random, const std::vector<std::string>& names) {
    const auto edges = edge_atoms();
    // Both bounds are inclusive, so pick(13) gives 0 to 12; n must be at least 1, since n - 1
    // wraps at 0.
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    standin::atom_list atoms(pick(13));
    for (t_atom& a : atoms) {
        switch (pick(6)) {
        case 0: a = edges[pick(edges.size())]; break;
        case 1: a = standin::make_long(std::uniform_int_distribution<t_atom_long>(-2, 16)(random)); break;
        case 2: a = standin::make_long(std::uniform_int_distribution<t_atom_long>(-100, 100)(random)); break;
        case 3: a = standin::make_float(std::uniform_real_distribution<double>(-1e6, 1e6)(random)); break;
        case 4: a = standin::make_sym(buffer_names[pick(buffer_names.size())].c_str()); break;
        // With no names, "x" stands in, which keeps pick from being called with 0.
        default: a = standin::make_sym(names.empty() ? "x" : names[pick(names.size())].c_str()); break;
        }
    }
    return atoms;
}

standin::atom_list box_of(const std::string& name, const standin::atom_list& args) {
    standin::atom_list box{standin::make_sym(name.c_str())};
    box.insert(box.end(), args.begin(), args.end());
    return box;
}

// For "size" and the values 3 and 4 the box gains @size 3 4; an empty value leaves a bare @size.
void append_attribute(standin::atom_list& box, const std::string& attribute, const standin::atom_list& value) {
    box.push_back(standin::make_sym(("@" + attribute).c_str()));
    box.insert(box.end(), value.begin(), value.end());
}

std::string shown(const standin::atom_list& atoms) {
    return atoms.empty() ? std::string("no atoms") : standin::printable(standin::atoms_text(atoms));
}

}  // namespace maxvalidator::detail
