// Inlets and outlets. Their descriptions are the assist texts and the reference texts.
#pragma once

#include "c74_min_object.h"

#include <cstddef>
#include <string>
#include <utility>

namespace c74::min {

// An inlet. The first one declared is the object's own; objects of this layer have one. Its
// description and type are its class's; an instance holds nothing of its own.
class inlet {
public:
    inlet(object_base* owner, std::string description, std::string type = "") {
        owner->add_inlet(this, std::move(description), std::move(type));
    }
    inlet(const inlet&) = delete;
    inlet& operator=(const inlet&) = delete;
};

// An outlet. Sends are allowed on the host's main and scheduler threads. Its description and
// type are its class's.
class outlet {
public:
    // One send carries at most this many atoms.
    static constexpr std::size_t max_atoms = MAX_ATOMS_PER_SEND;

    outlet(object_base* owner, std::string description, std::string type = "") : owner_(owner) {
        owner->add_outlet(this, std::move(description), std::move(type));
    }
    outlet(const outlet&) = delete;
    outlet& operator=(const outlet&) = delete;

    // Made at creation step 4, right to left, with its class's type for it.
    void create(const std::string& type) { handle_ = outlet_new(owner_->maxobj(), type.empty() ? nullptr : type.c_str()); }

    // An integer leaves as an int.
    void send(int value) const {
        if (handle_)
            outlet_int(handle_, value);
    }

    // A list whose first atom is a number leaves as a list; otherwise its first atom names the
    // message and the rest are its arguments. An empty list sends nothing.
    void send(const atoms& list) const { send(list.data(), list.size()); }

    // The same for the size atoms from list on.
    void send(const atom* list, std::size_t size) const {
        if (!handle_ || size == 0)
            return;
        if (size > max_atoms) {
            owner_->cerr << "cannot send a list of " << static_cast<long long>(size)
                         << " atoms: one send carries at most " << static_cast<long long>(max_atoms) << endl;
            return;
        }
        const auto count = static_cast<short>(size);
        if (list->is_number())
            outlet_list(handle_, nullptr, count, list);
        else
            outlet_anything(handle_, static_cast<symbol>(*list), static_cast<short>(count - 1),
                            count > 1 ? list + 1 : nullptr);
    }

    // A message without arguments, such as "bang".
    void send(symbol selector) const {
        if (handle_)
            outlet_anything(handle_, selector, 0, nullptr);
    }

private:
    object_base* owner_;
    t_outlet* handle_ = nullptr;
};

}  // namespace c74::min
