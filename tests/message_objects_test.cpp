// The host's message objects: message boxes, trigger, toggle and the number boxes, send and
// receive, and message boxes and receive objects used from the main and scheduler threads at once.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

class message_objects : public host_test {
protected:
    // The base set-up runs first, then the patch objects are added to the host it has prepared.
    void SetUp() override {
        host_test::SetUp();
        maxplayer::add_patch_objects();
    }

    // What leaves the outlet joins one log, as "label: text", in the order it leaves.
    void log_outlet(t_object* box, long outlet, const std::string& label) {
        // The callback can run on the main or the scheduler thread, so the log grows only under
        // the lock. It holds the fixture by pointer and the label by value: the label may be a
        // temporary of the caller, but the fixture must outlive every send through the outlet.
        standin::connect_raw(box, outlet, [this, label](t_symbol* selector, long argc, const t_atom* argv) {
            const standin::message m{selector->name, standin::atom_list(argv, argv + argc)};
            std::lock_guard<std::mutex> guard(lock);
            log.push_back(label + ": " + m.text());
        });
    }

    // Returns a copy made under the lock, so a test can compare it without holding the lock
    // itself.
    std::vector<std::string> logged() {
        std::lock_guard<std::mutex> guard(lock);
        return log;
    }

    // Keeps only lines of level error, as "error <box>: <text>"; posts and other levels do not
    // count. It reads everything in the console so far, so a test that wants only later errors
    // clears the console first.
    static std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& line : standin::console_lines())
            if (line.lvl == standin::level::error)
                out.push_back(line.describe());
        return out;
    }

    // Guards log, which outlet callbacks fill from more than one thread.
    std::mutex lock;
    std::vector<std::string> log;
};

// ---------------------------------------------------------------- message boxes

struct message_case : named_case {
    // What follows "message " in the text the box is made from.
    std::string content;
    std::vector<std::string> sent;  // into the box, in order; "right ..." into its right inlet
    std::vector<std::string> out;   // "out: " from its outlet, "x: " and "y: " from receive objects
    // Left empty, it demands that no error at all is logged.
    std::string error;              // the one error line, when there is one
};

class message_box : public message_objects, public testing::WithParamInterface<message_case> {};

// Each case gets a new box, with receives "x" and "y" present whether it uses them or not, so a
// remote part that goes astray appears in the log too.
TEST_P(message_box, sends_its_content_filled_in_split_and_routed) {
    const auto& c = GetParam();
    t_object* box = make("message " + c.content);
    ASSERT_NE(box, nullptr);
    log_outlet(box, 0, "out");
    for (const char* name : {"x", "y"})
        log_outlet(make(std::string("r ") + name), 0, name);
    // "; self set ..." reaches the box itself while it is sending.
    standin::connect(make("r self"), 0, box, 0);
    // From here on the console holds only what the sends below cause, not lines from making the
    // boxes.
    standin::clear_console();
    for (const auto& text : c.sent) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with "right ". Those 6 characters are then cut off: "right go $1"
        // becomes "go $1" into inlet 1.
        const bool right = text.rfind("right ", 0) == 0;
        standin::send_text(box, right ? text.substr(6) : text, right ? 1 : 0);
    }
    // The outlet and both receives share one log, so this also checks the order between them: "a;
    // x 1 2; y go;" must give "out", then "x", then "y".
    EXPECT_THAT(logged(), ElementsAreArray(c.out));
    if (c.error.empty())
        EXPECT_THAT(errors(), IsEmpty());
    else
        EXPECT_THAT(errors(), ElementsAre(c.error));
}

