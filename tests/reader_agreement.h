// Whether the patch reader's ways of reading agree: its JSON tree with what the JSON library reads
// from the same text (the same texts accepted, the same refusals word for word, and every value the
// library keeps, of a key given twice the later, of the same kind, number bits and string bytes in
// the tree), and a patch streamed with the patch read through the tree.
#pragma once

#include "json_tree.h"
#include "patch_reading.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace reader_agreement {

inline constexpr int max_depth = 512;

inline bool same_value(const maxplayer::json_tree::value& v, const nlohmann::json& j) {
    using kind = maxplayer::json_tree::kind;
    switch (j.type()) {
    case nlohmann::json::value_t::null: return v.type() == kind::null;
    case nlohmann::json::value_t::boolean:
        return v.type() == kind::boolean && v.unsigned_integer() == (j.get<bool>() ? 1u : 0u);
    case nlohmann::json::value_t::number_integer:
        return v.type() == kind::integer && v.integer() == j.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
        return v.type() == kind::unsigned_integer && v.unsigned_integer() == j.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float: {
        const double a = v.number(), b = j.get<double>();
        return v.type() == kind::floating && std::memcmp(&a, &b, sizeof a) == 0;
    }
    case nlohmann::json::value_t::string: return v.is_string() && v.string() == j.get_ref<const std::string&>();
    case nlohmann::json::value_t::array: {
        if (!v.is_array() || v.size() != j.size())
            return false;
        auto it = j.begin();
        for (const maxplayer::json_tree::value e : v.elements())
            if (!same_value(e, *it++))
                return false;
        return true;
    }
    case nlohmann::json::value_t::object:
        if (!v.is_object())
            return false;
        for (const auto& [key, member] : j.items()) {
            const auto found = v.member(key);
            if (!found || !same_value(*found, member))
                return false;
        }
        return true;
    default: return false;
    }
}

// "" when the tree and the library agree on text, else how they differ. Text that nests too deep
// or holds a NUL byte the reader never gets, and agrees.
inline std::string json_disagreement(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return {};
    const auto tree = maxplayer::json_tree::parse(text, max_depth);
    std::string library_refusal;
    nlohmann::json dom;
    try {
        dom = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        library_refusal = e.what();
    }
    if (const auto* refused = std::get_if<maxplayer::json_tree::refusal>(&tree)) {
        if (refused->too_deep)
            return {};
        if (library_refusal.empty())
            return "the tree refuses what the library accepts: " + refused->message;
        return refused->message == library_refusal ? std::string()
                                                    : "refused as \"" + refused->message + "\", by the library as \"" + library_refusal + "\"";
    }
    if (!library_refusal.empty())
        return "the tree accepts what the library refuses: " + library_refusal;
    return same_value(std::get<maxplayer::json_tree>(tree).root(), dom) ? std::string() : "the values differ";
}

inline bool same_rect(const maxplayer::patch_rect& a, const maxplayer::patch_rect& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_patch(const maxplayer::patch& a, const maxplayer::patch& b) {
    if (a.window.has_value() != b.window.has_value() || (a.window && !same_rect(*a.window, *b.window)) ||
        a.boxes.size() != b.boxes.size() || a.cords.size() != b.cords.size())
        return false;
    for (std::size_t i = 0; i < a.boxes.size(); ++i) {
        const auto &x = a.boxes[i], &y = b.boxes[i];
        if (x.id != y.id || x.maxclass != y.maxclass || x.text != y.text || x.inlets != y.inlets || x.outlets != y.outlets ||
            x.outlet_types != y.outlet_types || !same_rect(x.rect, y.rect) ||
            std::memcmp(&x.fontsize, &y.fontsize, sizeof x.fontsize) != 0 || !x.subpatch != !y.subpatch ||
            (x.subpatch && !same_patch(*x.subpatch, *y.subpatch)))
            return false;
    }
    for (std::size_t i = 0; i < a.cords.size(); ++i) {
        const auto &x = a.cords[i], &y = b.cords[i];
        if (x.from != y.from || x.outlet != y.outlet || x.to != y.to || x.inlet != y.inlet)
            return false;
    }
    return true;
}

// "" when the text is not streamed, or streamed into the patch the tree gives; else how they differ.
inline std::string patch_disagreement(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return {};
    const auto streamed = maxplayer::streamed_patch(text);
    if (!streamed)
        return {};
    const auto whole = maxplayer::patch_from_tree(text, "");
    if (const auto* error = std::get_if<maxplayer::patch_error>(&whole))
        return "streamed what the tree refuses: " + error->describe();
    return same_patch(*streamed, std::get<maxplayer::patch>(whole)) ? std::string() : "the streamed patch differs";
}

}  // namespace reader_agreement
