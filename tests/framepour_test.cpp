// framepour through the host: the built module loaded by name, a buffer~ held by the host, and
// what leaves the outlet and reaches the console.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"
#include "standin/threads.h"

#include <thread>
#include <utility>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Channel 0 holds 0 to 3, channel 1 holds 10 to 13.
const std::vector<float> two_by_four_samples{0, 10, 1, 11, 2, 12, 3, 13};
// The first number in a list is the channel counted from 1, so buffer channel 0 arrives as "list
// 1". Samples follow in frame order and print with six decimals, which makes these strings exact
// matches for a whole-buffer bang.
const std::string channel_1 = "list 1 0.000000 1.000000 2.000000 3.000000";
const std::string channel_2 = "list 2 10.000000 11.000000 12.000000 13.000000";

// Each test starts with a fresh buffer~ named "b" but no box, because the tests differ in the text
// that creates it. A test calls make_box before bang, since both box and out are null until then.
class framepour_box : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        // Samples are interleaved by frame: the value of channel c at frame f sits at index f * 2
        // + c. Index 5 is therefore frame 2 of channel 1, which holds 12.
        b = standin::buffer_new("b", 2, 4, two_by_four_samples);
    }

    // A box with its outlet captured and the console cleared of what creation posted.
    void make_box(const std::string& text) {
        // The capture is attached once the box exists, and the console is cleared last. The exact
        // console checks in the tests therefore see just what happens after this call.
        box = make(text);
        out = standin::capture_outlet(box, 0);
        standin::clear_console();
    }

    void bang() { standin::send(box, "bang"); }

    t_buffer_obj* b = nullptr;
    t_object* box = nullptr;
    std::shared_ptr<standin::capture> out;
};

// The bracket count is checked right after the bang as well as in teardown, so a read that leaves
// its edit bracket open is reported here, next to the call that opened it.
TEST_F(framepour_box, bang_sends_one_list_per_channel_in_channel_order) {
    make_box("framepour @source b");
    bang();
    EXPECT_THAT(out->texts(), ElementsAre(channel_1, channel_2));
    EXPECT_THAT(console(), IsEmpty());
    EXPECT_EQ(standin::open_edit_brackets(), 0u);
}

// Two different states give the same error: a box that was never given a name, and one whose name
// no buffer~ has. Exactly two lines are expected, so setting the unknown name must print nothing
// by itself.
TEST_F(framepour_box, with_no_buffer_bang_reports_and_sends_nothing) {
    make_box("framepour");
    bang();
    standin::send(box, "source", {standin::make_sym("nothing_here")});
    bang();
    EXPECT_THAT(out->texts(), IsEmpty());
    EXPECT_THAT(console(), ElementsAre("error framepour: Not a valid buffer~", "error framepour: Not a valid buffer~"));
}

TEST_F(framepour_box, a_freed_buffer_is_no_longer_read) {
    make_box("framepour @source b");
    standin::buffer_free(b);
    // Freeing the buffer~ makes the bound box post "unbinding". That line is dropped here so that
    // the check below sees just the error from the bang. The pointer b is stale from here on and
    // must not be used again.
    standin::clear_console();
    bang();
    EXPECT_THAT(out->texts(), IsEmpty());
    EXPECT_THAT(console(), ElementsAre("error framepour: Not a valid buffer~"));
}

// An aggregate whose first initializer fills the name in named_case. An empty lists means that the
// bang must send nothing, and the test expects a silent console in that case too.
struct selection_case : named_case {
    std::string box;
    std::vector<std::string> messages;  // sent before the bang
    std::vector<std::string> lists;
};

class framepour_selection : public framepour_box, public testing::WithParamInterface<selection_case> {};

// Messages go in as text in the order given, before a single bang, so a later message can build on
// an earlier one. The console must stay empty, which means none of these selections counts as an
// error.
TEST_P(framepour_selection, messages_and_box_arguments_choose_frames_and_channels) {
    const auto& c = GetParam();
    make_box(c.box);
    for (const auto& m : c.messages)
        standin::send_text(box, m);
    bang();
    EXPECT_THAT(out->texts(), testing::ElementsAreArray(c.lists));
    EXPECT_THAT(console(), IsEmpty());
}

