// How the player's messages count a box's ports.
#pragma once

#include <string>

namespace maxplayer {

// "no inlets", "1 inlet", "3 inlets".
inline std::string ports(long count, const char* name) {
    if (count == 0)
        return std::string("no ") + name + "s";
    return std::to_string(count) + " " + name + (count == 1 ? "" : "s");
}

}  // namespace maxplayer
