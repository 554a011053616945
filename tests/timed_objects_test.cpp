// metro and delay under the logical clock: when their bangs leave, on which thread, and that none
// leaves once they are stopped or freed.
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"

#include "host_fixture.h"

#include <mutex>
#include <utility>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class timed_box : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        maxplayer::add_patch_objects();
        standin::set_clock(standin::clock_kind::logical);
        start = standin::scheduler_time();
    }

    // A box whose left outlet's messages are logged with their scheduler time and thread.
    t_object* make_logged(const std::string& text) {
        t_object* box = make(text);
        if (box)
            standin::connect_raw(box, 0, [this](t_symbol* selector, long, const t_atom*) { log(selector->name); });
        return box;
    }

    void log(const std::string& selector) {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back({now(), selector, standin::current_thread_role()});
    }

    // Runs every task due by ms after the test began and leaves the clock there: it only moves to
    // tasks, so one that does nothing is due then.
    void run_to(long ms) {
        const auto until = start + std::chrono::milliseconds(ms);
        standin::schedule([] {}, until - standin::scheduler_time());
        standin::run_until_idle(until);
    }

    long now() const { return static_cast<long>((standin::scheduler_time() - start).count()); }

    // When each bang left; fails on anything else logged or a bang off the scheduler thread.
    std::vector<long> bangs() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<long> times;
        for (const auto& e : entries) {
            EXPECT_EQ(e.selector, "bang");
            EXPECT_EQ(e.thread, standin::thread_role::scheduler) << "bang at " << e.ms;
            times.push_back(e.ms);
        }
        return times;
    }

    struct entry {
        long ms;
        std::string selector;
        standin::thread_role thread;
    };

    std::chrono::milliseconds start{};
    std::mutex lock;
    std::vector<entry> entries;
};

// The tests whose boxes bang: their bangs run on the scheduler thread.
using timed_box_threads = timed_box;

struct step {
    long at;  // ms after the test began
    long inlet;
    std::string message;
};

struct timing_case : named_case {
    std::string box;
    std::vector<step> steps;
    long until;  // the box is freed then
    std::vector<long> bangs;
};

class timed_timing_threads : public timed_box, public testing::WithParamInterface<timing_case> {};

