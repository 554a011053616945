// The lines that drive a running patch: "name message...", "click PLACE", "to PLACE message...".
#include "maxplayer/patch.h"

#include "standin/atoms.h"

using namespace standin;

namespace maxplayer {
namespace {

constexpr std::string_view click_word = "click";
constexpr std::string_view to_word = "to";

// The checks every line passes before its words are looked at: its size and its bytes.
outcome<done> readable_line(std::string_view text) {
    if (text.size() > max_line_bytes)
        return "a line holds at most " + std::to_string(max_line_bytes) + " bytes";
    // A symbol's text ends at a NUL, so a word holding one would not be the word that was sent.
    if (text.find('\0') != std::string_view::npos)
        return "a line cannot hold a NUL byte";
    return done{};
}

// An empty line counts as a comment too, and testing for it first keeps words[0] from being read
// when there is none. Only a '#' that opens the first word counts.
bool is_comment(const std::vector<std::string_view>& words) { return words.empty() || words[0][0] == '#'; }

atom_list atoms_from(const std::vector<std::string_view>& words, std::size_t first) {
    atom_list atoms;
    for (std::size_t i = first; i < words.size(); ++i)
        atoms.push_back(parse_word(words[i]));
    return atoms;
}

}  // namespace

// An empty list means a blank or comment line, not a fault. The words are views, so the text
// behind them must outlive the result.
outcome<std::vector<std::string_view>> line_words(std::string_view text) {
    if (const auto readable = readable_line(text); const auto* why = why_not(readable))
        return *why;
    std::vector<std::string_view> words = split_words(text);
    if (is_comment(words))
        return std::vector<std::string_view>{};
    if (const std::optional<t_atom> first = number_or_marker(words[0]))
        return "a line starts with the name of a receive object, \"click\" or \"to\", not \"" + atoms_text(&*first, 1) + "\"";
    if (words[0] == click_word && words.size() != 2)
        return "a click names one box, by its place: \"click basic/obj-3\"";
    if (words[0] == to_word && words.size() < 3)
        return "\"to\" names a box by its place, then the message: \"to obj-1 bang\"";
    // A click or "to" line that gets this far already has enough words, so this catches only a
    // lone receive name.
    if (words.size() < 2)
        return "no message after the name \"" + std::string(words[0]) + "\"";
    return words;
}

outcome<std::optional<patch_line>> parse_line(std::string_view text, const std::string& default_box) {
    if (!default_box.empty()) {
        if (const auto readable = readable_line(text); const auto* why = why_not(readable))
            return *why;
        const std::vector<std::string_view> words = split_words(text);
        if (is_comment(words))
            return std::nullopt;
        // Here the first word belongs to the message, so "bang" or "0.5" alone is accepted, though
        // line_words would refuse either. Lines starting with "click" or "to" go on to the checks
        // below.
        if (words[0] != click_word && words[0] != to_word)
            return patch_line{patch_line::form::to_box, default_box, atoms_from(words, 0)};
    }
    const auto checked = line_words(text);
    if (const auto* why = why_not(checked))
        return *why;
    const auto& words = std::get<std::vector<std::string_view>>(checked);
    if (words.empty())
        return std::nullopt;
    const std::string_view first = words[0];
    if (first == click_word)
        return patch_line{patch_line::form::click, std::string(words[1]), {}};
    // For "to obj-1 set 5", words[1] is the place obj-1 and the atoms start at index 2: set 5.
    if (first == to_word)
        return patch_line{patch_line::form::to_box, std::string(words[1]), atoms_from(words, 2)};
    return patch_line{patch_line::form::receive, std::string(first), atoms_from(words, 1)};
}

// Nothing is returned only at the end of input with no byte read; an empty line gives "", and a
// last line without a newline is still returned.
std::optional<std::string> read_line(std::FILE* in) {
    std::string text;
    bool read_any = false;
    for (int c = getc_unlocked(in); c != EOF; c = getc_unlocked(in)) {
        read_any = true;
        if (c == '\n')
            return text;
        // Keeps up to one byte past the limit, so that readable_line still sees the line as too
        // long. The rest is read and dropped, which bounds memory and leaves the next call at the
        // start of the next line.
        if (text.size() <= max_line_bytes)
            text.push_back(static_cast<char>(c));
    }
    if (!read_any)
        return std::nullopt;
    return text;
}

}  // namespace maxplayer
