// Breaks one rule: it says it wrote its reference page and writes none.
#include "c74_min.h"

#include <iostream>

using namespace c74::min;

class pagelie : public object<pagelie> {
public:
    MIN_DESCRIPTION {"Writes no page."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};
    // Tells the wrapper to generate no page, so the line ext_main prints is all there is of one.
    MIN_FLAGS {documentation_flags::do_not_generate};

    inlet input {this, "(bang) Does nothing."};

    message<> bang {this, "bang", "Does nothing.", MIN_FUNCTION { return {}; }};
};

extern "C" MAX_EXT_EXPORT void ext_main(void* resources) {
    // Printed before the class is wrapped, on every call, whether or not a page exists.
    std::cout << "Updating Reference Page for class pagelie" << std::endl;
    c74::min::wrap_as_max_external<pagelie>("pagelie", __FILE__, resources);
}
