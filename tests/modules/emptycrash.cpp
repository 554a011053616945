// Breaks one rule: its set reads the first atom of a list that may have none, straight from memory.
#include "c74_min.h"

using namespace c74::min;

class emptycrash : public object<emptycrash> {
public:
    MIN_DESCRIPTION {"Takes a name."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"framepour"};

    inlet input {this, "(anything) The name to keep."};

    message<> set {this, "set", "Keeps the name.", MIN_FUNCTION {
        const t_atom& first = args.front();
        if (first.type == ATOM_SYM)
            kept = first.w.s;
        return {};
    }};

private:
    symbol kept;
};

MIN_EXTERNAL(emptycrash);
