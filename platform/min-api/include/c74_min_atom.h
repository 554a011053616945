// Symbols, atoms and atom lists, and the text form of atoms.
#pragma once

#include "max_api.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace c74::min {

// An interned name. Copies are one pointer; equal texts compare equal by pointer.
class symbol {
public:
    symbol() : sym_(gensym("")) {}
    symbol(const char* text) : sym_(gensym(text)) {}
    symbol(const std::string& text) : sym_(gensym(text.c_str())) {}
    symbol(t_symbol* sym) : sym_(sym ? sym : gensym("")) {}

    operator t_symbol*() const { return sym_; }
    const char* c_str() const { return sym_->name; }

    friend bool operator==(symbol a, symbol b) { return a.sym_ == b.sym_; }
    friend bool operator!=(symbol a, symbol b) { return a.sym_ != b.sym_; }

private:
    t_symbol* sym_;
};

// A host atom with typed construction and conversion. It adds no data, so a list of them is a
// list of host atoms.
class atom : public t_atom {
public:
    // All zero, which is ATOM_NOTHING: a list of new atoms is cleared in one pass.
    atom() : t_atom() {
        static_assert(ATOM_NOTHING == 0, "a zeroed atom holds nothing");
        clear();
    }
    atom(const t_atom& a) : t_atom(a) {}
    atom(int v) : atom(static_cast<long long>(v)) {}
    atom(long v) : atom(static_cast<long long>(v)) {}
    atom(long long v) : atom() {
        type = ATOM_LONG;
        w.l = static_cast<t_atom_long>(v);
    }
    atom(double v) : atom() {
        type = ATOM_FLOAT;
        w.f = v;
    }
    atom(symbol s) : atom() {
        type = ATOM_SYM;
        w.s = s;
    }
    atom(const char* text) : atom(symbol(text)) {}

    // The low 32 bits of the host's integer reading (two's complement wrap).
    operator int() const { return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(atom_getlong(this)))); }
    operator t_atom_long() const { return atom_getlong(this); }
    operator double() const { return atom_getfloat(this); }
    // Non-zero is true.
    operator bool() const { return type == ATOM_FLOAT ? w.f != 0.0 : atom_getlong(this) != 0; }
    operator symbol() const { return symbol(atom_getsym(this)); }

    bool is_number() const { return type == ATOM_LONG || type == ATOM_FLOAT; }

private:
    // Every byte, the padding after the type too, so that an atom copied byte for byte into memory
    // that was never cleared leaves the same bytes as one made there.
    void clear() { std::memset(static_cast<t_atom*>(this), 0, sizeof(t_atom)); }
};

static_assert(sizeof(atom) == sizeof(t_atom), "an atom list must be readable as host atoms");
static_assert(offsetof(t_atom, w) == 8 && sizeof(t_atom) == 16, "an atom is 8 bytes of type, then 8 of value");

// An atom list that keeps up to four atoms in itself and longer lists on the heap, so that the
// arguments of most messages, a handler's result and an attribute's value pass without an
// allocation. Copies keep every byte of each atom.
class atoms {
public:
    static constexpr std::size_t kept_inside = 4;

    using value_type = atom;
    using size_type = std::size_t;
    using iterator = atom*;
    using const_iterator = const atom*;

