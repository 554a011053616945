// Patch files: boxes and cords read from a patcher's JSON, subpatchers inside boxes, and the exact
// reason a malformed patch is refused.
#include "maxplayer/patch.h"
#include "name_table.h"
#include "reader_agreement.h"

#include "host_fixture.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using maxplayer::parse_patch;
using maxplayer::patch;
using maxplayer::patch_box;
using maxplayer::patch_cord;
using maxplayer::patch_error;
using maxplayer::patch_rect;

// parse_patch is handed the text itself, so this path is only a label that comes back at the front
// of a refusal. The tables below spell it out in their expected messages, so it can't change
// alone.
const std::string file = "help/a.maxhelp";

// Takes a text that ought to parse. A refusal is recorded with ADD_FAILURE, because the fatal
// ASSERT macros can't be used in a function that returns a value. The calling test therefore runs
// on with an empty patch and will usually show a second mismatch after the real reason.
patch parsed(const std::string& json) {
    auto result = parse_patch(json, file);
    if (auto* error = std::get_if<patch_error>(&result)) {
        ADD_FAILURE() << error->describe();
        return {};
    }
    // std::get on the moved variant gives up the patch by move, so the box and cord lists are not
    // copied on the way out.
    return std::get<patch>(std::move(result));
}

// Turns either outcome into one string, so a test can compare it with the expected message and see
// the unexpected one on failure. It takes the result of parse_patch and of read_patch alike.
std::string refusal(const std::variant<patch, patch_error>& result) {
    if (const auto* error = std::get_if<patch_error>(&result))
        return error->describe();
    // The expected refusals here start with a file name, so this marker can't be mistaken for one
    // of them.
    return "(parsed)";
}

// One line a box, every field of it, so that a mismatch shows which.
std::string fields(const patch_box& b) {
    // A count the file did not save prints as "-", which keeps it apart from a saved 0: a comment
    // box without ports saved reads "-/-", and one with 1 and 0 saved reads "1/0".
    auto count = [](const std::optional<long>& n) { return n ? std::to_string(*n) : std::string("-"); };
    std::string types;
    // value_or returns a new vector here, and the range-for keeps that temporary alive until the
    // loop ends.
    for (const auto& type : b.outlet_types.value_or(std::vector<std::string>{}))
        types += " \"" + type + "\"";
    // The word "types" shows that a list was saved, even an empty one: [""] gives ` types ""`, and
    // a missing list gives nothing. Of the rect only x is printed, with the six decimals of
    // std::to_string, so 30.5 becomes 30.500000. The other sides and the font size have a test of
    // their own below.
    return b.id + " " + b.maxclass + " [" + b.text + "] " + count(b.inlets) + "/" + count(b.outlets) +
           (b.outlet_types ? " types" + types : "") + " x=" + std::to_string(b.rect.x) + (b.subpatch ? " +patcher" : "");
}

// Keeps the order of the boxes, so that ElementsAre checks the order as well as the contents.
std::vector<std::string> fields(const std::vector<patch_box>& boxes) {
    std::vector<std::string> out;
    for (const auto& b : boxes)
        out.push_back(fields(b));
    return out;
}

// Writes a cord as "from:outlet -> to:inlet", with ports counted from 0. A cord from the first
// outlet of obj-4 to the second inlet of obj-7 reads "obj-4:0 -> obj-7:1".
std::vector<std::string> fields(const std::vector<patch_cord>& cords) {
    std::vector<std::string> out;
    for (const auto& c : cords)
        out.push_back(c.from + ":" + std::to_string(c.outlet) + " -> " + c.to + ":" + std::to_string(c.inlet));
    return out;
}

// A patch as saved, with the keys the loader does not read around the ones it does.
const std::string saved_patch = R"({
  "patcher": {
    "fileversion": 1, "appversion": {"major": 8, "minor": 5}, "rect": [59.0, 106.0, 640.0, 480.0],
    "boxes": [
      {"box": {"id": "obj-1", "maxclass": "newobj", "text": "print tally", "numinlets": 1, "numoutlets": 0,
               "patching_rect": [30.5, 200.0, 70.0, 22.0], "fontsize": 12.0, "style": ""}},
      {"box": {"id": "obj-2", "maxclass": "message", "text": "set 3, bang", "numinlets": 2, "numoutlets": 1,
               "outlettype": [""], "patching_rect": [30.0, 100.0, 80.0, 22.0]}},
      {"box": {"id": "obj-3", "maxclass": "comment", "text": "counts; then stops", "numinlets": 1,
               "numoutlets": 0, "patching_rect": [150.0, 20.0, 100.0, 20.0]}},
      {"box": {"id": "obj-4", "maxclass": "button", "numinlets": 1, "numoutlets": 1,
               "parameter_enable": 0, "patching_rect": [30.0, 50.0, 24.0, 24.0]}},
      {"box": {"id": "obj-5", "maxclass": "panel", "numinlets": 1, "numoutlets": 0,
               "bgcolor": [0.1, 0.2, 0.3, 1.0]}},
      {"box": {"id": "obj-6", "maxclass": "message", "text": "; tally-in bang", "numinlets": 2, "numoutlets": 1,
               "patching_rect": [300.0, 100.0, 90.0, 22.0]}},
      {"box": {"id": "obj-7", "maxclass": "newobj", "text": "pack 0 0", "numinlets": 2, "numoutlets": 1,
               "patcher": {"boxes": "a bpatcher's inside is not read"}, "patching_rect": [-12, 0, 60, 22]}}
    ],
    "lines": [
      {"patchline": {"destination": ["obj-2", 0], "source": ["obj-4", 0], "order": 1, "hidden": 0}},
      {"patchline": {"source": ["obj-2", 0], "destination": ["obj-1", 0], "midpoints": [1, 2, 3, 4]}},
      {"patchline": {"source": ["obj-4", 0], "destination": ["obj-7", 1]}}
    ],
    "dependency_cache": [], "autosave": 0
  }
})";

