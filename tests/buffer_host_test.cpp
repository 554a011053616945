// The host's buffer~s through the C API, as an external sees them: references that follow a name
// and hear of changes on the main thread, edit brackets that hold a reader's view still while
// other threads change the buffer~, and the rules the host checks on the way.
#include "host_fixture.h"
#include "standin/buffers.h"
#include "standin/host.h"
#include "standin/threads.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A class written against the C API alone: it follows the buffer~ named by its argument and
// records every notification it hears, passing each on to its reference as an external does.
struct probe {
    // Must stay the first member: the callbacks cast between t_object* and probe*, which works
    // only while both share one address.
    t_object header;
    // Owned by the probe: made in its constructor callback and freed in its free callback. A test
    // that frees it early stores null here.
    t_buffer_ref* ref;
    // Keeps its first value when a test points ref at another name, so "a hears
    // globalsymbol_unbinding of c" shows both the probe and the name it follows by then.
    t_symbol* label;  // the name it was made with
};

struct heard {
    t_object* who;
    std::string text;  // "<label> hears <msg> of <name>"
    void* sender;
    void* data;
    // Asked inside the callback, so it tells the thread of delivery, not the thread that made the
    // change.
    bool on_main;
};

// Cleared by SetUp, and again by tests whose own preparations are heard, such as the binding told
// when a buffer~ is made on a name that a probe already follows.
std::vector<heard> heard_log;  // written by notify, which runs on the main thread only

// The constructor callback captures nothing and allocates through this pointer, so it must be set
// before the first probe is made.
t_class* probe_class_made = nullptr;

// Runs before each test but makes and registers the class only once; the pointer outlives the
// fixtures and serves every later test.
void make_probe_class() {
    if (probe_class_made)
        return;
    probe_class_made = class_new(
        "bufferprobe",
        [](t_symbol*, long argc, const t_atom* argv) -> t_object* {
            t_object* x = object_alloc(probe_class_made);
            auto* p = reinterpret_cast<probe*>(x);
            p->label = atom_getsym(argc ? argv : nullptr);
            // Passing x as the owner is what brings notifications about the name to this object's
            // notify method; a reference made with a null owner has nobody to tell.
            p->ref = buffer_ref_new(x, p->label);
            return x;
        },
        [](t_object* x) { object_free(reinterpret_cast<probe*>(x)->ref); }, sizeof(probe));
    class_addmethod(
        probe_class_made, "notify",
        [](t_object* x, t_symbol*, long argc, const t_atom* argv) -> t_atom_long {
            // The atoms are, in order, name, message, sender and data. EXPECT rather than ASSERT,
            // because ASSERT returns without a value and cannot be used in a lambda that returns
            // one.
            EXPECT_EQ(argc, 4);
            auto* p = reinterpret_cast<probe*>(x);
            t_symbol* name = atom_getsym(&argv[0]);
            t_symbol* msg = atom_getsym(&argv[1]);
            // Logged before it is passed on, so the entry exists whatever the reference answers.
            heard_log.push_back({x, std::string(p->label->name) + " hears " + msg->name + " of " + name->name, argv[2].w.o,
                           argv[3].w.o, systhread_ismainthread() != 0});
            // A notice that the reference accepts also shows up in
            // maxhost::passed_notifications(), which lets the tests compare what was heard with
            // what was passed on.
            return buffer_ref_notify(p->ref, name, msg, argv[2].w.o, argv[3].w.o);
        },
        ATOM_INTERNAL);
    class_register(gensym("box"), probe_class_made);
}

// The exact texts that take_breaches() gives for these two broken rules. They are compared whole,
// so a change of wording in the host must be made here too.
constexpr const char* stranger_buffer = "not a buffer~ made by the host";
constexpr const char* not_a_ref = "not a live buffer reference";

// The texts alone, in order of arrival; sender, data and thread are checked apart by the tests
// that care about them.
std::vector<std::string> heard_texts() {
    std::vector<std::string> out;
    for (const auto& h : heard_log)
        out.push_back(h.text);
    return out;
}

// Gives each test the probe class and an empty log. The parameterised fixtures below derive from
// it and share its helpers.
class buffers : public host_test {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base's own, so it is called by hand, and first, before the
        // class is registered with the host.
        host_test::SetUp();
        make_probe_class();
        // The log is a global, while the fixture object is made anew for each test, so entries of
        // an earlier test would still be in it.
        heard_log.clear();
    }

    // Only for boxes of the probe class, since the cast checks nothing. The pointer is read at
    // each call, so it follows a test that replaces it.
    static t_buffer_ref* ref_of(t_object* box) { return reinterpret_cast<probe*>(box)->ref; }

    // Needs an open edit bracket on b: outside one, buffer_getinfo returns an error and records a
    // breach, as the case info_outside_a_bracket shows, and the EXPECT here would fail.
    static t_buffer_info info_of(t_buffer_obj* b) {
        t_buffer_info info{};
        EXPECT_EQ(buffer_getinfo(b, &info), MAX_ERR_NONE);
        return info;
    }

    // Copies size samples, counted over all channels (2 channels of 3 frames give 6). Call it
    // while the bracket that info was read in is still open, since info only points at the host's
    // memory; the copy may be kept.
    static std::vector<float> samples_of(const t_buffer_info& info) {
        return {info.samples, info.samples + info.size};
    }
};

// The tests that change buffer~s or call the API from threads of their own.
using buffers_threads = buffers;

// ---------------------------------------------------------------- notifications