// $1 is the first item that came in: "3 4" turns "add $2 $1" into "add 4 3". With "foo 7" the
// selector counts as an item, so $1 is foo, but with "symbol abc" it is abc. In the "; self set
// done" case the first bang only replaces the content and the second sends "done". The two cases
// with a bad receive name expect no output at all, not even the "go" before the ';', so names have
// to be checked before any part is sent.
INSTANTIATE_TEST_SUITE_P(
    contents, message_box,
    testing::Values(
        message_case{{"a_list_on_bang"}, "1 2 3", {"bang"}, {"out: list 1 2 3"}, ""},
        message_case{{"a_symbol_first_is_the_selector"}, "go 1 2", {"bang"}, {"out: go 1 2"}, ""},
        message_case{{"one_float"}, "2.5", {"bang"}, {"out: float 2.500000"}, ""},
        message_case{{"dollars_from_a_list"}, "add $2 $1", {"3 4"}, {"out: add 4 3"}, ""},
        message_case{{"dollars_from_a_message"}, "got $2 $1", {"foo 7"}, {"out: got 7 foo"}, ""},
        message_case{{"a_missing_dollar_is_0"}, "$1 $3", {"7"}, {"out: list 7 0"}, ""},
        message_case{{"bang_fills_dollars_with_0"}, "$1", {"bang"}, {"out: int 0"}, ""},
        message_case{{"a_symbol_message_fills_in_its_symbol"}, "$1", {"symbol abc"}, {"out: abc"}, ""},
        message_case{{"only_whole_dollar_1_to_9"}, "$0 $10 a$1", {"5"}, {"out: $0 $10 a$1"}, ""},
        message_case{{"commas_split"}, "1, 2 3, go", {"bang"}, {"out: int 1", "out: list 2 3", "out: go"}, ""},
        message_case{{"empty_messages_send_nothing"}, ", 1,, 2,", {"bang"}, {"out: int 1", "out: int 2"}, ""},
        message_case{{"remote_parts"}, "a; x 1 2; y go;", {"bang"}, {"out: a", "x: list 1 2", "y: go"}, ""},
        message_case{{"commas_in_a_remote_part"}, "; x 1, go; y 2", {"bang"}, {"x: int 1", "x: go", "y: int 2"}, ""},
        message_case{{"a_remote_name_from_a_dollar"}, "; $1 $2", {"y 5"}, {"y: int 5"}, ""},
        message_case{{"a_name_nobody_receives"}, "; nobody 1, 2", {"bang"}, {}, ""},
        message_case{{"set_replaces"}, "old", {"set new 1", "bang"}, {"out: new 1"}, ""},
        message_case{{"set_alone_empties"}, "1 2", {"set", "bang"}, {}, ""},
        message_case{{"set_takes_commas"}, "old", {"set 1, 2", "bang"}, {"out: int 1", "out: int 2"}, ""},
        message_case{{"set_keeps_dollars"}, "old", {"set $1", "9"}, {"out: int 9"}, ""},
        message_case{{"append_and_prepend"}, "b", {"append c", "prepend a", "bang"}, {"out: a b c"}, ""},
        message_case{{"the_right_inlet_sets"}, "old", {"right 4 5", "right go $1", "7"}, {"out: go 7"}, ""},
        message_case{{"sets_itself_while_it_sends"}, "; self set done", {"bang", "bang"}, {"out: done"}, ""},
        message_case{{"a_number_where_a_name_goes"}, "go; $1 x", {"3"}, {},
                     "error message: a ';' is followed by the name of a receive object, not \"3\""},
        message_case{{"a_comma_where_a_name_goes"}, "go; , x", {"bang"}, {},
                     "error message: a ';' is followed by the name of a receive object, not ','"}),
    case_name{});

// ---------------------------------------------------------------- trigger

struct trigger_case : named_case {
    // The whole box text, name and arguments; the arguments decide the outlets.
    std::string box;
    std::string sent;
    std::vector<std::string> out;  // "<outlet>: message", in the order sent
};

// One trigger box and one message per case.
class trigger : public message_objects, public testing::WithParamInterface<trigger_case> {};

TEST_P(trigger, sends_from_right_to_left_converted) {
    const auto& c = GetParam();
    t_object* box = make(c.box);
    ASSERT_NE(box, nullptr);
    // Outlets are counted on the box, not taken from the arguments, because "t" without arguments
    // still has two. The label is the outlet's index, so "2: ..." came from the third outlet from
    // the left.
    for (long i = 0; i < static_cast<long>(standin::outlet_count(box)); ++i)
        log_outlet(box, i, std::to_string(i));
    standin::send_text(box, c.sent);
    // All outlets write to one log, so a box that sent the right messages from left to right would
    // still fail.
    EXPECT_THAT(logged(), ElementsAreArray(c.out));
    EXPECT_THAT(errors(), IsEmpty());
}

