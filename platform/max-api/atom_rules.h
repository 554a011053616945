// How an atom's number converts, as every host of max_api.h reads it: plain C++, no host inside.
#pragma once

#include "max_api.h"

#include <cmath>
#include <cstdint>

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

}  // namespace maxapi
