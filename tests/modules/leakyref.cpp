// Breaks one rule: each object makes a buffer reference that it never frees.
#include "c74_min.h"

using namespace c74::min;

class leakyref : public object<leakyref> {
public:
    MIN_DESCRIPTION {"Follows a buffer~ it forgets."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"framepour"};

    inlet input {this, "(bang) Does nothing."};

    message<> bang {this, "bang", "Does nothing.", MIN_FUNCTION { return {}; }};

private:
    buffer_reference* follower = follow(this);

    static buffer_reference* follow(leakyref* owner) {
        auto* ref = new buffer_reference(owner);
        ref->set("validate_a");
        return ref;
    }
};

MIN_EXTERNAL(leakyref);
