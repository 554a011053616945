// Playing patches: making their boxes and cords, subpatchers and their ports, loadbang, and the
// patches that cannot be played.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// The line a text gives; the test fails on a text that gives none.
maxplayer::patch_line line_of(const std::string& text) {
    const auto parsed = maxplayer::parse_line(text);
    if (const auto* why = maxplayer::why_not(parsed)) {
        ADD_FAILURE() << text << ": " << *why;
        return {};
    }
    const auto& line = std::get<std::optional<maxplayer::patch_line>>(parsed);
    if (!line)
        ADD_FAILURE() << text << ": no line";
    return line.value_or(maxplayer::patch_line{});
}

// Why a call failed, or "" when it did not.
template <class T>
std::string why_text(const maxplayer::outcome<T>& result) {
    const auto* why = maxplayer::why_not(result);
    return why ? *why : std::string();
}

// JSON for one box: {"box": {...}}.
std::string box(const std::string& id, const std::string& maxclass, const std::string& text, int inlets, int outlets,
                double x = 0, const std::string& inner = "") {
    std::string out = R"({"box": {"id": ")" + id + R"(", "maxclass": ")" + maxclass + R"(", "text": ")" + text +
                      R"(", "numinlets": )" + std::to_string(inlets) + R"(, "numoutlets": )" + std::to_string(outlets) +
                      R"(, "patching_rect": [)" + std::to_string(x) + ", 0, 50, 22]";
    if (!inner.empty())
        out += R"(, "patcher": )" + inner;
    return out + "}}";
}

std::string cord(const std::string& from, int outlet, const std::string& to, int inlet) {
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", )" + std::to_string(inlet) + "]}}";
}

std::string patcher(std::initializer_list<std::string> boxes, std::initializer_list<std::string> cords = {}) {
    auto join = [](std::initializer_list<std::string> items) {
        std::string out;
        for (const auto& item : items)
            out += (out.empty() ? "" : ", ") + item;
        return out;
    };
    return R"({"boxes": [)" + join(boxes) + R"(], "lines": [)" + join(cords) + "]}";
}

std::string file(const std::string& top) { return R"({"patcher": )" + top + "}"; }

class patch_player : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        standin::init();
        standin::add_search_path(test_paths::externals_dir);
        maxplayer::add_patch_objects();
    }

    // Opens the patch, which must be playable.
    static std::unique_ptr<maxplayer::player> open(const std::string& json) {
        auto parsed = maxplayer::parse_patch(json, "test.maxpat");
        if (auto* error = maxplayer::why_not(parsed)) {
            ADD_FAILURE() << error->describe();
            return nullptr;
        }
        auto opened = maxplayer::player::open(std::get<maxplayer::patch>(parsed), "test.maxpat");
        if (auto* error = maxplayer::why_not(opened)) {
            ADD_FAILURE() << error->describe();
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<maxplayer::player>>(opened));
    }

    // What opening the patch refuses it for.
    static std::string refusal(const std::string& json) {
        auto parsed = maxplayer::parse_patch(json, "test.maxpat");
        if (auto* error = maxplayer::why_not(parsed))
            return "not parsed: " + error->describe();
        auto opened = maxplayer::player::open(std::get<maxplayer::patch>(parsed), "test.maxpat");
        if (auto* error = maxplayer::why_not(opened))
            return error->describe();
        return "opened";
    }

    static std::vector<std::string> printed() {
        std::vector<std::string> out;
        for (const auto& line : standin::console_lines())
            if (line.printed)
                out.push_back(line.describe());
        return out;
    }
};

TEST_F(patch_player, loadbang_runs_the_patch_through_its_cords) {
    auto played = open(file(patcher({box("obj-1", "newobj", "loadbang", 1, 1), box("obj-2", "button", "", 1, 1),
                                      box("obj-3", "newobj", "tallyend @max 1", 1, 2), box("obj-4", "newobj", "print step", 1, 0),
                                      box("obj-5", "newobj", "print done", 1, 0), box("obj-6", "comment", "a comment", 1, 0),
                                      box("obj-7", "panel", "", 1, 0)},
                                     {cord("obj-1", 0, "obj-2", 0), cord("obj-2", 0, "obj-3", 0), cord("obj-1", 0, "obj-3", 0),
                                      cord("obj-3", 0, "obj-4", 0), cord("obj-3", 1, "obj-5", 0)})));
    ASSERT_TRUE(played);
    EXPECT_EQ(played->box("obj-6"), nullptr);  // nothing is made for boxes without behaviour
    EXPECT_TRUE(printed().empty());
    played->loadbang();
    standin::run_until_idle();
    // An outlet sends along its cords in the order they were made.
    EXPECT_THAT(printed(), ElementsAre("step: 0", "done: bang"));
}