// Several boxes lack a key on purpose. obj-4 has no text and reads "[]", and its missing
// outlettype leaves out "types" although it has an outlet. obj-5 has no patching_rect and gets x
// 0. obj-7 holds a "patcher" that is a string, which passes because its text is "pack 0 0" and not
// "p" or "patcher", so no subpatch appears.
TEST(patch_file, keeps_every_box_with_its_saved_fields_and_every_cord_in_file_order) {
    const patch p = parsed(saved_patch);
    EXPECT_THAT(fields(p.boxes), testing::ElementsAre("obj-1 newobj [print tally] 1/0 x=30.500000",
                                                      "obj-2 message [set 3, bang] 2/1 types \"\" x=30.000000",
                                                      "obj-3 comment [counts; then stops] 1/0 x=150.000000",
                                                      "obj-4 button [] 1/1 x=30.000000",
                                                      "obj-5 panel [] 1/0 x=0.000000",
                                                      "obj-6 message [; tally-in bang] 2/1 x=300.000000",
                                                      "obj-7 newobj [pack 0 0] 2/1 x=-12.000000"));
    // The first cord is saved with its destination before its source and still runs from obj-4 to
    // obj-2, so the keys are told apart by name and not by place.
    EXPECT_THAT(fields(p.cords),
                testing::ElementsAre("obj-4:0 -> obj-2:0", "obj-2:0 -> obj-1:0", "obj-4:0 -> obj-7:1"));
}

// Checks what fields() leaves out: all four sides of a rect, and the font size. The window is the
// patcher's own "rect", while a box has "patching_rect".
TEST(patch_file, keeps_the_window_and_each_box_rect_and_font_size_for_drawing) {
    const patch p = parsed(saved_patch);
    // Fatal, because the next lines dereference the window.
    ASSERT_TRUE(p.window);
    EXPECT_EQ(std::vector<double>({p.window->x, p.window->y, p.window->width, p.window->height}),
              std::vector<double>({59, 106, 640, 480}));
    const patch_rect& print = p.boxes[0].rect;
    // The file mixes 30.5 with whole numbers, and all are read as double. These values are exact
    // in binary, so plain equality is enough.
    EXPECT_EQ(std::vector<double>({print.x, print.y, print.width, print.height}), std::vector<double>({30.5, 200, 70, 22}));
    EXPECT_EQ(p.boxes[0].fontsize, 12.0);
    // The parsed patch is a temporary that lives to the end of the whole statement, long enough to
    // read a field out of its first box.
    EXPECT_EQ(parsed(R"({"patcher": {"boxes": [{"box": {"id": "a", "maxclass": "comment", "fontsize": 9.5}}]}})")
                  .boxes[0]
                  .fontsize,
              9.5);
    // Without a "rect" the window stays unset and is not filled with zeros, so a caller can tell
    // that no size was saved.
    EXPECT_FALSE(parsed(R"({"patcher": {}})").window);
}

// A missing "boxes" or "lines" counts the same as an empty one, and neither is a fault.
TEST(patch_file, an_empty_patcher_has_no_boxes_and_no_cords) {
    for (const char* json : {R"({"patcher": {}})", R"({"patcher": {"boxes": [], "lines": []}})"}) {
        const patch p = parsed(json);
        EXPECT_TRUE(p.boxes.empty() && p.cords.empty()) << json;
    }
}

// A "p" box holding a patcher whose inlets are saved out of their left-to-right order, and a
// "patcher" box inside it in turn.
const std::string subpatch_patch = R"({"patcher": {
  "boxes": [
    {"box": {"id": "obj-1", "maxclass": "button", "numinlets": 1, "numoutlets": 1}},
    {"box": {"id": "obj-2", "maxclass": "newobj", "text": " p\tdoubler", "numinlets": 2, "numoutlets": 1,
      "patcher": {"fileversion": 1, "boxes": [
        {"box": {"id": "obj-1", "maxclass": "inlet", "numinlets": 0, "numoutlets": 1, "patching_rect": [200, 10, 30, 30]}},
        {"box": {"id": "obj-2", "maxclass": "inlet", "numinlets": 0, "numoutlets": 1, "patching_rect": [50, 10, 30, 30]}},
        {"box": {"id": "obj-3", "maxclass": "newobj", "text": "patcher", "numinlets": 1, "numoutlets": 1,
          "patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "comment", "text": "empty"}}]}}},
        {"box": {"id": "obj-4", "maxclass": "outlet", "numinlets": 1, "numoutlets": 0, "patching_rect": [50, 300, 30, 30]}}
      ], "lines": [
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}},
        {"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}
      ]}}}
  ],
  "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 1]}}]
}})";

