// The counting rule on its own: a script of bangs, resets and max changes against what it sends.
#include "tallyend/step_counter.h"

#include "host_fixture.h"

#include <climits>
#include <sstream>
#include <string>

namespace {

// Runs a script of words ("bang", "reset", "max=N") from a fresh counter with the given max and
// returns what the bangs produced: "warn" for the diagnostic, the step sent, or "done".
std::string run(std::int32_t max, const std::string& script, std::int32_t* final_counter = nullptr) {
    // take_step changes this counter in place, so it carries the count from one bang to the next
    // and must outlive the loop.
    std::int32_t counter = 0;
    std::istringstream words(script);
    std::string word, out;
    auto emit = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
    // A word that is none of the three is skipped without an error, so a misspelt one shows only
    // as missing output.
    while (words >> word) {
        if (word == "bang") {
            const auto outcome = tally::take_step(counter, max);
            // The warning goes before the outcome, so one bang with max 0 adds two words, "warn
            // done".
            if (outcome.warn_no_max)
                emit("warn");
            emit(outcome.complete ? "done" : std::to_string(outcome.step));
        } else if (word == "reset") {
            counter = 0;
        } else if (word.rfind("max=", 0) == 0) {
            // Only the limit changes and the counter stays: after five bangs at max 8 it is 5,
            // max=3 makes the next bang "done", and max=7 lets the count go on with 5 and 6.
            max = static_cast<std::int32_t>(std::stol(word.substr(4)));
        }
    }
    if (final_counter)
        *final_counter = counter;
    return out;
}

struct step_case : named_case {
    std::int32_t max;
    const char* script;
    const char* expected;
    std::int32_t counter_after;
};

class step_counter_rule : public testing::TestWithParam<step_case> {};

TEST_P(step_counter_rule, sends_what_the_rule_says) {
    const auto& c = GetParam();
    // No case expects -1, so the check below fails if run never writes the counter back.
    std::int32_t counter = -1;
    EXPECT_EQ(run(c.max, c.script, &counter), c.expected);
    EXPECT_EQ(counter, c.counter_after);
}

// Max 0 and a negative max both complete at once with the counter unmoved, but only 0 warns.
INSTANTIATE_TEST_SUITE_P(
    cases, step_counter_rule,
    testing::Values(
        step_case{"no_max_warns_then_completes_every_time", 0, "bang bang bang", "warn done warn done warn done", 0},
        step_case{"max_3_counts_then_completes", 3, "bang bang bang bang bang bang", "0 1 2 done done done", 3},
        step_case{"max_1_sends_0_once", 1, "bang bang bang", "0 done done", 1},
        step_case{"negative_max_completes_silently", -2, "bang bang", "done done", 0},
        step_case{"lowering_max_completes_raising_resumes", 8,
                  "bang bang bang bang bang max=3 bang max=7 bang bang bang", "0 1 2 3 4 done 5 6 done", 7},
        step_case{"reset_mid_run_starts_at_0", 5, "bang bang reset bang", "0 1 0", 1},
        step_case{"reset_after_completion_restarts", 2, "bang bang bang reset bang", "0 1 done 0", 1},
        step_case{"reset_on_fresh_counter_sends_nothing", 4, "reset", "", 0},
        step_case{"max_set_to_0_mid_run_warns", 4, "bang max=0 bang", "0 warn done", 1},
        step_case{"largest_max_never_overflows", INT32_MAX, "bang bang", "0 1", 2}),
    case_name{});

// Starts one below the top, which a script of bangs could not reach in practice. The first bang
// sends INT32_MAX - 1 and moves the counter to INT32_MAX; the second must complete without adding
// 1, which would overflow.
TEST(step_counter_rule_at_the_top, counter_stops_at_the_largest_max) {
    std::int32_t counter = INT32_MAX - 1;
    EXPECT_EQ(tally::take_step(counter, INT32_MAX).step, INT32_MAX - 1);
    EXPECT_EQ(counter, INT32_MAX);
    EXPECT_TRUE(tally::take_step(counter, INT32_MAX).complete);
    EXPECT_EQ(counter, INT32_MAX);
}

}  // namespace