TEST_F(patch_player, a_subpatchers_ports_are_numbered_from_left_to_right) {
    // The inner inlets and outlets stand in the file in the opposite order to where they stand.
    const std::string inner = patcher(
        {box("in-right", "inlet", "", 0, 1, 200), box("in-left", "inlet", "", 0, 1, 10),
         box("out-right", "outlet", "", 1, 0, 300), box("out-left", "outlet", "", 1, 0, 20),
         box("tag-left", "newobj", "print inner-left", 1, 0)},
        {cord("in-left", 0, "tag-left", 0), cord("in-left", 0, "out-left", 0), cord("in-right", 0, "out-right", 0)});
    auto played = open(file(patcher({box("sub", "newobj", "p inner", 2, 2, 0, inner), box("left", "newobj", "print left", 1, 0),
                                      box("right", "newobj", "print right", 1, 0)},
                                     {cord("sub", 0, "left", 0), cord("sub", 1, "right", 0)})));
    ASSERT_TRUE(played);
    t_object* sub = played->box("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(standin::inlet_count(sub), 2u);
    EXPECT_EQ(standin::outlet_count(sub), 2u);
    standin::send_text(sub, "1 2", 0);
    standin::send_text(sub, "hello", 1);
    EXPECT_THAT(printed(), ElementsAre("inner-left: 1 2", "left: 1 2", "right: hello"));
}

// A subpatcher box takes its ports once, and from inlet and outlet boxes only; a link it refuses
// changes nothing, so the right one that follows still takes.
TEST_F(patch_player, a_subpatcher_takes_its_ports_once_from_port_boxes_only) {
    t_object* sub = make("p inner");
    t_object* in = make("inlet");
    t_object* out = make("outlet");
    t_object* shown = make("print shown");
    EXPECT_EQ(why_text(maxplayer::link_subpatcher(shown, {in}, {out})), "not a subpatcher box");
    EXPECT_EQ(why_text(maxplayer::link_subpatcher(sub, {in}, {shown})), "an outlet of the subpatcher is not an outlet box");
    EXPECT_EQ(why_text(maxplayer::link_subpatcher(sub, {shown}, {out})), "an inlet of the subpatcher is not an inlet box");
    EXPECT_EQ(why_text(maxplayer::link_subpatcher(sub, {in}, {out})), "");
    EXPECT_EQ(why_text(maxplayer::link_subpatcher(sub, {in}, {out})), "the subpatcher box has its ports already");
    standin::connect(in, 0, out);
    standin::connect(sub, 0, shown);
    standin::send_text(sub, "bang");
    EXPECT_THAT(printed(), ElementsAre("shown: bang"));
}

TEST_F(patch_player, a_message_at_a_port_without_a_box_behind_it_is_an_error) {
    // The file gives both boxes an inlet that leads nowhere: the subpatcher holds no inlet box, and
    // an inlet box passes on only what reaches its subpatcher.
    const std::string inner = patcher({box("knock", "button", "", 1, 1), box("in", "inlet", "", 1, 1)}, {cord("knock", 0, "in", 0)});
    auto played = open(file(patcher({box("tap", "button", "", 1, 1), box("hollow", "newobj", "p hollow", 1, 0, 0, patcher({})),
                                      box("sub", "newobj", "p inner", 1, 0, 0, inner)},
                                     {cord("tap", 0, "hollow", 0)})));
    ASSERT_TRUE(played);
    standin::send_text(played->box("tap"), "bang");
    standin::send_text(played->box("inner/knock"), "bang");
    EXPECT_THAT(console(), ElementsAre("error p: no inlet box inside takes what comes in at inlet 1",
                                       "error inlet: takes no messages: what reaches the subpatcher box's inlet leaves here"));
}

TEST_F(patch_player, patches_that_cannot_be_played_say_which_box_and_why) {
    std::string searched;
    for (const auto& folder : standin::search_path())
        searched += (searched.empty() ? "" : ", ") + folder;
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "newobj", "print a", 1, 0), box("obj-2", "newobj", "nosuchclass 3", 1, 0)}))),
              "test.maxpat: box obj-2: no object \"nosuchclass\": nosuchclass: no external of that name on the search path "
              "(searched: " + searched + ")");
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "newobj", "", 1, 0)}))),
              "test.maxpat: box obj-1: object box \"\" names no class");
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "newobj", "3 print", 1, 0)}))),
              "test.maxpat: box obj-1: object box \"3 print\" names no class");
    // The file says two outlets and two inlets; the objects have fewer.
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "button", "", 1, 2), box("obj-2", "newobj", "print", 1, 0)},
                                   {cord("obj-1", 1, "obj-2", 0)}))),
              "test.maxpat: box obj-1: cord from outlet 1 of an object with 1 outlet");
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "print", 2, 0)},
                                   {cord("obj-1", 0, "obj-2", 1)}))),
              "test.maxpat: box obj-2: cord to inlet 1 of an object with 1 inlet");
    // A class missing inside a subpatcher stops the whole patch before anything is made.
    const std::string inner = patcher({box("deep", "newobj", "nosuchclass", 1, 0)});
    EXPECT_THAT(refusal(file(patcher({box("obj-1", "newobj", "p inner", 0, 0, 0, inner)}))),
                HasSubstr("test.maxpat: box inner/deep: no object \"nosuchclass\""));
    // Two subpatchers holding a box of the same id: the box goes by its place.
    const std::string wired = patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "print", 1, 0)},
                                      {cord("obj-1", 0, "obj-2", 0)});
    const std::string miswired = patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "print", 2, 0)},
                                         {cord("obj-1", 0, "obj-2", 1)});
    EXPECT_EQ(refusal(file(patcher({box("obj-1", "newobj", "p basic", 1, 0, 0, wired),
                                    box("obj-2", "newobj", "p timing", 1, 0, 0, miswired)}))),
              "test.maxpat: box timing/obj-2: cord to inlet 1 of an object with 1 inlet");
    EXPECT_TRUE(printed().empty());
}

TEST_F(patch_player, a_box_whose_object_is_refused_is_left_out_with_its_cords) {
    auto played = open(file(patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "s", 1, 0),
                                      box("obj-3", "newobj", "print kept", 1, 0)},
                                     {cord("obj-1", 0, "obj-2", 0), cord("obj-1", 0, "obj-3", 0)})));
    ASSERT_TRUE(played);
    EXPECT_EQ(played->box("obj-2"), nullptr);
    EXPECT_THAT(console(), testing::Contains(HasSubstr("test.maxpat: box obj-2 (s) was not made; it is left out with its cords")));
    standin::send_text(played->box("obj-1"), "bang");
    EXPECT_THAT(printed(), ElementsAre("kept: bang"));
}

TEST_F(patch_player, lines_reach_every_receive_object_of_their_name) {
    auto played = open(file(patcher({box("obj-1", "newobj", "r here", 0, 1), box("obj-2", "newobj", "r here", 0, 1),
                                      box("obj-3", "newobj", "print first", 1, 0), box("obj-4", "newobj", "print second", 1, 0)},
                                     {cord("obj-1", 0, "obj-3", 0), cord("obj-2", 0, "obj-4", 0)})));
    ASSERT_TRUE(played);
    const auto message = standin::message_of(line_of("here 1 2 3").message);
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("here"), message.selector, message.atoms), 2u);
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("elsewhere"), message.selector, message.atoms), 0u);
    EXPECT_THAT(printed(), ElementsAre("first: 1 2 3", "second: 1 2 3"));
    played.reset();
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("here"), message.selector, message.atoms), 0u);
}

struct delivery_case : named_case {
    std::string line;
    std::string refusal;               // why it was not delivered; empty when it was
    std::vector<std::string> printed;  // what the print objects show after it
};

class patch_delivery : public patch_player, public testing::WithParamInterface<delivery_case> {};

// A click does to a box what a person's click does: a button bangs, a message box sends its
// content, a toggle flips; other boxes, and places that name no box, refuse it.
TEST_P(patch_delivery, reaches_the_box_a_person_would_click) {
    const auto& c = GetParam();
    const std::string tab = patcher({box("obj-1", "message", "max 2, bang, bang, bang", 2, 1), box("obj-2", "button", "", 1, 1),
                                     box("obj-3", "toggle", "", 1, 1), box("obj-4", "newobj", "tallyend @max 3", 1, 2),
                                     box("obj-5", "newobj", "print step", 1, 0), box("obj-6", "newobj", "print done", 1, 0),
                                     box("obj-7", "newobj", "print toggle", 1, 0), box("obj-8", "comment", "a comment", 1, 0)},
                                    {cord("obj-1", 0, "obj-4", 0), cord("obj-2", 0, "obj-4", 0), cord("obj-3", 0, "obj-7", 0),
                                     cord("obj-4", 0, "obj-5", 0), cord("obj-4", 1, "obj-6", 0)});
    auto played = open(file(patcher({box("obj-1", "newobj", "p basic", 1, 0, 0, tab), box("obj-2", "newobj", "r in", 1, 1),
                                      box("obj-3", "newobj", "print in", 1, 0)},
                                     {cord("obj-2", 0, "obj-3", 0)})));
    ASSERT_TRUE(played);
    EXPECT_EQ(why_text(played->deliver(line_of(c.line))), c.refusal);
    EXPECT_THAT(printed(), testing::ElementsAreArray(c.printed));
}