// Frames past the end repeat the last one: startframe 2 with numframes 4 asks for frames 2, 3, 4
// and 5, and gets 2, 3, 3, 3. numchans is an upper bound on the channel index, not a count:
// startchan 1 with numchans 1 leaves no index, while startchan -1 with numchans 3 covers -1 to 2,
// of which the buffer~ has 0 and 1. With numframes 0 a list still goes out, holding the channel
// number alone.
INSTANTIATE_TEST_SUITE_P(
    framepour, framepour_selection,
    testing::Values(
        selection_case{"frame_range", "framepour @source b", {"startframe 2", "numframes 4"},
                       {"list 1 2.000000 3.000000 3.000000 3.000000", "list 2 12.000000 13.000000 13.000000 13.000000"}},
        selection_case{"startchan", "framepour @source b", {"startchan 1"}, {channel_2}},
        selection_case{"numchans_bounds_the_indices", "framepour @source b", {"startchan 1", "numchans 1"}, {}},
        selection_case{"numframes_zero", "framepour @source b", {"numframes 0"}, {"list 1", "list 2"}},
        selection_case{"channels_outside_the_buffer_are_skipped", "framepour @source b", {"startchan -1", "numchans 3"},
                       {channel_1, channel_2}},
        selection_case{"box_arguments", "framepour @source b @numframes 2 @startchan 1", {},
                       {"list 2 10.000000 11.000000"}},
        selection_case{"source_again_rebinds_to_the_same_name", "framepour @source b", {"source b"}, {channel_1, channel_2}},
        selection_case{"source_without_a_name_keeps_the_binding", "framepour @source b", {"source"}, {channel_1, channel_2}},
        selection_case{"set_without_a_name_keeps_the_binding", "framepour @source b", {"set"}, {channel_1, channel_2}},
        selection_case{"verbose_changes_nothing", "framepour @source b @verbose 1", {"verbose 0", "verbose 1"},
                       {channel_1, channel_2}}),
    case_name{});

// Values read back as they were set, without clamping to the buffer~: startframe stays -3.
// numframes was not set here, so it shows its default of -1, which selects all frames.
TEST_F(framepour_box, attributes_read_back_what_was_set) {
    make_box("framepour @source b @verbose 1");
    standin::send_text(box, "startframe -3");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "source")), "b");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "verbose")), "1");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "startframe")), "-3");
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "numframes")), "-1");
}

// "set" changes which buffer~ is read without touching the source attribute, so the two can
// differ: the bang reads "c" while source still says "b". Code that needs the current binding
// cannot take it from source.
TEST_F(framepour_box, set_rebinds_while_source_keeps_its_value) {
    standin::buffer_new("c", 1, 2, {7, 8});
    make_box("framepour @source b");
    standin::send_text(box, "set c");
    bang();
    EXPECT_THAT(out->texts(), ElementsAre("list 1 7.000000 8.000000"));
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "source")), "b");
}

struct refusal_case : named_case {
    long frames;  // of a two-channel buffer~ named "big"
    std::string numframes;
    std::string error;  // empty: the two lists are sent
};

class framepour_refusal : public framepour_box, public testing::WithParamInterface<refusal_case> {};

// The buffer~ is made before the box, so the name is already bound when the bang arrives. A
// refused selection must send no list at all, not even for the first channel, and must print one
// error.
TEST_P(framepour_refusal, selections_with_no_list_to_send_are_refused_with_a_reason) {
    const auto& c = GetParam();
    standin::buffer_new("big", 2, c.frames);
    make_box("framepour @source big @numframes " + c.numframes);
    bang();
    if (c.error.empty()) {
        // ASSERT stops the test here when a list is missing, because the next line indexes both
        // messages.
        ASSERT_EQ(out->messages().size(), 2u);
        EXPECT_EQ(out->messages()[0].atoms.size(), out->messages()[1].atoms.size());
        EXPECT_THAT(console(), IsEmpty());
    } else {
        EXPECT_THAT(out->texts(), IsEmpty());
        EXPECT_THAT(console(), ElementsAre("error framepour: " + c.error));
    }
}