// Ids need to be unique only within one patcher: obj-1 and obj-2 occur both outside and inside
// here without clashing. The text " p\tdoubler" is still taken for a "p" box, despite the space
// before the word and the tab after it.
TEST(patch_file, reads_the_patcher_inside_a_subpatcher_box_with_its_own_ids) {
    const patch p = parsed(subpatch_patch);
    ASSERT_EQ(p.boxes.size(), 2u);
    EXPECT_EQ(p.boxes[0].subpatch, nullptr);
    // Fatal, since the reference below is taken through this pointer. The inner patch belongs to
    // the box, so `inner` is good only as long as `p` is.
    ASSERT_NE(p.boxes[1].subpatch, nullptr);
    const patch& inner = *p.boxes[1].subpatch;
    // The inlets stay in file order, x 200 before x 50. Reading does not sort them from left to
    // right, so code that numbers inlets by position can't take it from the order of the boxes.
    EXPECT_THAT(fields(inner.boxes), testing::ElementsAre("obj-1 inlet [] 0/1 x=200.000000",
                                                          "obj-2 inlet [] 0/1 x=50.000000",
                                                          "obj-3 newobj [patcher] 1/1 x=0.000000 +patcher",
                                                          "obj-4 outlet [] 1/0 x=50.000000"));
    EXPECT_THAT(fields(inner.cords), testing::ElementsAre("obj-2:0 -> obj-3:0", "obj-3:0 -> obj-4:0"));
    ASSERT_NE(inner.boxes[2].subpatch, nullptr);
    // The second level is opened by the word "patcher" alone. Its comment box saved no ports and
    // no rect, hence "-/-" and x 0.
    EXPECT_THAT(fields(inner.boxes[2].subpatch->boxes), testing::ElementsAre("obj-1 comment [empty] -/- x=0.000000"));
    EXPECT_THAT(fields(p.cords), testing::ElementsAre("obj-1:0 -> obj-2:1"));
}

// A patcher whose only box is a "p" box holding `inside` at the given depth of patchers.
std::string nested(int patchers, const std::string& inside = R"({"boxes": []})") {
    // `inside` is the innermost patcher object, without the "patcher" key in front of it.
    std::string json = inside;
    // Starts at 1 because `inside` is itself a patcher: nested(1) only wraps it at the top, and
    // nested(3) puts two "p" boxes around it.
    for (int i = 1; i < patchers; ++i)
        json = R"({"boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "p", "patcher": )" + json + "}}]}";
    return R"({"patcher": )" + json + "}";
}

// The last depth that is taken; patchers_nested_65_deep below is the first refused. Each further
// patcher adds four brackets (its own object, the boxes array, the entry and the box), so 64
// patchers reach 255 levels. That is well under the separate limit of 512 on arrays and objects,
// which therefore doesn't interfere with this one.
TEST(patch_file, patchers_nest_64_deep) {
    const patch p = parsed(nested(64));
    int depth = 1;
    // Goes down through the first box of each patcher and stops at the innermost one, which has no
    // boxes. The outermost patcher is already counted by the starting 1, so 63 steps make 64.
    for (const patch* at = &p; !at->boxes.empty(); at = at->boxes[0].subpatch.get())
        ++depth;
    EXPECT_EQ(depth, 64);
}

// A patcher of a box "obj-1" with 1 inlet and 1 outlet and the given other boxes and cords.
std::string patcher_with(const std::string& boxes, const std::string& lines = "[]") {
    // obj-1 is always entry 0, so the first box a caller adds is boxes[1] in the messages. Its
    // single inlet and outlet make port 0 the only good one. The separating comma is left out when
    // no box is added, as JSON allows none there.
    return R"({"boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "t b", "numinlets": 1,
           "numoutlets": 1}})" + (boxes.empty() ? "" : ", " + boxes) + R"(], "lines": )" + lines + "}";
}

// The same patcher as a whole file. patcher_with is kept apart from it so that the bare object can
// also be put inside a box.
std::string with(const std::string& boxes, const std::string& lines = "[]") {
    return R"({"patcher": )" + patcher_with(boxes, lines) + "}";
}

// A box obj-2 of class newobj with more keys spliced in as raw JSON, right or wrong. They follow a
// comma, so `keys` needs at least one key: an empty string leaves the comma hanging and the text
// is not JSON.
std::string box_with(const std::string& keys) {
    return R"({"box": {"id": "obj-2", "maxclass": "newobj", )" + keys + "}}";
}

// Gives the whole "lines" array with one entry, so faults in it are reported at lines[0]. Both
// ends are raw JSON, which lets a case pass a string or a list of the wrong length.
std::string cord(const std::string& source, const std::string& destination) {
    return R"([{"patchline": {"source": )" + source + R"(, "destination": )" + destination + "}}]";
}

// The depth of arrays and objects counts brackets outside strings only: a patcher holding `value`
// under a key it does not read.
std::string holding(const std::string& value) { return R"({"patcher": {"gridsize": )" + value + R"(, "boxes": []}})"; }

// Opens `deep` arrays inside one another and closes them all: arrays(2) is "[[]]".
std::string arrays(int deep) { return std::string(static_cast<std::size_t>(deep), '[') + std::string(static_cast<std::size_t>(deep), ']'); }

// An aggregate with a base class: the braces of a case fill named_case first, then the members
// here in order.
struct depth_case : named_case {
    std::string json;
    bool refused;
};

class json_depth : public testing::TestWithParam<depth_case> {};

TEST_P(json_depth, counts_the_brackets_outside_strings) {
    const std::string deep = "help/a.maxhelp: arrays and objects nested more than 512 deep";
    // Compares the whole message, so a text refused for another reason, such as bad JSON, does not
    // count as refused for its depth.
    EXPECT_EQ(refusal(parse_patch(GetParam().json, file)), GetParam().refused ? deep : "(parsed)");
}

// With the two outer levels, 510 arrays make 512 and pass, and 511 make 513 and fail. In the
// escaped quote case, a scan that ended the string at \" would count 600 braces that are only
// text. In the escaped backslash case the string really does end after \\, and a scan that took
// the next quote as escaped would miss the arrays, which reach 603 levels.
INSTANTIATE_TEST_SUITE_P(
    cases, json_depth,
    testing::Values(
        // The patcher and its object take two levels.
        depth_case{"at_the_limit", holding(arrays(510)), false},
        depth_case{"one_past_the_limit", holding(arrays(511)), true},
        depth_case{"brackets_in_a_string", holding('"' + std::string(600, '[') + '"'), false},
        depth_case{"brackets_after_an_escaped_quote", holding(R"("\")" + std::string(600, '{') + '"'), false},
        depth_case{"arrays_after_an_escaped_backslash", holding(R"(["\\", )" + arrays(600) + "]"), true}),
    case_name{});

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// `error` is the full text of describe(), file name included, so rewording a message in the reader
// means changing its cases here.
struct malformed_case : named_case {
    std::string json;
    std::string error;
};

