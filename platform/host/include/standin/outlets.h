// What leaves outlets: an outlet wired to another object's inlet, as the player wires a patch's
// cords, and the captures and raw sinks through which tests, benchmarks and tools see what an
// object sends, which are for them only.
#pragma once

#include "standin/atoms.h"
#include "standin/threads.h"
#include "max_api.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

// What left an outlet, as the receiver saw it.
struct message {
    std::string selector;  // "int", "list", "bang", or the message's name
    atom_list atoms;
    thread_role thread = thread_role::other;
    std::string text() const;  // "int 3", "bang", "list 1 0.500000"
};

// Records everything that leaves one outlet. Thread-safe.
class capture {
public:
    std::vector<message> messages() const;
    std::vector<std::string> texts() const;  // message::text() of each
    void clear();
    void record(message m);

private:
    mutable std::mutex lock_;
    std::vector<message> messages_;
};

// Wires an outlet to another object's inlet. [main-thread]
void connect(t_object* from, long outlet, t_object* to, long inlet = 0);
// Wires an outlet to a new capture. [main-thread]
std::shared_ptr<capture> capture_outlet(t_object* from, long outlet);
// Wires an outlet to a callback that sees the raw send (for benchmarks). [main-thread]
using raw_sink = std::function<void(t_symbol* selector, long argc, const t_atom* argv)>;
void connect_raw(t_object* from, long outlet, raw_sink sink);

}  // namespace standin
