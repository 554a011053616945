// The atoms the checks send: the edge values of every kind, and random ones from the group's seed.
#pragma once

#include "standin/atoms.h"

#include <random>
#include <string>
#include <vector>

namespace maxvalidator::detail {

// The names of the buffer~s the message groups keep, so that symbols often name one.
inline const std::vector<std::string> buffer_names = {"validate_a", "validate_b", "validate_c"};

// One atom each: 0, -1, the 32-bit limits, values past them and the 64-bit ones, floats, symbols.
std::vector<t_atom> edge_atoms();
// What a message of that kind is tried with: no atoms, then each edge atom alone.
std::vector<standin::atom_list> edge_arguments();
// Up to 12 atoms of any type: integers mostly small, often a count or an index (an edge value at times), symbols often naming
// a buffer~ or one of the class's own names.
standin::atom_list random_atoms(std::mt19937_64& random, const std::vector<std::string>& names);
// A box's atoms: the class name, then the arguments.
standin::atom_list box_of(const std::string& name, const standin::atom_list& args);
// Adds "@attribute value..." to a box's atoms.
void append_attribute(standin::atom_list& box, const std::string& attribute, const standin::atom_list& value);
// "no atoms", or the atoms as text.
std::string shown(const standin::atom_list& atoms);

}  // namespace maxvalidator::detail
