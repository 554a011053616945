// How messages reach an object's methods and leave its outlets, as every host of max_api.h has
// them: plain C++, no host inside.
#pragma once

#include "atom_rules.h"
#include "max_api.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>

namespace maxapi {

static_assert(MAX_ATOMS_PER_SEND == std::numeric_limits<short>::max(), "a send's atom count is a short");

// Calls method, registered under kind and found by name for a message of selector (a host may
// find a method by another name, an "int" one for a float), with the message's atoms as that kind
// takes them: ATOM_NOTHING none, ATOM_LONG and ATOM_FLOAT the first atom as that number (0 when
// there is none), each of them under name; ATOM_ANY every atom, under the message's selector.
// False, and nothing called, for a kind no message of a patch reaches.
inline bool call_method(t_method method, long kind, t_object* x, t_symbol* name, t_symbol* selector, long argc,
                        const t_atom* argv) {
    t_atom number{};
    switch (kind) {
    case ATOM_NOTHING: method(x, name, 0, nullptr); return true;
    case ATOM_LONG:
        number.type = ATOM_LONG;
        number.w.l = argc > 0 ? long_of_atom(*argv) : 0;
        method(x, name, 1, &number);
        return true;
    case ATOM_FLOAT:
        number.type = ATOM_FLOAT;
        number.w.f = argc > 0 ? float_of_atom(*argv) : 0;
        method(x, name, 1, &number);
        return true;
    case ATOM_ANY: method(x, selector, argc, argv); return true;
    default: return false;
    }
}

// Where each of the atoms a "notify" method receives stands.
namespace notification_at {
inline constexpr std::size_t subject = 0;  // the subject's name
inline constexpr std::size_t message = 1;  // the notification
inline constexpr std::size_t sender = 2;
inline constexpr std::size_t data = 3;
inline constexpr std::size_t count = 4;
}  // namespace notification_at

// The atoms a "notify" method receives.
inline std::array<t_atom, notification_at::count> notification_atoms(t_symbol* s, t_symbol* msg, void* sender, void* data) {
    std::array<t_atom, notification_at::count> atoms{};
    atoms[notification_at::subject].type = ATOM_SYM;
    atoms[notification_at::subject].w.s = s;
    atoms[notification_at::message].type = ATOM_SYM;
    atoms[notification_at::message].w.s = msg;
    atoms[notification_at::sender].type = ATOM_OBJ;
    atoms[notification_at::sender].w.o = sender;
    atoms[notification_at::data].type = ATOM_OBJ;
    atoms[notification_at::data].w.o = data;
    return atoms;
}

// What a host says of a send whose atom count is negative: a longer list wrapped around the short.
inline std::string negative_count_text(short argc) {
    return "atom count " + std::to_string(argc) + " is negative: a list of more than " +
           std::to_string(MAX_ATOMS_PER_SEND) + " atoms was passed";
}

}  // namespace maxapi
