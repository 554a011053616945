// The tree is built by a reader of the library's grammar of its own, and from any text that reader
// gives up on by the JSON library's event parser, whose messages are the library's own.
#include "json_tree.h"

#include "standin/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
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
            // Skipping the escaped character keeps \" from ending the string, which would make
            // later brackets inside it count as nesting.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++out.nodes;
            // With max_depth 1, [[1]] is refused at the second bracket; with 0 only a bare scalar
            // passes.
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

// Copies the bits unchanged so that signed integers and doubles fit the node's unsigned field;
// from_bits reverses it, and both must use the same type.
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
    // Containers still open, innermost last. They are held by index because nodes_ may move its
    // elements as it grows.
    std::vector<open_container> opened;
    std::string error;

    bool add(kind type, std::uint64_t a = 0, std::uint64_t b = 0) {
        if (!opened.empty())
            ++opened.back().children;
        tree.nodes_.push_back({a, b, static_cast<std::uint8_t>(type)});
        return true;
    }
    bool add_string(std::string_view s) {
        tree.chars_ += s;
        return add_string_from(tree.chars_.size() - s.size());
    }
    // A string whose bytes are those of chars_ from start on.
    bool add_string_from(std::size_t start) { return add(kind::string, start, tree.chars_.size() - start); }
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
    // Returning false stops the parser, and sax_parse then returns false too.
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error = e.what();
        return false;
    }
};

// The library's grammar (RFC 8259, each string's UTF-8 checked as RFC 3629 has it, a number whole
// when it has neither fraction nor exponent and fits 64 bits) read without the bookkeeping the
// library keeps for its messages: of every text the library accepts but for one that starts with
// a byte order mark, the same nodes. At the first byte it cannot take it gives up, and the library
// reads the text again to say what is wrong.
class json_tree::reader {
public:
    reader(std::string_view text, builder& b, int max_depth)
        : at_(text.data()), end_(text.data() + text.size()), b_(b), depth_left_(max_depth) {}

    bool read() { return one_value() && at_end(); }

