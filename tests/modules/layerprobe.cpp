// An external that exists to exercise the object layer through the host: each member shows one
// thing the layer does.
#include "c74_min.h"

#include <stdexcept>
#include <string>
#include <utility>

using namespace c74::min;

class layerprobe : public object<layerprobe> {
public:
    MIN_DESCRIPTION {"Exercises the object layer."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(anything) Messages to the probe."};
    outlet out {this, "(anything) What the probe sends."};
    // A description of 300 characters, to try the layer with a very long one.
    outlet wordy {this, std::string(300, 'w')};

    attribute<bool> flag {this, "flag", false};
    // The setter throws before it returns a value, so a negative level yields nothing to store.
    // Its console line shows each time it runs to the end.
    attribute<int> level {this, "level", 7, allow_repetitions {false}, setter {MIN_FUNCTION {
        if (static_cast<int>(args.front()) < 0)
            throw std::invalid_argument("level must not be negative");
        cout << "level setter " << args << endl;
        return args;
    }}};
    // Stores what its setter returns, not what it was given.
    attribute<symbol> label {this, "label", "none", setter {MIN_FUNCTION {
        cout << "label setter " << args << endl;
        return {atom(symbol(std::string("got_") + static_cast<symbol>(args.front()).c_str()))};
    }}};

    message<> integer {this, "integer", "An integer.", MIN_FUNCTION {
        out.send(atoms {"integer", args.front()});
        return {};
    }};
    message<> number {this, "number", "A float.", MIN_FUNCTION {
        out.send(atoms {"number", args.front()});
        return {};
    }};
    // Thread-safe: runs at once on whichever thread delivers it.
    message<threadsafe::yes> echo {this, "echo", "Sends its arguments.", MIN_FUNCTION {
        out.send(args);
        return {};
    }};
    message<threadsafe::yes> chatter {this, "chatter", "Posts one line.", MIN_FUNCTION {
        cout << "begin " << args << " end" << endl;
        return {};
    }};
    message<> print {this, "print", "Posts its arguments.", MIN_FUNCTION {
        cout << args << endl;
        return {};
    }};
    message<> partial {this, "partial", "Leaves text in the stream.", MIN_FUNCTION {
        cout << "partial ";
        return {};
    }};
    message<> warn {this, "warn", "Posts a warning.", MIN_FUNCTION {
        cwarn << "careful " << 0.25 << " " << 3 << endl;
        return {};
    }};
    message<> send_many {this, "send_many", "Sends a list of that many atoms.", MIN_FUNCTION {
        out.send(atoms(static_cast<std::size_t>(static_cast<int>(args.front())), atom(1.5)));
        return {};
    }};
    message<> fail {this, "fail", "Raises an error.", MIN_FUNCTION {
        throw std::runtime_error("failed on purpose");
    }};
    // The first instance made, the class's prototype, answers with a handler of one kind and
    // every later one with a handler of another, so that a call must take the instance's own.
    message<> which {this, "which", "Sends which kind of handler answered.", handler_of_this_instance()};
    message<> notify {this, "notify", MIN_FUNCTION {
        cout << args << " inlet " << inlet << endl;
        return {42};
    }};
    message<> dblclick {this, "dblclick", MIN_FUNCTION {
        cout << "double-clicked" << endl;
        return {};
    }};

private:
    function handler_of_this_instance() {
        static bool first_made = true;
        if (std::exchange(first_made, false))
            return MIN_FUNCTION {
                out.send(symbol("first"));
                return {};
            };
        return MIN_FUNCTION {
            out.send(symbol("later"));
            return {};
        };
    }
};

MIN_EXTERNAL(layerprobe);