struct thread_case : named_case {
    // Runs the given changes once on the thread of the case. It must not return before they are
    // finished, because the test reads the buffer~ handle and the log right after it.
    std::function<void(const std::function<void()>&)> run;
    bool at_once;  // delivered while the change is made, not from the main queue
};

// What the changes below owe the probes on "n" and "m", in order: each probe hears of its own
// name. Queued changes join the "buffer_modified" that waits for a reference when nothing else
// was queued to it since, so three modifications in a row are heard once.
struct notice {
    // Serves both as the probe's label and as the name in the notice: "n" with "buffer_modified"
    // gives "n hears buffer_modified of n".
    const char* name;
    const char* msg;
};

// Seven notices when delivered at once, five when queued. The binding comes from making the
// buffer~, then the modifications, then the rename, which "n" hears as an unbinding and "m" as a
// binding, and last the unbinding from "m" when the buffer~ is freed.
std::vector<notice> owed_to_probes(bool at_once) {
    std::vector<notice> owed{{"n", "globalsymbol_binding"}, {"n", "buffer_modified"}};
    // Adds the second and third modification, which the queued case folds into the first.
    if (at_once)
        owed.insert(owed.end(), 2, {"n", "buffer_modified"});
    owed.insert(owed.end(), {{"n", "globalsymbol_unbinding"}, {"m", "globalsymbol_binding"}, {"m", "globalsymbol_unbinding"}});
    return owed;
}

// Changes made on each thread in turn, the main thread's among them.
class notifications_threads : public buffers, public testing::WithParamInterface<thread_case> {};

TEST_P(notifications_threads, reach_the_owners_of_references_on_the_name_on_the_main_thread) {
    make("bufferprobe n");
    make("bufferprobe m");
    t_buffer_ref* unowned = buffer_ref_new(nullptr, gensym("n"));
    t_buffer_obj* b = nullptr;
    GetParam().run([&] {
        b = standin::buffer_new("n", 1, 2);
        standin::buffer_resize(b, 2, 2);
        standin::buffer_write(b, {1, 2, 3, 4});
        buffer_edit_begin(b);
        buffer_edit_end(b, 0);
        buffer_edit_begin(b);
        buffer_edit_end(b, 1);
        standin::buffer_rename(b, "m");
        standin::buffer_free(b);
    });
    if (!GetParam().at_once) {
        EXPECT_THAT(heard_log, IsEmpty());
        standin::run_queued();
    }
    std::vector<std::string> heard, passed;
    for (const notice& n : owed_to_probes(GetParam().at_once)) {
        heard.push_back(std::string(n.name) + " hears " + n.msg + " of " + n.name);
        passed.push_back(n.msg);
    }
    EXPECT_EQ(heard_texts(), heard);
    for (const auto& h : heard_log) {
        EXPECT_EQ(h.sender, b);
        EXPECT_EQ(h.data, nullptr);
        EXPECT_TRUE(h.on_main);
    }
    EXPECT_EQ(standin::passed_notifications(), passed);
    object_free(unowned);
}

INSTANTIATE_TEST_SUITE_P(
    made_on, notifications_threads,
    testing::Values(thread_case{"main", [](const std::function<void()>& fn) { fn(); }, true},
                    thread_case{"scheduler", [](const std::function<void()>& fn) { standin::on_scheduler(fn); }, false},
                    thread_case{"other", [](const std::function<void()>& fn) { std::thread(fn).join(); }, false}),
    case_name());

// A burst of changes made elsewhere, while the main thread runs nothing: the "buffer_modified"
// waiting for a reference takes in every later change until something else is queued to it or it
// has run, so the queue holds one notice per reference for the burst, however long it is.
TEST_F(buffers_threads, a_burst_of_changes_elsewhere_joins_the_modified_notice_that_waits) {
    constexpr int burst = 1000;
    make("bufferprobe j");
    t_buffer_obj* b = standin::buffer_new("j", 1, 4);
    heard_log.clear();
    const std::vector<float> samples{1, 2, 3, 4};
    auto elsewhere = [](const std::function<void()>& fn) { std::thread(fn).join(); };

    elsewhere([&] {
        for (int i = 0; i < burst; ++i)
            standin::buffer_write(b, samples);
        standin::buffer_resize(b, 2, 2);
        buffer_edit_begin(b);
        buffer_edit_end(b, 0);
    });
    standin::run_queued();
    EXPECT_THAT(heard_texts(), ElementsAre("j hears buffer_modified of j"));

    heard_log.clear();
    elsewhere([&] {
        standin::buffer_write(b, samples);  // the notice that ran is not joined: a new one waits
        standin::buffer_rename(b, "k");
        standin::buffer_write(b, samples);  // not j's to hear
        standin::buffer_rename(b, "j");
        for (int i = 0; i < burst; ++i)
            standin::buffer_write(b, samples);
    });
    standin::run_queued();
    EXPECT_THAT(heard_texts(), ElementsAre("j hears buffer_modified of j", "j hears globalsymbol_unbinding of j",
                                           "j hears globalsymbol_binding of j", "j hears buffer_modified of j"));
}

// Floods of changes on a thread of the test's own while the main thread runs nothing: whatever the
// thread does, one notice waits for the probe, and it tells where the name ended up. The probe
// follows "f", carried by a at first; c is a second buffer~, named "g".
struct flood_case : named_case {
    // One round of changes on the thread of the test. The pointers are passed by reference because
    // a round may remake a buffer~ or swap the two. Each round must end with a carrying "f" and c
    // not in its way, so that the next one can start alike.
    std::function<void(t_buffer_obj*& a, t_buffer_obj*& c)> round;
    // The messages owed after all the rounds together, in order; the test adds the probe's label
    // and the name.
    std::vector<std::string> heard;
};