    // One value, after blanks.
    bool one_value() {
        skip_blanks();
        return value();
    }
    // Nothing but blanks is left.
    bool at_end() {
        skip_blanks();
        return at_ == end_;
    }
    // The byte after blanks is c, which is passed.
    bool pass(char c) {
        skip_blanks();
        if (!next_is(c))
            return false;
        ++at_;
        return true;
    }
    std::size_t bytes_left() const { return static_cast<std::size_t>(end_ - at_); }
    // An array or object is entered or left outside the values read whole.
    bool enter() { return --depth_left_ >= 0; }
    void leave() { ++depth_left_; }

private:
    bool next_is(char c) const { return at_ != end_ && *at_ == c; }
    void skip_blanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }

    bool value() {
        if (at_ == end_)
            return false;
        switch (*at_) {
        case '{': return container(kind::object, '}');
        case '[': return container(kind::array, ']');
        case '"': return string();
        case 't': return literal("true") && b_.boolean(true);
        case 'f': return literal("false") && b_.boolean(false);
        case 'n': return literal("null") && b_.null();
        default: return number();
        }
    }

    // An object's members, a string key, ':' and a value each, or an array's values, divided by commas.
    bool container(kind type, char close) {
        ++at_;
        if (--depth_left_ < 0)
            return false;
        b_.open(type);
        skip_blanks();
        if (!next_is(close)) {
            for (;;) {
                if (type == kind::object) {
                    if (!next_is('"') || !string())
                        return false;
                    skip_blanks();
                    if (!next_is(':'))
                        return false;
                    ++at_;
                    skip_blanks();
                }
                if (!value())
                    return false;
                skip_blanks();
                if (!next_is(','))
                    break;
                ++at_;
                skip_blanks();
            }
            if (!next_is(close))
                return false;
        }
        ++at_;
        ++depth_left_;
        return b_.close();
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    bool digits() {
        const char* first = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return at_ != first;
    }

    bool number() {
        const char* first = at_;
        const bool negative = next_is('-');
        at_ += negative ? 1 : 0;
        if (next_is('0'))
            ++at_;
        else if (at_ == end_ || *at_ < '1' || *at_ > '9' || !digits())
            return false;
        bool whole = true;
        if (next_is('.')) {
            ++at_;
            whole = false;
            if (!digits())
                return false;
        }
        if (next_is('e') || next_is('E')) {
            ++at_;
            whole = false;
            if (next_is('+') || next_is('-'))
                ++at_;
            if (!digits())
                return false;
        }
        // A whole number outside 64 bits is read as floating, as the library reads it.
        if (whole && negative) {
            std::int64_t v = 0;
            if (std::from_chars(first, at_, v).ec == std::errc())
                return b_.number_integer(v);
        } else if (whole) {
            std::uint64_t v = 0;
            if (std::from_chars(first, at_, v).ec == std::errc())
                return b_.number_unsigned(v);
        }
        // Correctly rounded, as the library's strtod; out of range, the library's to refuse or round.
        double v = 0;
        const auto read = std::from_chars(first, at_, v);
        return read.ec == std::errc() && read.ptr == at_ && std::isfinite(v) && b_.add(kind::floating, bits_of(v));
    }

    // A string, from its opening quote: runs of plain bytes are copied whole.
    bool string() {
        std::string& chars = b_.tree.chars_;
        const std::size_t start = chars.size();
        const char* run = ++at_;
        for (;;) {
            if (at_ == end_)
                return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                chars.append(run, static_cast<std::size_t>(at_ - run));
                ++at_;
                return b_.add_string_from(start);
            }
            if (c < 0x20) {
                return false;
            } else if (c == '\\') {
                chars.append(run, static_cast<std::size_t>(at_ - run));
                ++at_;
                if (!escape())
                    return false;
                run = at_;
            } else if (c < 0x80) {
                ++at_;
            } else if (const std::size_t length = standin::utf8_length({at_, static_cast<std::size_t>(end_ - at_)}); length > 1) {
                at_ += length;
            } else {
                return false;
            }
        }
    }

    // What follows a backslash.
    bool escape() {
        if (at_ == end_)
            return false;
        char c = *at_++;
        switch (c) {
        case '"':
        case '\\':
        case '/': break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'u': return code_point();
        default: return false;
        }
        b_.tree.chars_ += c;
        return true;
    }

    bool hex4(std::uint32_t& out) {
        if (end_ - at_ < 4)
            return false;
        const auto read = std::from_chars(at_, at_ + 4, out, 16);
        if (read.ptr != at_ + 4)
            return false;
        at_ += 4;
        return true;
    }

    // \uXXXX, a pair of them for a character past U+FFFF, in UTF-8.
    bool code_point() {
        std::uint32_t cp = 0;
        if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF))
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u')
                return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        std::string& chars = b_.tree.chars_;
        auto byte = [&chars](std::uint32_t b) { chars += static_cast<char>(b); };
        if (cp < 0x80) {
            byte(cp);
        } else if (cp < 0x800) {
            byte(0xC0 | (cp >> 6));
            byte(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            byte(0xE0 | (cp >> 12));
            byte(0x80 | ((cp >> 6) & 0x3F));
            byte(0x80 | (cp & 0x3F));
        } else {
            byte(0xF0 | (cp >> 18));
            byte(0x80 | ((cp >> 12) & 0x3F));
            byte(0x80 | ((cp >> 6) & 0x3F));
            byte(0x80 | (cp & 0x3F));
        }
        return true;
    }

    const char* at_;
    const char* const end_;
    builder& b_;
    int depth_left_;
};

// The stream's reader reads each value into one builder, emptied before each.
struct json_tree::stream::state {
    builder b;
    reader in;
    std::vector<bool> first;  // of each object and array begun and not ended: nothing of it read yet
    state(std::string_view text, int max_depth) : in(text, b, max_depth) {}
    void empty() {
        b.tree.nodes_.clear();
        b.tree.chars_.clear();
        b.opened.clear();
    }
};

json_tree::stream::stream(std::string_view text, int max_depth) : state_(std::make_unique<state>(text, max_depth)) {}

json_tree::stream::~stream() = default;

bool json_tree::stream::begin_object() {
    if (!state_->in.pass('{') || !state_->in.enter())
        return false;
    state_->first.push_back(true);
    return true;
}

bool json_tree::stream::begin_array() {
    if (!state_->in.pass('[') || !state_->in.enter())
        return false;
    state_->first.push_back(true);
    return true;
}

json_tree::stream::step json_tree::stream::next(char close) {
    if (state_->first.empty())
        return step::refused;
    const bool first = state_->first.back();
    state_->first.back() = false;
    if (state_->in.pass(close)) {
        state_->first.pop_back();
        state_->in.leave();
        return step::end;
    }
    return first || state_->in.pass(',') ? step::next : step::refused;
}

