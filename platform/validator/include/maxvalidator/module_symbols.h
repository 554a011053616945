// What a module exports and imports, read from its ELF file, and where its imports come from.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace maxvalidator {

struct dynamic_symbols {
    std::set<std::string> defined;    // global or weak symbols the module exports
    std::set<std::string> undefined;  // symbols it needs bound at load
    std::set<std::string> weak_undefined;
    // Defined in a program as copies of a library's data it uses (copy relocations, versioned as
    // that library's): the library's symbols, not the program's. A module has none.
    std::set<std::string> copied;
};

// Reads a module's dynamic symbol table straight from its ELF file; nothing when the file cannot be
// read as a 64-bit ELF file.
std::optional<dynamic_symbols> read_dynamic_symbols(const std::string& path);

// The functions of the host's C API, as max_api.h declares them.
std::set<std::string> host_api_names();

// True when one of the shared libraries loaded into this process (the C and C++ runtimes, a
// sanitizer's) defines the symbol, or a sanitizer's runtime linked into the program does. The host
// program itself and the externals do not count.
bool from_a_runtime_library(const std::string& name);

}  // namespace maxvalidator
