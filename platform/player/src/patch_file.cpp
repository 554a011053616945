// Patch files: a patcher's boxes and cords read from its JSON, and every fault in it named exactly.
#include "maxplayer/patch.h"

#include "json_tree.h"
#include "name_table.h"
#include "patch_reading.h"
#include "port_counts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

using namespace standin;

namespace maxplayer {

std::string patch_error::describe() const {
    std::string out;
    if (!file.empty())
        out += file + ": ";
    if (!box.empty())
        out += "box " + box + ": ";
    return out + what;
}

namespace {

using json = json_tree::value;
using kind = json_tree::kind;

// Patchers inside patchers are limited so that walking them cannot overflow the stack. Arrays and
// objects are limited too, however little of them is read, so that nothing built from the text can
// recurse without bound; a patch at the patcher limit takes 4 levels a patcher and fits well inside.
constexpr long max_patcher_depth = 64;
constexpr int max_json_depth = 512;
// A patch file is read whole, and its text, the tree parsed from it and the patch read from the
// tree are held at once: for each byte of the file at most 21 bytes, 1 of text, 9 of tree (a
// 16-byte node for every 2 bytes, as no JSON value takes fewer, and the bytes of its strings)
// and 11 of patch (an "outlettype" entry, "", and its comma, is a 32-byte string for 3 bytes; a
// box of 34 bytes is 216 and at most 56 of its id's table). A patch streamed holds no tree but
// that of one entry, and one whose streaming stops has let go of what it read before the tree is
// made; the room it reserves for boxes and cords is address space, touched only as they fill and
// given back once each array is read.
// Reading a patch may take at most 6 GiB, so a file larger than that allows (in whole MiB, as its
// message says) is refused before any of it is read: 292 MiB, room for a million boxes as the
// host saves them (some 210 MB).
constexpr std::uint64_t reader_bytes_per_file_byte = 21;
constexpr std::uint64_t max_reader_bytes = std::uint64_t{6} << 30;
constexpr std::uint64_t max_patch_file_bytes = (max_reader_bytes / reader_bytes_per_file_byte) >> 20 << 20;

// What is wrong: the box it is in, or "" when it is the patcher's.
struct fault {
    std::string box;
    std::string what;
};

[[noreturn]] void fail(std::string box, std::string what) {
    throw fault{std::move(box), std::move(what)};
}

std::string in_quotes(const std::string& s) { return '"' + s + '"'; }

// What a value is, to say so beside what it should have been.
std::string kind_of(const json& v) {
    switch (v.type()) {
    case kind::null: return "null";
    case kind::object: return "an object";
    case kind::array: return "an array";
    case kind::string: return "a string";
    case kind::boolean: return "a boolean";
    case kind::integer:
    case kind::unsigned_integer:
    case kind::floating: return v.number_text();
    }
    return "not a JSON value";
}

std::string string_of(const json& v, const std::string& name, const std::string& box) {
    if (!v.is_string())
        fail(box, name + " is " + kind_of(v) + ", not a string");
    return std::string(v.string());
}

// A port number or count, a whole number from 0 up (which the parser reads as unsigned); nothing
// when it is not one.
std::optional<long> count_in(const json& v) {
    if (v.is_number_unsigned() && v.unsigned_integer() <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()))
        return static_cast<long>(v.unsigned_integer());
    return std::nullopt;
}

// A port number or count, or the fault that it is not one, named.
long count_of(const json& v, const std::string& name, const std::string& box) {
    if (const auto n = count_in(v))
        return *n;
    if (!v.is_number_integer())
        fail(box, name + " is " + kind_of(v) + ", not an integer");
    fail(box, name + " is " + v.number_text() + (v.is_number_unsigned() ? ", too large" : ", below 0"));
}

// The first word of an object box's text: its class.
std::string_view first_word(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    text.remove_prefix(begin);
    return text.substr(0, text.find_first_of(blanks));
}

}  // namespace

// It reads the words itself, so that reading a patch needs no host.
std::string subpatcher_name(const patch_box& box) {
    constexpr std::string_view blanks = " \t\r\n";
    std::string_view rest(box.text);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(blanks)));
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of(blanks)));  // the class, "p"
    std::string name;
    while (!rest.empty()) {
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(blanks)));
        const std::string_view word = rest.substr(0, rest.find_first_of(blanks));
        if (!word.empty())
            name += (name.empty() ? "" : " ") + std::string(word);
        rest.remove_prefix(word.size());
    }
    return name.empty() ? box.id : name;
}

