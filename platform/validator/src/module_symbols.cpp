/*
 * Reads the dynamic symbols of an ELF file straight from its mapped bytes, without loading it, and
 * sorts the names into defined, copied, needed and weakly needed ones. The reader goes over the
 * sections twice, first for version data and then for the symbols that data helps to classify, and
 * measures each table against the file size before using it. Two separate lookups tell where a
 * needed name can come from: the table of host API calls, or what this process has loaded at the
 * time of the call. The three functions share no state.
 */
#include "maxvalidator/module_symbols.h"

#include "bundle_shape.h"
#include "max_api_calls.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace maxvalidator {
namespace {

// The bits of a symbol's version entry that index its version; the top one marks a hidden version.
constexpr Elf64_Half version_index = 0x7fff;

}  // namespace

// Gives nullopt when the file cannot be opened or mapped, or is not a 64-bit ELF file with its
// section table inside it. A file without a usable dynamic symbol table still gives a result, with
// empty sets. Names are copied out, so the result does not depend on the mapping.
std::optional<dynamic_symbols> read_dynamic_symbols(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Stays MAP_FAILED when fstat fails or the file is shorter than an ELF header, so these cases
    // share one exit with a failed mmap. The descriptor can be closed before that test because a
    // mapping outlives it.
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Elf64_Ehdr))
        map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto* base = static_cast<const unsigned char*>(map);
    const auto* ehdr = reinterpret_cast<const Elf64_Ehdr*>(base);
    // Only what a module built here can be; anything else, or a table that points past the file, is unreadable.
    const auto within = [size](std::size_t offset, std::size_t length) { return offset <= size && length <= size - offset; };
    // The bounds test subtracts instead of adding, so a huge offset cannot wrap around: with size
    // 100, offset 90 and length 20, 20 <= 10 fails.
    if (std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0 || ehdr->e_ident[EI_CLASS] != ELFCLASS64 ||
        !within(ehdr->e_shoff, std::size_t{ehdr->e_shnum} * sizeof(Elf64_Shdr))) {
        ::munmap(map, size);
        return std::nullopt;
    }
    dynamic_symbols out;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + ehdr->e_shoff);
    // Only a program, which names its dynamic linker, holds copies of its libraries' data.
    bool is_program = ehdr->e_type == ET_EXEC;
    // A position-independent program has the same ELF type as a shared library, so the interpreter
    // segment tells them apart. Program headers that do not fit leave the answer to the type
    // alone.
    if (within(ehdr->e_phoff, std::size_t{ehdr->e_phnum} * sizeof(Elf64_Phdr))) {
        const auto* segments = reinterpret_cast<const Elf64_Phdr*>(base + ehdr->e_phoff);
        for (int i = 0; i < ehdr->e_phnum; ++i)
            is_program = is_program || segments[i].p_type == PT_INTERP;
    }
    // The version of each dynamic symbol, and which versions are those the file needs of libraries.
    const Elf64_Half* versions = nullptr;
    // The version table runs parallel to the symbol table: entry s belongs to symbol s. A symbol
    // past its end counts as having no version.
    std::size_t version_count = 0;
    std::set<Elf64_Half> needed_versions;
    // This pass has to finish before any symbol is classified, since the version sections may come
    // after the symbol table.
    for (int i = 0; i < ehdr->e_shnum; ++i) {
        const Elf64_Shdr& section = sections[i];
        if (!within(section.sh_offset, section.sh_size))
            continue;
        if (section.sh_type == SHT_GNU_versym) {
            versions = reinterpret_cast<const Elf64_Half*>(base + section.sh_offset);
            version_count = section.sh_size / sizeof(Elf64_Half);
        } else if (section.sh_type == SHT_GNU_verneed) {
            // A chain of libraries, each with a chain of the versions needed of it; sh_info counts
            // the libraries, and no link may leave the section.
            std::size_t need = 0;
            for (Elf64_Word file = 0; file < section.sh_info && need + sizeof(Elf64_Verneed) <= section.sh_size; ++file) {
                Elf64_Verneed entry;
                // Copied out because an offset taken from the file need not be aligned for the
                // struct. Links are relative to the entry that holds them: with need 0 and vn_aux
                // 16 the first version is at 16, and a vna_next of 16 leads to 32.
                std::memcpy(&entry, base + section.sh_offset + need, sizeof entry);
                std::size_t aux = need + entry.vn_aux;
                for (Elf64_Half v = 0; v < entry.vn_cnt && entry.vn_aux && aux + sizeof(Elf64_Vernaux) <= section.sh_size; ++v) {
                    Elf64_Vernaux version;
                    std::memcpy(&version, base + section.sh_offset + aux, sizeof version);
                    needed_versions.insert(version.vna_other);
                    // A zero link ends the chain; following it would read the same entry again
                    // until the count ran out.
                    if (!version.vna_next)
                        break;
                    aux += version.vna_next;
                }
                if (!entry.vn_next)
                    break;
                need += entry.vn_next;
            }
        }
    }
    for (int i = 0; i < ehdr->e_shnum; ++i) {
        // For a dynamic symbol table, sh_link is the index of the section with its names.
        if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= ehdr->e_shnum)
            continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        if (!within(sections[i].sh_offset, sections[i].sh_size) || !within(strings.sh_offset, strings.sh_size))
            continue;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
        const char* names = reinterpret_cast<const char*>(base + strings.sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 is the reserved null symbol.
        for (std::size_t s = 1; s < count; ++s) {
            if (syms[s].st_name >= strings.sh_size)
                continue;
            // A name with no terminator ends where the string table ends.
            const std::string name(names + syms[s].st_name, ::strnlen(names + syms[s].st_name, strings.sh_size - syms[s].st_name));
            const int bind = ELF64_ST_BIND(syms[s].st_info);
            if (bind == STB_LOCAL || name.empty())
                continue;
            // A copied object has a section of its own in the program, like a definition, yet
            // carries a version needed of a library. The mask drops the hidden bit, so 0x8003 is
            // looked up as 3.
            const bool copied = is_program && ELF64_ST_TYPE(syms[s].st_info) == STT_OBJECT && versions && s < version_count &&
                                needed_versions.count(static_cast<Elf64_Half>(versions[s] & version_index));
            // Weakness matters only for undefined names; a weak definition counts as defined.
            if (syms[s].st_shndx != SHN_UNDEF && copied)
                out.copied.insert(name);
            else if (syms[s].st_shndx != SHN_UNDEF)
                out.defined.insert(name);
            else if (bind == STB_WEAK)
                out.weak_undefined.insert(name);
            else
                out.undefined.insert(name);
        }
    }
    ::munmap(map, size);
    return out;
}

