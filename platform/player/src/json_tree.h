// A JSON text read whole for the patch reader: every value in one array laid out in text order,
// every string in one buffer, so that a patch of a million boxes costs a few allocations instead
// of several a value, and reading it copies nothing twice.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace maxplayer {

class json_tree {
    struct node;

public:
    // The kinds the JSON library reads a value as: a whole number from 0 up is unsigned, a
    // negative one an integer, any other number floating.
    enum class kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };

    // A value in the tree, valid while the tree lives.
    class value {
    public:
        kind type() const;
        bool is_object() const { return type() == kind::object; }
        bool is_array() const { return type() == kind::array; }
        bool is_string() const { return type() == kind::string; }
        bool is_number_integer() const { return type() == kind::integer || type() == kind::unsigned_integer; }
        bool is_number_unsigned() const { return type() == kind::unsigned_integer; }
        bool is_number() const { return is_number_integer() || type() == kind::floating; }

        // The elements of an array, in order: for (value v : array.elements()). None for anything else.
        class elements_view;
        elements_view elements() const;
        std::size_t size() const;  // the elements of an array; 0 for anything else
        // An element of an array, index < size(), found by walking those before it: for short arrays.
        value operator[](std::size_t index) const;
        // The member of an object by that key; of a key given twice, the later, as the JSON
        // library keeps it. Nothing when there is none or this is not an object.
        std::optional<value> member(std::string_view key) const { return members<1>({key})[0]; }
        // The members by each of keys, as member gives them, found in one walk over the object.
        template <std::size_t N>
        std::array<std::optional<value>, N> members(const std::array<std::string_view, N>& keys) const {
            std::array<std::optional<value>, N> found;
            if (!is_object())
                return found;
            for (value k(tree_, index_ + 1); k.index_ < at().a;) {
                const value v(tree_, k.index_ + 1);
                const auto key = std::find(keys.begin(), keys.end(), k.string());
                if (key != keys.end())
                    found[static_cast<std::size_t>(key - keys.begin())] = v;
                k = v.next();
            }
            return found;
        }

        std::string_view string() const;         // a string's text
        double number() const;                   // a number as a double
        std::int64_t integer() const;            // an integer, negative or not
        std::uint64_t unsigned_integer() const;  // an unsigned integer
        std::string number_text() const;         // a number as the JSON library writes it

    private:
        friend class json_tree;
        value(const json_tree* tree, std::size_t index) : tree_(tree), index_(index) {}
        const node& at() const { return tree_->nodes_[index_]; }
        value next() const;  // the value after this one and everything inside it
        const json_tree* tree_;
        std::size_t index_;
    };

    // Why a text was refused: nested more than the depth allowed, which is seen before parsing, or
    // not JSON, in the JSON library's words.
    struct refusal {
        bool too_deep;
        std::string message;
    };
    // Reads the text; arrays and objects may nest at most max_depth deep.
    static std::variant<json_tree, refusal> parse(std::string_view text, int max_depth);

    value root() const { return value(this, 0); }

    // Reads a text a value at a time, for a reader that takes each of many values on its own
    // rather than a tree of the whole: the members of objects and the elements of arrays in text
    // order, each value read whole into a tree that lasts until the next is read. It takes what
    // parse's own reader takes; where it does not, or the text is not laid out as asked, a call
    // fails and the stream is of no more use.
    class stream {
    public:
        stream(std::string_view text, int max_depth);
        ~stream();
        stream(const stream&) = delete;
        stream& operator=(const stream&) = delete;

        // The object or the array that starts here: its '{' or '['.
        bool begin_object();
        bool begin_array();
        // What follows the '{' or '[' of the object or array begun last, or the value before:
        // the next member, its key viewed up to the next read, and the stream at its value; the
        // next element, the stream at it; the end of the object or array; or a text not taken.
        enum class step { next, end, refused };
        step next_member(std::string_view& key);
        step next_element();
        // The value that starts here, whole, valid up to the next read.
        std::optional<value> read();
        // True when nothing but blanks is left.
        bool finish();
        // The bytes not read yet.
        std::size_t bytes_left() const;

    private:
        step next(char close);
        struct state;
        std::unique_ptr<state> state_;
    };

private:
    // A value, or the key before a member's value: an object's children are its keys and values
    // in turn, each child after its parent and before the next sibling. a: a string's offset in
    // chars_, an array's or object's end (the index after everything inside it), a number's bits,
    // a boolean's 0 or 1. b: a string's length, the count of an array's or object's children.
    struct node {
        std::uint64_t a;
        std::uint64_t b : 56;
        std::uint64_t type : 8;
    };
    struct builder;  // makes the parser's events into nodes
    class reader;    // reads the text that the library would accept into a builder itself, faster

    std::vector<node> nodes_;
    std::string chars_;
};

class json_tree::value::elements_view {
public:
    class iterator {
    public:
        value operator*() const { return at_; }
        iterator& operator++() {
            at_ = at_.next();
            return *this;
        }
        bool operator!=(const iterator& other) const { return at_.index_ != other.at_.index_; }

    private:
        friend class elements_view;
        explicit iterator(value at) : at_(at) {}
        value at_;
    };
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(end_); }

private:
    friend class value;
    elements_view(value first, value end) : first_(first), end_(end) {}
    value first_, end_;
};

}  // namespace maxplayer
