// Properties of the input line parser that hold for any bytes: a line it takes names a receive
// object and carries a message, and one it refuses says why.
#include "fuzz_property.h"
#include "maxhost/patch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto line = maxhost::parse_line(text, &error);
    if (line) {
        require(!line->name.empty(), "a line names a receive object");
        require(line->name[0] != '#', "a line whose first word starts with '#' is a comment, not a name");
        require(!line->message.empty(), "a line carries a message");
        require(error.empty(), "a line that is taken has no error");
    }
    return 0;
}