    // User-provided, so that an empty list made with {} leaves its inside memory as it is.
    atoms() noexcept {}
    atoms(std::initializer_list<atom> list) : atoms(list.begin(), list.end()) {}
    // count atoms, each a copy of value (by default nothing).
    explicit atoms(std::size_t count, const atom& value = atom()) {
        make_room(count);
        for (std::size_t i = 0; i < count; ++i)
            data_[i] = value;
        size_ = count;
    }
    // A copy of the host atoms from first up to last.
    atoms(const t_atom* first, const t_atom* last) { assign(first, last); }
    // The host atoms from first on, read where they are: no copy is made. Such a list is only
    // ever read, for as long as the host's call that gave the atoms lasts; its copies own theirs.
    static const atoms borrowed(const t_atom* first, long count) {
        return count > 0 ? atoms(first, static_cast<std::size_t>(count)) : atoms(nullptr, std::size_t{0});
    }
    atoms(const atoms& other) { assign(other.begin(), other.end()); }
    atoms(atoms&& other) noexcept { take(other); }
    atoms& operator=(const atoms& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    atoms& operator=(atoms&& other) noexcept {
        if (this != &other) {
            let_go();
            take(other);
        }
        return *this;
    }
    ~atoms() {
        if (on_heap())
            ::operator delete(data_);
    }

    // NULL for an empty list, so that reading an atom of one faults as it does in a standard vector.
    atom* data() { return size_ ? data_ : nullptr; }
    const atom* data() const { return size_ ? data_ : nullptr; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    atom* begin() { return data(); }
    atom* end() { return data() + size_; }
    const atom* begin() const { return data(); }
    const atom* end() const { return data() + size_; }
    atom& operator[](std::size_t i) { return data()[i]; }
    const atom& operator[](std::size_t i) const { return data()[i]; }
    atom& front() { return data()[0]; }
    const atom& front() const { return data()[0]; }
    atom& back() { return data()[size_ - 1]; }
    const atom& back() const { return data()[size_ - 1]; }

    void push_back(const atom& a) {
        if (size_ >= capacity_) {
            const atom copy = a;  // a may lie in the memory about to move
            grow(size_ * 2);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = a;
    }
    void clear() { size_ = 0; }

private:
    atoms(const t_atom* first, std::size_t count)
        : data_(static_cast<atom*>(const_cast<t_atom*>(first))), size_(count), capacity_(0) {}

    // Inside: capacity kept_inside; on the heap: more; borrowed: 0.
    atom* inside() { return reinterpret_cast<atom*>(inside_); }
    bool on_heap() const { return capacity_ > kept_inside; }

    // Room for count atoms, the old contents dropped.
    void make_room(std::size_t count) {
        if (capacity_ == 0)
            let_go();
        size_ = 0;
        if (count > capacity_) {
            let_go();
            data_ = static_cast<atom*>(::operator new(count * sizeof(atom)));
            capacity_ = count;
        }
    }
    void grow(std::size_t capacity) {
        capacity = capacity < kept_inside ? kept_inside * 2 : capacity;
        auto* more = static_cast<atom*>(::operator new(capacity * sizeof(atom)));
        std::memcpy(static_cast<void*>(more), data_, size_ * sizeof(atom));
        const std::size_t size = size_;
        let_go();
        data_ = more;
        capacity_ = capacity;
        size_ = size;
    }
    void assign(const t_atom* first, const t_atom* last) {
        const auto count = first < last ? static_cast<std::size_t>(last - first) : 0;
        make_room(count);
        if (count > 0)
            std::memcpy(static_cast<void*>(data_), first, count * sizeof(atom));
        size_ = count;
    }
    void take(atoms& other) noexcept {
        if (other.on_heap() || other.capacity_ == 0) {
            data_ = std::exchange(other.data_, other.inside());
            capacity_ = std::exchange(other.capacity_, kept_inside);
        } else {
            std::memcpy(inside_, other.inside_, other.size_ * sizeof(atom));
        }
        size_ = std::exchange(other.size_, 0);
    }
    void let_go() {
        if (on_heap())
            ::operator delete(data_);
        data_ = inside();
        capacity_ = kept_inside;
        size_ = 0;
    }

    atom* data_ = inside();
    std::size_t size_ = 0;
    std::size_t capacity_ = kept_inside;
    alignas(atom) unsigned char inside_[kept_inside * sizeof(atom)];
};

namespace detail {
// An atom is trivially copyable and destructible: its storage needs no constructor or destructor run.
struct atom_memory {
    atom* atoms = nullptr;
    std::size_t capacity = 0;
};
}  // namespace detail

// An atom list of a fixed length whose memory is not cleared, for a list written in full before
// it is read. Made empty it allocates nothing.
// Rationale: a reader makes such a list for each bang and lets it go after, and an allocation of a
// few KiB costs as much as filling a short list. So each thread keeps the memory of the largest
// list it let go and gives it to its next list that fits; lists alive at once never share memory.
class uninitialised_atoms {
public:
    uninitialised_atoms() = default;
    explicit uninitialised_atoms(std::size_t count) : size_(count) {
        if (count == 0)
            return;
        memory& spare = spare_here;
        if (spare.capacity >= count) {
            held_ = std::exchange(spare, memory{});
        } else {
            held_.atoms = static_cast<atom*>(::operator new(count * sizeof(atom)));
            held_.capacity = count;
        }
    }
    uninitialised_atoms(uninitialised_atoms&& other) noexcept
        : held_(std::exchange(other.held_, memory{})), size_(std::exchange(other.size_, 0)) {}
    uninitialised_atoms& operator=(uninitialised_atoms&& other) noexcept {
        if (this != &other) {
            let_go();
            held_ = std::exchange(other.held_, memory{});
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    uninitialised_atoms(const uninitialised_atoms&) = delete;
    uninitialised_atoms& operator=(const uninitialised_atoms&) = delete;
    ~uninitialised_atoms() { let_go(); }

    atom* data() { return held_.atoms; }
    const atom* data() const { return held_.atoms; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    using memory = detail::atom_memory;
    // The calling thread's spare, freed when the thread ends.
    // Rationale: a thread-local with a destructor is reached through a guard, and from a module
    // through a call into the loader at each look; a plain one in the initial-exec model reads in
    // one instruction. So the spare is plain, and the destructor that frees it is a thread-local
    // of its own, made the first time the thread keeps a spare.
    [[gnu::tls_model("initial-exec")]] static inline thread_local memory spare_here{};
    [[gnu::tls_model("initial-exec")]] static inline thread_local bool spare_freed_at_end = false;
    static void free_spare_when_thread_ends() {
        if (spare_freed_at_end)
            return;
        spare_freed_at_end = true;
        struct spare_release {
            ~spare_release() { ::operator delete(std::exchange(spare_here, memory{}).atoms); }
        };
        thread_local spare_release release;
        (void)release;
    }

    // The larger of the held memory and the thread's spare stays as the spare; the other goes.
    void let_go() {
        if (!held_.atoms)
            return;
        memory& spare = spare_here;
        if (spare.capacity < held_.capacity) {
            if (spare.atoms)  // none while the list that took it lives, as in every bang: no call then
                ::operator delete(spare.atoms);
            spare = held_;
            free_spare_when_thread_ends();
        } else {
            ::operator delete(held_.atoms);
        }
        held_ = memory{};
        size_ = 0;
    }

    memory held_;
    std::size_t size_ = 0;
};

// The console's text of one atom: integers in decimal, floats with six decimals, symbols as their
// text, objects as their class name or "NULL", the markers as ";" and ","; anything else "?".
inline std::string to_string(const t_atom& a) {
    switch (a.type) {
    case ATOM_LONG: return std::to_string(a.w.l);
    case ATOM_FLOAT: {
        char text[64];
        std::snprintf(text, sizeof text, "%f", a.w.f);
        return text;
    }
    case ATOM_SYM: return a.w.s ? a.w.s->name : "";
    case ATOM_OBJ: {
        t_symbol* cls = a.w.o ? object_classname(static_cast<t_object*>(a.w.o)) : nullptr;
        return cls ? cls->name : "NULL";
    }
    case ATOM_SEMI: return ";";
    case ATOM_COMMA: return ",";
    default: return "?";
    }
}

}  // namespace c74::min
