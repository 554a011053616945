#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace maxvalidator::detail {

void reporter::line(char kind, const std::string& text) {
    std::string out = std::string(1, kind) + " " + text;
    std::replace(out.begin(), out.end(), '\n', ' ');
    out += '\n';
    for (std::size_t written = 0; written < out.size();) {
        const ssize_t n = ::write(fd_, out.data() + written, out.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the parent is gone: nobody reads the report
        written += static_cast<std::size_t>(n);
    }
}

void reporter::step(const std::string& what) { line('S', what); }
void reporter::finding(const std::string& what) { line('F', what); }
void reporter::count(const std::string& key, long n) { line('C', std::to_string(n) + " " + key); }
void reporter::done() { line('D', ""); }

namespace {

// A line from the child into the result; true for the line that says the stage is done.
bool take_line(const std::string& text, group_result& result) {
    if (text.size() < 2)
        return false;
    const std::string body = text.substr(2);
    switch (text[0]) {
    case 'S': result.last_step = body; break;
    case 'F': result.findings.push_back(body); break;
    case 'C': {
        const std::size_t space = body.find(' ');
        const long n = std::strtol(body.c_str(), nullptr, 10);
        const std::string key = body.substr(space + 1);
        auto it = std::find_if(result.counts.begin(), result.counts.end(), [&](const auto& c) { return c.first == key; });
        if (it == result.counts.end())
            result.counts.emplace_back(key, n);
        else
            it->second += n;
        break;
    }
    case 'D': return true;
    default: break;
    }
    return false;
}

// The child's own output, at most its last 8 KiB (room for a sanitizer's report), to standard error.
void show_streams(int streams) {
    const off_t size = ::lseek(streams, 0, SEEK_END);
    constexpr off_t shown = 8 * 1024;
    std::string text(static_cast<std::size_t>(std::min(size, shown)), '\0');
    if (!text.empty() && ::pread(streams, text.data(), text.size(), size - static_cast<off_t>(text.size())) > 0)
        std::cerr << "--- the child's output:\n" << text << "--- end of the child's output\n";
}

std::string at_step(const group_result& result) {
    return result.last_step.empty() ? std::string("before its first step") : "at " + result.last_step;
}

void run_stage(const stage& body, std::chrono::seconds bound, group_result& result) {
    result.last_step.clear();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.findings.push_back(std::string("the validator could not make a pipe: ") + std::strerror(errno));
        return;
    }
    const int streams = ::memfd_create("maxhost-validate-streams", MFD_CLOEXEC);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (streams >= 0) {
            ::dup2(streams, STDOUT_FILENO);
            ::dup2(streams, STDERR_FILENO);
        }
        reporter out(report[1]);
        body(out);
        out.done();
        std::cout.flush();
        std::fflush(nullptr);
        // No destructors of statics: the host's threads still run.
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        result.findings.push_back(std::string("the validator could not start a child process: ") + std::strerror(errno));
        ::close(report[0]);
        if (streams >= 0)
            ::close(streams);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool finished = false, hung = false;
    std::string pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            break;
        }
        pollfd wait_for{report[0], POLLIN, 0};
        const int ready = ::poll(&wait_for, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(report[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            finished = take_line(pending.substr(0, end), result) || finished;
    }
    ::close(report[0]);
    if (hung)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string ended;
    if (hung)
        ended = "no end within " + std::to_string(bound.count()) + " s (a hang), " + at_step(result);
    else if (WIFSIGNALED(status))
        ended = std::string("the child process crashed (signal ") + ::strsignal(WTERMSIG(status)) + "), " + at_step(result);
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ended = "the child process ended with status " + std::to_string(WEXITSTATUS(status)) +
                " (a sanitizer's report, on standard error), " + at_step(result);
    else if (!finished)
        ended = "the child process ended before its checks did, " + at_step(result);
    if (!ended.empty()) {
        result.findings.push_back(ended);
        if (streams >= 0)
            show_streams(streams);
    }
    if (streams >= 0)
        ::close(streams);
}

}  // namespace

group_result run_stages(const std::vector<stage>& stages, std::chrono::seconds bound) {
    group_result result;
    for (const auto& body : stages)
        run_stage(body, bound, result);
    return result;
}

}  // namespace maxvalidator::detail
