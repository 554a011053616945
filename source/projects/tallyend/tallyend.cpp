// tallyend: counts bangs from 0 to max - 1, then sends bang from its right outlet until reset.
#include "c74_min.h"
#include "step_counter.h"

using namespace c74::min;

class tallyend : public object<tallyend> {
public:
    MIN_DESCRIPTION {"Counts to the n-1 once."};
    MIN_TAGS {"counting, logic"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"counter"};

    inlet input {this, "(bang) Bang to step once."};
    outlet step_out {this, "(int) The current step."};
    outlet done_out {this, "(bang) Sends a bang when complete."};

    // Read afresh at each bang: raised after completion, it lets the count go on from where it
    // stopped.
    attribute<int> max {this, "max", 0, description {"The maximum number to count to. (n-1)"}, limit::none {}};

    // With max 2, four bangs give 0, 1, bang, bang; a max of 0 prints the warning and still sends
    // the right outlet's bang.
    message<threadsafe::no> bang {this, "bang", "Bang to step once.", MIN_FUNCTION {
        const auto outcome = tally::take_step(counter, max);
        if (outcome.warn_no_max)
            cerr << "Please set a maximum greater than zero." << endl;
        if (outcome.complete)
            done_out.send("bang");
        else
            step_out.send(outcome.step);
        return {};
    }};

    message<threadsafe::no> reset {this, "reset", "Resets the counter to 0.", MIN_FUNCTION {
        counter = 0;
        return {};
    }};

private:
    // take_step changes it through a reference to std::int32_t, so its type must stay that one.
    int counter = 0;
};

MIN_EXTERNAL(tallyend);