class malformed : public testing::TestWithParam<malformed_case> {};

// One test body serves the three tables below, for the document, its boxes and its cords. Their
// prefixes keep the test names apart, and within a table each case needs its own name.
TEST_P(malformed, is_refused_with_what_is_wrong_and_where) {
    EXPECT_EQ(refusal(parse_patch(GetParam().json, file)), GetParam().error);
}

// Positions count from 1 and point at the offending byte: the bad UTF-8 byte is the 25th of its
// line. The NUL case gives the length 17 because a string built from a plain literal would end at
// the NUL; the patch before it is complete and the text is still refused. The 100000 arrays have
// no "patcher" at the top either, yet the depth is what gets reported. Where a value has the wrong
// kind, containers and strings are named by kind, and numbers by their value.
INSTANTIATE_TEST_SUITE_P(
    document, malformed,
    testing::Values(
        malformed_case{"empty", "", "help/a.maxhelp: not a patch file: not JSON: at line 1, column 1: syntax error while parsing value - "
                                    "unexpected end of input; expected '[', '{', or a literal"},
        malformed_case{"trailing_comma", "{\"patcher\": {},\n}",
                       "help/a.maxhelp: not a patch file: not JSON: at line 2, column 1: syntax error while parsing object key - "
                       "unexpected '}'; expected string literal"},
        malformed_case{"ill_formed_utf8", "{\"patcher\": {\"boxes\": [\"\xff\"]}}",
                       "help/a.maxhelp: not a patch file: not JSON: at line 1, column 25: syntax error while parsing value - "
                       "invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
        malformed_case{"nul_byte_after_the_patch", std::string("{\"patcher\": {}}\n\0", 17) + "]",
                       "help/a.maxhelp: not a patch file: not JSON: at line 2, column 1: a NUL byte"},
        malformed_case{"number_too_large_for_a_double", R"({"patcher": {"rect": 1e999}})",
                       "help/a.maxhelp: not a patch file: not JSON: number overflow parsing '1e999'"},
        malformed_case{"arrays_too_deep", std::string(100000, '[') + std::string(100000, ']'),
                       "help/a.maxhelp: arrays and objects nested more than 512 deep"},
        malformed_case{"objects_too_deep_in_an_ignored_key", nested(1, R"({"gridsize": )" + std::string(600, '[') +
                                                                           std::string(600, ']') + "}"),
                       "help/a.maxhelp: arrays and objects nested more than 512 deep"},
        malformed_case{"top_is_an_array", R"([{"patcher": {}}])", "help/a.maxhelp: not a patch file: no \"patcher\" object at the top"},
        malformed_case{"no_patcher", R"({"boxes": []})", "help/a.maxhelp: not a patch file: no \"patcher\" object at the top"},
        malformed_case{"patcher_is_a_string", R"({"patcher": "x"})", "help/a.maxhelp: not a patch file: no \"patcher\" object at the top"},
        malformed_case{"boxes_is_an_object", R"({"patcher": {"boxes": {}}})",
                       "help/a.maxhelp: \"boxes\" is an object, not an array"},
        malformed_case{"lines_is_null", R"({"patcher": {"lines": null}})",
                       "help/a.maxhelp: \"lines\" is null, not an array"}),
    case_name{});

// Until its id is known, a box goes by its index, then by its id. 9223372036854775808 is 2^63, one
// more than a 64-bit long holds. nested(65) has 64 "p" boxes, and the last of them, which holds
// the 65th patcher, is the one named: 63 times "obj-1/" and a final "obj-1". A place uses a
// subpatcher's words if it has some ("timing/obj-2") and otherwise its id. A fault of the inner
// patcher itself is put on the box that holds it, with "in its patcher".
INSTANTIATE_TEST_SUITE_P(
    boxes, malformed,
    testing::Values(
        malformed_case{"entry_without_box", with(R"({"patchline": {}})"), "help/a.maxhelp: boxes[1] has no \"box\" object"},
        malformed_case{"box_is_a_list", with(R"({"box": [1]})"), "help/a.maxhelp: boxes[1] has no \"box\" object"},
        malformed_case{"no_id", with(R"({"box": {"maxclass": "newobj"}})"), "help/a.maxhelp: boxes[1] has no \"id\""},
        malformed_case{"id_is_a_number", with(R"({"box": {"id": 2}})"),
                       "help/a.maxhelp: boxes[1]: \"id\" is 2, not a string"},
        malformed_case{"empty_id", with(R"({"box": {"id": ""}})"), "help/a.maxhelp: boxes[1]: \"id\" is empty"},
        malformed_case{"id_used_twice", with(R"({"box": {"id": "obj-1", "maxclass": "comment"}})"),
                       "help/a.maxhelp: box id \"obj-1\" is used twice"},
        malformed_case{"no_maxclass", with(R"({"box": {"id": "obj-2", "text": "t b"}})"),
                       "help/a.maxhelp: box obj-2: no \"maxclass\""},
        malformed_case{"maxclass_is_null", with(R"({"box": {"id": "obj-2", "maxclass": null}})"),
                       "help/a.maxhelp: box obj-2: \"maxclass\" is null, not a string"},
        malformed_case{"text_is_a_number", with(box_with(R"("text": 3)")),
                       "help/a.maxhelp: box obj-2: \"text\" is 3, not a string"},
        malformed_case{"numinlets_is_a_string", with(box_with(R"("numinlets": "1")")),
                       "help/a.maxhelp: box obj-2: \"numinlets\" is a string, not an integer"},
        malformed_case{"numoutlets_has_a_fraction", with(box_with(R"("numoutlets": 1.5)")),
                       "help/a.maxhelp: box obj-2: \"numoutlets\" is 1.5, not an integer"},
        malformed_case{"numoutlets_is_negative", with(box_with(R"("numoutlets": -1)")),
                       "help/a.maxhelp: box obj-2: \"numoutlets\" is -1, below 0"},
        malformed_case{"numinlets_past_a_long", with(box_with(R"("numinlets": 9223372036854775808)")),
                       "help/a.maxhelp: box obj-2: \"numinlets\" is 9223372036854775808, too large"},
        malformed_case{"outlettype_is_a_string", with(box_with(R"("outlettype": "int")")),
                       "help/a.maxhelp: box obj-2: \"outlettype\" is a string, not an array"},
        malformed_case{"outlettype_of_numbers", with(box_with(R"("outlettype": [1])")),
                       "help/a.maxhelp: box obj-2: an \"outlettype\" entry is 1, not a string"},
        malformed_case{"rect_too_short", with(box_with(R"("patching_rect": [1, 2, 3])")),
                       "help/a.maxhelp: box obj-2: \"patching_rect\" is not [x, y, width, height] numbers"},
        malformed_case{"rect_of_strings", with(box_with(R"("patching_rect": ["1", 2, 3, 4])")),
                       "help/a.maxhelp: box obj-2: \"patching_rect\" is not [x, y, width, height] numbers"},
        malformed_case{"fontsize_is_a_string", with(box_with(R"("fontsize": "12")")),
                       "help/a.maxhelp: box obj-2: \"fontsize\" is a string, not a number"},
        malformed_case{"window_rect_of_two", R"({"patcher": {"rect": [640, 480]}})",
                       "help/a.maxhelp: \"rect\" is not [x, y, width, height] numbers"},
        malformed_case{"p_box_without_patcher", with(box_with(R"("text": "p inner")")),
                       "help/a.maxhelp: box obj-2: \"p\" box has no patcher inside"},
        malformed_case{"patcher_box_with_a_list_inside", with(box_with(R"("text": "patcher", "patcher": [])")),
                       "help/a.maxhelp: box obj-2: \"patcher\" is an array, not an object"},
        malformed_case{"patchers_nested_65_deep", nested(65),
                       "help/a.maxhelp: box " + repeated("obj-1/", 63) + "obj-1: patchers nested more than 64 deep"},
        // A box inside goes by its place: its id is unique only within its own patcher.
        malformed_case{"box_fault_inside_a_subpatcher", nested(3, patcher_with(box_with(R"("numinlets": true)"))),
                       "help/a.maxhelp: box obj-1/obj-1/obj-2: \"numinlets\" is a boolean, not an integer"},
        malformed_case{"box_fault_inside_a_named_subpatcher",
                       with(box_with(R"("text": "p timing", "patcher": )" + patcher_with(box_with(R"("numinlets": true)")))),
                       "help/a.maxhelp: box timing/obj-2: \"numinlets\" is a boolean, not an integer"},
        malformed_case{"patcher_fault_inside_a_subpatcher",
                       with(box_with(R"("text": "p", "patcher": {"boxes": [], "lines": 0})")),
                       "help/a.maxhelp: box obj-2: in its patcher: \"lines\" is 0, not an array"}),
    case_name{});

// A cord with a malformed entry goes by its index, one to an unknown box by that id, and one to a
// port that isn't there by the box concerned. Ports count from 0, so outlet 1 of a box with 1
// outlet is already past the end. In the last case obj-1 does exist, but in the outer patcher: a
// cord reaches only boxes of its own patcher.
INSTANTIATE_TEST_SUITE_P(
    cords, malformed,
    testing::Values(
        malformed_case{"entry_without_patchline", with("", R"([{"box": {}}])"),
                       "help/a.maxhelp: lines[0] has no \"patchline\" object"},
        malformed_case{"no_destination", with("", R"([{"patchline": {"source": ["obj-1", 0]}}])"),
                       "help/a.maxhelp: lines[0] has no \"destination\""},
        malformed_case{"source_is_a_string", with("", cord(R"("obj-1")", R"(["obj-1", 0])")),
                       "help/a.maxhelp: lines[0]: \"source\" is not [box id, outlet]"},
        malformed_case{"source_of_three", with("", cord(R"(["obj-1", 0, 0])", R"(["obj-1", 0])")),
                       "help/a.maxhelp: lines[0]: \"source\" is not [box id, outlet]"},
        malformed_case{"destination_box_is_a_number", with("", cord(R"(["obj-1", 0])", R"([1, 0])")),
                       "help/a.maxhelp: lines[0]: \"destination\" is not [box id, inlet]"},
        malformed_case{"outlet_is_a_string", with("", cord(R"(["obj-1", "0"])", R"(["obj-1", 0])")),
                       "help/a.maxhelp: lines[0]: the outlet in \"source\" is a string, not an integer"},
        malformed_case{"inlet_is_negative", with("", cord(R"(["obj-1", 0])", R"(["obj-1", -1])")),
                       "help/a.maxhelp: lines[0]: the inlet in \"destination\" is -1, below 0"},
        malformed_case{"inlet_has_a_fraction", with("", cord(R"(["obj-1", 0])", R"(["obj-1", 0.5])")),
                       "help/a.maxhelp: lines[0]: the inlet in \"destination\" is 0.5, not an integer"},
        malformed_case{"from_a_missing_box", with("", cord(R"(["obj-9", 0])", R"(["obj-1", 0])")),
                       "help/a.maxhelp: cord from box \"obj-9\", which is not in the patcher"},
        malformed_case{"to_a_missing_box", with("", cord(R"(["obj-1", 0])", R"(["obj-9", 0])")),
                       "help/a.maxhelp: cord to box \"obj-9\", which is not in the patcher"},
        malformed_case{"from_an_outlet_past_the_count", with("", cord(R"(["obj-1", 1])", R"(["obj-1", 0])")),
                       "help/a.maxhelp: box obj-1: cord from outlet 1 of a box with 1 outlet"},
        malformed_case{"to_an_inlet_past_the_count", with(box_with(R"("numinlets": 2)"), cord(R"(["obj-1", 0])", R"(["obj-2", 2])")),
                       "help/a.maxhelp: box obj-2: cord to inlet 2 of a box with 2 inlets"},
        malformed_case{"to_a_box_without_inlets", with(box_with(R"("text": "x", "numinlets": 0)"), cord(R"(["obj-1", 0])", R"(["obj-2", 0])")),
                       "help/a.maxhelp: box obj-2: cord to inlet 0 of a box with no inlets"},
        malformed_case{"to_a_box_of_another_patcher",
                       with(box_with(R"("text": "p", "patcher": {"boxes": [{"box": {"id": "obj-3", "maxclass": "inlet", "numoutlets": 1}}], "lines": [{"patchline": {"source": ["obj-3", 0], "destination": ["obj-1", 0]}}]})")),
                       "help/a.maxhelp: box obj-2: in its patcher: cord to box \"obj-1\", which is not in the patcher"}),
    case_name{});

// What a patch reads as follows the JSON library's reading: of a key given twice the later counts,
// whatever the earlier held; escapes are undone; values the reader skips may hold anything.
struct reading_case : named_case {
    std::string json;
    std::string read;  // the boxes' ids and the cords, or the refusal
};

class json_reading : public testing::TestWithParam<reading_case> {};

// `read` starts as the refusal and is rebuilt only if there is a patch. An empty expected string
// therefore means a patch without boxes or cords, not a failure. Each id and cord is followed by a
// space, so the expected strings end in one.
TEST_P(json_reading, reads_as_the_json_library_does) {
    const auto result = parse_patch(GetParam().json, file);
    std::string read = refusal(result);
    if (const auto* p = std::get_if<patch>(&result)) {
        read.clear();
        for (const auto& b : p->boxes)
            read += b.id + " ";
        for (const auto& c : fields(p->cords))
            read += c + " ";
    }
    EXPECT_EQ(read, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    cases, json_reading,
    testing::Values(
        reading_case{"later_boxes_over_a_malformed_one", R"({"patcher": {"boxes": {"box": 1}, "boxes": []}})", ""},
        reading_case{"later_boxes_malformed", R"({"patcher": {"boxes": [], "boxes": 5}})",
                     "help/a.maxhelp: \"boxes\" is 5, not an array"},
        reading_case{"later_patcher_at_the_top", R"({"patcher": 1, "x": [], "patcher": {}})", ""},
        reading_case{"later_id_of_a_box", with(R"({"box": {"id": "obj-1", "maxclass": "comment", "id": "obj-2"}})"),
                     "obj-1 obj-2 "},
        reading_case{"escaped_id_found_by_a_cord",
                     with(R"({"box": {"id": "obj-\u0032", "maxclass": "comment", "numinlets": 1}})", cord(R"(["obj-1", 0])", R"(["obj\u002d2", 0])")),
                     "obj-1 obj-2 obj-1:0 -> obj-2:0 "},
        reading_case{"lines_before_boxes_and_skipped_values_between",
                     R"({"patcher": {"lines": [{"patchline": {"x": {"y": [[], {}]}, "destination": ["b", 0], "z": [1, [2]], "source": ["a", 0]}}],
                        "gridsize": [{}, [[]]], "boxes": [{"box": {"q": {}, "id": "a", "maxclass": "button"}}, {"box": {"id": "b", "r": [[1]], "maxclass": "button"}}]}})",
                     "a b a:0 -> b:0 "}),
    case_name{});