// A list carries the channel number plus the frames, so 32766 frames make 32767 atoms, the largest
// count a signed 16-bit value holds; one frame more is refused. The limit applies to the
// selection, not the buffer~: 100000 frames pass when numframes is 32766. An empty buffer~ has no
// last frame to repeat, so asking for 3 frames fails, while -1 selects zero frames and sends lists
// with just the channel number.
INSTANTIATE_TEST_SUITE_P(
    framepour, framepour_refusal,
    testing::Values(
        refusal_case{"longest_list", 32766, "-1", ""},
        refusal_case{"one_frame_too_many", 32767, "-1",
                     "cannot send 32767 frames as one list: a list holds at most 32767 atoms, the channel number and "
                     "32766 frames; set numframes to select fewer"},
        refusal_case{"numframes_selects_fewer", 100000, "32766", ""},
        refusal_case{"negative_numframes", 4, "-2", "numframes -2 selects no frames: use -1 for all frames, or 0 and above"},
        refusal_case{"frames_from_an_empty_buffer", 0, "3", "cannot read 3 frames: the buffer~ has no frames"},
        refusal_case{"all_frames_of_an_empty_buffer", 0, "-1", ""}),
    case_name{});

// The box is bound to a name before any buffer~ has it, so creating the buffer~ is what prints
// "binding". Write and resize each print "modified". The last notification prints no word, yet it
// must still appear among those passed on.
TEST_F(framepour_box, buffer_notifications_print_one_word_and_all_are_passed_on) {
    make_box("framepour @source later");
    t_buffer_obj* later = standin::buffer_new("later", 1, 2);
    standin::buffer_write(later, {1, 2});
    standin::buffer_resize(later, 1, 3);
    standin::buffer_free(later);
    standin::notify(box, gensym("attr_modified"), nullptr);
    EXPECT_THAT(console(), ElementsAre("post framepour: binding", "post framepour: modified", "post framepour: modified",
                                       "post framepour: unbinding"));
    EXPECT_THAT(standin::passed_notifications(),
                ElementsAre("globalsymbol_binding", "buffer_modified", "buffer_modified", "globalsymbol_unbinding",
                            "attr_modified"));
}

// Creating "other" must print nothing. Renaming b away from the bound name counts as an unbinding
// and renaming it back as a binding, although the same buffer~ exists throughout.
TEST_F(framepour_box, notifications_about_other_names_do_not_reach_it) {
    make_box("framepour @source b");
    standin::buffer_new("other", 1, 1);
    standin::buffer_rename(b, "elsewhere");
    standin::buffer_rename(b, "b");
    EXPECT_THAT(console(), ElementsAre("post framepour: unbinding", "post framepour: binding"));
}

TEST_F(framepour_box, double_click_opens_the_bound_buffers_window_and_otherwise_does_nothing) {
    make_box("framepour @source nothing_here");
    standin::double_click(box);
    EXPECT_THAT(standin::viewed_buffers(), IsEmpty());
    // Pointing the box at a buffer~ that already exists posts no "binding" line, as the empty
    // console at the end confirms.
    standin::send_text(box, "source b");
    standin::double_click(box);
    EXPECT_THAT(standin::viewed_buffers(), ElementsAre("b"));
    EXPECT_THAT(console(), IsEmpty());
}

// Both names are registered methods of the class, yet a text message must not reach them. The
// empty list of viewed buffers shows that "dblclick" was refused and not merely reported.
TEST_F(framepour_box, a_patch_cannot_send_the_host_only_messages) {
    make_box("framepour @source b");
    standin::send_text(box, "dblclick");
    standin::send_text(box, "notify");
    EXPECT_THAT(console(), ElementsAre("error framepour: doesn't understand \"dblclick\"",
                                       "error framepour: doesn't understand \"notify\""));
    EXPECT_THAT(standin::viewed_buffers(), IsEmpty());
}

