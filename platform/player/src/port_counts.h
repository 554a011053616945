// How the player's messages count a box's ports.
#pragma once

#include <string>

namespace maxplayer {

// "no inlets", "1 inlet", "3 inlets".
inline std::string ports(long count, const char* name) {
    std::string out = count == 0 ? std::string("no") : std::to_string(count);
    out += ' ';
    out += name;
    if (count != 1)
        out += 's';
    return out;
}

}  // namespace maxplayer