// The name a subpatcher's boxes go by in their places: its words after "p", or its id.
TEST(patch_file, names_a_subpatcher_by_its_words_or_its_id) {
    // Only the id, class and text are set; the name is had without a patcher inside the box.
    const auto name = [](const std::string& text) {
        patch_box box;
        box.id = "obj-4";
        box.maxclass = "newobj";
        box.text = text;
        return maxplayer::subpatcher_name(box);
    };
    EXPECT_EQ(name("p basic"), "basic");
    // Runs of blanks, tabs included, become one space, and those at either end are dropped. With
    // no word left after "p" or "patcher" the id is used, so the name is never empty in these
    // cases.
    EXPECT_EQ(name(" p\ttwo   words \n"), "two words");
    EXPECT_EQ(name("patcher"), "obj-4");
    EXPECT_EQ(name("p  "), "obj-4");
}

// A box that saved no ports leaves its cords for the player to check against the object it makes.
TEST(patch_file, takes_the_cords_of_a_box_that_saved_no_ports) {
    // Inlet 3 is accepted because obj-2 saved no count to hold it against. With "numinlets": 2
    // saved, a cord to inlet 2 is refused, as the table of cords shows.
    const patch p = parsed(with(box_with(R"("text": "x")"), cord(R"(["obj-1", 0])", R"(["obj-2", 3])")));
    EXPECT_THAT(fields(p.cords), testing::ElementsAre("obj-1:0 -> obj-2:3"));
}