TEST_P(timed_timing_threads, bangs_leave_on_the_scheduler_at_their_times_and_none_once_freed) {
    const auto& c = GetParam();
    t_object* box = make_logged(c.box);
    for (const auto& s : c.steps) {
        run_to(s.at);
        standin::send_text(box, s.message, s.inlet);
    }
    run_to(c.until);
    standin::free_object(box);
    run_to(c.until + 1000);
    EXPECT_THAT(bangs(), ElementsAreArray(c.bangs));
    EXPECT_THAT(console(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(cases, timed_timing_threads, testing::Values(
    timing_case{{"metro_bangs_at_once_then_every_interval"}, "metro 100", {{0, 0, "bang"}}, 350, {0, 100, 200, 300}},
    timing_case{{"metro_starts_on_a_nonzero_number"}, "metro 100", {{0, 0, "2.5"}}, 250, {0, 100, 200}},
    timing_case{{"metro_right_inlet_sets_the_interval_from_the_next_tick"}, "metro 100",
                {{0, 0, "bang"}, {150, 1, "50"}}, 320, {0, 100, 200, 250, 300}},
    timing_case{{"metro_stops_on_stop"}, "metro 100", {{0, 0, "bang"}, {150, 0, "stop"}}, 500, {0, 100}},
    timing_case{{"metro_stops_on_0"}, "metro 100", {{0, 0, "bang"}, {150, 0, "0"}}, 500, {0, 100}},
    timing_case{{"metro_restarted_bangs_at_once"}, "metro 100", {{0, 0, "bang"}, {150, 0, "1"}}, 360,
                {0, 100, 150, 250, 350}},
    timing_case{{"metro_restarts_after_a_stop"}, "metro 100", {{0, 0, "bang"}, {50, 0, "stop"}, {170, 0, "bang"}},
                380, {0, 170, 270, 370}},
    timing_case{{"metro_interval_defaults_to_5_ms"}, "metro", {{0, 0, "bang"}}, 12, {0, 5, 10}},
    timing_case{{"metro_interval_below_1_ms_is_1_ms"}, "metro 0.2", {{0, 0, "bang"}}, 3, {0, 1, 2, 3}},
    timing_case{{"metro_right_inlet_interval_below_1_ms_is_1_ms"}, "metro 100", {{0, 0, "bang"}, {50, 1, "-5"}},
                102, {0, 100, 101, 102}},
    timing_case{{"metro_interval_rounds_to_whole_ms"}, "metro 9.6", {{0, 0, "bang"}}, 25, {0, 10, 20}},
    timing_case{{"delay_bangs_once_after_its_time"}, "delay 250", {{0, 0, "bang"}}, 1000, {250}},
    timing_case{{"delay_second_bang_schedules_again"}, "delay 250", {{0, 0, "bang"}, {100, 0, "bang"}}, 1000, {350}},
    timing_case{{"delay_stop_cancels"}, "delay 250", {{0, 0, "bang"}, {100, 0, "stop"}}, 1000, {}},
    timing_case{{"delay_number_sets_the_time_and_starts"}, "delay 250", {{0, 0, "50"}, {100, 0, "bang"}}, 1000,
                {50, 150}},
    timing_case{{"delay_right_inlet_sets_the_time_only"}, "del 250", {{0, 1, "30"}, {100, 0, "bang"}}, 1000, {130}},
    timing_case{{"delay_defaults_to_0_ms"}, "delay", {{10, 0, "bang"}}, 100, {10}},
    timing_case{{"delay_below_0_ms_is_0_ms"}, "delay -5", {{10, 0, "bang"}}, 100, {10}},
    timing_case{{"delay_freed_while_pending_never_bangs"}, "delay 250", {{0, 0, "bang"}}, 200, {}},
    timing_case{{"delay_past_the_longest_time_waits_the_longest"}, "delay 1e300", {{0, 0, "bang"}}, 2147483648,
                {2147483647}}),
    case_name());

TEST_F(timed_box_threads, a_freed_running_metro_sends_nothing_more) {
    t_object* box = make_logged("metro 100");
    standin::send(box, "bang");
    run_to(150);
    standin::free_object(box);
    run_to(1000);
    EXPECT_THAT(bangs(), ElementsAre(0, 100));
    fail_on_breaches();
}

// A bang's first tick is due at once, so it runs on the scheduler while the main thread goes on:
// these race the main thread's messages and frees against ticks under way.
TEST_F(timed_box_threads, a_metro_freed_while_its_first_tick_runs_is_gone_once_free_returns) {
    for (int i = 0; i < 5000; ++i) {
        t_object* box = make_logged("metro 1");
        standin::send(box, "bang");
        standin::free_object(box);
    }
    run_to(100);
    fail_on_breaches();
}

TEST_F(timed_box_threads, a_metro_stopped_while_it_ticks_sends_nothing_once_the_scheduler_has_caught_up) {
    t_object* box = make_logged("metro 1");
    for (int i = 0; i < 200; ++i) {
        standin::send(box, "bang");
        standin::send_text(box, std::to_string(i % 3 + 1), 1);
        standin::send(box, "stop");
    }
    standin::on_scheduler([] {});
    const auto sent = bangs();
    run_to(1000);
    standin::free_object(box);
    EXPECT_EQ(bangs(), sent);
}

// The tick arms the next one before it sends: a stop that arrives through its own bang must still win.
TEST_F(timed_box_threads, a_stop_sent_in_reply_to_a_tick_ends_the_ticks) {
    t_object* box = make("metro 100");
    standin::connect_raw(box, 0, [this, box](t_symbol* selector, long, const t_atom*) {
        log(selector->name);
        if (now() == 200)
            standin::send(box, "stop");
    });
    standin::send(box, "bang");
    run_to(1000);
    standin::free_object(box);  // so that a metro still running cannot keep teardown's run going for good
    EXPECT_THAT(bangs(), ElementsAre(0, 100, 200));
}

TEST_F(timed_box_threads, a_bang_sent_in_reply_to_a_tick_restarts_the_metro_once) {
    t_object* box = make("metro 100");
    bool restarted = false;  // only the scheduler thread touches it
    standin::connect_raw(box, 0, [this, box, &restarted](t_symbol* selector, long, const t_atom*) {
        log(selector->name);
        if (now() == 100 && !std::exchange(restarted, true))
            standin::send(box, "bang");
    });
    standin::send(box, "bang");
    run_to(250);
    standin::free_object(box);
    EXPECT_THAT(bangs(), ElementsAre(0, 100, 100, 200));
}

TEST_F(timed_box_threads, messages_they_do_not_take_are_reported_and_change_nothing) {
    t_object* metro = make_logged("metro 100");
    t_object* delay = make("delay 50");
    standin::send(metro, "bang");
    run_to(50);
    standin::send_text(metro, "fast");
    standin::send_text(metro, "bang", 1);
    standin::send_text(metro, "1 2");
    standin::send_text(delay, "later");
    standin::send_text(delay, "stop", 1);
    run_to(250);
    standin::free_object(metro);
    EXPECT_THAT(bangs(), ElementsAre(0, 100, 200));
    EXPECT_THAT(console(), ElementsAre("error metro: doesn't understand \"fast\" in inlet 1",
                                       "error metro: doesn't understand \"bang\" in inlet 2",
                                       "error metro: doesn't understand \"list\" in inlet 1",
                                       "error delay: doesn't understand \"later\" in inlet 1",
                                       "error delay: doesn't understand \"stop\" in inlet 2"));
}

// A stop time past the end of the scheduler's clock is one the clock never reaches: everything
// due runs, as with no stop time at all.
struct limit_case : named_case {
    std::chrono::milliseconds until;
};

class timed_limit_threads : public timed_box, public testing::WithParamInterface<limit_case> {};

TEST_P(timed_limit_threads, a_stop_time_past_the_end_of_the_clock_runs_everything_due) {
    t_object* box = make_logged("delay 1000");
    standin::send(box, "bang");
    standin::run_until_idle(GetParam().until);
    EXPECT_THAT(bangs(), ElementsAre(1000));
}

INSTANTIATE_TEST_SUITE_P(cases, timed_limit_threads, testing::Values(
    limit_case{{"292_years"}, std::chrono::milliseconds(9223372036854)},
    limit_case{{"the_longest_time"}, std::chrono::milliseconds::max()}),
    case_name());

struct refused_case : named_case {
    std::string box;
    std::string error;
};

class timed_refused : public timed_box, public testing::WithParamInterface<refused_case> {};

TEST_P(timed_refused, box_arguments_that_are_not_one_time_are_refused_with_the_reason) {
    EXPECT_EQ(standin::new_object(GetParam().box), nullptr);
    EXPECT_THAT(console(), ElementsAre(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(cases, timed_refused, testing::Values(
    refused_case{{"metro_word"}, "metro fast", "error metro: metro's time is a number of ms, not \"fast\""},
    refused_case{{"metro_two_numbers"}, "metro 100 200", "error metro: metro takes one argument, a time in ms, not 2"},
    refused_case{{"delay_word"}, "delay soon", "error delay: delay's time is a number of ms, not \"soon\""},
    refused_case{{"del_two_numbers"}, "del 1 2", "error del: delay takes one argument, a time in ms, not 2"}),
    case_name());

}  // namespace