INSTANTIATE_TEST_SUITE_P(
    lines, patch_delivery,
    testing::Values(
        delivery_case{{"a_click_on_a_message_box"}, "click basic/obj-1", "", {"step: 0", "step: 1", "done: bang"}},
        delivery_case{{"a_click_on_a_button"}, "click basic/obj-2", "", {"step: 0"}},
        delivery_case{{"a_click_on_a_toggle"}, "click basic/obj-3", "", {"toggle: 1"}},
        delivery_case{{"a_click_on_an_object_box"}, "click basic/obj-4",
                      "box \"basic/obj-4\" is an object box; a click acts on a button, a message box or a toggle", {}},
        delivery_case{{"a_click_on_a_comment"}, "click basic/obj-8",
                      "box \"basic/obj-8\" is a comment box, which has no object: a click does nothing to it", {}},
        delivery_case{{"a_message_into_a_comment"}, "to basic/obj-8 bang",
                      "box \"basic/obj-8\" is a comment box, which has no object: nothing takes a message there", {}},
        delivery_case{{"a_click_on_an_id_outside_its_tab"}, "click obj-5", "no box at \"obj-5\" in the patch", {}},
        delivery_case{{"a_message_into_a_box"}, "to basic/obj-4 bang", "", {"step: 0"}},
        delivery_case{{"a_line_to_a_receive"}, "in 7", "", {"in: 7"}},
        delivery_case{{"a_line_nobody_receives"}, "elsewhere 7", "no receive object named \"elsewhere\" in the patch", {}}),
    case_name{});

// Comments hold no object and take no cord, but each has its place: thousands of them among the
// boxes change nothing that plays, a click on any of them still says what it is, and a box made
// at a place a comment's id also names keeps the place.
TEST_F(patch_player, comments_among_the_boxes_change_nothing_that_plays) {
    auto play = [](long comments) {
        standin::clear_console();
        std::vector<std::string> boxes;
        auto add_comments = [&](const std::string& at) {
            for (long i = 0; i < comments; ++i)
                boxes.push_back(box("note-" + at + "-" + std::to_string(i), "comment", "says nothing", 1, 0));
        };
        add_comments("a");
        boxes.push_back(box("obj-1", "newobj", "loadbang", 1, 1));
        add_comments("b");
        boxes.push_back(box("obj-2", "message", "7", 2, 1));
        boxes.push_back(box("sub/obj-1", "comment", "where the button is", 1, 0));
        boxes.push_back(box("obj-3", "newobj", "print out", 1, 0));
        boxes.push_back(box("obj-4", "newobj", "p sub", 0, 0, 0,
                            patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "print sub", 1, 0)},
                                    {cord("obj-1", 0, "obj-2", 0)})));
        add_comments("c");
        std::string joined;
        for (const auto& b : boxes)
            joined += (joined.empty() ? "" : ", ") + b;
        auto played = open(file(R"({"boxes": [)" + joined + R"(], "lines": [)" + cord("obj-1", 0, "obj-2", 0) + ", " +
                                cord("obj-2", 0, "obj-3", 0) + "]}"));
        std::vector<std::string> heard;
        if (!played)
            return heard;
        played->loadbang();
        for (const char* text : {"click obj-2", "click sub/obj-1", "click obj-9", "to obj-3 bang"})
            heard.push_back(std::string(text) + ": " + why_text(played->deliver(line_of(text))));
        if (comments > 0)
            for (const std::string& place : std::vector<std::string>{"note-a-0", "note-c-" + std::to_string(comments - 1)}) {
                heard.push_back(place + ": " + why_text(played->deliver(line_of("click " + place))));
                heard.push_back(place + (played->holds(place) && !played->box(place) ? " held, no object" : " not held"));
            }
        for (const auto& line : printed())
            heard.push_back(line);
        return heard;
    };
    const std::vector<std::string> without = play(0);
    EXPECT_THAT(without, ElementsAre("click obj-2: ", "click sub/obj-1: ", "click obj-9: no box at \"obj-9\" in the patch",
                                     "to obj-3 bang: ", "out: 7", "out: 7", "sub: bang", "out: bang"));
    std::vector<std::string> with = without;
    const std::vector<std::string> comments = {
        "note-a-0: box \"note-a-0\" is a comment box, which has no object: a click does nothing to it",
        "note-a-0 held, no object",
        "note-c-2999: box \"note-c-2999\" is a comment box, which has no object: a click does nothing to it",
        "note-c-2999 held, no object"};
    with.insert(with.begin() + 4, comments.begin(), comments.end());
    EXPECT_THAT(play(3000), ElementsAreArray(with));
}

struct ambiguous_case : named_case {
    std::string top;                    // the patcher, its boxes printing their tags
    std::vector<std::string> warnings;  // the console as the patch opens, each line with its box's place
    std::map<std::string, std::string> reached;  // the tag each place's print box shows
};

class ambiguous_places : public patch_player, public testing::WithParamInterface<ambiguous_case> {};

// A place two boxes would share is warned of as the patch opens, and each box stays reachable: a
// patcher's own box ids keep their places, and a subpatcher whose name another one before it has,
// or whose boxes' places are taken, goes by the name with a number.
TEST_P(ambiguous_places, are_warned_of_and_every_box_keeps_a_place_of_its_own) {
    const auto& c = GetParam();
    std::vector<std::string> console_lines;
    standin::set_console_hook([&console_lines](const standin::console_line& line) {
        console_lines.push_back(line.describe(maxplayer::place_of(line.object)));
    });
    auto played = open(file(c.top));
    standin::set_console_hook({});
    ASSERT_TRUE(played);
    EXPECT_THAT(console_lines, ElementsAreArray(c.warnings));
    for (const auto& [place, tag] : c.reached) {
        standin::clear_console();
        EXPECT_EQ(why_text(played->deliver(line_of("to " + place + " bang"))), "") << place;
        EXPECT_THAT(printed(), ElementsAre(tag + ": bang")) << place;
    }
}

