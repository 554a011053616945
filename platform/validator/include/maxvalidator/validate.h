// maxhost --validate: puts an external through the platform's rules, each group of checks in a
// child process of its own, and prints a report that a seed replays.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace maxvalidator {

struct validation {
    std::string target;            // a class name, found in externals_folder, or a bundle "<dir>/<name>.mxo"
    std::string externals_folder;  // where a class name is looked for
    std::optional<std::uint64_t> seed;  // none: a fresh one, printed
    int level = 2;                      // 1: loading, creation, messages; 2: and concurrency; 3: longer, more rounds
    std::chrono::seconds group_time{60};  // the bound on each group; one that runs past it hangs
    std::vector<std::string> path_faults;  // the --fail-path-call faults set in the host, repeated by the replay line
};

// Runs the groups and prints the report on out. Call it before the host is started: every group
// starts a host of its own in its child process. The runner's exit status: 0 when every group
// passed, 1 when one failed, 64 for a target that names no external.
int validate(const validation& v, std::ostream& out);

}  // namespace maxvalidator
