// An external whose objects cannot be constructed (its prototype can).
#include "c74_min.h"

#include <stdexcept>

using namespace c74::min;

class layerfail : public object<layerfail> {
public:
    MIN_DESCRIPTION {"Refuses to be created."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {""};

    outlet out {this, "(anything) Never sends."};

    layerfail() {
        if (maxobj())
            throw std::runtime_error("cannot be created here");
    }
};

MIN_EXTERNAL(layerfail);
