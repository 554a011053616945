// How atoms read, as every host of max_api.h reads them: plain C++, no host inside.
#pragma once

#include "max_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace maxapi {

// A float as an integer: toward zero, NaN as 0, saturating outside the integer range instead of
// overflowing. What atom_getlong gives for a float atom.
inline t_atom_long long_of_float(double f) {
    if (std::isnan(f))
        return 0;
    if (f >= 9223372036854775807.0)
        return INT64_MAX;
    if (f <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<t_atom_long>(f);
}

// What atom_getlong gives: an integer as it is, a float as above, any other atom 0.
inline t_atom_long long_of_atom(const t_atom& a) {
    switch (a.type) {
    case ATOM_LONG: return a.w.l;
    case ATOM_FLOAT: return long_of_float(a.w.f);
    default: return 0;
    }
}

// What atom_getfloat gives: a number as a double, any other atom 0.
inline double float_of_atom(const t_atom& a) {
    switch (a.type) {
    case ATOM_LONG: return static_cast<double>(a.w.l);
    case ATOM_FLOAT: return a.w.f;
    default: return 0;
    }
}

// What attr_args_process takes from a box's arguments: the atoms before the first "@name" are
// positional and skipped; each "@name" then takes the atoms up to the next one. Calls
// fn(name without its @, count, atoms) for each, in order.
template <class Fn>
void for_each_attribute_argument(long argc, const t_atom* argv, Fn&& fn) {
    const auto is_attribute_name = [](const t_atom& a) { return a.type == ATOM_SYM && a.w.s && a.w.s->name[0] == '@'; };
    long i = 0;
    while (i < argc && !is_attribute_name(argv[i]))
        ++i;
    while (i < argc) {
        long end = i + 1;
        while (end < argc && !is_attribute_name(argv[end]))
            ++end;
        fn(argv[i].w.s->name + 1, end - i - 1, argv + i + 1);
        i = end;
    }
}

// What attr_args_process says of an "@name" that the object's class has no attribute of: the
// name, and the attributes there are, in alphabetical order.
inline std::string no_attribute_text(const std::string& name, const std::string& class_name,
                                     std::vector<std::string> attributes) {
    std::string text = "no attribute \"" + name + "\"; ";
    if (attributes.empty())
        return text + class_name + " has no attributes";
    std::sort(attributes.begin(), attributes.end());
    text += "the attributes of " + class_name + " are";
    for (std::size_t i = 0; i < attributes.size(); ++i)
        text += (i ? ", " : " ") + attributes[i];
    return text;
}

}  // namespace maxapi
