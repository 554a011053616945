// The counting rule of tallyend, free of any host.
#pragma once

#include <cstdint>

namespace tally {

// What one bang does.
struct step_outcome {
    bool warn_no_max = false;  // max is exactly 0: the "set a maximum" line comes first
    bool complete = false;     // true: a bang from the right outlet; false: `step` from the left
    std::int32_t step = 0;
};

// Sends the current step and moves on while counter is below max; otherwise completes and
// leaves counter as it is. Never lets counter pass max, so it cannot overflow.
constexpr step_outcome take_step(std::int32_t& counter, std::int32_t max) {
    step_outcome out;
    out.warn_no_max = max == 0;
    if (counter < max) {
        out.step = counter;
        ++counter;
    } else {
        out.complete = true;
    }
    return out;
}

}  // namespace tally
