// The layer's thread rules with real threads: thread-safe messages run where they arrive when
// outlets may send from there, attributes set elsewhere are applied on the main thread, console
// lines never mix.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/threads.h"

#include <regex>
#include <thread>

namespace {

using testing::ElementsAre;

using layer_threads = probe_test;

// The log is read straight after on_scheduler returns, with no run_until_idle between, so a
// message that had been queued would leave it empty and fail here.
TEST_F(layer_threads, a_thread_safe_message_runs_at_once_on_the_scheduler) {
    standin::on_scheduler([&] { standin::send_text(box, "echo 5"); });
    ASSERT_EQ(out->messages().size(), 1u);
    EXPECT_EQ(out->messages()[0].thread, standin::thread_role::scheduler);
}

TEST_F(layer_threads, a_thread_safe_message_from_another_thread_waits_for_the_main_thread) {
    // Outlets send only from the main and scheduler threads, so it cannot run where it arrived.
    std::thread([&] { standin::send_text(box, "echo 5"); }).join();
    // The join above has already finished the send, so an empty log means the message is waiting,
    // not that the thread has yet to run.
    EXPECT_TRUE(out->messages().empty());
    standin::run_until_idle();
    ASSERT_EQ(out->messages().size(), 1u);
    EXPECT_EQ(out->messages()[0].thread, standin::thread_role::main);
}

TEST_F(layer_threads, a_message_that_is_not_thread_safe_waits_for_the_main_thread) {
    // Sent from the same place as "echo 5" in the first test, so here the message, not the thread,
    // is what makes it wait.
    standin::on_scheduler([&] { standin::send_text(box, "12"); });
    EXPECT_TRUE(out->messages().empty());
    standin::run_until_idle();
    ASSERT_EQ(out->messages().size(), 1u);
    EXPECT_EQ(out->messages()[0].thread, standin::thread_role::main);
}

TEST_F(layer_threads, an_attribute_set_elsewhere_runs_its_setter_once_on_the_main_thread) {
    // Both values are set before the main thread gets a turn. The setter then runs once, with
    // "two"; until then the attribute still reads as before, "got_none".
    standin::on_scheduler([&] {
        standin::send_text(box, "label one");
        standin::send_text(box, "label two");
    });
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "label")), "got_none");
    standin::run_until_idle();
    EXPECT_EQ(standin::atoms_text(standin::attr_get(box, "label")), "got_two");
    EXPECT_THAT(console(), ElementsAre("post layerprobe: label setter two"));
}

TEST_F(layer_threads, lines_written_on_two_threads_at_once_stay_whole) {
    constexpr int per_thread = 200;
    // A helper thread enters on_scheduler so that the main thread is free to run its own loop at
    // the same time.
    std::thread scheduler_side([&] {
        standin::on_scheduler([&] {
            for (int i = 0; i < per_thread; ++i)
                standin::send_text(box, "chatter scheduler " + std::to_string(i));
        });
    });
    for (int i = 0; i < per_thread; ++i)
        standin::send_text(box, "chatter main " + std::to_string(i));
    scheduler_side.join();
    const auto lines = standin::console_lines();
    ASSERT_EQ(lines.size(), 2u * per_thread);
    // "chatter main 7" has to give exactly "begin main7 end". A line holding pieces of two
    // messages fails, because regex_match must cover the whole text.
    const std::regex whole("begin (main|scheduler)[0-9]+ end");
    for (const auto& l : lines)
        EXPECT_TRUE(std::regex_match(l.text, whole)) << l.text;
}

TEST_F(layer_threads, freeing_an_object_drops_its_waiting_calls) {
    // Had either call survived the free, it would show: "label" posts a console line from its
    // setter.
    standin::on_scheduler([&] {
        standin::send_text(box, "print late");
        standin::send_text(box, "label late");
    });
    standin::free_object(box);
    standin::run_until_idle();
    EXPECT_TRUE(standin::console_lines().empty());
}

}  // namespace
