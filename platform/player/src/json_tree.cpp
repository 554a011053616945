// The JSON library's event parser builds the tree; its messages are the library's own.
#include "json_tree.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace maxplayer {

using json = nlohmann::json;

namespace {

// What a look over the text finds before parsing: whether arrays and objects nest deeper than
// the limit, and at most how many nodes and string bytes the tree needs. Brackets inside strings
// do not count; in text that is not JSON the counts may be off, and the parser refuses it.
struct text_scan {
    bool too_deep = false;
    std::size_t nodes = 1;  // every key and value but the first follows one of { [ , :
    std::size_t string_bytes = 0;
};

text_scan scan(std::string_view text, int max_depth) {
    text_scan out;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            ++out.string_bytes;
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++out.nodes;
            if (++depth > max_depth) {
                out.too_deep = true;
                return out;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' || c == ':') {
            ++out.nodes;
        }
    }
    return out;
}

template <typename T>
std::uint64_t bits_of(T v) {
    static_assert(sizeof(T) == sizeof(std::uint64_t));
    std::uint64_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

template <typename T>
T from_bits(std::uint64_t bits) {
    static_assert(sizeof(T) == sizeof(std::uint64_t));
    T out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

}  // namespace

// Nodes are added in text order; an array or object learns its end and its count of children
// when it closes.
struct json_tree::builder {
    json_tree tree;
    struct open_container {
        std::size_t index;
        std::uint64_t children;
    };
    std::vector<open_container> opened;
    std::string error;

    bool add(kind type, std::uint64_t a = 0, std::uint64_t b = 0) {
        if (!opened.empty())
            ++opened.back().children;
        tree.nodes_.push_back({a, b, static_cast<std::uint8_t>(type)});
        return true;
    }
    bool add_string(const std::string& s) {
        tree.chars_ += s;
        return add(kind::string, tree.chars_.size() - s.size(), s.size());
    }
    bool open(kind type) {
        add(type);
        opened.push_back({tree.nodes_.size() - 1, 0});
        return true;
    }
    bool close() {
        node& container = tree.nodes_[opened.back().index];
        container.a = tree.nodes_.size();
        container.b = opened.back().children;
        opened.pop_back();
        return true;
    }

    bool null() { return add(kind::null); }
    bool boolean(bool v) { return add(kind::boolean, v ? 1 : 0); }
    bool number_integer(json::number_integer_t v) { return add(kind::integer, bits_of(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add(kind::unsigned_integer, v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(kind::floating, bits_of(v)); }
    bool string(json::string_t& v) { return add_string(v); }
    bool binary(json::binary_t&) { return false; }  // never in text
    bool start_object(std::size_t) { return open(kind::object); }
    bool key(json::string_t& k) { return add_string(k); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error = e.what();
        return false;
    }
};

std::variant<json_tree, json_tree::refusal> json_tree::parse(std::string_view text, int max_depth) {
    const text_scan found = scan(text, max_depth);
    if (found.too_deep)
        return refusal{true, {}};
    builder b;
    // No JSON value takes less than 2 bytes a node (a number of 1 byte and its comma, "[]"), so a
    // text the parser accepts needs no more, whatever the look over it counted.
    b.tree.nodes_.reserve(std::min(found.nodes, text.size() / 2 + 1));
    b.tree.chars_.reserve(found.string_bytes);
    if (!json::sax_parse(text, &b))
        return refusal{false, std::move(b.error)};
    return std::move(b.tree);
}

json_tree::kind json_tree::value::type() const { return static_cast<kind>(at().type); }

json_tree::value json_tree::value::next() const {
    const node& n = at();
    return value(tree_, n.type == static_cast<std::uint8_t>(kind::array) || n.type == static_cast<std::uint8_t>(kind::object)
                            ? n.a
                            : index_ + 1);
}

json_tree::value::elements_view json_tree::value::elements() const {
    if (!is_array())
        return {*this, *this};
    return {value(tree_, index_ + 1), value(tree_, at().a)};
}

std::size_t json_tree::value::size() const { return is_array() ? at().b : 0; }

json_tree::value json_tree::value::operator[](std::size_t index) const {
    value v(tree_, index_ + 1);
    for (; index > 0; --index)
        v = v.next();
    return v;
}

std::optional<json_tree::value> json_tree::value::member(std::string_view key) const {
    if (!is_object())
        return std::nullopt;
    std::optional<value> found;
    for (value k(tree_, index_ + 1); k.index_ < at().a;) {
        const value v(tree_, k.index_ + 1);
        if (k.string() == key)
            found = v;
        k = v.next();
    }
    return found;
}

std::string_view json_tree::value::string() const {
    const node& n = at();
    return std::string_view(tree_->chars_).substr(n.a, n.b);
}

double json_tree::value::number() const {
    switch (type()) {
    case kind::integer: return static_cast<double>(integer());
    case kind::unsigned_integer: return static_cast<double>(unsigned_integer());
    default: return from_bits<double>(at().a);
    }
}

std::int64_t json_tree::value::integer() const { return from_bits<std::int64_t>(at().a); }

std::uint64_t json_tree::value::unsigned_integer() const { return at().a; }

std::string json_tree::value::number_text() const {
    switch (type()) {
    case kind::integer: return json(integer()).dump();
    case kind::unsigned_integer: return json(unsigned_integer()).dump();
    default: return json(number()).dump();
    }
}

}  // namespace maxplayer