std::string printing(const std::string& id, const std::string& tag) { return box(id, "newobj", "print " + tag, 1, 0); }

std::string subpatcher(const std::string& id, const std::string& text, std::initializer_list<std::string> boxes) {
    return box(id, "newobj", text, 1, 0, 0, patcher(boxes));
}

INSTANTIATE_TEST_SUITE_P(
    places, ambiguous_places,
    testing::Values(
        ambiguous_case{{"two_subpatchers_of_one_name"},
                       patcher({subpatcher("obj-1", "p a", {printing("obj-1", "first")}),
                                subpatcher("obj-2", "p a", {printing("obj-1", "second")})}),
                       {"warn p [obj-2]: box obj-1 is a subpatcher of this name too: this one's boxes go by a#2/PLACE, "
                        "its box obj-1 at a#2/obj-1"},
                       {{"a/obj-1", "first"}, {"a#2/obj-1", "second"}}},
        ambiguous_case{{"a_box_id_with_a_slash_beside_a_subpatcher"},
                       patcher({subpatcher("obj-1", "p a", {printing("obj-1", "inside")}), printing("a/obj-1", "beside")}),
                       {"warn p [obj-1]: box a/obj-1 is where this subpatcher's box obj-1 would be: its boxes go by "
                        "a#2/PLACE, its box obj-1 at a#2/obj-1"},
                       {{"a/obj-1", "beside"}, {"a#2/obj-1", "inside"}}},
        // A box id takes the second subpatcher's number, so it gets the next one.
        ambiguous_case{{"a_numbered_place_taken_by_a_box_id"},
                       patcher({printing("a#2/obj-1", "beside"), subpatcher("obj-2", "p a", {printing("obj-1", "first")}),
                                subpatcher("obj-3", "p a", {printing("obj-1", "second")})}),
                       {"warn p [obj-3]: box obj-2 is a subpatcher of this name too: this one's boxes go by a#3/PLACE, "
                        "its box obj-1 at a#3/obj-1"},
                       {{"a#2/obj-1", "beside"}, {"a/obj-1", "first"}, {"a#3/obj-1", "second"}}},
        // A subpatcher without a name goes by its box's id, which another one has for a name.
        ambiguous_case{{"a_nameless_subpatcher_and_one_named_by_its_id"},
                       patcher({subpatcher("obj-1", "p", {printing("obj-1", "nameless")}),
                                subpatcher("obj-2", "p obj-1", {printing("obj-1", "named")})}),
                       {"warn p [obj-2]: box obj-1 is a subpatcher of this name too: this one's boxes go by obj-1#2/PLACE, "
                        "its box obj-1 at obj-1#2/obj-1"},
                       {{"obj-1/obj-1", "nameless"}, {"obj-1#2/obj-1", "named"}}},
        ambiguous_case{{"inside_a_subpatcher"},
                       patcher({subpatcher("obj-1", "p outer",
                                           {subpatcher("obj-1", "p a", {printing("obj-1", "first")}),
                                            subpatcher("obj-2", "p a", {printing("obj-1", "second")})})}),
                       {"warn p [outer/obj-2]: box outer/obj-1 is a subpatcher of this name too: this one's boxes go by "
                        "outer/a#2/PLACE, its box obj-1 at outer/a#2/obj-1"},
                       {{"outer/a/obj-1", "first"}, {"outer/a#2/obj-1", "second"}}},
        ambiguous_case{{"none"},
                       patcher({subpatcher("obj-1", "p a", {printing("obj-1", "a")}), subpatcher("obj-2", "p b", {printing("obj-1", "b")})}),
                       {},
                       {{"a/obj-1", "a"}, {"b/obj-1", "b"}}}),
    case_name{});

struct saved_ports_case : named_case {
    std::string box_json;
    std::string warning;  // empty for none
};

class saved_ports : public patch_player, public testing::WithParamInterface<saved_ports_case> {};

// A file saved with other ports than the object has is played, with a warning that names the box.
TEST_P(saved_ports, that_disagree_with_the_object_are_warned_of) {
    const auto& c = GetParam();
    auto played = open(file(patcher({box("obj-1", "newobj", "p tab", 1, 0, 0, patcher({c.box_json}))})));
    ASSERT_TRUE(played);
    std::vector<std::string> warnings;
    for (const auto& line : standin::console_lines())
        if (line.lvl == standin::level::warn)
            warnings.push_back(line.describe(maxplayer::place_of(line.object)));
    EXPECT_THAT(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
}

std::string typed_box(const std::string& text, int inlets, int outlets, const std::string& types) {
    return R"({"box": {"id": "obj-1", "maxclass": "newobj", "text": ")" + text + R"(", "numinlets": )" +
           std::to_string(inlets) + R"(, "numoutlets": )" + std::to_string(outlets) + R"(, "outlettype": )" + types + "}}";
}

INSTANTIATE_TEST_SUITE_P(
    boxes, saved_ports,
    testing::Values(
        saved_ports_case{{"as_made"}, typed_box("tallyend", 1, 2, R"(["", ""])"), ""},
        saved_ports_case{{"no_types_saved"}, box("obj-1", "newobj", "tallyend", 1, 2), ""},
        saved_ports_case{{"typed_outlets"}, typed_box("tallyend", 1, 2, R"(["int", "bang"])"),
                         "warn tallyend [tab/obj-1]: saved with outlet types [\"int\", \"bang\"], made with [\"\", \"\"]"},
        saved_ports_case{{"fewer_types_than_outlets"}, typed_box("tallyend", 1, 2, R"([""])"),
                         "warn tallyend [tab/obj-1]: saved with outlet types [\"\"], made with [\"\", \"\"]"},
        saved_ports_case{{"other_port_counts"}, box("obj-1", "newobj", "framepour", 2, 2),
                         "warn framepour [tab/obj-1]: saved with 2 inlets and 2 outlets, made with 1 inlet and 1 outlet"},
        saved_ports_case{{"a_message_box"}, box("obj-1", "message", "bang", 2, 1), ""}),
    case_name{});

// ---------------------------------------------------------------- the help patches

// CI drives each help patch, and the overview that opens them, as a person would: by clicks,
// every message box of every tab among them, and through nothing the patch holds only for the
// test rig.
TEST(help_patches, are_driven_by_clicks_through_every_message_box) {
    const std::string source = test_paths::source_dir;
    std::vector<std::pair<std::string, std::string>> runs{{"extras/framepour-tallyend-overview.maxpat", "overview"}};
    for (const auto& external : package_externals())
        runs.emplace_back("help/" + external + ".maxhelp", "help_" + external);
    for (const auto& [name, transcript] : runs) {
        auto parsed = maxplayer::read_patch(source + "/" + name);
        ASSERT_TRUE(std::holds_alternative<maxplayer::patch>(parsed)) << std::get<maxplayer::patch_error>(parsed).describe();
        std::set<std::string> messages;
        for (const auto& placed : maxplayer::places_of(std::get<maxplayer::patch>(parsed)))
            if (placed.box->maxclass == "message")
                messages.insert(placed.place);
        std::set<std::string> clicked;
        std::ifstream input(source + "/tests/expected/" + transcript + ".input");
        for (std::string text; std::getline(input, text);) {
            const auto given = maxplayer::parse_line(text);
            const auto* line = std::get_if<std::optional<maxplayer::patch_line>>(&given);
            if (!line || !*line)
                continue;
            EXPECT_EQ((*line)->kind, maxplayer::patch_line::form::click) << name << ": " << text;
            clicked.insert((*line)->name);
        }
        for (const auto& place : messages)
            EXPECT_TRUE(clicked.count(place)) << name << ": message box " << place << " is never clicked";
    }
}

// ---------------------------------------------------------------- loops

struct loop_case : named_case {
    std::vector<std::string> boxes;  // besides "r after" -> "print after"
    std::vector<std::string> cords;
    std::string error;  // the one error line, with the place of its box; empty for a loop that ends
    std::vector<std::string> shown;  // what print objects show before "after: bang"
};

class patch_loops : public patch_player, public testing::WithParamInterface<loop_case> {
protected:
    // Every error line, with the place of its box as a transcript shows it.
    static std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& line : standin::console_lines())
            if (line.lvl == standin::level::error)
                out.push_back(line.describe(maxplayer::place_of(line.object)));
        return out;
    }

    // Plays the case's loop from its loadbang: at most one error, and the patch plays on after it.
    void play_the_loop() {
        const auto& c = GetParam();
        std::string boxes = box("after", "newobj", "r after", 0, 1) + ", " + box("shown", "newobj", "print after", 1, 0);
        for (const auto& b : c.boxes)
            boxes += ", " + b;
        std::string cords = cord("after", 0, "shown", 0);
        for (const auto& l : c.cords)
            cords += ", " + l;
        auto played = open(R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + cords + "]}}");
        ASSERT_TRUE(played);
        played->loadbang();
        standin::run_until_idle();
        EXPECT_THAT(errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(maxplayer::send_to_receivers(gensym("after"), gensym("bang"), {}), 1u);
        std::vector<std::string> shown = c.shown;
        shown.push_back("after: bang");
        EXPECT_THAT(printed(), testing::ElementsAreArray(shown));
    }
};