class floods_threads : public buffers, public testing::WithParamInterface<flood_case> {};

TEST_P(floods_threads, fold_into_one_waiting_notice_that_tells_where_the_name_ends_up) {
    constexpr int rounds = 10000;
    t_object* box = make("bufferprobe f");
    t_buffer_obj* a = standin::buffer_new("f", 1, 2);
    t_buffer_obj* c = standin::buffer_new("g", 1, 2);
    heard_log.clear();
    const std::size_t waiting_before = standin::queued_calls();
    std::thread([&] {
        for (int i = 0; i < rounds; ++i)
            GetParam().round(a, c);
    }).join();
    EXPECT_EQ(standin::queued_calls(), waiting_before + 1);
    standin::run_queued();
    EXPECT_EQ(standin::queued_calls(), waiting_before);
    std::vector<std::string> heard;
    for (const auto& msg : GetParam().heard)
        heard.push_back("f hears " + msg + " of f");
    EXPECT_EQ(heard_texts(), heard);
    // The binding told is of the buffer~ that carries the name now.
    for (const auto& h : heard_log)
        if (h.text == "f hears globalsymbol_binding of f") {
            EXPECT_EQ(h.sender, buffer_ref_getobject(ref_of(box)));
        }
}

INSTANTIATE_TEST_SUITE_P(
    rounds, floods_threads,
    testing::Values(
        flood_case{{"renamed_away_and_back"},
                   [](t_buffer_obj*& a, t_buffer_obj*&) {
                       standin::buffer_rename(a, "away");
                       standin::buffer_rename(a, "f");
                   },
                   {"globalsymbol_unbinding", "globalsymbol_binding"}},
        flood_case{{"freed_and_made_again"},
                   [](t_buffer_obj*& a, t_buffer_obj*&) {
                       standin::buffer_free(a);
                       a = standin::buffer_new("f", 1, 2);
                   },
                   {"globalsymbol_unbinding", "globalsymbol_binding"}},
        // The two buffer~s take the name from each other by turns.
        flood_case{{"the_name_taken_by_turns"},
                   [](t_buffer_obj*& a, t_buffer_obj*& c) {
                       standin::buffer_rename(a, "spare");
                       standin::buffer_rename(c, "f");
                       standin::buffer_rename(a, "g");
                       std::swap(a, c);
                   },
                   {"globalsymbol_unbinding", "globalsymbol_binding"}},
        flood_case{{"renamed_away_and_back_and_written"},
                   [](t_buffer_obj*& a, t_buffer_obj*&) {
                       standin::buffer_rename(a, "away");
                       standin::buffer_write(a, {1, 2});
                       standin::buffer_rename(a, "f");
                       standin::buffer_write(a, {3, 4});
                   },
                   {"globalsymbol_unbinding", "globalsymbol_binding", "buffer_modified"}},
        flood_case{{"written_then_freed"},
                   [](t_buffer_obj*& a, t_buffer_obj*&) {
                       standin::buffer_write(a, {1, 2});
                       standin::buffer_free(a);
                       a = standin::buffer_new("f", 1, 2);
                       standin::buffer_free(a);
                       a = standin::buffer_new("f", 1, 2);
                   },
                   {"buffer_modified", "globalsymbol_unbinding", "globalsymbol_binding"}}),
    case_name());

TEST_F(buffers_threads, a_reference_finds_the_buffer_that_carries_its_name_now) {
    t_object* box = make("bufferprobe a");
    t_buffer_ref* ref = ref_of(box);
    EXPECT_EQ(buffer_ref_getobject(ref), nullptr);
    t_buffer_obj* b = standin::buffer_new("a", 1, 1);
    EXPECT_EQ(buffer_ref_getobject(ref), b);
    standin::buffer_rename(b, "c");
    EXPECT_EQ(buffer_ref_getobject(ref), nullptr);
    heard_log.clear();

    buffer_ref_set(ref, gensym("c"));  // already carried: nothing to hear
    t_buffer_obj* seen_elsewhere = nullptr;
    std::thread([&] { seen_elsewhere = buffer_ref_getobject(ref); }).join();
    EXPECT_EQ(seen_elsewhere, b);
    standin::buffer_new("a", 1, 1);
    standin::buffer_free(b);
    EXPECT_EQ(buffer_ref_getobject(ref), nullptr);
    EXPECT_THAT(heard_texts(), ElementsAre("a hears globalsymbol_unbinding of c"));
}

TEST_F(buffers_threads, a_freed_reference_hears_nothing_more_and_is_caught) {
    t_object* box = make("bufferprobe f");
    t_buffer_obj* b = standin::buffer_new("f", 1, 1);
    heard_log.clear();
    standin::clear_buffer_records();
    std::thread([&] { standin::buffer_resize(b, 1, 4); }).join();  // queued for the reference
    t_buffer_ref* ref = ref_of(box);
    object_free(ref);
    reinterpret_cast<probe*>(box)->ref = nullptr;
    standin::run_until_idle();
    EXPECT_THAT(heard_log, IsEmpty());

    EXPECT_EQ(object_classname(ref), nullptr);
    EXPECT_EQ(buffer_ref_getobject(ref), nullptr);
    buffer_ref_set(ref, gensym("g"));
    EXPECT_EQ(buffer_ref_notify(ref, gensym("f"), gensym("buffer_modified"), b, nullptr), MAX_ERR_GENERIC);
    EXPECT_THAT(standin::passed_notifications(), IsEmpty());
    EXPECT_THAT(take_breaches(), ElementsAre(not_a_ref, not_a_ref, not_a_ref));
}