TEST(patch_error, names_the_box_only_when_there_is_one) {
    // The extra parentheses are needed: the preprocessor would otherwise split the braces at their
    // commas and hand EXPECT_EQ too many arguments.
    EXPECT_EQ((patch_error{"help/a.maxhelp", "obj-3", "what"}.describe()), "help/a.maxhelp: box obj-3: what");
    EXPECT_EQ((patch_error{"help/a.maxhelp", "", "what"}.describe()), "help/a.maxhelp: what");
}

class read_patch_test : public testing::Test {
protected:
    // Runs after a failed ASSERT too, so files a test leaves behind go with the folder.
    void TearDown() override { std::filesystem::remove_all(folder); }
    // GoogleTest builds a new fixture object for every test, so the call is made afresh each time,
    // before the test body starts.
    const std::filesystem::path folder = new_scratch_folder("patch_file_test");
};

TEST_F(read_patch_test, reads_the_patch_in_a_file) {
    const std::string path = (folder / "a.maxpat").string();
    // The stream is a temporary and closes at the end of this statement, so the text is on file
    // before read_patch opens it. Binary mode keeps the bytes as they are on every platform.
    std::ofstream(path, std::ios::binary) << subpatch_patch;
    const auto result = maxplayer::read_patch(path);
    // Fatal, because std::get below would throw if the result were a refusal.
    ASSERT_TRUE(std::holds_alternative<patch>(result)) << refusal(result);
    EXPECT_THAT(fields(std::get<patch>(result).cords), testing::ElementsAre("obj-1:0 -> obj-2:1"));
}