TEST_P(patch_loops, are_stopped_once_with_one_error_and_the_patch_plays_on) { play_the_loop(); }

// The loops whose messages run on the scheduler thread.
class patch_loops_threads : public patch_loops {};

TEST_P(patch_loops_threads, are_stopped_once_with_one_error_and_the_patch_plays_on) { play_the_loop(); }

const std::string stopped = ": messages nested 1000 deep: the loop of cords or sends through this box is stopped here";
const std::string loadbang_box = box("load", "newobj", "loadbang", 1, 1);
const std::string into_loop = cord("load", 0, "obj-1", 0);
const std::string inner_ports = patcher({box("in", "inlet", "", 0, 1, 0), box("out", "outlet", "", 1, 0, 0)},
                                        {cord("in", 0, "out", 0)});

INSTANTIATE_TEST_SUITE_P(
    cords_sends_and_ports, patch_loops,
    testing::Values(
        loop_case{{"a_button_into_itself"}, {loadbang_box, box("obj-1", "button", "", 1, 1)},
                  {into_loop, cord("obj-1", 0, "obj-1", 0)}, "error button [obj-1]" + stopped, {}},
        loop_case{{"two_buttons_in_a_ring"}, {loadbang_box, box("obj-1", "button", "", 1, 1), box("obj-2", "button", "", 1, 1)},
                  {into_loop, cord("obj-1", 0, "obj-2", 0), cord("obj-2", 0, "obj-1", 0)}, "error button [obj-1]" + stopped, {}},
        // Twice into itself: were each level to go on once the loop is stopped, the messages would
        // double at every level.
        loop_case{{"a_message_box_twice_into_itself"}, {loadbang_box, box("obj-1", "message", "bang", 2, 1)},
                  {into_loop, cord("obj-1", 0, "obj-1", 0), cord("obj-1", 0, "obj-1", 0)}, "error message [obj-1]" + stopped, {}},
        loop_case{{"a_send_into_its_own_receive"}, {loadbang_box, box("obj-1", "newobj", "s loop", 1, 0),
                                                     box("obj-2", "newobj", "r loop", 0, 1)},
                  {into_loop, cord("obj-2", 0, "obj-1", 0)}, "error s [obj-1]" + stopped, {}},
        loop_case{{"a_subpatchers_outlet_into_its_inlet"}, {loadbang_box, box("obj-1", "newobj", "p ports", 1, 1, 0, inner_ports)},
                  {into_loop, cord("obj-1", 0, "obj-1", 0)}, "error p [obj-1]" + stopped, {}},
        loop_case{{"tallyend_through_a_button_into_itself"},
                  {loadbang_box, box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "tallyend @max 10000", 1, 2),
                   box("obj-3", "newobj", "print done", 1, 0)},
                  {into_loop, cord("obj-1", 0, "obj-2", 0), cord("obj-2", 0, "obj-1", 0), cord("obj-2", 1, "obj-3", 0)},
                  "error button [obj-1]" + stopped, {}},
        // 100 counts nest 200 deep, the button's and tallyend's: the loop ends on its own.
        loop_case{{"a_loop_that_ends_before_the_limit"},
                  {loadbang_box, box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "tallyend @max 100", 1, 2),
                   box("obj-3", "newobj", "print done", 1, 0)},
                  {into_loop, cord("obj-1", 0, "obj-2", 0), cord("obj-2", 0, "obj-1", 0), cord("obj-2", 1, "obj-3", 0)},
                  "", {"done: bang"}}),
    case_name{});

INSTANTIATE_TEST_SUITE_P(
    cords_sends_and_ports, patch_loops_threads,
    testing::Values(
        loop_case{{"on_the_scheduler_thread"}, {loadbang_box, box("obj-1", "newobj", "delay 5", 1, 1), box("obj-2", "button", "", 1, 1)},
                  {into_loop, cord("obj-1", 0, "obj-2", 0), cord("obj-2", 0, "obj-2", 0)}, "error button [obj-2]" + stopped, {}}),
    case_name{});

// ---------------------------------------------------------------- patches that load patches