// Bangs from the scheduler thread and from a thread of the test's own.
using framepour_box_threads = framepour_box;

TEST_F(framepour_box_threads, bang_on_the_scheduler_sends_at_once_from_there) {
    make_box("framepour @source b");
    // on_scheduler returns once the task has run, so the lists can be checked straight away
    // without running the main queue.
    standin::on_scheduler([&] { bang(); });
    ASSERT_THAT(out->texts(), ElementsAre(channel_1, channel_2));
    EXPECT_EQ(out->messages()[0].thread, standin::thread_role::scheduler);
}

TEST_F(framepour_box_threads, bang_from_another_thread_is_sent_later_from_the_main_thread) {
    make_box("framepour @source b");
    std::thread([&] { bang(); }).join();
    // The thread has been joined, so the bang call is over, and still nothing has left the outlet.
    // The lists appear only once the main thread runs its queue.
    EXPECT_THAT(out->texts(), IsEmpty());
    standin::run_until_idle();
    ASSERT_THAT(out->texts(), ElementsAre(channel_1, channel_2));
    EXPECT_EQ(out->messages()[0].thread, standin::thread_role::main);
}

// A bang sent again from downstream of the outlet, while the receiver still holds the first bang's
// list, fills a list of its own: the held list reads afterwards as it did when it was sent. A bang
// before leaves list memory let go on this thread, for the next list to take.
TEST_F(framepour_box, a_bang_from_downstream_of_the_outlet_fills_a_list_of_its_own) {
    box = make("framepour @source b");
    bang();
    const auto text_of = [](long argc, const t_atom* argv) {
        return standin::message{"list", standin::atom_list(argv, argv + argc)}.text();
    };
    std::vector<std::string> received;
    bool banged_again = false;
    // The raw connection hands over the outlet's own argument memory, which a capture would hide.
    // Reading argv again after the inner bang shows whether that bang wrote over the list still
    // being delivered.
    standin::connect_raw(box, 0, [&](t_symbol*, long argc, const t_atom* argv) {
        received.push_back(text_of(argc, argv));
        // exchange returns the old flag, so the receiver bangs again on the first list and not on
        // later ones. Without it each bang would trigger another without end.
        if (!std::exchange(banged_again, true)) {
            bang();
            received.push_back("held: " + text_of(argc, argv));
        }
    });
    bang();
    // The outer bang sends channel 1, then the inner bang sends channels 1 and 2 in full. The held
    // list is read next, and the outer bang finishes with its channel 2.
    EXPECT_THAT(received, ElementsAre(channel_1, channel_1, channel_2, "held: " + channel_1, channel_2));
}

TEST_F(framepour_box, registers_its_declarations_in_order) {
    make_box("framepour");
    const auto cls = standin::find_class("framepour");
    ASSERT_TRUE(cls);
    std::vector<std::string> methods;
    for (const auto& m : cls->methods)
        methods.push_back(m.name + " " + std::to_string(m.kind));
    // Both lists are compared in order, so moving a declaration fails this test even when
    // behaviour is unchanged. An attribute with no style leaves a trailing space in its text,
    // which the expected strings include.
    EXPECT_THAT(methods, ElementsAre("set 8", "dblclick 9", "notify 9", "bang 0", "assist 9"));
    std::vector<std::string> attributes;
    for (const auto& a : cls->attributes)
        attributes.push_back(a.name + " " + a.type + " " + a.label + " " + std::to_string(a.order) + " " + a.style);
    EXPECT_THAT(attributes, ElementsAre("source symbol source 0 ", "numframes long numframes 0 ",
                                        "startframe long startframe 0 ", "numchans long numchans 0 ",
                                        "startchan long startchan 0 ", "verbose long verbose 0 onoff"));
    EXPECT_EQ(standin::assist(box, ASSIST_INLET, 0), "(bang) Bang to process the buffer.");
    EXPECT_EQ(standin::assist(box, ASSIST_OUTLET, 0), "(list) Requested indices from buffer~");
    EXPECT_EQ(standin::outlet_count(box), 1u);
}

}  // namespace
