// The lines that drive a running patch: "name message...".
#include "maxhost/patch.h"

namespace maxhost {

std::optional<patch_line> parse_line(std::string_view text, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<patch_line> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > max_line_bytes)
        return fail("a line holds at most " + std::to_string(max_line_bytes) + " bytes");
    // A symbol's text ends at a NUL, so a word holding one would not be the word that was sent.
    if (text.find('\0') != std::string_view::npos)
        return fail("a line cannot hold a NUL byte");
    const atom_list atoms = parse_atoms(text);
    if (atoms.empty() || (atoms[0].type == ATOM_SYM && atoms[0].w.s->name[0] == '#'))
        return std::nullopt;
    if (atoms[0].type != ATOM_SYM)
        return fail("a line starts with the name of a receive object, not \"" + atoms_text(atoms.data(), 1) + "\"");
    if (atoms.size() < 2)
        return fail("no message after the name \"" + std::string(atoms[0].w.s->name) + "\"");
    return patch_line{atoms[0].w.s->name, atom_list(atoms.begin() + 1, atoms.end())};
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

}  // namespace maxhost