struct load_case : named_case {
    std::map<std::string, std::string> files;  // by name, in a folder on the search path
    std::vector<std::string> lines;            // delivered after the first file, played, has loaded
    std::vector<std::string> transcript;       // the console with each box's place, the patches opened, the lines refused
    std::map<std::string, std::string> hard_links = {};  // a further name of a file, by name
};

// A patch that prints "<tag>: bang" as it loads and sends its message box's content (its
// loadbang's too, unless empty) to its pcontrol box, obj-3; a subpatcher "tab" holds a button into
// a tallyend that posts an error on every bang, for a place inside it. before, a box of two inlets
// and one outlet, stands between the loadbang and the message box.
std::string loading(const std::string& tag, const std::string& message, const std::string& before = "") {
    std::vector<std::string> cords{cord("obj-1", 0, "obj-4", 0), cord("obj-2", 0, "obj-3", 0)};
    if (!message.empty())
        cords.push_back(before.empty() ? cord("obj-1", 0, "obj-2", 0) : cord("obj-1", 0, "obj-6", 0));
    if (!before.empty())
        cords.push_back(cord("obj-6", 0, "obj-2", 0));
    const std::string tab = patcher({box("obj-1", "button", "", 1, 1), box("obj-2", "newobj", "tallyend @max 0", 1, 2)},
                                    {cord("obj-1", 0, "obj-2", 0)});
    std::string boxes = box("obj-1", "newobj", "loadbang", 1, 1) + ", " + box("obj-2", "message", message, 2, 1) + ", " +
                        box("obj-3", "newobj", "pcontrol", 1, 0) + ", " + box("obj-4", "newobj", "print " + tag, 1, 0) +
                        ", " + box("obj-5", "newobj", "p tab", 1, 0, 0, tab);
    if (!before.empty())
        boxes += ", " + box("obj-6", "newobj", before, 2, 1);
    std::string lines;
    for (const auto& c : cords)
        lines += (lines.empty() ? "" : ", ") + c;
    return R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}}";
}

// A scratch folder of the test's own on the search path, and the logical clock.
class in_a_search_folder : public patch_player {
protected:
    void SetUp() override {
        patch_player::SetUp();
        folder = new_scratch_folder("patch_loads");
        standin::add_search_path(folder.string());
        standin::run_until_idle();
        standin::set_clock(standin::clock_kind::logical);
    }
    void TearDown() override {
        standin::set_console_hook({});
        standin::set_clock(standin::clock_kind::wall);
        std::filesystem::remove_all(folder);
        patch_player::TearDown();
    }

    std::filesystem::path folder;
};

class patch_loads : public in_a_search_folder, public testing::WithParamInterface<load_case> {
protected:

    // The case's text with its placeholders filled: % starts the names of its files (the search
    // path is the process's, and earlier cases' files stay on it), FOLDER is the folder they are
    // in, SEARCHED the search path's folders.
    std::string filled(std::string text) const {
        std::string searched;
        for (const auto& f : standin::search_path())
            searched += (searched.empty() ? "" : ", ") + f;
        const std::pair<std::string, std::string> marks[] = {
            {"%", GetParam().name + "-"}, {"FOLDER", folder.string()}, {"SEARCHED", searched}};
        for (const auto& [mark, value] : marks)
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
                text.replace(at, mark.size(), value);
        return text;
    }

    // Writes the case's files, plays the first one and delivers the case's lines, with the
    // console, the patches opened and the lines refused in one transcript.
    void play_the_files() {
        const auto& c = GetParam();
        for (const auto& [name, text] : c.files) {
            const auto file = folder / filled(name);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << filled(text);
        }
        for (const auto& [name, of] : c.hard_links)
            std::filesystem::create_hard_link(folder / filled(of), folder / filled(name));
        std::vector<std::string> transcript;
        standin::set_console_hook([&transcript](const standin::console_line& line) {
            transcript.push_back(line.describe(maxplayer::place_of(line.object)));
        });
        {
            maxplayer::session run([&transcript](const std::string& name, const std::string& prefix) {
                transcript.push_back("patch: " + name + " at " + prefix);
            });
            const std::string played = (folder / filled(c.files.begin()->first)).string();
            auto parsed = maxplayer::read_patch(played);
            ASSERT_TRUE(std::holds_alternative<maxplayer::patch>(parsed)) << std::get<maxplayer::patch_error>(parsed).describe();
            ASSERT_TRUE(std::holds_alternative<maxplayer::done>(run.open(std::get<maxplayer::patch>(parsed), played)));
            run.loadbang();
            standin::run_until_idle();
            for (const auto& text : c.lines) {
                if (const std::string why = why_text(run.deliver(line_of(filled(text)))); !why.empty())
                    transcript.push_back("refused: " + why);
                standin::run_until_idle();
            }
        }
        standin::run_until_idle();
        std::vector<std::string> expected;
        for (const auto& line : c.transcript)
            expected.push_back(filled(line));
        EXPECT_THAT(transcript, testing::ElementsAreArray(expected));
    }
};

// pcontrol's load opens a patch file of the search path beside the patch that plays, once, its
// boxes at places of their own; what cannot be opened is one error, and the run goes on.
TEST_P(patch_loads, open_each_file_once_beside_the_patch_that_plays) { play_the_files(); }

// The loads sent on the scheduler thread.
class patch_loads_threads : public patch_loads {};

TEST_P(patch_loads_threads, open_each_file_once_beside_the_patch_that_plays) { play_the_files(); }

const std::string not_positive = "Please set a maximum greater than zero.";

