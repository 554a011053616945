// The object layer through the host, on a probe external that declares one member per feature.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each test starts with the probe in `box` and its captured output in `out`, both inherited from
// the fixture. Expected console contents are exact, so one extra line posted by a handler or
// setter fails a test.
class layer : public probe_test {
protected:
    // Keeps only the text of each console line, in posting order, and drops its kind and object.
    // Tests that care whether a line is a post, a warning or an error compare `console()` or
    // `describe()` instead.
    std::vector<std::string> console_texts() {
        std::vector<std::string> texts;
        for (const auto& l : standin::console_lines())
            texts.push_back(l.text);
        return texts;
    }
};

// ElementsAre compares order as well as content, so reordering the probe's declarations fails this
// test too. Kind 8 marks the messages a patch may send by name and kind 9 those that only the host
// may call.
TEST_F(layer, registers_messages_by_kind_and_attributes_by_type) {
    const auto cls = standin::find_class("layerprobe");
    ASSERT_TRUE(cls);
    std::vector<std::string> methods;
    for (const auto& m : cls->methods)
        methods.push_back(m.name + ":" + std::to_string(m.kind));
    EXPECT_THAT(methods, ElementsAre("int:1", "float:2", "echo:8", "chatter:8", "print:8", "partial:8", "warn:8",
                                     "send_many:8", "fail:8", "which:8", "notify:9", "dblclick:9", "assist:9"));
    std::vector<std::string> attrs;
    // Joined as name:type:label:order:style. An attribute without a style therefore ends in a bare
    // colon, as in "level:long:level:0:", while flag ends in "onoff".
    for (const auto& a : cls->attributes)
        attrs.push_back(a.name + ":" + a.type + ":" + a.label + ":" + std::to_string(a.order) + ":" + a.style);
    EXPECT_THAT(attrs, ElementsAre("flag:long:flag:0:onoff", "level:long:level:0:", "label:symbol:label:0:"));
}

TEST_F(layer, integer_and_number_arrive_as_int_and_float) {
    standin::send_text(box, "12");
    standin::send_text(box, "2.5");
    EXPECT_THAT(out->texts(), ElementsAre("integer 12", "number 2.500000"));
}

TEST_F(layer, a_message_runs_the_handler_of_its_own_instance) {
    standin::send_text(box, "which");
    EXPECT_THAT(out->texts(), ElementsAre("later"));
}

// Both names are registered on the class, yet a patch that sends them gets the same answer as for
// an unknown message.
TEST_F(layer, host_only_messages_cannot_come_from_a_patch) {
    standin::send_text(box, "dblclick");
    standin::send_text(box, "notify x");
    EXPECT_THAT(console_texts(), ElementsAre("doesn't understand \"dblclick\"", "doesn't understand \"notify\""));
}

TEST_F(layer, a_notification_reaches_notify_with_its_arguments_and_returns_its_result) {
    // The object listens to itself, so a notification it sends about itself comes back to it.
    EXPECT_EQ(standin::notify(box, gensym("something_changed"), nullptr), 42);
    // The values are written with no separator between them, and the null data argument appears as
    // NULL.
    EXPECT_THAT(console_texts(), ElementsAre("layerprobesomething_changedlayerprobeNULL inlet -1"));
}

// `sent` holds one text for each message expected from the outlet; an empty vector means that
// nothing may be sent.
struct send_case {
    const char* message;
    std::vector<std::string> sent;
};

class layer_outlet : public layer, public testing::WithParamInterface<send_case> {};

// A leading number makes the whole list go out under "list". A leading symbol becomes the message
// name and the remaining atoms its arguments, so "set 3 4" goes out as it is and "bang" goes out
// alone. An empty list sends nothing.
TEST_P(layer_outlet, sends_lists_by_their_first_atom) {
    standin::send_text(box, GetParam().message);
    EXPECT_EQ(out->texts(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(cases, layer_outlet,
                         testing::Values(send_case{"echo 1 2.5 x", {"list 1 2.500000 x"}},
                                         send_case{"echo 0.5", {"list 0.500000"}},
                                         send_case{"echo bang", {"bang"}},
                                         send_case{"echo set 3 4", {"set 3 4"}},
                                         send_case{"echo", {}}));

TEST_F(layer, an_outlet_sends_32767_atoms_and_refuses_more) {
    standin::send_text(box, "send_many 32767");
    ASSERT_EQ(out->messages().size(), 1u);
    EXPECT_EQ(out->messages()[0].atoms.size(), 32767u);
    // One atom over the limit: the whole list is refused, not cut, so the count of captured
    // messages stays at 1.
    standin::send_text(box, "send_many 32768");
    EXPECT_EQ(out->messages().size(), 1u);
    EXPECT_THAT(console_texts(), ElementsAre("cannot send a list of 32768 atoms: one send carries at most 32767"));
}

TEST_F(layer, console_streams_write_atoms_in_their_text_forms) {
    standin::send_text(box, "print 3 -2 0.25 word ; ,");
    standin::send_text(box, "warn");
    // "partial" leaves its line open and the next print completes it, so four messages give three
    // lines. These two sends must stay adjacent and in this order.
    standin::send_text(box, "partial");
    standin::send_text(box, "print rest");
    const auto lines = standin::console_lines();
    ASSERT_EQ(lines.size(), 3u);
    // Atoms run together without spaces: 3, -2, 0.250000, word, the semicolon and the comma.
    // Floats are written with six decimals.
    EXPECT_EQ(lines[0].describe(), "post layerprobe: 3-20.250000word;,");
    EXPECT_EQ(lines[1].describe(), "warn layerprobe: careful 0.250000 3");
    EXPECT_EQ(lines[2].describe(), "post layerprobe: partial rest");
    EXPECT_EQ(lines[2].object, box);
}

TEST_F(layer, an_error_in_a_handler_is_posted_and_goes_no_further) {
    standin::send_text(box, "fail");
    EXPECT_THAT(console(), ElementsAre("error layerprobe: failed on purpose"));
}

TEST_F(layer, attributes_take_the_first_atom_through_their_setters) {
    standin::send_text(box, "label hello there");
    // 0.5 has to read back as 1: any nonzero number sets the flag, where plain truncation to an
    // integer would give 0.
    standin::send_text(box, "flag 0.5");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "label")), "got_hello");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "flag")), "1");
    standin::send_text(box, "flag 0");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "flag")), "0");
    // The setter receives both atoms, though the value it stores, "got_hello", is built from the
    // first alone.
    EXPECT_THAT(console_texts(), ElementsAre("label setter hellothere"));
}