TEST_F(read_patch_test, names_the_file_it_cannot_read_and_why) {
    const std::string missing = (folder / "missing.maxpat").string();
    // The words after "cannot read the file" are the system's own for a missing file, in the form
    // POSIX systems give them.
    EXPECT_EQ(refusal(maxplayer::read_patch(missing)), missing + ": cannot read the file: No such file or directory");
    EXPECT_EQ(refusal(maxplayer::read_patch(folder.string())), folder.string() + ": is a folder, not a file");
    // A file far larger than any patch (sparse here, so it costs no disk) is refused, not read whole.
    const std::string huge = (folder / "huge.maxpat").string();
    // resize_file works only on a file that exists, so an empty one is made and closed first.
    std::ofstream(huge, std::ios::binary).close();
    // 1 << 30 bytes is 1024 MiB, well past the limit of 292.
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    EXPECT_EQ(refusal(maxplayer::read_patch(huge)), huge + ": not a patch file: larger than 292 MiB");
}

// The largest file reading takes is one whose text, tree and patch fit the memory reading may
// take: 292 MiB. A file of that size is read (its NUL bytes are what is wrong with it); a byte
// more is refused by its size before any of it is read. Sparse files, so that they cost no disk.
TEST_F(read_patch_test, reads_a_file_up_to_the_largest_a_patch_may_be) {
    // 292 MiB is 306184192 bytes. The limit is written out again here, so a change to the reader's
    // limit has to be made here and in the messages too.
    constexpr std::uintmax_t limit = std::uintmax_t{292} << 20;
    // The unwritten part of a file reads as zeros, so the file at the limit fails at its very
    // first byte, which proves that it was read. One byte more gives the size message instead. The
    // shifts are done in uintmax_t because 1 << 40 does not fit a 32-bit int.
    const std::pair<std::uintmax_t, std::string> cases[] = {
        {limit, "not a patch file: not JSON: at line 1, column 1: a NUL byte"},
        {limit + 1, "not a patch file: larger than 292 MiB"},
        {std::uintmax_t{1} << 40, "not a patch file: larger than 292 MiB"},
    };
    for (const auto& [size, refused] : cases) {
        const std::string path = (folder / ("sized-" + std::to_string(size) + ".maxpat")).string();
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        EXPECT_EQ(refusal(maxplayer::read_patch(path)), path + ": " + refused) << size;
        // Removed at once, so that no two of these files exist together even where the file system
        // gives them real space.
        std::filesystem::remove(path);
    }
}

// Here the fault lies in the contents, and the message still starts with the path given to
// read_patch, as parse_patch does with its label.
TEST_F(read_patch_test, names_the_file_in_what_is_wrong_inside_it) {
    const std::string path = (folder / "b.maxhelp").string();
    std::ofstream(path, std::ios::binary) << R"({"patcher": {"boxes": 1}})";
    EXPECT_EQ(refusal(maxplayer::read_patch(path)), path + ": \"boxes\" is 1, not an array");
}

