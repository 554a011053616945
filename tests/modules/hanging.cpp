// Breaks one rule: its wait never returns.
#include "c74_min.h"

#include <chrono>
#include <thread>

using namespace c74::min;

// Blocks the thread that runs its wait message for good, sleeping an hour at a time in an endless
// loop, so the call never gets back to its caller.
class hanging : public object<hanging> {
public:
    MIN_DESCRIPTION {"Waits for ever."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(anything) Wait to wait for ever."};

    message<> wait {this, "wait", "Waits for ever.", MIN_FUNCTION {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
        return {};
    }};
};

MIN_EXTERNAL(hanging);