// The level already stands at its default of 7, so the first message is skipped. The change to 8
// runs the setter and the repeated 8 is skipped, which leaves one line out of three messages.
TEST_F(layer, without_repetitions_setting_the_current_value_skips_the_setter) {
    standin::send_text(box, "level 7");
    standin::send_text(box, "level 8");
    standin::send_text(box, "level 8");
    EXPECT_THAT(console_texts(), ElementsAre("level setter 8"));
}

TEST_F(layer, assist_texts_are_cut_to_the_host_limit) {
    EXPECT_EQ(standin::assist(box, ASSIST_INLET, 0), "(anything) Messages to the probe.");
    // The probe's text for this outlet is longer than the limit, and exactly ASSIST_MAX_TEXT
    // characters of it come back.
    EXPECT_EQ(standin::assist(box, ASSIST_OUTLET, 1), std::string(ASSIST_MAX_TEXT, 'w'));
    EXPECT_EQ(standin::assist(box, ASSIST_INLET, 1), "");
}

class layer_creation : public host_test {
protected:
    // The base SetUp runs last so that the tests start after the loading lines. A failed load
    // returns early, and the test body is then not run.
    void SetUp() override {
        // Loading builds the prototype instance, whose setters post too; those lines are not this test's.
        ASSERT_TRUE(standin::load_external("layerprobe").ok);
        ASSERT_TRUE(standin::load_external("layerfail").ok);
        host_test::SetUp();
    }
};

TEST_F(layer_creation, defaults_run_their_setters_before_attribute_arguments) {
    t_object* box = make("layerprobe 1 2 @label first @level 3 @flag 1");
    // The two defaults come first, level before label; the attribute arguments follow in the order
    // typed, label before level. Setting flag posts nothing.
    EXPECT_THAT(console(), ElementsAre("post layerprobe: level setter 7", "post layerprobe: label setter none",
                                       "post layerprobe: label setter first", "post layerprobe: level setter 3"));
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "label")), "got_first");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "flag")), "1");
}

TEST_F(layer_creation, an_unknown_attribute_argument_is_reported) {
    make("layerprobe @colour red @level 9");
    const auto lines = console();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "error layerprobe: no attribute \"colour\"; the attributes of layerprobe are flag, label, level");
    EXPECT_EQ(lines[3], "post layerprobe: level setter 9");
}

TEST_F(layer_creation, an_error_while_constructing_creates_no_object) {
    EXPECT_EQ(standin::new_object("layerfail"), nullptr);
    EXPECT_THAT(console(), ElementsAre("error (no object): layerfail: cannot be created here"));
}

TEST_F(layer_creation, an_error_in_an_attribute_argument_creates_no_object) {
    EXPECT_EQ(standin::new_object("layerprobe @level -1"), nullptr);
    // The defaults have already run their setters when -1 is refused, so their lines remain. The
    // error carries "(no object)" because creation failed.
    EXPECT_THAT(console(), ElementsAre("post layerprobe: level setter 7", "post layerprobe: label setter none",
                                       "error (no object): layerprobe: level must not be negative"));
}

TEST_F(layer, an_error_in_a_setter_is_posted_and_keeps_the_value) {
    standin::send_text(box, "level -1");
    EXPECT_THAT(console(), ElementsAre("error layerprobe: level must not be negative"));
    // The refused -1 leaves the default of 7 in place, unlike at creation, where the same error
    // costs the whole object.
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "level")), "7");
}

TEST_F(layer_creation, outlets_are_leftmost_in_declaration_order) {
    t_object* box = make("layerprobe");
    ASSERT_EQ(standin::outlet_count(box), 2u);
    auto left = standin::capture_outlet(box, 0);
    standin::send_text(box, "echo 1");
    EXPECT_THAT(left->texts(), ElementsAre("list 1"));
}

}  // namespace
