// What a group's child process works with: the external under test, in a private copy of its
// package, and a host of the child's own that records every breach and checks every console line.
#pragma once

#include "child_process.h"

#include "bundle_shape.h"
#include "standin/console.h"
#include "standin/registration.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace maxvalidator::detail {

struct subject {
    std::string name;
    std::string package;  // the private copy: externals/<name>.mxo and docs/
    std::uint64_t seed = 0;
    int level = 2;

    std::string externals() const { return package + "/externals"; }
    std::string module_path() const { return standin::bundle_module(externals(), name); }
    std::string page_path() const { return package + "/docs/" + name + ".maxref.xml"; }
};

// Random choices of one group, replayed by the seed: each group draws from its own sequence.
std::mt19937_64 group_random(const subject& s, std::string_view group);

class session {
public:
    // Starts the host on the calling thread, which becomes its main thread.
    session(const subject& s, reporter& out);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Loads the external; false, with the loader's reason as a finding, when it does not load.
    bool load();
    const standin::class_record& registration() const { return record_; }
    // The messages a patch may send: every method but the host's own ("assist" and the internal ones).
    std::vector<standin::method_record> patch_messages() const;

    // Reports every breach and every malformed console line since the last check as findings
    // about what. refused_box: a box was not made, and a line of no object may say why.
    void check(const std::string& what, bool refused_box = false);
    long console_count() const { return console_count_.load(); }
    long breach_count() const { return reported_breaches_; }

    const subject& target;
    reporter& out;

private:
    standin::class_record record_;
    std::size_t reported_breaches_ = 0;
    std::atomic<long> console_count_{0};
    std::mutex lines_lock_;
    std::vector<standin::console_line> lines_;  // since the last check
};

}  // namespace maxvalidator::detail
