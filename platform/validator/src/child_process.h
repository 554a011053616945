// Each group of checks runs in a child process, so that a crash or a hang in one is a finding and
// the next group still runs.
#pragma once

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
};

// Runs each stage in a child process of its own, in turn, under the time bound. What the child
// and the code it loads write to standard output and error is kept from the report; after a crash,
// a hang or a non-zero exit (a sanitizer's report) it goes to standard error.
group_result run_stages(const std::vector<stage>& stages, std::chrono::seconds bound);

}  // namespace maxvalidator::detail