// In "t l s a" the message "go 1 2" leaves unchanged by a, as its first item "symbol go" by s, and
// as "list go 1 2" by l. Ints drop the fraction, so 2.7 gives 2 and -2.7 gives -2, not -3. A float
// beyond the 64-bit range stops at its end, so -1e300 gives -9223372036854775808, and nan gives 0.
// Numbers and words that are not type letters are constants: whatever arrives, "go" sends go.
INSTANTIATE_TEST_SUITE_P(
    kinds, trigger,
    testing::Values(
        trigger_case{{"numbers"}, "t b i f", "2.7", {"2: float 2.700000", "1: int 2", "0: bang"}},
        trigger_case{{"lists_symbols_and_as_it_came"}, "t l s a", "go 1 2", {"2: go 1 2", "1: symbol go", "0: list go 1 2"}},
        trigger_case{{"a_symbol_as_numbers"}, "t i f", "go", {"1: float 0.000000", "0: int 0"}},
        trigger_case{{"int_truncates_toward_zero"}, "trigger i", "-2.7", {"0: int -2"}},
        trigger_case{{"int_holds_a_huge_float"}, "t i", "-1e300", {"0: int -9223372036854775808"}},
        trigger_case{{"nan_as_an_int"}, "t i", "nan", {"0: int 0"}},
        trigger_case{{"a_number_as_a_symbol"}, "t s", "3", {"0: symbol 3"}},
        trigger_case{{"a_symbol_message"}, "t s l", "symbol abc", {"1: list abc", "0: symbol abc"}},
        trigger_case{{"bang_through_each_kind"}, "t l s i", "bang", {"2: int 0", "1: symbol bang", "0: bang"}},
        trigger_case{{"constants_and_other_letters"}, "t 1 2.5 go x", "bang", {"3: x", "2: go", "1: float 2.500000", "0: int 1"}},
        trigger_case{{"no_arguments_pass_it_on_twice"}, "t", "5", {"1: int 5", "0: int 5"}}),
    case_name{});

// ---------------------------------------------------------------- toggle, number, flonum

struct number_case : named_case {
    std::string box;
    // Sent in turn to one box, so each message meets the value the earlier ones left.
    std::vector<std::string> sent;
    std::vector<std::string> out;
    // All error lines expected, in order; an empty list means there must be none.
    std::vector<std::string> errors;
};

class number_boxes : public message_objects, public testing::WithParamInterface<number_case> {};

TEST_P(number_boxes, store_and_send_what_they_hold) {
    const auto& c = GetParam();
    t_object* box = make(c.box);
    ASSERT_NE(box, nullptr);
    // With a single outlet to watch no label is needed, so the messages are captured directly.
    const auto out = standin::capture_outlet(box, 0);
    for (const auto& text : c.sent)
        standin::send_text(box, text);
    EXPECT_THAT(out->texts(), ElementsAreArray(c.out));
    EXPECT_THAT(errors(), ElementsAreArray(c.errors));
}

// "set" stores without sending, which is why there are fewer outputs than inputs. In the toggle
// case 5 gives 1, two bangs flip it to 0 and 1, "set 0" is silent, and the next bang gives 1
// because it flips the stored 0. In the number case "set 1.9" followed by a bang gives 1, so set
// truncates as well. A refused message leaves the value alone: after 1, "go" and a bare "set", the
// toggle's bang flips 1 to 0.
INSTANTIATE_TEST_SUITE_P(
    boxes, number_boxes,
    testing::Values(
        number_case{{"toggle"}, "toggle", {"5", "bang", "bang", "set 0", "bang", "0.5", "0"},
                    {"int 1", "int 0", "int 1", "int 1", "int 1", "int 0"}, {}},
        number_case{{"number"}, "number", {"3", "2.9", "-2.9", "bang", "set 7", "bang", "set 1.9", "bang"},
                    {"int 3", "int 2", "int -2", "int -2", "int 7", "int 1"}, {}},
        number_case{{"flonum"}, "flonum", {"2", "0.5", "bang", "set 3", "bang"},
                    {"float 2.000000", "float 0.500000", "float 0.500000", "float 3.000000"}, {}},
        number_case{{"toggle_refuses_what_it_cannot_take"}, "toggle", {"1", "go", "set", "bang"}, {"int 1", "int 0"},
                    {"error toggle: takes bang, a number or \"set <number>\", not \"go\"",
                     "error toggle: takes bang, a number or \"set <number>\", not \"set\""}},
        number_case{{"flonum_refuses_what_it_cannot_take"}, "flonum", {"1.5", "set x", "1 2", "bang"},
                    {"float 1.500000", "float 1.500000"},
                    {"error flonum: takes bang, a number or \"set <number>\", not \"set x\"",
                     "error flonum: takes bang, a number or \"set <number>\", not \"1 2\""}}),
    case_name{});