namespace {

patch_rect rect_of(const json& v, const std::string& name, const std::string& box) {
    bool numbers = v.is_array() && v.size() == 4;
    for (std::size_t i = 0; numbers && i < 4; ++i)
        numbers = v[i].is_number();
    if (!numbers)
        fail(box, name + " is not [x, y, width, height] numbers");
    return {v[0].number(), v[1].number(), v[2].number(), v[3].number()};
}

patch read_patcher(const json& patcher, long depth);

// Where an entry of a patcher's array stands, for its faults: "boxes[3]". Made only for a fault.
std::string entry_at(const char* array, std::size_t index) { return std::string(array) + "[" + std::to_string(index) + "]"; }

patch_box read_box(const json& entry, std::size_t index, long depth) {
    const auto box = entry.member("box");
    if (!box || !box->is_object())
        fail("", entry_at("boxes", index) + " has no \"box\" object");
    static constexpr std::array<std::string_view, 9> keys = {"id", "maxclass", "text", "numinlets", "numoutlets",
                                                             "outlettype", "patching_rect", "fontsize", "patcher"};
    const auto [id, maxclass, text, numinlets, numoutlets, types, rect, size, inner] = box->members(keys);
    patch_box out;
    if (!id)
        fail("", entry_at("boxes", index) + " has no \"id\"");
    if (!id->is_string())
        fail("", entry_at("boxes", index) + ": \"id\" is " + kind_of(*id) + ", not a string");
    out.id = std::string(id->string());
    if (out.id.empty())
        fail("", entry_at("boxes", index) + ": \"id\" is empty");

    if (!maxclass)
        fail(out.id, "no \"maxclass\"");
    out.maxclass = string_of(*maxclass, "\"maxclass\"", out.id);
    if (text)
        out.text = string_of(*text, "\"text\"", out.id);
    if (numinlets)
        out.inlets = count_of(*numinlets, "\"numinlets\"", out.id);
    if (numoutlets)
        out.outlets = count_of(*numoutlets, "\"numoutlets\"", out.id);
    if (types) {
        if (!types->is_array())
            fail(out.id, "\"outlettype\" is " + kind_of(*types) + ", not an array");
        std::vector<std::string> saved;
        saved.reserve(types->size());
        for (const json type : types->elements())
            saved.push_back(string_of(type, "an \"outlettype\" entry", out.id));
        out.outlet_types = std::move(saved);
    }
    if (rect)
        out.rect = rect_of(*rect, "\"patching_rect\"", out.id);
    if (size) {
        if (!size->is_number())
            fail(out.id, "\"fontsize\" is " + kind_of(*size) + ", not a number");
        out.fontsize = size->number();
    }

    const std::string_view word = first_word(out.text);
    if (out.maxclass == "newobj" && (word == "p" || word == "patcher")) {
        if (!inner)
            fail(out.id, in_quotes(std::string(word)) + " box has no patcher inside");
        if (!inner->is_object())
            fail(out.id, "\"patcher\" is " + kind_of(*inner) + ", not an object");
        if (depth == max_patcher_depth)
            fail(out.id, "patchers nested more than " + std::to_string(max_patcher_depth) + " deep");
        try {
            out.subpatch = std::make_shared<const patch>(read_patcher(*inner, depth + 1));
        } catch (fault& f) {
            // A fault of the inner patcher's own is told as this box's, or nothing would say where;
            // a box inside goes by its place, since its id alone may be another patcher's too.
            if (f.box.empty())
                throw fault{out.id, "in its patcher: " + f.what};
            throw fault{subpatcher_name(out) + "/" + f.box, std::move(f.what)};
        }
    }
    return out;
}

// One end of a cord, the index-th: [box id, port number].
std::pair<std::string, long> read_end(const json& line, const char* key, const char* port, std::size_t index) {
    const auto end = line.member(key);
    if (!end)
        fail("", entry_at("lines", index) + " has no " + in_quotes(key));
    if (!end->is_array() || end->size() != 2 || !(*end)[0].is_string())
        fail("", entry_at("lines", index) + ": " + in_quotes(key) + " is not [box id, " + port + "]");
    const json number = (*end)[1];
    const auto n = count_in(number);
    return {std::string((*end)[0].string()),
            n ? *n : count_of(number, entry_at("lines", index) + ": the " + port + " in " + in_quotes(key), "")};
}

patch_cord read_cord(const json& entry, std::size_t index) {
    const auto line = entry.member("patchline");
    if (!line || !line->is_object())
        fail("", entry_at("lines", index) + " has no \"patchline\" object");
    patch_cord cord;
    std::tie(cord.from, cord.outlet) = read_end(*line, "source", "outlet", index);
    std::tie(cord.to, cord.inlet) = read_end(*line, "destination", "inlet", index);
    return cord;
}

std::optional<json> array_member(const json& patcher, const char* key) {
    const auto array = patcher.member(key);
    if (array && !array->is_array())
        fail("", in_quotes(key) + " is " + kind_of(*array) + ", not an array");
    return array;
}

// A fault unless both ends of the cord are boxes of the patcher, whose boxes by_id finds, with the
// ports it names when their counts are saved; near is where by_id looks first (see name_table).
void check_ends(const patch& out, const name_table& by_id, const patch_cord& cord, std::size_t& near) {
    const auto from = by_id.find(cord.from, near);
    if (!from)
        fail("", "cord from box " + in_quotes(cord.from) + ", which is not in the patcher");
    const auto to = by_id.find(cord.to, near);
    if (!to)
        fail("", "cord to box " + in_quotes(cord.to) + ", which is not in the patcher");
    // Against the ports the file saved; those it did not save are the player's to check.
    const std::optional<long> outlets = out.boxes[*from].outlets, inlets = out.boxes[*to].inlets;
    if (outlets && cord.outlet >= *outlets)
        fail(cord.from, "cord from outlet " + std::to_string(cord.outlet) + " of a box with " + ports(*outlets, "outlet"));
    if (inlets && cord.inlet >= *inlets)
        fail(cord.to, "cord to inlet " + std::to_string(cord.inlet) + " of a box with " + ports(*inlets, "inlet"));
}

patch read_patcher(const json& patcher, long depth) {
    patch out;
    if (const auto window = patcher.member("rect"))
        out.window = rect_of(*window, "\"rect\"", "");
    // The index of each box by its id, viewing the ids in out.boxes, which never moves once reserved.
    const auto boxes = array_member(patcher, "boxes");
    name_table by_id(boxes ? boxes->size() : 0);
    if (boxes) {
        out.boxes.reserve(boxes->size());
        for (const json entry : boxes->elements()) {
            const patch_box& box = out.boxes.emplace_back(read_box(entry, out.boxes.size(), depth));
            if (!by_id.insert(box.id, out.boxes.size() - 1).second)
                fail("", "box id " + in_quotes(box.id) + " is used twice");
        }
    }
    if (const auto lines = array_member(patcher, "lines")) {
        out.cords.reserve(lines->size());
        std::size_t near = 0;
        for (const json entry : lines->elements()) {
            out.cords.push_back(read_cord(entry, out.cords.size()));
            check_ends(out, by_id, out.cords.back(), near);
        }
    }
    return out;
}

// The parser's message without its exception tag: "at line 1, column 2: syntax error ...".
std::string parser_message(std::string_view message) {
    if (message.substr(0, 16) == "[json.exception." && message.find("] ") != std::string_view::npos)
        message.remove_prefix(message.find("] ") + 2);
    if (message.substr(0, 12) == "parse error ")
        message.remove_prefix(12);
    return std::string(message);
}

using step = json_tree::stream::step;

// Calls take(entry) for each element of the array that starts here; false where the stream stops.
template <class Take>
bool each_element(json_tree::stream& in, const Take& take) {
    if (!in.begin_array())
        return false;
    for (step s; (s = in.next_element()) != step::end;) {
        const auto entry = s == step::next ? in.read() : std::nullopt;
        if (!entry)
            return false;
        take(*entry);
    }
    return true;
}

// The members of a patcher streamed into out: "rect", "boxes" and "lines" at most once each, the
// lines after the boxes, any others skipped. False where the stream stops or the layout differs;
// a fault is thrown.
bool stream_patcher(json_tree::stream& in, patch& out) {
    bool window = false, boxes = false, lines = false;
    std::optional<name_table> by_id;
    // No box entry takes fewer bytes than {"box":{"id":"x","maxclass":""}}, and no cord fewer than
    // 50, so the rest of the text holds at most that many: address space, touched as they fill and
    // given back once the array is read, since the patch outlives the reading.
    const auto most = [&in](std::size_t entry_bytes) { return in.bytes_left() / entry_bytes + 1; };
    std::string_view key;
    for (step s; (s = in.next_member(key)) != step::end;) {
        if (s == step::refused)
            return false;
        if (key == "rect") {
            const auto rect = window ? std::nullopt : in.read();
            if (!rect)
                return false;
            window = true;
            out.window = rect_of(*rect, "\"rect\"", "");
        } else if (key == "boxes") {
            if (boxes || lines)
                return false;
            boxes = true;
            out.boxes.reserve(most(32));
            if (!each_element(in, [&](const json& entry) { out.boxes.push_back(read_box(entry, out.boxes.size(), 1)); }))
                return false;
            out.boxes.shrink_to_fit();
            by_id.emplace(out.boxes.size());
            for (std::size_t i = 0; i < out.boxes.size(); ++i)
                if (!by_id->insert(out.boxes[i].id, i).second)
                    return false;
        } else if (key == "lines") {
            if (!boxes || lines)
                return false;
            lines = true;
            out.cords.reserve(most(50));
            if (!each_element(in, [&](const json& entry) { out.cords.push_back(read_cord(entry, out.cords.size())); }))
                return false;
            out.cords.shrink_to_fit();
            // Checked once all are read: a fault is the tree's to name anyway, and the lookups of
            // many cords in a row overlap in memory rather than wait one by one.
            std::size_t near = 0;
            for (const patch_cord& cord : out.cords)
                check_ends(out, *by_id, cord, near);
        } else if (!in.read()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Laid out as the host saves it: the document an object whose one "patcher" is an object, in which
// "rect", "boxes" and "lines" each stand at most once, the lines after the boxes. Read so, a patch
// of a million boxes needs no tree of a million boxes.
std::optional<patch> streamed_patch(std::string_view text) {
    json_tree::stream in(text, max_json_depth);
    std::optional<patch> out;
    if (!in.begin_object())
        return std::nullopt;
    std::string_view key;
    try {
        for (step s; (s = in.next_member(key)) != step::end;) {
            if (s == step::refused)
                return std::nullopt;
            if (key != "patcher") {
                if (!in.read())
                    return std::nullopt;
            } else if (out || !in.begin_object() || !stream_patcher(in, out.emplace())) {
                return std::nullopt;
            }
        }
    } catch (fault&) {
        return std::nullopt;
    }
    return in.finish() ? std::move(out) : std::nullopt;
}

outcome<patch, patch_error> patch_from_tree(std::string_view text, const std::string& file) {
    auto parsed = json_tree::parse(text, max_json_depth);
    if (const auto* refused = std::get_if<json_tree::refusal>(&parsed))
        return patch_error{file, "", refused->too_deep ? "arrays and objects nested more than " + std::to_string(max_json_depth) + " deep"
                                                       : "not a patch file: not JSON: " + parser_message(refused->message)};
    const json document = std::get<json_tree>(parsed).root();
    const auto patcher = document.member("patcher");
    if (!patcher || !patcher->is_object())
        return patch_error{file, "", "not a patch file: no \"patcher\" object at the top"};
    try {
        return read_patcher(*patcher, 1);
    } catch (fault& f) {
        return patch_error{file, std::move(f.box), std::move(f.what)};
    }
}

outcome<patch, patch_error> parse_patch(std::string_view text, const std::string& file) {
    // The parser takes a NUL byte for the end of the text and would ignore whatever follows it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        const std::string_view before = text.substr(0, nul);
        const auto line_start = before.rfind('\n');
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const auto column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
        return patch_error{file, "", "not a patch file: not JSON: at line " + std::to_string(line) + ", column " + std::to_string(column) +
                                         ": a NUL byte"};
    }
    if (auto streamed = streamed_patch(text))
        return std::move(*streamed);
    return patch_from_tree(text, file);
}

outcome<patch, patch_error> read_patch(const std::string& file) {
    auto opened = open_regular_file(file);
    if (auto* refused = std::get_if<std::string>(&opened))
        return patch_error{file, "", *refused};
    const int fd = std::get<regular_file>(opened).fd();
    const auto too_large = [&file] {
        return patch_error{file, "", "not a patch file: larger than " + std::to_string(max_patch_file_bytes >> 20) + " MiB"};
    };
    struct stat about {};
    if (::fstat(fd, &about) != 0)
        return patch_error{file, "", "cannot read the file: " + std::generic_category().message(errno)};
    if (static_cast<std::uint64_t>(about.st_size) > max_patch_file_bytes)
        return too_large();
    // Read to the end, not to the size seen, so that a file that grows meanwhile is refused too.
    std::string text;
    text.reserve(static_cast<std::size_t>(about.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return patch_error{file, "", "cannot read the file: " + std::generic_category().message(errno)};
        if (n == 0)
            break;
        if (text.size() + static_cast<std::uint64_t>(n) > max_patch_file_bytes)
            return too_large();
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return parse_patch(text, file);
}

}  // namespace maxplayer
