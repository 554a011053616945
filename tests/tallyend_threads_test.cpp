// tallyend off the main thread: what arrives on the scheduler runs later, on the main thread.
#include "host_fixture.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Messages handed over by from_scheduler() wait until the main thread runs them, which here
// happens in run_until_idle(). Checks placed before that call see the state while calls are still
// waiting, checks after it see the result.
class tallyend_threads : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        box = make("tallyend @max 5");
        left = standin::capture_outlet(box, 0);
        right = standin::capture_outlet(box, 1);
    }

    void from_scheduler(std::initializer_list<const char*> messages) {
        // The lambda refers to the message list by reference, so it relies on being run before
        // on_scheduler returns; the tests likewise read the console right after this call.
        standin::on_scheduler([&] {
            for (const char* m : messages)
                standin::send_text(box, m);
        });
    }

    static std::vector<standin::thread_role> threads_of(const standin::capture& c) {
        std::vector<standin::thread_role> out;
        for (const auto& m : c.messages())
            out.push_back(m.thread);
        return out;
    }

    t_object* box = nullptr;
    std::shared_ptr<standin::capture> left, right;
};

TEST_F(tallyend_threads, scheduler_bangs_give_the_same_outputs_later_on_the_main_thread) {
    from_scheduler({"bang", "bang", "bang"});
    // Nothing may have left yet: an output here would mean that the bang ran on the scheduler
    // thread.
    EXPECT_THAT(left->texts(), IsEmpty());
    standin::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
    EXPECT_THAT(threads_of(*left), testing::Each(standin::thread_role::main));
}

TEST_F(tallyend_threads, a_main_thread_bang_runs_before_the_waiting_ones) {
    from_scheduler({"bang", "bang"});
    standin::send(box, "bang");
    // The direct bang takes 0 although it was sent last; the two waiting ones then continue with 1
    // and 2.
    EXPECT_THAT(left->texts(), ElementsAre("int 0"));
    standin::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
}

TEST_F(tallyend_threads, waiting_bangs_and_resets_run_in_arrival_order) {
    from_scheduler({"bang", "bang", "reset", "bang"});
    standin::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 0"));
}

TEST_F(tallyend_threads, a_fourth_waiting_bang_is_reported_and_dropped) {
    from_scheduler({"bang", "bang", "bang", "bang"});
    // The drop is reported when the fourth bang is sent, before the main thread has run any of the
    // waiting three.
    EXPECT_THAT(console(), ElementsAre("error tallyend: \"bang\" dropped: 3 calls already wait for the main thread"));
    standin::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
    from_scheduler({"bang"});  // the queue has room again once the waiting calls ran
    standin::run_until_idle();
    // The next value is 3 and not 4, which shows that the dropped bang never stepped the counter.
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2", "int 3"));
}

TEST_F(tallyend_threads, max_set_on_the_scheduler_takes_effect_on_the_main_thread_latest_wins) {
    from_scheduler({"max 1", "max 9", "max 2"});
    // Still the value from the box text, because none of the three changes has run yet. Afterwards
    // 2 holds, being the last sent and neither the smallest nor the largest.
    EXPECT_EQ(standin::attr_get(box, "max").at(0).w.l, 5);
    standin::run_until_idle();
    EXPECT_EQ(standin::attr_get(box, "max").at(0).w.l, 2);
    standin::send(box, "bang");
    standin::send(box, "bang");
    standin::send(box, "bang");
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1"));
    EXPECT_THAT(right->texts(), ElementsAre("bang"));
}

TEST_F(tallyend_threads, timed_bangs_and_max_changes_race_with_the_main_thread) {
    // Bangs from a timed source, a max raised on the same thread, the main thread busy meanwhile:
    // every bang either runs on the main thread in order or is reported as dropped.
    constexpr int total = 60;
    // Integer division puts four messages on each millisecond, from 0 to 14, enough to compete for
    // the waiting places. Message 30, due at 7 ms, raises the maximum, and the other 59 are bangs.
    for (int i = 0; i < total; ++i)
        standin::schedule([this, i] { standin::send_text(box, i == total / 2 ? "max 1000" : "bang"); },
                          std::chrono::milliseconds(i / 4));
    standin::run_until_idle();
    const auto steps = left->messages();
    const auto lines = standin::console_lines();
    const auto dropped = std::count_if(lines.begin(), lines.end(), [](const standin::console_line& l) {
        return l.text.find("dropped") != std::string::npos;
    });
    // How many bangs are dropped depends on timing, so only the sum is fixed: a bang ends as one
    // left output, one right bang or one dropped line.
    EXPECT_EQ(static_cast<long>(steps.size() + right->messages().size()) + dropped, total - 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Values must equal their positions, without gaps: dropped bangs do not step the counter,
        // and neither do those that go right while it stands at 5 before the maximum is raised.
        EXPECT_EQ(steps[i].atoms.at(0).w.l, static_cast<t_atom_long>(i));
        EXPECT_EQ(steps[i].thread, standin::thread_role::main);
    }
    EXPECT_EQ(standin::attr_get(box, "max").at(0).w.l, 1000);
}

}  // namespace