// ---------------------------------------------------------------- boxes that are not made

struct refusal_case : named_case {
    std::string box;
    // The complete error line, which must be the only one.
    std::string error;
};

class refused_box : public message_objects, public testing::WithParamInterface<refusal_case> {};

TEST_P(refused_box, is_not_made_and_says_why) {
    const auto& c = GetParam();
    // The box is made with new_object directly, since null is the expected answer here.
    EXPECT_EQ(standin::new_object(c.box), nullptr);
    EXPECT_THAT(errors(), ElementsAre(c.error));
}

// The prefix is the name as typed and the text uses the full name: "r a b" is reported as "error
// r: receive takes one argument ...".
INSTANTIATE_TEST_SUITE_P(
    arguments, refused_box,
    testing::Values(refusal_case{{"send_without_a_name"}, "s", "error s: send needs a name: \"send <name>\""},
                    refusal_case{{"receive_with_a_number"}, "receive 3", "error receive: receive takes one argument, a name, not \"3\""},
                    refusal_case{{"receive_with_two_names"}, "r a b", "error r: receive takes one argument, a name, not \"a b\""},
                    refusal_case{{"trigger_with_a_comma"}, "t b , i",
                                 "error t: trigger takes b, i, f, l, s, a, numbers and symbols, not \",\""},
                    refusal_case{{"toggle_with_an_argument"}, "toggle 1", "error toggle: toggle takes no arguments, not \"1\""},
                    refusal_case{{"number_with_an_argument"}, "number x", "error number: number takes no arguments, not \"x\""}),
    case_name{});

// ---------------------------------------------------------------- send and receive

TEST_F(message_objects, a_send_reaches_every_receive_of_its_name_in_the_order_made) {
    // Kept in a variable because it is freed halfway through the test.
    t_object* first = make("r a");
    log_outlet(first, 0, "first");
    log_outlet(make("receive b"), 0, "b");
    log_outlet(make("r a"), 0, "second");
    t_object* to_a = make("s a");
    standin::send_text(to_a, "1 2");
    EXPECT_THAT(logged(), ElementsAre("first: list 1 2", "second: list 1 2"));

    // The send box was made while two receives existed. It must now reach only the second, so the
    // receivers of a name may not be fixed when the send is made.
    standin::free_object(first);
    standin::send_text(to_a, "go 3");
    // A name without receives is no error: nothing is logged and errors() stays empty at the end.
    standin::send_text(make("send nobody"), "bang");
    EXPECT_THAT(logged(), ElementsAre("first: list 1 2", "second: list 1 2", "second: go 3"));
    // The result is the number of receives reached: 1 for "a", since the first was freed, and 0
    // for a name nobody receives.
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("a"), gensym("int"), {standin::make_long(4)}), 1u);
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("nobody"), gensym("bang"), {}), 0u);
    EXPECT_THAT(logged(), ElementsAre("first: list 1 2", "second: list 1 2", "second: go 3", "second: int 4"));
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(message_objects, a_receive_takes_no_messages) {
    t_object* r = make("r a");
    log_outlet(r, 0, "a");
    // Sent to the receive box itself, not to its name. It must be refused with an error and must
    // not pass through to the outlet.
    standin::send_text(r, "1");
    EXPECT_THAT(logged(), IsEmpty());
    EXPECT_THAT(errors(), ElementsAre("error r: takes no messages: it sends what is sent to \"a\""));
}