// ---------------------------------------------------------------- edit brackets

TEST_F(buffers, info_describes_the_samples_frame_by_frame) {
    t_buffer_obj* b = standin::buffer_new("i", 2, 3, {1, 2, 3, 4, 5, 6});
    t_buffer_obj* empty = standin::buffer_new("e", 1, 0);
    buffer_edit_begin(b);
    buffer_edit_begin(empty);
    const t_buffer_info info = info_of(b);
    EXPECT_EQ(info.name, gensym("i"));
    EXPECT_EQ(info.frames, 3);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.size, 6);
    EXPECT_EQ(info.sample_rate, 44100.0);
    EXPECT_THAT(samples_of(info), ElementsAre(1, 2, 3, 4, 5, 6));
    const t_buffer_info none = info_of(empty);
    EXPECT_NE(none.samples, nullptr);  // 0 frames still have sample memory
    EXPECT_EQ(none.size, 0);
    buffer_edit_end(empty, 1);
    buffer_edit_end(b, 1);
}

TEST_F(buffers_threads, a_bracket_keeps_its_view_while_another_thread_changes_the_buffer) {
    t_buffer_obj* b = standin::buffer_new("p", 2, 2, {1, 2, 3, 4});
    auto elsewhere = [b](auto fn) { std::thread([&] { fn(b); }).join(); };
    buffer_edit_begin(b);
    const t_buffer_info before = info_of(b);

    elsewhere([](t_buffer_obj* x) { standin::buffer_resize(x, 1, 8); });
    t_atom_long frames_elsewhere = 0;
    elsewhere([&](t_buffer_obj* x) { frames_elsewhere = buffer_getframecount(x); });
    EXPECT_EQ(frames_elsewhere, 8);
    EXPECT_EQ(buffer_getframecount(b), 2);
    buffer_edit_begin(b);  // a nested bracket sees the buffer as it is now
    EXPECT_EQ(standin::open_edit_brackets(), 2u);
    EXPECT_THAT(samples_of(info_of(b)), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
    buffer_edit_end(b, 1);

    elsewhere([](t_buffer_obj* x) { buffer_edit_end(x, 1); });  // that thread holds no bracket
    EXPECT_THAT(take_breaches(), ElementsAre("buffer_edit_end without an open edit bracket"));
    elsewhere([](t_buffer_obj* x) {
        standin::buffer_write(x, std::vector<float>(8, 9));
        standin::buffer_rename(x, "q");
        standin::buffer_free(x);
    });
    const t_buffer_info after = info_of(b);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_THAT(samples_of(after), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(after.name, gensym("q"));
    EXPECT_EQ(buffer_getframecount(b), 2);
    EXPECT_EQ(buffer_getchannelcount(b), 2);
    EXPECT_EQ(standin::open_edit_brackets(), 1u);
    buffer_edit_end(b, 1);

    buffer_edit_begin(b);  // opened after the free: no sample memory
    const t_buffer_info freed = info_of(b);
    EXPECT_EQ(freed.samples, nullptr);
    EXPECT_EQ(freed.size, 0);
    EXPECT_EQ(buffer_getframecount(b), 0);
    EXPECT_EQ(buffer_getchannelcount(b), 0);
    buffer_edit_end(b, 1);
}

// A freed buffer~ answers as freed while 64 more are freed after it; then its slot is used again,
// and its handle still reads as freed, without a name, never as the buffer~ now in its slot. A
// bracket still open on it keeps reading what it pinned.
TEST_F(buffers, a_handle_freed_long_ago_reads_as_freed_not_as_the_buffer_in_its_slot) {
    t_buffer_obj* gone = standin::buffer_new("gone", 1, 3);
    t_buffer_obj* read = standin::buffer_new("read", 1, 2, {4, 5});
    buffer_edit_begin(read);
    standin::buffer_free(gone);
    standin::buffer_free(read);
    for (int i = 0; i < 64; ++i)
        standin::buffer_free(standin::buffer_new("later" + std::to_string(i), 1, 1));
    EXPECT_THAT(samples_of(info_of(read)), ElementsAre(4, 5));
    buffer_edit_end(read, 1);
    const std::size_t slots = standin::held_handles().buffers;
    for (std::size_t made = 0; made <= slots; ++made)
        standin::buffer_new("live" + std::to_string(made), 1, 7);
    for (t_buffer_obj* b : {gone, read}) {
        EXPECT_EQ(buffer_getframecount(b), 0);
        buffer_edit_begin(b);
        const t_buffer_info info = info_of(b);
        buffer_edit_end(b, 0);
        EXPECT_EQ(info.samples, nullptr);
        EXPECT_STREQ(info.name->name, "");
        EXPECT_FALSE(standin::buffer_rename(b, "again"));
    }
    EXPECT_THAT(console(), ElementsAre("error (no object): the buffer~ has been freed",
                                       "error (no object): the buffer~ has been freed"));
}

// Frees b, then as many buffer~s after it as it takes to forget it.
void forget(t_buffer_obj* b) {
    standin::buffer_free(b);
    for (int i = 0; i < 64; ++i)
        standin::buffer_free(standin::buffer_new("after" + std::to_string(i), 1, 1));
}

// A bracket closed as written tells of a change only while its buffer~ lives, and the bracket
// that closes last on a forgotten buffer~ lets its slot go, whether it wrote or not.
struct closing_case : named_case {
    std::function<void(t_buffer_obj*)> meanwhile;  // done while the bracket is open
    long valid;
    std::vector<std::string> heard;
    const char* name_after;  // what the handle reads as once the bracket closed; "": its slot went
};

class closing_brackets : public buffers, public testing::WithParamInterface<closing_case> {};

TEST_P(closing_brackets, tell_changes_of_live_buffers_and_let_forgotten_ones_go) {
    t_buffer_obj* b = standin::buffer_new("c", 1, 2, {1, 2});
    make("bufferprobe c");
    heard_log.clear();
    buffer_edit_begin(b);
    GetParam().meanwhile(b);
    EXPECT_THAT(samples_of(info_of(b)), ElementsAre(1, 2));
    buffer_edit_end(b, GetParam().valid);
    EXPECT_EQ(heard_texts(), GetParam().heard);
    buffer_edit_begin(b);
    EXPECT_STREQ(info_of(b).name->name, GetParam().name_after);
    buffer_edit_end(b, 1);
}

INSTANTIATE_TEST_SUITE_P(
    cases, closing_brackets,
    testing::Values(closing_case{"written_while_alive", [](t_buffer_obj*) {}, 0, {"c hears buffer_modified of c"}, "c"},
                    closing_case{"written_once_freed", standin::buffer_free, 0, {"c hears globalsymbol_unbinding of c"}, "c"},
                    closing_case{"read_once_forgotten", forget, 1, {"c hears globalsymbol_unbinding of c"}, ""},
                    closing_case{"written_once_forgotten", forget, 0, {"c hears globalsymbol_unbinding of c"}, ""}),
    case_name());

// A thread's next bracket on a buffer~ sees what another thread changed after its last bracket
// on it closed, and a bracket after no change sees the very samples the last one did.
struct next_bracket_case : named_case {
    std::function<void(t_buffer_obj*)> elsewhere;  // done on another thread between the brackets
    const char* name_seen;
    std::vector<float> samples;
    bool same_memory;
};

class next_brackets_threads : public buffers, public testing::WithParamInterface<next_bracket_case> {};

TEST_P(next_brackets_threads, see_what_changed_since_the_last) {
    t_buffer_obj* b = standin::buffer_new("v", 1, 2, {1, 2});
    buffer_edit_begin(b);
    const t_buffer_info first = info_of(b);
    buffer_edit_end(b, 1);
    std::thread([&] { GetParam().elsewhere(b); }).join();
    buffer_edit_begin(b);
    const t_buffer_info next = info_of(b);
    EXPECT_STREQ(next.name->name, GetParam().name_seen);
    EXPECT_EQ(next.samples ? samples_of(next) : std::vector<float>{}, GetParam().samples);
    EXPECT_EQ(next.samples == first.samples, GetParam().same_memory);
    EXPECT_EQ(buffer_getframecount(b), static_cast<t_atom_long>(GetParam().samples.size()));
    buffer_edit_end(b, 1);
}

INSTANTIATE_TEST_SUITE_P(
    changes, next_brackets_threads,
    testing::Values(
        next_bracket_case{"none", [](t_buffer_obj*) {}, "v", {1, 2}, true},
        next_bracket_case{"of_another_buffer", [](t_buffer_obj*) { standin::buffer_rename(standin::buffer_new("w", 1, 1), "x"); },
                          "v", {1, 2}, true},
        next_bracket_case{"written", [](t_buffer_obj* x) { standin::buffer_write(x, {3, 4}); }, "v", {3, 4}, false},
        next_bracket_case{"resized", [](t_buffer_obj* x) { standin::buffer_resize(x, 1, 3, {5, 6, 7}); }, "v", {5, 6, 7}, false},
        next_bracket_case{"renamed", [](t_buffer_obj* x) { standin::buffer_rename(x, "u"); }, "u", {1, 2}, true},
        next_bracket_case{"freed", standin::buffer_free, "v", {}, false},
        next_bracket_case{"forgotten_and_its_slot_reused",
                          [](t_buffer_obj* x) {
                              forget(x);
                              for (std::size_t made = 0, slots = standin::held_handles().buffers; made <= slots; ++made)
                                  standin::buffer_new("reuse" + std::to_string(made), 1, 2, {8, 9});
                          },
                          "", {}, false}),
    case_name());

// Brackets nest whichever way they opened: one opened after the buffer~ changed, inside one
// that reuses the view of the bracket before, shows the change and closes first.
TEST_F(buffers_threads, a_bracket_inside_one_that_reuses_the_last_view_closes_first) {
    t_buffer_obj* b = standin::buffer_new("nest", 1, 2, {1, 2});
    t_buffer_obj* other = standin::buffer_new("other", 1, 1, {9});
    buffer_edit_begin(b);
    buffer_edit_end(b, 1);
    buffer_edit_begin(other);
    buffer_edit_begin(b);  // the view its last bracket closed with
    buffer_edit_end(other, 1);
    std::thread([b] { standin::buffer_write(b, {3, 4}); }).join();
    buffer_edit_begin(b);
    EXPECT_THAT(samples_of(info_of(b)), ElementsAre(3, 4));
    EXPECT_EQ(standin::open_edit_brackets(), 2u);
    buffer_edit_end(b, 1);
    EXPECT_THAT(samples_of(info_of(b)), ElementsAre(1, 2));
    buffer_edit_end(b, 1);
    EXPECT_EQ(standin::open_edit_brackets(), 0u);
    buffer_edit_begin(b);
    EXPECT_THAT(samples_of(info_of(b)), ElementsAre(3, 4));
    buffer_edit_end(b, 1);
}

// A bracket closed on a thread of its own, as read or as written, while the main thread forgets
// its buffer~: whichever of the two comes second lets the slot go, and only once, so that every
// buffer~ made afterwards has a slot of its own.
struct closing_race_case : named_case {
    long valid;
};

class closing_races_threads : public buffers, public testing::WithParamInterface<closing_race_case> {};

TEST_P(closing_races_threads, let_the_slot_go_once) {
    constexpr int rounds = 200;
    make("bufferprobe race");
    for (int round = 0; round < rounds; ++round) {
        t_buffer_obj* b = standin::buffer_new("race", 1, 2, {1, 2});
        std::atomic<int> step{0};
        std::thread reader([&] {
            buffer_edit_begin(b);
            step = 1;
            while (step != 2)
                std::this_thread::yield();
            buffer_edit_end(b, GetParam().valid);
        });
        while (step != 1)
            std::this_thread::yield();
        standin::buffer_free(b);
        for (int i = 0; i < 63; ++i)
            standin::buffer_free(standin::buffer_new("after", 1, 1));
        step = 2;
        standin::buffer_free(standin::buffer_new("after", 1, 1));  // forgets b as the reader closes
        reader.join();
        buffer_edit_begin(b);
        EXPECT_STREQ(info_of(b).name->name, "") << "round " << round;
        buffer_edit_end(b, 1);
    }
    standin::run_until_idle();
    EXPECT_THAT(heard_texts(), testing::Not(testing::Contains("race hears buffer_modified of race")));
    const auto slots = static_cast<long>(standin::held_handles().buffers);
    std::vector<t_buffer_obj*> made;
    for (long frames = 1; frames <= slots + 1; ++frames)
        made.push_back(standin::buffer_new("fresh" + std::to_string(frames), 1, frames));
    for (long frames = 1; frames <= slots + 1; ++frames)
        EXPECT_EQ(buffer_getframecount(made[static_cast<std::size_t>(frames - 1)]), frames);
}

INSTANTIATE_TEST_SUITE_P(closed, closing_races_threads,
                         testing::Values(closing_race_case{{"as_read"}, 1}, closing_race_case{{"as_written"}, 0}), case_name());

// A value that is no handle the host gave out is refused.
TEST_F(buffers, a_handle_the_host_never_made_is_refused) {
    standin::buffer_new("real", 1, 1);
    for (auto made : {std::uintptr_t{0x1234}, (std::uintptr_t{3} << 32) | 900000u})
        EXPECT_EQ(buffer_getframecount(reinterpret_cast<t_buffer_obj*>(made)), 0);
    EXPECT_THAT(take_breaches(), ElementsAre(stranger_buffer, stranger_buffer));
}

// Many rounds of every change on one thread while another reads through brackets: each read must
// see one whole block, and every change must reach the main thread.
TEST_F(buffers_threads, readers_see_whole_blocks_while_a_writer_changes_everything) {
    constexpr int rounds = 2000;
    t_buffer_ref* ref = ref_of(make("bufferprobe s"));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::size_t name_notices = 0;  // binding and unbinding: heard, or folded into one that waits
    std::size_t modifications = 0;  // each one heard, or folded into one that waits

    std::thread writer([&] {
        long channels = 1;
        long frames = 1;
        t_buffer_obj* b = standin::buffer_new("s", channels, frames, {0.5f});
        name_notices += 1;
        while (reads == 0)  // starts once the reader is under way, so that the two overlap
            std::this_thread::yield();
        for (int i = 1; i <= rounds; ++i) {
            const std::vector<float> stamp(static_cast<std::size_t>(channels * frames), static_cast<float>(i));
            switch (i % 4) {
            case 0:
                channels = 1 + i % 3;
                frames = i % 17;
                standin::buffer_resize(b, channels, frames);
                modifications += 1;
                break;
            case 1:
                standin::buffer_write(b, stamp);
                modifications += 1;
                break;
            case 2:
                standin::buffer_rename(b, "not s");
                standin::buffer_rename(b, "s");
                name_notices += 2;
                break;
            case 3:
                standin::buffer_free(b);
                b = standin::buffer_new("s", channels, frames, stamp);
                name_notices += 2;
                break;
            }
        }
        standin::buffer_free(b);
        name_notices += 1;
        done = true;
    });

    std::thread reader([&] {
        // At least one look, however late the reader starts: on one core the writer may finish first.
        do {
            t_buffer_obj* b = buffer_ref_getobject(ref);
            if (!b)
                continue;
            buffer_edit_begin(b);
            t_buffer_info info{};
            buffer_getinfo(b, &info);
            const t_atom_long frames = buffer_getframecount(b);
            const t_atom_long channels = buffer_getchannelcount(b);
            bool whole = info.frames == frames && info.channels == channels && info.size == frames * channels &&
                         (info.samples != nullptr || info.size == 0);
            for (t_atom_long k = 0; whole && k < info.size; ++k)
                whole = info.samples[k] == info.samples[0];
            buffer_edit_end(b, 1);
            torn += whole ? 0 : 1;
            ++reads;
        } while (!done);
    });

    while (!done)
        standin::run_queued();  // notifications arrive while the writer still runs
    writer.join();
    reader.join();
    standin::run_until_idle();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    const auto modified_heard = static_cast<std::size_t>(std::count_if(
        heard_log.begin(), heard_log.end(), [](const heard& h) { return h.text == "s hears buffer_modified of s"; }));
    // However they were folded, the owner's view stays whole: bound and unbound by turns, from the
    // first binding to the last unbinding.
    std::vector<std::string> name_heard;
    for (const auto& h : heard_log)
        if (h.text != "s hears buffer_modified of s")
            name_heard.push_back(h.text);
    ASSERT_GE(name_heard.size(), 2u);
    EXPECT_LE(name_heard.size(), name_notices);
    for (std::size_t i = 0; i < name_heard.size(); ++i)
        EXPECT_EQ(name_heard[i], i % 2 == 0 ? "s hears globalsymbol_binding of s" : "s hears globalsymbol_unbinding of s") << i;
    EXPECT_EQ(name_heard.size() % 2, 0u);
    EXPECT_GE(modified_heard, 1u);
    EXPECT_LE(modified_heard, modifications);
    for (const auto& h : heard_log)
        EXPECT_TRUE(h.on_main);
    EXPECT_EQ(standin::passed_notifications().size(), heard_log.size());
}

// ---------------------------------------------------------------- the rules

struct breach_case : named_case {
    // Makes one call that breaks one rule, and checks its return value itself. The parameter
    // not_a_ref, a live box, hides the text constant of that name.
    std::function<void(t_buffer_obj* stranger, t_object* not_a_ref, t_buffer_obj* real)> call;
    const char* breach;
};

class broken_rules : public buffers, public testing::WithParamInterface<breach_case> {};

TEST_P(broken_rules, are_caught_and_do_nothing) {
    int storage = 0;
    t_buffer_obj* real = standin::buffer_new("r", 1, 2);
    t_object* box = make("bufferprobe r");
    heard_log.clear();
    GetParam().call(reinterpret_cast<t_buffer_obj*>(&storage), box, real);
    EXPECT_THAT(take_breaches(), ElementsAre(GetParam().breach));
    EXPECT_THAT(heard_log, IsEmpty());
    EXPECT_THAT(standin::viewed_buffers(), IsEmpty());
    EXPECT_THAT(standin::passed_notifications(), IsEmpty());
    EXPECT_EQ(buffer_getframecount(real), 2);
}

INSTANTIATE_TEST_SUITE_P(
    cases, broken_rules,
    testing::Values(
        breach_case{"begin_on_a_stranger", [](auto s, auto, auto) { buffer_edit_begin(s); }, stranger_buffer},
        breach_case{"end_on_a_stranger", [](auto s, auto, auto) { buffer_edit_end(s, 0); }, stranger_buffer},
        breach_case{"info_of_a_stranger",
                    [](auto s, auto, auto) {
                        t_buffer_info filled{};
                        filled.size = 5;
                        EXPECT_EQ(buffer_getinfo(s, &filled), MAX_ERR_GENERIC);
                        EXPECT_EQ(filled.size, 0);
                    },
                    stranger_buffer},
        breach_case{"frames_of_a_stranger", [](auto s, auto, auto) { EXPECT_EQ(buffer_getframecount(s), 0); },
                    stranger_buffer},
        breach_case{"channels_of_null", [](auto, auto, auto) { EXPECT_EQ(buffer_getchannelcount(nullptr), 0); },
                    stranger_buffer},
        breach_case{"view_of_a_stranger", [](auto s, auto, auto) { EXPECT_EQ(buffer_view(s), MAX_ERR_GENERIC); },
                    stranger_buffer},
        breach_case{"resize_of_a_stranger", [](auto s, auto, auto) { EXPECT_FALSE(standin::buffer_resize(s, 1, 1)); },
                    stranger_buffer},
        breach_case{"object_as_reference", [](auto, auto box, auto) { EXPECT_EQ(buffer_ref_getobject(box), nullptr); },
                    not_a_ref},
        breach_case{"set_on_an_object", [](auto, auto box, auto) { buffer_ref_set(box, gensym("r")); }, not_a_ref},
        breach_case{"notify_on_an_object",
                    [](auto, auto box, auto real) {
                        EXPECT_EQ(buffer_ref_notify(box, gensym("r"), gensym("buffer_modified"), real, nullptr),
                                  MAX_ERR_GENERIC);
                    },
                    not_a_ref},
        breach_case{"owner_that_is_no_object",
                    [](auto s, auto, auto) {
                        EXPECT_EQ(buffer_ref_new(reinterpret_cast<t_object*>(s), gensym("r")), nullptr);
                    },
                    "owner is not a live object"},
        breach_case{"end_without_begin", [](auto, auto, auto real) { buffer_edit_end(real, 0); },
                    "buffer_edit_end without an open edit bracket"},
        breach_case{"info_outside_a_bracket",
                    [](auto, auto, auto real) {
                        t_buffer_info filled{};
                        EXPECT_EQ(buffer_getinfo(real, &filled), MAX_ERR_GENERIC);
                        EXPECT_EQ(filled.samples, nullptr);
                        EXPECT_EQ(filled.frames, 2);
                    },
                    "sample memory read outside an edit bracket"}),
    case_name());

TEST_F(buffers_threads, main_thread_calls_are_refused_elsewhere) {
    t_buffer_obj* b = standin::buffer_new("v", 1, 1);
    t_object* box = make("bufferprobe v");  // the name is carried already: nothing to hear
    std::thread([&] {
        EXPECT_EQ(buffer_ref_new(nullptr, gensym("v")), nullptr);
        buffer_ref_set(ref_of(box), gensym("elsewhere"));
        EXPECT_EQ(buffer_ref_notify(ref_of(box), gensym("v"), gensym("buffer_modified"), b, nullptr), MAX_ERR_GENERIC);
        EXPECT_EQ(buffer_view(b), MAX_ERR_GENERIC);
    }).join();
    const std::string off_main = "called off the main thread";
    EXPECT_THAT(take_breaches(), ElementsAre(off_main, off_main, off_main, off_main));
    EXPECT_EQ(buffer_ref_getobject(ref_of(box)), b);
    EXPECT_THAT(standin::passed_notifications(), IsEmpty());
    EXPECT_THAT(standin::viewed_buffers(), IsEmpty());

    buffer_view(b);
    standin::buffer_rename(b, "w");
    buffer_view(b);
    EXPECT_THAT(standin::viewed_buffers(), ElementsAre("v", "w"));
}

// ---------------------------------------------------------------- the host's own interface

struct refusal_case : named_case {
    // True when the host refused: a null from buffer_new or a false from the other calls, negated.
    // taken is a live buffer~ of 2 x 2, gone one that has been freed.
    std::function<bool(t_buffer_obj* taken, t_buffer_obj* gone)> refused;
    const char* error;
};

class refusals : public buffers, public testing::WithParamInterface<refusal_case> {};

TEST_P(refusals, post_one_console_error_and_change_nothing) {
    t_buffer_obj* taken = standin::buffer_new("taken", 2, 2);
    t_buffer_obj* gone = standin::buffer_new("gone", 1, 1);
    standin::buffer_free(gone);
    make("bufferprobe taken");
    heard_log.clear();
    EXPECT_TRUE(GetParam().refused(taken, gone));
    EXPECT_THAT(console(), ElementsAre(std::string("error (no object): ") + GetParam().error));
    EXPECT_THAT(heard_log, IsEmpty());
    EXPECT_EQ(buffer_getframecount(taken), 2);
    EXPECT_EQ(buffer_getchannelcount(taken), 2);
}

INSTANTIATE_TEST_SUITE_P(
    cases, refusals,
    testing::Values(
        refusal_case{"new_without_a_name", [](auto, auto) { return !standin::buffer_new("", 1, 1); },
                     "a buffer~ needs a name"},
        refusal_case{"new_on_a_taken_name", [](auto, auto) { return !standin::buffer_new("taken", 1, 1); },
                     "buffer~ taken already exists"},
        refusal_case{"new_without_channels", [](auto, auto) { return !standin::buffer_new("x", 0, 1); },
                     "buffer~ x: channels must be at least 1, not 0"},
        refusal_case{"new_with_negative_frames", [](auto, auto) { return !standin::buffer_new("x", 1, -1); },
                     "buffer~ x: frames must be at least 0, not -1"},
        refusal_case{"new_past_the_sample_limit", [](auto, auto) { return !standin::buffer_new("x", 4096, 1L << 20); },
                     "buffer~ x: 4096 channels x 1048576 frames is more than the 1073741824 samples a buffer~ holds"},
        refusal_case{"new_with_samples_that_do_not_fit",
                     [](auto, auto) { return !standin::buffer_new("x", 2, 2, {1, 2, 3}); },
                     "buffer~ x: 3 samples do not fill 2 channels x 2 frames"},
        refusal_case{"rename_to_nothing", [](auto taken, auto) { return !standin::buffer_rename(taken, ""); },
                     "a buffer~ needs a name"},
        refusal_case{"rename_to_a_taken_name",
                     [](auto, auto) { return !standin::buffer_rename(standin::buffer_new("other", 1, 1), "taken"); },
                     "buffer~ taken already exists"},
        refusal_case{"resize_to_no_channels", [](auto taken, auto) { return !standin::buffer_resize(taken, 0, 4); },
                     "buffer~ taken: channels must be at least 1, not 0"},
        refusal_case{"resize_with_samples_that_do_not_fit",
                     [](auto taken, auto) { return !standin::buffer_resize(taken, 1, 3, {1, 2}); },
                     "buffer~ taken: 2 samples do not fill 1 channels x 3 frames"},
        refusal_case{"write_that_does_not_fit",
                     [](auto taken, auto) { return !standin::buffer_write(taken, {1, 2}); },
                     "buffer~ taken: 2 samples do not fill 2 channels x 2 frames"},
        refusal_case{"rename_a_freed_buffer", [](auto, auto gone) { return !standin::buffer_rename(gone, "back"); },
                     "buffer~ gone has been freed"},
        refusal_case{"resize_a_freed_buffer", [](auto, auto gone) { return !standin::buffer_resize(gone, 1, 1); },
                     "buffer~ gone has been freed"},
        refusal_case{"write_a_freed_buffer", [](auto, auto gone) { return !standin::buffer_write(gone, {1}); },
                     "buffer~ gone has been freed"},
        refusal_case{"free_a_freed_buffer",
                     [](auto, auto gone) {
                         standin::buffer_free(gone);
                         return true;
                     },
                     "buffer~ gone has been freed"}),
    case_name());

}  // namespace
