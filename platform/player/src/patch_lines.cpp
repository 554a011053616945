// The lines that drive a running patch: "name message...".
#include "maxplayer/patch.h"

using namespace maxhost;

namespace maxplayer {

std::optional<std::vector<std::string_view>> line_words(std::string_view text, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<std::vector<std::string_view>> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > max_line_bytes)
        return fail("a line holds at most " + std::to_string(max_line_bytes) + " bytes");
    // A symbol's text ends at a NUL, so a word holding one would not be the word that was sent.
    if (text.find('\0') != std::string_view::npos)
        return fail("a line cannot hold a NUL byte");
    std::vector<std::string_view> words = split_words(text);
    if (words.empty() || words[0][0] == '#')
        return std::nullopt;
    if (const std::optional<t_atom> first = number_or_marker(words[0]))
        return fail("a line starts with the name of a receive object, not \"" + atoms_text(&*first, 1) + "\"");
    if (words.size() < 2)
        return fail("no message after the name \"" + std::string(words[0]) + "\"");
    return words;
}

std::optional<patch_line> parse_line(std::string_view text, std::string* error) {
    const auto words = line_words(text, error);
    if (!words)
        return std::nullopt;
    patch_line line{std::string((*words)[0]), {}};
    for (std::size_t i = 1; i < words->size(); ++i)
        line.message.push_back(parse_word((*words)[i]));
    return line;
}

std::optional<std::string> read_line(std::FILE* in) {
    std::string text;
    bool read_any = false;
    for (int c = getc_unlocked(in); c != EOF; c = getc_unlocked(in)) {
        read_any = true;
        if (c == '\n')
            return text;
        if (text.size() <= max_line_bytes)
            text.push_back(static_cast<char>(c));
    }
    if (!read_any)
        return std::nullopt;
    return text;
}

}  // namespace maxplayer