// A patch is streamed, without a tree of the whole text, when it is laid out as the host saves it,
// as the package's help patches and the fuzzer's seeds are, and the patch is the one the tree
// gives; a text laid out otherwise, or at fault, is left to the tree, which reads it whole.
TEST(patch_reading, streams_a_patch_as_saved_into_the_patch_the_tree_reads) {
    std::vector<std::string> saved;
    for (const char* folder : {"help", "tests/fuzz/patch_corpus"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(test_paths::source_dir) / folder))
            if (entry.path().extension() == ".maxhelp" || entry.path().extension() == ".maxpat") {
                std::ifstream in(entry.path(), std::ios::binary);
                saved.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
    // Adds a patch with keys set by hand: two outlet types, a font size written as an integer, and
    // a cord between the last outlet of one box and the last inlet of another, the highest ports
    // that are still allowed.
    saved.push_back(with(box_with(R"("numinlets": 1, "numoutlets": 2, "outlettype": ["", "bang"], "fontsize": 10)") + ", " +
                             R"({"box": {"id": "obj-3", "maxclass": "message", "text": "set 1", "numinlets": 2}})",
                         cord(R"(["obj-2", 1])", R"(["obj-3", 1])")));
    // One text was added by hand, so at least three must have come from the folders. Without this,
    // empty folders would let the loop pass having checked almost nothing.
    ASSERT_GE(saved.size(), 4u);
    for (const std::string& text : saved) {
        // Checked apart from the agreement below, so that a patch in the saved layout which falls
        // back to the tree shows up as a failure even though the result would be the same.
        EXPECT_TRUE(maxplayer::streamed_patch(text).has_value()) << text;
        EXPECT_EQ(reader_agreement::patch_disagreement(text), "") << text;
    }
    // Having no value is not a refusal. "lines" before "boxes" and a key given twice are fine for
    // parse_patch, and only the layout sends them to the tree. Others, like a number for "boxes"
    // or a cord from outlet 1 of a box with 1 outlet, are faults, which the tree then gets to
    // report.
    const std::string left_to_the_tree[] = {
        R"({"patcher": {"lines": [], "boxes": []}})", R"({"patcher": {"lines": []}})",
        R"({"patcher": {"boxes": []}, "patcher": {"boxes": []}})", R"({"patcher": {"boxes": [], "boxes": []}})",
        R"({"patcher": {"rect": [0, 0, 1, 1], "rect": [0, 0, 2, 2]}})", R"({"patcher": {"boxes": 5}})", R"({"patcher": []})",
        "[]", "{}", R"({"patcher": {}} x)", with(box_with("") + ", " + box_with("")),
        with(box_with(R"("numoutlets": 1)"), cord(R"(["obj-1", 1])", R"(["obj-2", 0])"))};
    for (const std::string& text : left_to_the_tree)
        EXPECT_FALSE(maxplayer::streamed_patch(text).has_value()) << text;
}

}  // namespace

// The box table is sized from a count of the boxes; one told too few still takes every name.
TEST(name_table, takes_every_name_whatever_room_it_was_given) {
    // No room at all, far too little, and exactly enough for the 5000 names, so the first two make
    // the table grow while it is being filled.
    for (const std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{5000}}) {
        std::vector<std::string> names;
        for (int i = 0; i < 5000; ++i)
            names.push_back("obj-" + std::to_string(i));
        maxplayer::name_table table(room);
        // insert returns the value held for the name and whether it was new.
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(table.insert(names[i], i).second) << names[i];
        // A name already there keeps its first value: 7 comes back with false, and the 99 is
        // dropped. The loop below would also catch it if the 99 had been stored.
        EXPECT_EQ(table.insert("obj-7", 99), std::make_pair(std::size_t{7}, false));
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(table.find(names[i]), i) << "room " << room;
        // The first name past the inserted ones, alike in form to those that are there, must come
        // back as nothing.
        EXPECT_EQ(table.find("obj-5000"), std::nullopt);
        // Where a lookup looks first, after the one before, leads it to the same values in any order.
        std::size_t near = 0;
        // First in the order of insertion, then backwards, so the place to look first is of help
        // in one pass and misleading in the other. Neither may change an answer.
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(table.find(names[i], near), i) << names[i];
        // The test comes before the decrement, so the body sees 4999 down to 0 and the unsigned
        // index never wraps inside it.
        for (std::size_t i = names.size(); i-- > 0;)
            EXPECT_EQ(table.find(names[i], near), i) << names[i];
        // 5007 is past every value in the table. Such a starting place must still find a name that
        // is there, and give nothing for one that isn't.
        near = names.size() + 7;
        EXPECT_EQ(table.find("obj-3", near), 3u);
        EXPECT_EQ(table.find("obj-5000", near), std::nullopt);
    }
}

// The patch reader's own JSON reader takes what the JSON library takes, reads it as the library
// does and leaves the rest to the library, which says what is wrong: numbers at the edges of their
// kinds, every escape, UTF-8 at the edges of what is allowed, and texts that are just not JSON.
TEST(json_tree, reads_what_the_json_library_reads) {
    const std::string texts[] = {
        R"([0, -0, 1, -1, 1.5, -0.0, 1e2, 1E-2, 2.5e+3, 18446744073709551615, 18446744073709551616, -9223372036854775808,
            -9223372036854775809, 1e-400, 123456789012345678901234567890, 0.1, 5e-324])",
        "1e999", "-1e999", "01", "1.", ".5", "-", "1e", "1e+", "+1", "-a", "2x", "[1,]", "[,1]", "[1 2]",
        R"({"a": 1, "a": [2], "b": {"a": null}})", R"({"a": 1,})", R"({"a" 1})", R"({1: 2})", "{\"a\"}", "{}", "[]",
        " \t\r\n[ true , false,null ] \n", "tru", "nulls", "true false", "[", "{", "\"", "",
        R"("esc \" \\ \/ \b \f \n \r \t")", R"("\x")", R"("\u0041\u00e9\u20AC\ud83d\ude00\u0000")", R"("\u00")",
        R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")", R"("\u+123")", R"("\u-123")",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"", "\"\xc0\x80\"", "\"\xc2\"", "\"\xe0\x9f\xbf\"",
        "\"\xed\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"",
        "\"\xf5\x80\x80\x80\"", "\"\xff\"", "\"\x01\"", "\"tab\tin\"", "\xef\xbb\xbf{}", "\xef\xbb{}", "{}{}", "[] x",
        R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "comment", "patching_rect": [1, 2.5, -3, 4e1]}}]}})"};
    // An empty string means both readers agree. A text that isn't JSON belongs here as much as a
    // good one, because the reader must not accept what the library refuses.
    for (const std::string& text : texts)
        EXPECT_EQ(reader_agreement::json_disagreement(text), "") << text;
}
