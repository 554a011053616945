// Breaks one rule: its ext_main registers a helper class on every call, not once.
#include "c74_min.h"

using namespace c74::min;

// A class whose bang does nothing, registered through the wrapper, beside a plain C helper class
// that ext_main makes anew each time.
class reregister : public object<reregister> {
public:
    MIN_DESCRIPTION {"Registers twice."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(bang) Does nothing."};

    message<> bang {this, "bang", "Does nothing.", MIN_FUNCTION { return {}; }};
};

namespace {

// Yields no object: the helper exists only to be registered.
t_object* new_helper(t_symbol*, long, const t_atom*) { return nullptr; }
void free_helper(t_object*) {}

}  // namespace

extern "C" MAX_EXT_EXPORT void ext_main(void* resources) {
    c74::min::wrap_as_max_external<reregister>("reregister", __FILE__, resources);
    // No static flag guards this, so a second call makes and registers another class under the
    // same name.
    t_class* helper = class_new("reregister_helper", &new_helper, &free_helper, sizeof(t_object));
    class_register(gensym("box"), helper);
}