TEST_F(message_objects, a_send_that_reaches_its_own_receive_is_stopped_with_one_error) {
    // Two receives into the send: were each level to go on, the sends would double at every level.
    t_object* back = make("s loop");
    standin::connect(make("r loop"), 0, back, 0);
    standin::connect(make("r loop"), 0, back, 0);
    // A receive outside the loop, used below to see whether ordinary sends still work.
    log_outlet(make("r after"), 0, "after");
    standin::send_text(back, "bang");
    // ElementsAre with one string also checks that the error is not repeated while the 1000 nested
    // calls return, nor by the second receive at each level.
    EXPECT_THAT(errors(), ElementsAre("error s: messages nested 1000 deep: the loop of cords or sends through this "
                                      "box is stopped here"));
    // The nesting count must be back down after the stop; if it stayed at its limit, this send
    // would be stopped too and "after" would log nothing.
    EXPECT_EQ(maxplayer::send_to_receivers(gensym("after"), gensym("bang"), {}), 1u);
    EXPECT_THAT(logged(), ElementsAre("after: bang"));
}

// ---------------------------------------------------------------- threads

using message_objects_threads = message_objects;

TEST_F(message_objects_threads, bangs_on_the_scheduler_send_whole_contents_while_the_main_thread_sets_them) {
    // Each content is two messages that begin with its own letter, so a bang that mixed old and
    // new content would show as an "a" next to a "b".
    const std::string a = "a 1 2 3, a 4";
    const std::string b = "b 5 6 7, b 8";
    t_object* box = make("message " + a);
    log_outlet(box, 0, "out");
    constexpr int bangs = 2000;
    // Written on the scheduler and read by the main thread's loop, hence atomic. The task holds it
    // by reference, which works because the loop below cannot end before the task has set it.
    std::atomic<bool> done{false};
    standin::schedule([box, &done] {
        for (int i = 0; i < bangs; ++i)
            standin::send(box, "bang");
        done = true;
    });
    // Sets again and again for as long as the bangs last, first to b, then a, and so on. "set"
    // sends nothing, so everything in the log comes from the scheduler's bangs.
    for (int i = 0; !done; ++i)
        standin::send_text(box, "set " + (i % 2 ? a : b));
    standin::run_until_idle();

    const auto out = logged();
    // Two messages per bang, 4000 in all. The check stops the test on a wrong count, because the
    // loop below reads out[i + 1] and would run past the end of an odd-sized log.
    ASSERT_EQ(out.size(), 2u * bangs);
    // Only the scheduler bangs the box, one bang after another, so entries i and i + 1 belong to
    // the same bang. Either content is accepted, since timing decides which one a bang meets, but
    // both halves must come from the same one.
    for (std::size_t i = 0; i < out.size(); i += 2) {
        const std::vector<std::string> pair{out[i], out[i + 1]};
        EXPECT_THAT(pair, testing::AnyOf(ElementsAre("out: a 1 2 3", "out: a 4"), ElementsAre("out: b 5 6 7", "out: b 8")))
            << "bang " << i / 2;
    }
}

TEST_F(message_objects_threads, receives_made_and_freed_while_the_scheduler_sends_to_their_name) {
    t_object* to_x = make("s x");
    // Wired before the sends begin: an outlet is not wired while another thread sends through it.
    const auto kept = standin::capture_outlet(make("r x"), 0);
    // Ends the chain of tasks: set on the main thread, read on the scheduler.
    std::atomic<bool> stop{false};
    // A chain of short tasks, so that the scheduler keeps sending between the main thread's steps.
    std::function<void()> step = [&] {
        // Reaches the kept receive and, if one exists at that moment, the receive the main thread
        // is just making or freeing.
        standin::send_text(to_x, "1 2 3");
        if (!stop)
            standin::schedule(step);
    };
    standin::schedule(step);
    // Each round adds a receive to the name and removes it again while sends to that name are
    // under way.
    for (int i = 0; i < 300; ++i)
        standin::free_object(make("r x"));
    // Must come before run_until_idle: a task that still found stop false would schedule another,
    // and the queue would not run dry. Waiting for idle also keeps step, which the tasks use by
    // reference, alive until the last one is done.
    stop = true;
    standin::run_until_idle();
    // The number of messages depends on timing and is not checked, only that each arrived whole
    // and on the scheduler thread.
    for (const auto& m : kept->messages()) {
        EXPECT_EQ(m.text(), "list 1 2 3");
        EXPECT_EQ(m.thread, standin::thread_role::scheduler);
    }
}

}  // namespace
