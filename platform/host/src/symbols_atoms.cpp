// Interned symbols and atoms.
#include "atom_rules.h"
#include "host_internal.h"
#include "standin/atoms.h"

#include <charconv>
#include <cstdio>
#include <shared_mutex>

namespace {

// Keeps one process-wide table of interned symbols and converts between text and atoms. The first
// lookup of a name adds an entry and later lookups return the same pointer, so equal names can be
// compared by address. Parsing splits text into words, tries each as a separator or number, and
// interns the rest through gensym, which does its own locking. Entries are never removed, so a
// returned pointer stays good.
struct symbol_table {
    std::shared_mutex lock;
    // Map nodes never move, so each symbol's name can point into its key.
    std::unordered_map<std::string, std::unique_ptr<t_symbol>> symbols;
};

symbol_table& table() {
    static symbol_table* t = new symbol_table;  // never destroyed: symbols outlive every module
    return *t;
}

}  // namespace

extern "C" {

t_symbol* gensym(const char* text) {
    if (!standin::detail::enter(standin::detail::api_call::gensym))
        return nullptr;
    // A null text is interned as the empty name, so it shares its symbol with "".
    const std::string key = text ? text : "";
    auto& t = table();
    {
        std::shared_lock<std::shared_mutex> read(t.lock);
        if (auto it = t.symbols.find(key); it != t.symbols.end())
            return it->second.get();
    }
    std::unique_lock<std::shared_mutex> write(t.lock);
    // Another thread may have added the same name between the two locks, so try_emplace looks
    // again; only the call that inserted builds the symbol, named from the node's key because the
    // local key dies on return.
    auto [it, added] = t.symbols.try_emplace(key);
    if (added)
        it->second = std::make_unique<t_symbol>(t_symbol{it->first.c_str()});
    return it->second.get();
}

t_atom_long atom_getlong(const t_atom* a) {
    return a && standin::detail::enter(standin::detail::api_call::atom_getlong) ? maxapi::long_of_atom(*a) : 0;
}

double atom_getfloat(const t_atom* a) {
    return a && standin::detail::enter(standin::detail::api_call::atom_getfloat) ? maxapi::float_of_atom(*a) : 0;
}

t_symbol* atom_getsym(const t_atom* a) {
    if (!standin::detail::enter(standin::detail::api_call::atom_getsym))
        return nullptr;
    // A null atom, another type or a null symbol pointer falls through to the empty-named symbol.
    if (a && a->type == ATOM_SYM && a->w.s)
        return a->w.s;
    return gensym("");
}

}  // extern "C"

namespace standin {

std::size_t symbol_count() {
    auto& t = table();
    std::shared_lock<std::shared_mutex> read(t.lock);
    return t.symbols.size();
}

t_atom make_long(t_atom_long v) {
    t_atom a{};
    a.type = ATOM_LONG;
    a.w.l = v;
    return a;
}

t_atom make_float(double v) {
    t_atom a{};
    a.type = ATOM_FLOAT;
    a.w.f = v;
    return a;
}

t_atom make_sym(const char* text) {
    t_atom a{};
    a.type = ATOM_SYM;
    a.w.s = gensym(text);
    return a;
}

std::optional<t_atom> number_or_marker(std::string_view word) {
    if (word == ";") {
        t_atom a{};
        a.type = ATOM_SEMI;
        return a;
    }
    if (word == ",") {
        t_atom a{};
        a.type = ATOM_COMMA;
        return a;
    }
    const char* begin = word.data();
    const char* end = begin + word.size();
    t_atom_long l = 0;
    // The whole word must be used up: "12" is a long, while "1.5" stops at the point and is tried
    // as a float. An integer too large for t_atom_long also falls through to the float attempt,
    // and "12ab" fails both and ends as a symbol.
    if (auto [p, ec] = std::from_chars(begin, end, l); ec == std::errc() && p == end)
        return make_long(l);
    double f = 0;
    if (auto [p, ec] = std::from_chars(begin, end, f); ec == std::errc() && p == end)
        return make_float(f);
    return std::nullopt;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i >= text.size())
            break;
        // A separator is a word of its own even without spaces: "a,b;" gives "a", ",", "b", ";".
        // The words are views into text, which must outlive them.
        if (text[i] == ';' || text[i] == ',') {
            words.push_back(text.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r' &&
               text[i] != ';' && text[i] != ',')
            ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

t_atom parse_word(std::string_view word) {
    const std::optional<t_atom> atom = number_or_marker(word);
    // The copy adds the terminating null that gensym needs, since a view into longer text has none
    // at its end.
    return atom ? *atom : make_sym(std::string(word).c_str());
}

atom_list parse_atoms(std::string_view text) {
    atom_list out;
    for (const std::string_view word : split_words(text))
        out.push_back(parse_word(word));
    return out;
}

std::string atoms_text(const t_atom* argv, long argc) {
    std::string out;
    for (long i = 0; i < argc; ++i) {
        if (i)
            out += ' ';
        const t_atom& a = argv[i];
        switch (a.type) {
        case ATOM_LONG: out += std::to_string(a.w.l); break;
        case ATOM_FLOAT: {
            char buf[64];
            // Six decimals are written, so 3.0 becomes "3.000000" and parses back as a float, but
            // 0.0000001 becomes "0.000000".
            std::snprintf(buf, sizeof buf, "%f", a.w.f);
            out += buf;
            break;
        }
        case ATOM_SYM: out += a.w.s ? a.w.s->name : ""; break;
        case ATOM_SEMI: out += ';'; break;
        case ATOM_COMMA: out += ','; break;
        case ATOM_OBJ: out += a.w.o ? "<object>" : "NULL"; break;
        default: out += '?'; break;
        }
    }
    return out;
}

}  // namespace standin
