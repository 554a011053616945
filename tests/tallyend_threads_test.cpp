// tallyend off the main thread: what arrives on the scheduler runs later, on the main thread.
#include "host_fixture.h"
#include "maxhost/console.h"
#include "maxhost/objects.h"
#include "maxhost/outlets.h"
#include "maxhost/threads.h"

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class tallyend_threads : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        box = make("tallyend @max 5");
        left = maxhost::capture_outlet(box, 0);
        right = maxhost::capture_outlet(box, 1);
    }

    void from_scheduler(std::initializer_list<const char*> messages) {
        maxhost::on_scheduler([&] {
            for (const char* m : messages)
                maxhost::send_text(box, m);
        });
    }

    static std::vector<maxhost::thread_role> threads_of(const maxhost::capture& c) {
        std::vector<maxhost::thread_role> out;
        for (const auto& m : c.messages())
            out.push_back(m.thread);
        return out;
    }

    t_object* box = nullptr;
    std::shared_ptr<maxhost::capture> left, right;
};

TEST_F(tallyend_threads, scheduler_bangs_give_the_same_outputs_later_on_the_main_thread) {
    from_scheduler({"bang", "bang", "bang"});
    EXPECT_THAT(left->texts(), IsEmpty());
    maxhost::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
    EXPECT_THAT(threads_of(*left), testing::Each(maxhost::thread_role::main));
}

TEST_F(tallyend_threads, a_main_thread_bang_runs_before_the_waiting_ones) {
    from_scheduler({"bang", "bang"});
    maxhost::send(box, "bang");
    EXPECT_THAT(left->texts(), ElementsAre("int 0"));
    maxhost::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
}

TEST_F(tallyend_threads, waiting_bangs_and_resets_run_in_arrival_order) {
    from_scheduler({"bang", "bang", "reset", "bang"});
    maxhost::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 0"));
}

TEST_F(tallyend_threads, a_fourth_waiting_bang_is_reported_and_dropped) {
    from_scheduler({"bang", "bang", "bang", "bang"});
    EXPECT_THAT(console(), ElementsAre("error tallyend: \"bang\" dropped: 3 calls already wait for the main thread"));
    maxhost::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2"));
    from_scheduler({"bang"});  // the queue has room again once the waiting calls ran
    maxhost::run_until_idle();
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1", "int 2", "int 3"));
}

TEST_F(tallyend_threads, max_set_on_the_scheduler_takes_effect_on_the_main_thread_latest_wins) {
    from_scheduler({"max 1", "max 9", "max 2"});
    EXPECT_EQ(maxhost::attr_get(box, "max").at(0).w.l, 5);
    maxhost::run_until_idle();
    EXPECT_EQ(maxhost::attr_get(box, "max").at(0).w.l, 2);
    maxhost::send(box, "bang");
    maxhost::send(box, "bang");
    maxhost::send(box, "bang");
    EXPECT_THAT(left->texts(), ElementsAre("int 0", "int 1"));
    EXPECT_THAT(right->texts(), ElementsAre("bang"));
}

TEST_F(tallyend_threads, timed_bangs_and_max_changes_race_with_the_main_thread) {
    // Bangs from a timed source, a max raised on the same thread, the main thread busy meanwhile:
    // every bang either runs on the main thread in order or is reported as dropped.
    constexpr int total = 60;
    for (int i = 0; i < total; ++i)
        maxhost::schedule([this, i] { maxhost::send_text(box, i == total / 2 ? "max 1000" : "bang"); },
                          std::chrono::milliseconds(i / 4));
    maxhost::run_until_idle();
    const auto steps = left->messages();
    const auto lines = maxhost::console_lines();
    const auto dropped = std::count_if(lines.begin(), lines.end(), [](const maxhost::console_line& l) {
        return l.text.find("dropped") != std::string::npos;
    });
    EXPECT_EQ(static_cast<long>(steps.size() + right->messages().size()) + dropped, total - 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].atoms.at(0).w.l, static_cast<t_atom_long>(i));
        EXPECT_EQ(steps[i].thread, maxhost::thread_role::main);
    }
    EXPECT_EQ(maxhost::attr_get(box, "max").at(0).w.l, 1000);
}

}  // namespace