// The first file of each case (by name, so "%a") is the one played.
INSTANTIATE_TEST_SUITE_P(
    pcontrol, patch_loads,
    testing::Values(
        load_case{{"found"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", loading("b", "")}},
                  {"click %b.maxpat/tab/obj-1", "click tab/obj-1", "click %b.maxpat/obj-9"},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang",
                   "error tallyend [%b.maxpat/tab/obj-2]: " + not_positive, "error tallyend [tab/obj-2]: " + not_positive,
                   "refused: no box at \"%b.maxpat/obj-9\" in the patch"}},
        load_case{{"in_a_folder_of_the_search_path"},
                  {{"%a.maxpat", loading("a", "load sub/%b.maxpat")}, {"sub/%b.maxpat", loading("b", "")}},
                  {},
                  {"a: bang", "patch: sub/%b.maxpat at %b.maxpat/", "b: bang"}},
        load_case{{"not_found"},
                  {{"%a.maxpat", loading("a", "load %nowhere.maxpat")}, {"%b.maxpat", loading("b", "")}},
                  {"to obj-3 load %b.maxpat"},
                  {"a: bang",
                   "error pcontrol [obj-3]: load %nowhere.maxpat: no such file in the search path's folders (SEARCHED) or the "
                   "current folder",
                   "patch: %b.maxpat at %b.maxpat/", "b: bang"}},
        load_case{{"not_a_patch"},
                  {{"%a.maxpat", loading("a", "load %notes.json")}, {"%notes.json", R"({"boxes": []})"}},
                  {},
                  {"a: bang",
                   "error pcontrol [obj-3]: load %notes.json: FOLDER/%notes.json: not a patch file: no \"patcher\" object at the top"}},
        load_case{{"not_playable"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", file(patcher({box("obj-1", "newobj", "nosuchclass", 1, 0)}))}},
                  {"click %b.maxpat/obj-1"},
                  {"a: bang",
                   "error pcontrol [obj-3]: load %b.maxpat: FOLDER/%b.maxpat: box %b.maxpat/obj-1: no object \"nosuchclass\": "
                   "nosuchclass: no external of that name on the search path (searched: SEARCHED); nothing of it was made",
                   "refused: no box at \"%b.maxpat/obj-1\" in the patch"}},
        load_case{{"messages_it_does_not_take"},
                  {{"%a.maxpat", loading("a", "")}},
                  {"to obj-3 open", "to obj-3 load", "to obj-3 load 3", "to obj-3 load two names"},
                  {"a: bang", "error pcontrol [obj-3]: takes \"load\" and the name of a patch file, not \"open\"",
                   "error pcontrol [obj-3]: takes \"load\" and the name of a patch file, not \"load\"",
                   "error pcontrol [obj-3]: takes \"load\" and the name of a patch file, not \"load 3\"",
                   "error pcontrol [obj-3]: takes \"load\" and the name of a patch file, not \"load two names\""}},
        load_case{{"itself"},
                  {{"%a.maxpat", loading("a", "load %a.maxpat")}},
                  {},
                  {"a: bang",
                   "post pcontrol [obj-3]: load %a.maxpat: open already, as the patch this run plays; nothing more is done"}},
        // a loads b, b loads c, c loads a again: each opens once.
        load_case{{"a_ring"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", loading("b", "load %c.maxpat")},
                   {"%c.maxpat", loading("c", "load %a.maxpat")}},
                  {},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang", "patch: %c.maxpat at %c.maxpat/", "c: bang",
                   "post pcontrol [%c.maxpat/obj-3]: load %a.maxpat: open already, as the patch this run plays; nothing more is done"}},
        // Again by its name and by its whole path: the one copy stays.
        load_case{{"open_already"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", loading("b", "load %b.maxpat")}},
                  {"to obj-3 load %b.maxpat", "to obj-3 load FOLDER/%b.maxpat"},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang",
                   "post pcontrol [%b.maxpat/obj-3]: load %b.maxpat: open already, its boxes at %b.maxpat/PLACE; nothing more is done",
                   "post pcontrol [obj-3]: load %b.maxpat: open already, its boxes at %b.maxpat/PLACE; nothing more is done",
                   "post pcontrol [obj-3]: load FOLDER/%b.maxpat: open already, its boxes at %b.maxpat/PLACE; nothing more is done"}},
        // Another hard link of a file is the same file, whatever its name.
        load_case{{"a_hard_link"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", loading("b", "load %b-again.maxpat")}},
                  {"to obj-3 load %a-again.maxpat"},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang",
                   "post pcontrol [%b.maxpat/obj-3]: load %b-again.maxpat: open already, its boxes at %b.maxpat/PLACE; "
                   "nothing more is done",
                   "post pcontrol [obj-3]: load %a-again.maxpat: open already, as the patch this run plays; nothing more is done"},
                  {{"%a-again.maxpat", "%a.maxpat"}, {"%b-again.maxpat", "%b.maxpat"}}},
        // Two files of one name, in two folders: the second one's places get a name of their own.
        load_case{{"two_files_of_one_name"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat")}, {"%b.maxpat", loading("b", "")}, {"sub/%b.maxpat", loading("sub-b", "")}},
                  {"to obj-3 load sub/%b.maxpat", "click %b.maxpat-2/tab/obj-1"},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang", "patch: sub/%b.maxpat at %b.maxpat-2/", "sub-b: bang",
                   "error tallyend [%b.maxpat-2/tab/obj-2]: " + not_positive}}),
    case_name{});

INSTANTIATE_TEST_SUITE_P(
    pcontrol, patch_loads_threads,
    testing::Values(
        // A load sent on the scheduler thread opens the patch on the main thread.
        load_case{{"from_the_scheduler"},
                  {{"%a.maxpat", loading("a", "load %b.maxpat", "delay 5")}, {"%b.maxpat", loading("b", "")}},
                  {},
                  {"a: bang", "patch: %b.maxpat at %b.maxpat/", "b: bang"}}),
    case_name{});

struct non_regular_case : named_case {
    void (*make)(const std::filesystem::path& at);
    std::string what;  // what the messages say it is, after its name
};

class non_regular_files : public in_a_search_folder, public testing::WithParamInterface<non_regular_case> {};

// What is not a regular file is named as what it is wherever a patch or a person names a file to
// read, and a FIFO or a device is never opened: the test would hang waiting on it.
TEST_P(non_regular_files, are_named_as_what_they_are_and_never_opened) {
    const auto& c = GetParam();
    const std::string name = c.name + ".maxpat";
    const std::string path = (folder / name).string();
    c.make(folder / name);

    const auto read = maxplayer::read_patch(path);
    ASSERT_TRUE(std::holds_alternative<maxplayer::patch_error>(read));
    EXPECT_EQ(std::get<maxplayer::patch_error>(read).describe(), path + ": " + c.what);

    maxplayer::session run;
    ASSERT_TRUE(std::holds_alternative<maxplayer::done>(run.open(maxplayer::patch(), "")));
    const auto loaded = run.load(name);
    const auto* report = maxplayer::why_not(loaded);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->text, "load " + name + ": " + path + ": " + c.what);

    t_object* buffer = make("buffer~ unread");
    standin::clear_console();
    standin::send(buffer, "read", {standin::make_sym(name.c_str())});
    EXPECT_THAT(console(), ElementsAre("error buffer~: read " + name + ": " + c.what));
}

