// Atoms as the host's C++ interface holds them: lists that own their atoms, the message atoms
// make, box and message text read into atoms, and atoms written as text. symbol_count is for
// tests and tools only.
#pragma once

#include "max_api.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// An atom list that owns its atoms.
using atom_list = std::vector<t_atom>;

t_atom make_long(t_atom_long v);
t_atom make_float(double v);
t_atom make_sym(const char* text);

// The message that atoms make when sent as one: a symbol first is its selector; a number alone is
// an int or a float; several atoms starting with a number are a list; no atoms are a bang.
struct outgoing {
    t_symbol* selector = nullptr;
    atom_list atoms;
};
outgoing message_of(const atom_list& atoms);

// Parses box or message text into atoms: integers, floats, then symbols; ';' and ',' as markers.
// It is parse_word over each of split_words.
atom_list parse_atoms(std::string_view text);
// The text's words: the runs between spaces, tabs and line ends, each ';' and ',' a word of its own.
std::vector<std::string_view> split_words(std::string_view text);
// One word as its atom: number_or_marker's, else a symbol.
t_atom parse_word(std::string_view word);
// The atom a word reads as when it is a number or a marker; nothing for a word that becomes a
// symbol. Unlike parse_word, it makes no symbol.
std::optional<t_atom> number_or_marker(std::string_view word);
// How many symbols the host holds; each one stays for the life of the process.
std::size_t symbol_count();
// The text form of atoms, separated by spaces (floats with six decimals).
std::string atoms_text(const t_atom* argv, long argc);
inline std::string atoms_text(const atom_list& atoms) {
    return atoms_text(atoms.data(), static_cast<long>(atoms.size()));
}

}  // namespace standin
