// Properties of the input line parser that hold for any bytes: a line it takes names a receive
// object and carries a message, and one it refuses says why. It checks the parser's words before
// they become symbols, since every symbol stays for the life of the process and a fuzzer's ever
// new words would grow its memory without bound.
#include "fuzz_property.h"
#include "standin/atoms.h"
#include "maxplayer/patch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto checked = maxplayer::line_words(text);
    const auto* words = std::get_if<std::vector<std::string_view>>(&checked);
    if (!words) {
        require(!maxplayer::why_not(checked)->empty(), "a line that is refused says why");
        return 0;
    }
    if (words->empty())
        return 0;  // a blank line or a comment
    require(words->size() >= 2, "a line carries a message");
    const std::string_view name = words->front();
    require(!name.empty(), "a line names a receive object");
    require(name[0] != '#', "a line whose first word starts with '#' is a comment, not a name");
    require(!standin::number_or_marker(name), "a line's name is neither a number nor a marker");
    for (const std::string_view word : *words) {
        require(!word.empty() && word.find_first_of(" \t\n\r") == std::string_view::npos,
                "a word is a run of text between white space");
        require(word.find_first_of(";,") == std::string_view::npos || word.size() == 1,
                "a ';' or ',' is a word of its own");
        const auto atom = standin::number_or_marker(word);
        require(!atom || (atom->type == ATOM_SEMI || atom->type == ATOM_COMMA) == (word == ";" || word == ","),
                "a marker is a ';' or a ',' alone");
    }
    return 0;
}
