// tallyend as a patch sees it: the built module loaded by name, its outlets and console lines.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"

// The class as its source declares it, without its entry point: the tests read its declarations
// from a prototype instance, as registration does, and compare what the host shows with them.
#include "c74_min.h"
#undef MIN_EXTERNAL
// Replaces the module's entry point with a compile-time check, so the class in tallyend.cpp can be
// used here directly while the trailing semicolon of its macro call still parses. The order
// matters: c74_min.h has to come first so that its own definition is the one undone, and the
// source has to come after this line.
#define MIN_EXTERNAL(cls) static_assert(std::is_class_v<cls>)
#include "tallyend/tallyend.cpp"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// One transcript for both outlets and the console is what lets a test assert the order between
// them, such as an error line coming before the right bang; separate captures would lose that.
class tallyend_box : public host_test {
protected:
    // Makes the box and records both outlets, and the console, into one ordered transcript.
    t_object* open(const std::string& text) {
        // The box is made before the console hook is set, so lines posted while it is being
        // created do not enter the transcript; tests that care about those ask console() instead.
        t_object* box = make(text);
        // The index is captured by value because the callbacks run long after this loop has ended.
        for (long i = 0; i < static_cast<long>(standin::outlet_count(box)); ++i)
            standin::connect_raw(box, i, [this, i](t_symbol* s, long n, const t_atom* a) {
                // A message without atoms gets no trailing space: a left output reads "out0 int
                // 2", a completion reads "out1 bang".
                transcript.push_back("out" + std::to_string(i) + " " + s->name +
                                     (n ? " " + standin::atoms_text(a, n) : std::string()));
            });
        standin::set_console_hook([this](const standin::console_line& l) { transcript.push_back(l.describe()); });
        return box;
    }

    void TearDown() override {
        // The hook captures this fixture, so it is cleared before the base teardown; lines posted
        // from there on no longer reach a transcript that is about to be destroyed.
        standin::set_console_hook({});
        host_test::TearDown();
    }

    void bangs(t_object* box, int n) {
        for (int i = 0; i < n; ++i)
            standin::send(box, "bang");
    }

    std::vector<std::string> transcript;
};

TEST_F(tallyend_box, counts_to_max_then_bangs_right_until_reset) {
    t_object* box = open("tallyend @max 3");
    bangs(box, 5);
    standin::send(box, "reset");
    bangs(box, 1);
    // Seven messages give six entries: 0, 1 and 2 go left, the fourth and fifth bangs find the
    // counter at 3 and go right, reset itself sends nothing, and the last bang starts again from
    // 0.
    EXPECT_THAT(transcript, ElementsAre("out0 int 0", "out0 int 1", "out0 int 2", "out1 bang", "out1 bang",
                                        "out0 int 0"));
}

TEST_F(tallyend_box, without_max_each_bang_posts_the_error_before_the_right_bang) {
    t_object* box = open("tallyend");
    bangs(box, 2);
    EXPECT_THAT(transcript, ElementsAre("error tallyend: Please set a maximum greater than zero.", "out1 bang",
                                        "error tallyend: Please set a maximum greater than zero.", "out1 bang"));
    const auto lines = standin::console_lines();
    ASSERT_EQ(lines.size(), 2u);
    // The transcript holds text only, so the box a line belongs to and its level are checked on
    // the console lines themselves.
    EXPECT_EQ(lines[0].object, box);
    EXPECT_EQ(lines[0].lvl, standin::level::error);
}

TEST_F(tallyend_box, positional_arguments_are_ignored_and_attribute_arguments_follow_the_defaults) {
    t_object* box = open("tallyend 7 foo @max 2");
    // The type is checked along with the value because w is a union: reading w.l means something
    // only for an ATOM_LONG. ElementsAre also requires exactly one atom.
    EXPECT_THAT(standin::attr_get(box, "max"), ElementsAre(testing::Field(&t_atom::type, ATOM_LONG)));
    EXPECT_EQ(standin::attr_get(box, "max")[0].w.l, 2);
    bangs(box, 3);
    EXPECT_THAT(transcript, ElementsAre("out0 int 0", "out0 int 1", "out1 bang"));
    EXPECT_THAT(console(), IsEmpty());
}

// One message sent to a box whose counter stands at 2 with a maximum of 5, and the state it must
// leave behind. The message need not be a max message: the last case sends a reset.
struct max_case : named_case {
    const char* message;  // sent after "tallyend @max 5" and two bangs
    t_atom_long max_after;
    std::vector<std::string> next_bangs;  // what three more bangs send
};

class tallyend_max_message : public tallyend_box, public testing::WithParamInterface<max_case> {};

TEST_P(tallyend_max_message, sets_max_without_touching_the_counter) {
    t_object* box = open("tallyend @max 5");
    bangs(box, 2);
    // Drops the outputs of the first two bangs but is done before the message is sent, so any
    // output or error the message itself caused would show up in the comparison with next_bangs.
    transcript.clear();
    standin::send_text(box, GetParam().message);
    EXPECT_EQ(standin::attr_get(box, "max").at(0).w.l, GetParam().max_after);
    bangs(box, 3);
    EXPECT_EQ(transcript, GetParam().next_bangs);
}