std::set<std::string> host_api_names() {
    std::set<std::string> names;
    for (const auto& call : maxapi::api_calls)
        names.insert(call.name);
    return names;
}

// Looks only among what is already loaded and loads nothing itself, so the answer can change as
// the process loads more.
bool from_a_runtime_library(const std::string& name) {
    // Clang links a sanitizer's runtime into the program itself, where an instrumented module
    // finds it; the program's other symbols stay out of reach.
    static constexpr std::string_view sanitizer_prefixes[] = {"__asan_", "__tsan_", "__ubsan_", "__sanitizer_"};
    for (const std::string_view prefix : sanitizer_prefixes)
        if (name.starts_with(prefix) && ::dlsym(RTLD_DEFAULT, name.c_str()) != nullptr)
            return true;
    // Paths are gathered first and opened after the walk, so the callback itself never calls back
    // into the loader.
    std::vector<std::string> libraries;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            // The main program is listed with an empty name and is skipped. So is anything inside
            // a bundle, or a module's own symbols would pass for a library's.
            const std::string lib = info->dlpi_name ? info->dlpi_name : "";
            if (!lib.empty() && lib.find(std::string(standin::bundle_suffix) + "/") == std::string::npos)
                static_cast<std::vector<std::string>*>(out)->push_back(lib);
            return 0;
        },
        &libraries);
    for (const auto& lib : libraries) {
        // RTLD_NOLOAD gives a handle only to a library that is already loaded. It still takes a
        // reference, which the dlclose gives back.
        void* handle = ::dlopen(lib.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        const bool found = ::dlsym(handle, name.c_str()) != nullptr;
        ::dlclose(handle);
        if (found)
            return true;
    }
    return false;
}

}  // namespace maxvalidator
