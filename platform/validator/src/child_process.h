// Each group of checks runs in a child process, so that a crash or a hang in one is a finding and
// the next group still runs. Between the validator and that child stands a supervisor of its own
// process group: it ends every process the child starts as soon as it sees one, watches the
// child's memory, and ends them all, and removes the private package if the validator is gone,
// when the validator stops the check or its pipe closes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace maxvalidator::detail {

// What a child tells its parent, a line at a time through a pipe: the parent has each line as soon
// as it is written, so a child that dies still leaves the step it was at. [one thread at a time]
class reporter {
public:
    explicit reporter(int fd) : fd_(fd) {}
    // What the child does now, named when it crashes or hangs there.
    void step(const std::string& what);
    void finding(const std::string& what);
    // Adds n to the count of key, shown on the group's report line.
    void count(const std::string& key, long n);
    void done();

private:
    void line(char kind, const std::string& text);
    int fd_;
};

// One child's work: it starts a host of its own, runs the checks and reports.
using stage = std::function<void(reporter&)>;

struct group_result {
    std::vector<std::pair<std::string, long>> counts;  // in the order first reported, summed over stages
    std::vector<std::string> findings;
    std::string last_step;
    bool hung = false;     // a stage ran past the bound; the stages after it did not run
    int stopped_by = 0;    // the signal that stopped the run, or 0
};

// What a check's child may use. Past either bound is a finding; the memory bound ends the child.
struct child_bounds {
    static constexpr long memory_mib = 1024;  // resident memory grown since it started
    // Its address space: what it held when it started plus this, so that one allocation far past
    // the memory bound fails at once. Relative to the start, it holds under the sanitizers too,
    // whose shadow and allocator regions are reserved by then.
    static constexpr long address_space_mib = 2 * memory_mib;
    static constexpr long output_mib = 16;  // to standard output and error together, and to any one file
};

// While one lives, this process is the subreaper of every process its checks start (an orphan
// comes back to it, not to init), and SIGTERM, SIGINT and SIGHUP stop the run: the check running
// is ended with all it started, and stopped_by() names the signal. One at a time.
class run_guard {
public:
    run_guard();
    ~run_guard();
    run_guard(const run_guard&) = delete;
    run_guard& operator=(const run_guard&) = delete;
    int stopped_by() const;
    int stop_fd() const;  // readable once a stopping signal came
};

// Runs each stage in a child process of its own, in turn, all under the one time bound; after a
// hang the rest do not run. What the child and the code it loads write to standard output and
// error is kept from the report; after a crash, a hang or a non-zero exit (a sanitizer's report)
// it goes to standard error. package is the private package, which a supervisor left without its
// validator removes.
group_result run_stages(const std::vector<stage>& stages, std::chrono::seconds bound, const run_guard& guard,
                        const std::string& package);

}  // namespace maxvalidator::detail