json_tree::stream::step json_tree::stream::next_member(std::string_view& key) {
    const step found = next('}');
    if (found != step::next)
        return found;
    const auto read_key = read();
    if (!read_key || !read_key->is_string() || !state_->in.pass(':'))
        return step::refused;
    key = read_key->string();
    return step::next;
}

json_tree::stream::step json_tree::stream::next_element() { return next(']'); }

std::optional<json_tree::value> json_tree::stream::read() {
    state_->empty();
    if (!state_->in.one_value())
        return std::nullopt;
    return state_->b.tree.root();
}

bool json_tree::stream::finish() { return state_->first.empty() && state_->in.at_end(); }

std::size_t json_tree::stream::bytes_left() const { return state_->in.bytes_left(); }

std::variant<json_tree, json_tree::refusal> json_tree::parse(std::string_view text, int max_depth) {
    // No JSON value takes less than 2 bytes a node (a number of 1 byte and its comma, "[]"), nor
    // its strings more bytes than the text, so room for that much, touched only as it fills, is
    // enough for any text the reader or the parser accepts.
    const auto sized = [&](std::size_t nodes, std::size_t string_bytes) {
        builder b;
        b.tree.nodes_.reserve(std::min(nodes, text.size() / 2 + 1));
        b.tree.chars_.reserve(std::min(string_bytes, text.size()));
        return b;
    };
    {
        builder b = sized(text.size(), text.size());
        if (reader(text, b, max_depth).read())
            return std::move(b.tree);
    }  // what the reader built goes before the parser builds again
    // The reader stops as well at a text nested too deep, which the look over it tells from one
    // that is not JSON.
    const text_scan found = scan(text, max_depth);
    if (found.too_deep)
        return refusal{true, {}};
    builder b = sized(found.nodes, found.string_bytes);
    if (!json::sax_parse(text, &b))
        return refusal{false, std::move(b.error)};
    return std::move(b.tree);
}

json_tree::kind json_tree::value::type() const { return static_cast<kind>(at().type); }

// In [[1,2],3] the inner array is node 1 and ends at 4, so next() jumps from 1 straight to the 3
// at node 4.
json_tree::value json_tree::value::next() const {
    const node& n = at();
    return value(tree_, n.type == static_cast<std::uint8_t>(kind::array) || n.type == static_cast<std::uint8_t>(kind::object)
                            ? n.a
                            : index_ + 1);
}

json_tree::value::elements_view json_tree::value::elements() const {
    if (!is_array())
        return {*this, *this};
    // The end may be one past the last node, so it is only compared, never read. An empty array
    // gives two equal positions.
    return {value(tree_, index_ + 1), value(tree_, at().a)};
}

std::size_t json_tree::value::size() const { return is_array() ? at().b : 0; }

json_tree::value json_tree::value::operator[](std::size_t index) const {
    // Neither kind nor bounds are checked here. Each step passes over a whole element, nested
    // content included.
    value v(tree_, index_ + 1);
    for (; index > 0; --index)
        v = v.next();
    return v;
}

// The view points into chars_ and isn't null-terminated. Check is_string() first, as other kinds
// use a and b for other things.
std::string_view json_tree::value::string() const {
    const node& n = at();
    return std::string_view(tree_->chars_).substr(n.a, n.b);
}

// Whole numbers beyond 2^53 may be rounded. Any other kind falls to the default and has its field
// read as a double, so check is_number() first.
double json_tree::value::number() const {
    switch (type()) {
    case kind::integer: return static_cast<double>(integer());
    case kind::unsigned_integer: return static_cast<double>(unsigned_integer());
    default: return from_bits<double>(at().a);
    }
}

// Also right for unsigned values up to 2^63 - 1; larger ones come out negative, so test
// is_number_unsigned() where they can occur.
std::int64_t json_tree::value::integer() const { return from_bits<std::int64_t>(at().a); }

std::uint64_t json_tree::value::unsigned_integer() const { return at().a; }

// The text is made anew from the stored number, so 1.50 comes back as 1.5. Whole numbers bypass
// number() to keep all their digits.
std::string json_tree::value::number_text() const {
    switch (type()) {
    case kind::integer: return json(integer()).dump();
    case kind::unsigned_integer: return json(unsigned_integer()).dump();
    default: return json(number()).dump();
    }
}

}  // namespace maxplayer