// The counter is 2 in each case when the message arrives. With "max 2" it is already at the
// maximum, so all three bangs go right; with "max 4" it sends 2 and 3 first. 4294967299 is 2^32 +
// 3, so its low 32 bits give 3.
INSTANTIATE_TEST_SUITE_P(
    cases, tallyend_max_message,
    testing::Values(
        max_case{"lower_to_the_counter_completes", "max 2", 2, {"out1 bang", "out1 bang", "out1 bang"}},
        max_case{"raise_resumes_from_the_counter", "max 4", 4, {"out0 int 2", "out0 int 3", "out1 bang"}},
        max_case{"without_a_value_keeps_max", "max", 5, {"out0 int 2", "out0 int 3", "out0 int 4"}},
        max_case{"float_truncates", "max 3.9", 3, {"out0 int 2", "out1 bang", "out1 bang"}},
        max_case{"only_the_low_32_bits_count", "max 4294967299", 3, {"out0 int 2", "out1 bang", "out1 bang"}},
        max_case{"further_atoms_are_ignored", "max 3 9 9", 3, {"out0 int 2", "out1 bang", "out1 bang"}},
        max_case{"reset_arguments_are_ignored", "reset 1 2 x", 5, {"out0 int 0", "out0 int 1", "out0 int 2"}}),
    case_name{});

TEST_F(tallyend_box, messages_it_does_not_declare_are_not_understood) {
    t_object* box = open("tallyend @max 2");
    standin::send_text(box, "7");
    standin::send_text(box, "frobnicate 1");
    EXPECT_THAT(transcript, ElementsAre("error tallyend: doesn't understand \"int\"",
                                        "error tallyend: doesn't understand \"frobnicate\""));
}

// Each port of the box, one past the last included, against the description its class declares.
std::vector<std::string> assist_texts(t_object* box, long io, std::size_t ports) {
    std::vector<std::string> texts;
    // The bound is inclusive on purpose: for one port it asks for 0 and 1, and the second answer
    // must match the empty text that declared() appends.
    for (std::size_t i = 0; i <= ports; ++i)
        texts.push_back(standin::assist(box, io, static_cast<long>(i)));
    return texts;
}

std::vector<std::string> declared(const std::vector<const c74::min::detail::port_facts*>& ports) {
    std::vector<std::string> texts;
    for (const auto* port : ports)
        texts.push_back(port->description());
    texts.emplace_back();  // no port there, no text
    return texts;
}

TEST_F(tallyend_box, assist_texts_are_the_port_descriptions_its_class_declares) {
    t_object* box = open("tallyend");
    const tallyend prototype;
    // Stops the test on a mismatch, since the port counts used below come from the prototype and
    // not from the box.
    ASSERT_EQ(standin::outlet_count(box), prototype.outlets().size());
    EXPECT_EQ(assist_texts(box, ASSIST_INLET, prototype.inlets().size()), declared(prototype.inlets()));
    EXPECT_EQ(assist_texts(box, ASSIST_OUTLET, prototype.outlets().size()), declared(prototype.outlets()));
}

TEST_F(tallyend_box, registers_exactly_its_declared_methods_and_attribute) {
    make("tallyend");
    const auto cls = standin::find_class("tallyend");
    ASSERT_TRUE(cls);
    EXPECT_TRUE(cls->registered);
    std::vector<std::pair<std::string, long>> methods;
    for (const auto& m : cls->methods)
        methods.emplace_back(m.name, m.kind);
    // ElementsAre compares order as well as content, so reordering the declarations in the class,
    // or adding a message to it, means updating this list.
    EXPECT_THAT(methods, ElementsAre(std::pair<std::string, long>{"bang", ATOM_NOTHING},
                                     std::pair<std::string, long>{"reset", ATOM_ANY},
                                     std::pair<std::string, long>{"assist", ATOM_INTERNAL}));
    ASSERT_EQ(cls->attributes.size(), 1u);
    const auto& max = cls->attributes[0];
    EXPECT_EQ(max.name, "max");
    EXPECT_EQ(max.type, "long");
    EXPECT_EQ(max.label, "max");
    EXPECT_EQ(max.order, 0);
    EXPECT_EQ(max.style, "");
}

TEST_F(tallyend_box, a_completion_bang_steps_the_counter_it_is_connected_to) {
    t_object* first = make("tallyend @max 1");
    t_object* second = open("tallyend @max 2");
    // The first box sends 0 to its unrecorded left outlet, then two completion bangs. These step
    // the second box to 0 and 1, the only entries in the transcript.
    standin::connect(first, 1, second, 0);
    bangs(first, 3);
    EXPECT_THAT(transcript, ElementsAre("out0 int 0", "out0 int 1"));
}

TEST_F(tallyend_box, each_box_counts_on_its_own) {
    t_object* a = open("tallyend @max 3");
    t_object* b = make("tallyend @max 3");
    // Transcript entries name the outlet but not the box, so the second box is captured
    // separately. If the two shared a counter, it would send 2 here instead of 0.
    auto b_left = standin::capture_outlet(b, 0);
    bangs(a, 2);
    bangs(b, 1);
    EXPECT_THAT(transcript, ElementsAre("out0 int 0", "out0 int 1"));
    EXPECT_THAT(b_left->texts(), ElementsAre("int 0"));
}

}  // namespace