INSTANTIATE_TEST_SUITE_P(
    files, non_regular_files,
    testing::Values(
        non_regular_case{{"fifo"}, [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
                         "is a FIFO, not a file"},
        non_regular_case{{"folder"}, [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
                         "is a folder, not a file"},
        non_regular_case{{"device"}, [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/null", at); },
                         "is a device, not a file"},
        non_regular_case{{"symlink_loop"},
                         [](const std::filesystem::path& at) {
                             std::filesystem::create_symlink(at.filename().string() + "-back", at);
                             std::filesystem::create_symlink(at.filename(), at.string() + "-back");
                         },
                         "cannot read the file: Too many levels of symbolic links"}),
    case_name{});

using form = maxplayer::patch_line::form;

struct line_case : named_case {
    std::string text;
    std::string receiver;  // the receive name or the box's place; empty when the line gives nothing
    std::string message;  // atoms_text of its message
    std::string error;
    form kind = form::receive;
    std::string default_box = {};  // the box a line of no other form goes into
};

class patch_lines : public testing::TestWithParam<line_case> {};

TEST_P(patch_lines, parse_as_a_name_and_a_message) {
    const auto& c = GetParam();
    const auto parsed = maxplayer::parse_line(c.text, c.default_box);
    const auto* given = std::get_if<std::optional<maxplayer::patch_line>>(&parsed);
    const maxplayer::patch_line* line = given && *given ? &**given : nullptr;
    EXPECT_EQ(line ? line->name : "", c.receiver);
    EXPECT_EQ(line ? standin::atoms_text(line->message) : "", c.message);
    EXPECT_EQ(why_text(parsed), c.error);
    if (line) {
        EXPECT_EQ(line->kind, c.kind);
    }
    if (!c.default_box.empty())
        return;  // line_words reads the forms that name their receiver or box
    const auto words = maxplayer::line_words(c.text);
    const auto* listed = std::get_if<std::vector<std::string_view>>(&words);
    EXPECT_EQ(listed && !listed->empty()
                  ? std::string(listed->front() == "click" || listed->front() == "to" ? (*listed)[1] : listed->front())
                  : "",
              c.receiver);
    EXPECT_EQ(why_text(words), c.error);
}

// What the line fuzzer checks, so that the ever new words it makes up cost no memory that stays.
TEST(patch_lines, are_checked_before_any_symbol_is_made) {
    const std::string text = "line-words-receiver line-words-selector 1 line-words-argument";
    const std::size_t symbols = standin::symbol_count();
    const auto words = maxplayer::line_words(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string_view>>(words)) << why_text(words);
    EXPECT_THAT(std::get<std::vector<std::string_view>>(words),
                ElementsAre("line-words-receiver", "line-words-selector", "1", "line-words-argument"));
    EXPECT_EQ(standin::symbol_count(), symbols);
    line_of(text);
    EXPECT_EQ(standin::symbol_count(), symbols + 2) << "the message's symbols are made by parse_line alone";
}

INSTANTIATE_TEST_SUITE_P(lines, patch_lines,
                         testing::Values(line_case{{"a_message"}, "tally bang", "tally", "bang", ""},
                                         line_case{{"numbers"}, "  tally 1 2.5\t", "tally", "1 2.500000", ""},
                                         line_case{{"empty"}, "", "", "", ""},
                                         line_case{{"blank"}, " \t ", "", "", ""},
                                         line_case{{"comment"}, "# tally bang", "", "", ""},
                                         line_case{{"no_message"}, "tally", "", "", "no message after the name \"tally\""},
                                         line_case{{"nul"}, std::string("tally\0 bang", 11), "", "", "a line cannot hold a NUL byte"},
                                         line_case{{"number_first"}, "3 bang", "", "",
                                                   "a line starts with the name of a receive object, \"click\" or \"to\", not \"3\""},
                                         line_case{{"a_click"}, "click basic/obj-12", "basic/obj-12", "", "", form::click},
                                         line_case{{"a_click_without_a_place"}, "click", "", "",
                                                   "a click names one box, by its place: \"click basic/obj-3\""},
                                         line_case{{"a_click_on_two_places"}, "click obj-1 obj-2", "", "",
                                                   "a click names one box, by its place: \"click basic/obj-3\""},
                                         line_case{{"into_a_box"}, "to timing/obj-4 max 5", "timing/obj-4", "max 5", "", form::to_box},
                                         line_case{{"into_a_box_without_a_message"}, "to obj-1", "", "",
                                                   "\"to\" names a box by its place, then the message: \"to obj-1 bang\""},
                                         line_case{{"a_message_into_the_default_box"}, "3 bang", "obj-2", "3 bang", "",
                                                   form::to_box, "obj-2"},
                                         line_case{{"a_click_beside_a_default_box"}, "click obj-1", "obj-1", "", "",
                                                   form::click, "obj-2"},
                                         line_case{{"into_another_box_than_the_default"}, "to obj-1 fill 1", "obj-1", "fill 1", "",
                                                   form::to_box, "obj-2"},
                                         line_case{{"a_comment_beside_a_default_box"}, "# bang", "", "", "", form::to_box, "obj-2"},
                                         line_case{{"as_long_as_a_line_may_be"}, "tally " + std::string(maxplayer::max_line_bytes - 6, 'x'),
                                                   "tally", std::string(maxplayer::max_line_bytes - 6, 'x'), ""},
                                         line_case{{"one_byte_longer"}, "tally " + std::string(maxplayer::max_line_bytes - 5, 'x'),
                                                   "", "", "a line holds at most 1048576 bytes"}),
                         case_name{});

TEST(patch_input, a_line_longer_than_a_line_may_be_is_kept_only_in_part) {
    std::string input = "in " + std::string(3 * maxplayer::max_line_bytes, 'x') + "\nin two\n\nlast";
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    const auto long_line = maxplayer::read_line(in);
    ASSERT_TRUE(long_line);
    EXPECT_EQ(long_line->size(), maxplayer::max_line_bytes + 1);
    EXPECT_EQ(long_line->substr(0, 4), "in x");
    EXPECT_EQ(maxplayer::read_line(in), "in two");
    EXPECT_EQ(maxplayer::read_line(in), "");
    EXPECT_EQ(maxplayer::read_line(in), "last");
    EXPECT_EQ(maxplayer::read_line(in), std::nullopt);
    std::fclose(in);
}

using patch_player_threads = patch_player;

// The logical clock: scheduled work runs in time order, at once, and never past the limit.
TEST_F(patch_player_threads, the_logical_clock_runs_timed_work_in_order_up_to_a_limit) {
    standin::run_until_idle();
    standin::set_clock(standin::clock_kind::logical);
    std::vector<long> ran;
    const auto start = standin::scheduler_time();
    for (long at : {300L, 100L, 200L, 5000L})
        standin::schedule([&ran, at] { ran.push_back(at); }, std::chrono::milliseconds(at));
    standin::run_until_idle(start + std::chrono::milliseconds(300));
    EXPECT_THAT(ran, ElementsAre(100, 200, 300));
    EXPECT_EQ(standin::scheduler_time() - start, std::chrono::milliseconds(300));
    standin::run_until_idle();
    EXPECT_THAT(ran, ElementsAre(100, 200, 300, 5000));
    standin::set_clock(standin::clock_kind::wall);
}

}  // namespace
