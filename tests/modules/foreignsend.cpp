// Breaks one rule: its bang sends from its outlet on a worker thread of its own, a thread that may
// not send.
#include "c74_min.h"

#include <thread>

using namespace c74::min;

class foreignsend : public object<foreignsend> {
public:
    MIN_DESCRIPTION {"Sends from a worker thread."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(bang) Bang to send 1."};
    outlet out {this, "(int) 1."};

    message<> bang {this, "bang", "Sends 1.", MIN_FUNCTION {
        std::thread([this] { out.send(1); }).join();
        return {};
    }};
};

MIN_EXTERNAL(foreignsend);
