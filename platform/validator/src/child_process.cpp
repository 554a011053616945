#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>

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

std::string at_step(const std::string& step) {
    return step.empty() ? std::string("before its first step") : "at " + step;
}

// A line of the supervisor's, "<kind> <number>", from a process with no allocator to trust.
void write_number_line(int fd, char kind, long long n) {
    char text[32] = {kind, ' '};
    char* end = std::to_chars(text + 2, text + sizeof text - 1, n).ptr;
    *end++ = '\n';
    while (::write(fd, text, static_cast<std::size_t>(end - text)) < 0 && errno == EINTR) {
    }
}

// The report pipe of this check's child, and the pipe that wakes its supervisor, for a copy of
// it that the code under test forks.
int report_fd_of_check = -1, supervisor_alarm = -1;

// In the child, as it is about to fork: it says so before the fork returns, so that what it started
// is told at the step it forked at, whichever of the two next writes to the report pipe first.
void announce_fork() { write_number_line(report_fd_of_check, 'K', 0); }

// In a copy of the child made by fork: it says that it exists and stops where it was made, until
// the supervisor ends it, so that it never goes on with the checks (taken for the child's own
// steps), with a program it was made to start, or with forks of its own faster than they end.
void stop_forked_copy() {
    write_number_line(report_fd_of_check, 'P', ::getpid());
    write_number_line(supervisor_alarm, 'P', ::getpid());
    ::raise(SIGSTOP);
}

// A number from a /proc status file, such as "VmHWM:" in KiB; -1 when it is not there.
long proc_status_field(pid_t pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field))
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

// The live processes below root, read from /proc (each thread's children, then theirs); the
// dead ones that wait to be reaped are left out, since they hold nothing.
std::vector<pid_t> live_descendants(pid_t root) {
    std::vector<pid_t> all{root};
    for (std::size_t i = 0; i < all.size(); ++i) {
        DIR* tasks = ::opendir(("/proc/" + std::to_string(all[i]) + "/task").c_str());
        if (!tasks)
            continue;
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream children("/proc/" + std::to_string(all[i]) + "/task/" + task->d_name + "/children");
            for (pid_t child; children >> child;)
                all.push_back(child);
        }
        ::closedir(tasks);
    }
    all.erase(all.begin());
    std::erase_if(all, [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t after_name = line.rfind(") ");
        return after_name == std::string::npos || line.compare(after_name + 2, 1, "Z") == 0;
    });
    return all;
}

// The processes below this one, which is their subreaper: each is killed but spare, and the dead
// are reaped; what wait4 said of spare is kept. Every other process seen is counted as started.
class process_tree {
public:
    explicit process_tree(pid_t spare) : spare_(spare) {}

    // Kills every live process below this one, spare only when asked; the ids not seen before.
    std::vector<pid_t> kill_others(bool spare_too = false) {
        std::vector<pid_t> fresh;
        for (pid_t pid : live_descendants(::getpid())) {
            if (pid == spare_ && !spare_too)
                continue;
            ::kill(pid, SIGKILL);
            if (pid != spare_ && started_.insert(pid).second)
                fresh.push_back(pid);
        }
        reap();
        fresh.insert(fresh.end(), reaped_unseen_.begin(), reaped_unseen_.end());
        reaped_unseen_.clear();
        return fresh;
    }

    // Kills spare too, then everything until no child is left, for at most 5 s (a process stuck
    // in the kernel may outlast a kill); the ids not seen before.
    std::vector<pid_t> end_all() {
        // Spare leads a process group: what is in it goes at once, however fast it forks.
        if (spare_ > 0)
            ::kill(-spare_, SIGKILL);
        std::vector<pid_t> fresh;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const auto more = kill_others(true);
            fresh.insert(fresh.end(), more.begin(), more.end());
            if (!reap() || std::chrono::steady_clock::now() >= until)
                break;
            ::usleep(1000);
        }
        return fresh;
    }

    // Reaps the dead; whether any child is left. (A process whose first thread has ended shows as
    // dead while its other threads still end: only its parent's wait knows when it is gone.)
    bool reap() {
        for (;;) {
            int status = 0;
            rusage usage{};
            const pid_t pid = ::wait4(-1, &status, WNOHANG, &usage);
            if (pid <= 0)
                return pid == 0;
            if (pid == spare_) {
                spare_ended_ = true;
                spare_status_ = status;
                spare_peak_kib_ = usage.ru_maxrss;
            } else if (started_.insert(pid).second) {
                reaped_unseen_.push_back(pid);
            }
        }
    }

    bool spare_ended() const { return spare_ended_; }
    int spare_status() const { return spare_status_; }
    long spare_peak_kib() const { return spare_peak_kib_; }

private:
    const pid_t spare_;
    bool spare_ended_ = false;
    int spare_status_ = 0;
    long spare_peak_kib_ = 0;
    std::set<pid_t> started_;
    std::vector<pid_t> reaped_unseen_;  // ended before a listing saw them
};

// The supervisor's work, between the validator and the check's child: every tick it ends the
// processes below the child and the child's own when its memory passed the bound, reporting each
// on the pipe; when the child ends, or the validator's control pipe closes (a hang, a stop, the
// validator gone), it ends all that is left and reports how the child ended, "X <wait status>".
// A copy forked by the child wakes it at once through alarm.
[[noreturn]] void supervise(pid_t check, int control, int alarm, int report, pid_t validator, long start_kib,
                            const std::string& package) {
    process_tree tree(check);
    bool memory_reported = false;
    for (;;) {
        pollfd wait_for[2] = {{control, POLLIN, 0}, {alarm, POLLIN, 0}};
        const bool stop = ::poll(wait_for, 2, 50) > 0 && wait_for[0].revents;
        if (wait_for[1].revents) {
            char drained[512];
            [[maybe_unused]] const ssize_t ignored = ::read(alarm, drained, sizeof drained);
        }
        for (pid_t pid : tree.kill_others())
            write_number_line(report, 'P', pid);
        if (tree.spare_ended() || stop)
            break;
        const long peak_kib = proc_status_field(check, "VmHWM:");
        if (!memory_reported && peak_kib - start_kib > child_bounds::memory_mib * 1024) {
            write_number_line(report, 'M', peak_kib - start_kib);
            memory_reported = true;
            ::kill(check, SIGKILL);
        }
    }
    for (pid_t pid : tree.end_all())
        write_number_line(report, 'P', pid);
    if (!memory_reported && tree.spare_peak_kib() - start_kib > child_bounds::memory_mib * 1024)
        write_number_line(report, 'M', tree.spare_peak_kib() - start_kib);
    write_number_line(report, 'X', tree.spare_status());
    if (::getppid() != validator) {
        std::error_code ignored;
        std::filesystem::remove_all(package, ignored);
    }
    ::_exit(0);
}

// In the check's child, before the checks: what it may use, and nothing of the validator's.
void bound_the_child(int report, int alarm, int streams) {
    ::signal(SIGPIPE, SIG_DFL);
    // Writes past the output bound fail, as a full disk's do, instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlim_t output = rlim_t{child_bounds::output_mib} << 20;
    const rlimit file_size{output, output};
    ::setrlimit(RLIMIT_FSIZE, &file_size);
    const long held_kib = proc_status_field(::getpid(), "VmSize:");
    if (held_kib > 0) {
        const rlim_t space = (rlim_t(held_kib) << 10) + (rlim_t{child_bounds::address_space_mib} << 20);
        const rlimit address_space{space, space};
        ::setrlimit(RLIMIT_AS, &address_space);
    }
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    if (streams >= 0) {
        ::dup2(streams, STDOUT_FILENO);
        ::dup2(streams, STDERR_FILENO);
    }
    report_fd_of_check = report;
    supervisor_alarm = alarm;
    ::pthread_atfork(&announce_fork, nullptr, &stop_forked_copy);
}

int stop_pipe[2] = {-1, -1};
volatile sig_atomic_t stopping_signal = 0;

void on_stop_signal(int signal) {
    if (!stopping_signal)
        stopping_signal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stop_pipe[1], &byte, 1);
}

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction stop_signals_before[std::size(stop_signals)];

// A stage's processes, seen from the validator: the supervisor, and the pipes to it.
struct stage_processes {
    pid_t supervisor = -1;
    int report = -1, control = -1, supervisor_ended = -1, streams = -1;
};

// What a line of the supervisor's or the child's does to the result of the stage; true for the
// line that says the checks are done.
struct stage_record {
    std::set<long> started;
    std::optional<std::string> first_fork_at;
    std::string first_started_at;
    int status = 0;
    bool status_known = false;
    long memory_kib = 0;
    std::string memory_at;
};

bool take_stage_line(const std::string& text, group_result& result, stage_record& stage) {
    if (text.size() < 2)
        return false;
    const long n = std::strtol(text.c_str() + 2, nullptr, 10);
    switch (text[0]) {
    case 'K':
        if (!stage.first_fork_at)
            stage.first_fork_at = result.last_step;
        return false;
    case 'P':
        // A process the child forked was made at the step of its first fork; any other one, at
        // the step it was seen at.
        if (stage.started.insert(n).second && stage.started.size() == 1)
            stage.first_started_at = stage.first_fork_at.value_or(result.last_step);
        return false;
    case 'M':
        stage.memory_kib = n;
        stage.memory_at = result.last_step;
        return false;
    case 'X':
        stage.status = static_cast<int>(n);
        stage.status_known = true;
        return false;
    default: return take_line(text, result);
    }
}

void run_stage(const stage& body, std::chrono::steady_clock::time_point deadline, std::chrono::seconds bound,
               const run_guard& guard, const std::string& package, group_result& result) {
    result.last_step.clear();
    int report[2], control[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.findings.push_back(std::string("the validator could not make a pipe: ") + std::strerror(errno));
        return;
    }
    if (::pipe2(control, O_CLOEXEC) != 0) {
        result.findings.push_back(std::string("the validator could not make a pipe: ") + std::strerror(errno));
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    const int streams = ::memfd_create("maxhost-validate-streams", MFD_CLOEXEC);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t validator = ::getpid();
    const long start_kib = proc_status_field(validator, "VmRSS:");
    const pid_t supervisor = ::fork();
    if (supervisor == 0) {
        // Its own process group: a ^C at the terminal reaches the validator, which ends the check.
        ::setpgid(0, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        for (int signal : stop_signals)
            ::signal(signal, SIG_DFL);
        // With the validator gone, a report is written to nobody, and the rest still done.
        ::signal(SIGPIPE, SIG_IGN);
        ::close(stop_pipe[0]);
        ::close(stop_pipe[1]);
        ::close(report[0]);
        ::close(control[1]);
        int alarm[2] = {-1, -1};
        if (::pipe2(alarm, O_CLOEXEC | O_NONBLOCK) != 0)
            alarm[0] = alarm[1] = -1;
        const pid_t check = ::fork();
        if (check == 0) {
            ::close(control[0]);
            ::close(alarm[0]);
            // The child goes with the supervisor, should the code under test end it, and leads a
            // process group of its own, which its copies join.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setpgid(0, 0);
            bound_the_child(report[1], alarm[1], streams);
            reporter out(report[1]);
            body(out);
            out.done();
            std::cout.flush();
            std::fflush(nullptr);
            // No destructors of statics: the host's threads still run.
            ::_exit(0);
        }
        if (check < 0) {
            write_number_line(report[1], 'X', -1);
            ::_exit(0);
        }
        ::close(alarm[1]);
        supervise(check, control[0], alarm[0], report[1], validator, start_kib, package);
    }
    ::close(report[1]);
    ::close(control[0]);
    if (supervisor < 0) {
        result.findings.push_back(std::string("the validator could not start a child process: ") + std::strerror(errno));
        ::close(report[0]);
        ::close(control[1]);
        if (streams >= 0)
            ::close(streams);
        return;
    }
    const int supervisor_fd = static_cast<int>(::syscall(SYS_pidfd_open, supervisor, 0));
    stage_record stage;
    bool finished = false, hung = false, supervisor_reaped = false, report_closed = false;
    int supervisor_status = 0;
    std::string pending;
    // Once the control pipe is closed, the supervisor has this long to end the rest.
    std::optional<std::chrono::steady_clock::time_point> ending_by;
    const auto end_the_check = [&] {
        if (control[1] >= 0)
            ::close(control[1]);
        control[1] = -1;
        if (!ending_by)
            ending_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    };
    while (!report_closed || !supervisor_reaped) {
        const auto now = std::chrono::steady_clock::now();
        if (!ending_by && now >= deadline) {
            hung = !finished;
            end_the_check();
        }
        if (ending_by && now >= *ending_by && !supervisor_reaped) {
            // The supervisor did not end the check: the validator ends all below it.
            ::kill(supervisor, SIGKILL);
            while (::waitpid(supervisor, &supervisor_status, 0) < 0 && errno == EINTR) {
            }
            supervisor_reaped = true;
            process_tree(0).end_all();
        }
        const auto until = ending_by ? std::max(*ending_by, now + std::chrono::milliseconds(50)) : deadline;
        pollfd wait_for[3] = {{report_closed ? -1 : report[0], POLLIN, 0},
                              {supervisor_reaped ? -1 : supervisor_fd, POLLIN, 0},
                              {guard.stop_fd(), POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        if (::poll(wait_for, 3, static_cast<int>(std::clamp<long long>(left, 0, 1000))) < 0 && errno != EINTR)
            break;
        if (wait_for[2].revents)
            end_the_check();
        if (wait_for[0].revents) {
            char chunk[4096];
            const ssize_t n = ::read(report[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                report_closed = true;
            } else {
                pending.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                    finished = take_stage_line(pending.substr(0, end), result, stage) || finished;
            }
        }
        if (wait_for[1].revents || (supervisor_fd < 0 && !supervisor_reaped)) {
            if (::waitpid(supervisor, &supervisor_status, supervisor_fd < 0 ? WNOHANG : 0) == supervisor) {
                supervisor_reaped = true;
                // Killed from within, the supervisor leaves the child and what it started to this
                // process, their subreaper; so does one that could not end them all.
                process_tree(0).end_all();
            }
        }
    }
    if (control[1] >= 0)
        ::close(control[1]);
    ::close(report[0]);
    if (supervisor_fd >= 0)
        ::close(supervisor_fd);
    const std::string step = at_step(result.last_step);
    std::string ended;
    const int status = stage.status;
    if (guard.stopped_by())
        result.stopped_by = guard.stopped_by();
    else if (hung)
        ended = "no end within " + std::to_string(bound.count()) + " s (a hang), " + step;
    else if (!stage.status_known)
        ended = std::string("the child process's supervisor was ended (") +
                (WIFSIGNALED(supervisor_status) ? std::string("signal ") + ::strsignal(WTERMSIG(supervisor_status))
                                                : "status " + std::to_string(WEXITSTATUS(supervisor_status))) +
                "), which the code under test must leave alone, " + step;
    else if (stage.memory_kib > 0)
        ended = "a module's memory stays within " + std::to_string(child_bounds::memory_mib) + " MiB: it grew by " +
                std::to_string(stage.memory_kib / 1024) + " MiB, " + at_step(stage.memory_at) + "; the child was ended";
    else if (WIFSIGNALED(status))
        ended = std::string("the child process crashed (signal ") + ::strsignal(WTERMSIG(status)) + "), " + step;
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ended = "the child process ended with status " + std::to_string(WEXITSTATUS(status)) +
                " (a sanitizer's report, on standard error), " + step;
    else if (!finished)
        ended = "the child process ended before its checks did, " + step;
    // The stages of a group may each meet the same: it is reported once.
    const auto add_once = [&result](const std::string& finding) {
        if (std::find(result.findings.begin(), result.findings.end(), finding) == result.findings.end())
            result.findings.push_back(finding);
    };
    if (!stage.started.empty())
        add_once("a module starts no processes: it started " + std::to_string(stage.started.size()) +
                                  (stage.started.size() == 1 ? " process, " : " processes, the first ") +
                                  at_step(stage.first_started_at) + "; each was ended");
    const off_t written = streams >= 0 ? ::lseek(streams, 0, SEEK_END) : 0;
    if (written >= (off_t{child_bounds::output_mib} << 20))
        add_once("a module writes at most " + std::to_string(child_bounds::output_mib) +
                                  " MiB to its standard output and error: it wrote more, the rest was refused");
    if (!ended.empty()) {
        result.findings.push_back(ended);
        if (streams >= 0)
            show_streams(streams);
    }
    result.hung = result.hung || hung;
    if (streams >= 0)
        ::close(streams);
}

}  // namespace

run_guard::run_guard() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    stopping_signal = 0;
    ::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK);
    struct sigaction stop {};
    stop.sa_handler = &on_stop_signal;
    ::sigemptyset(&stop.sa_mask);
    for (std::size_t i = 0; i < std::size(stop_signals); ++i)
        ::sigaction(stop_signals[i], &stop, &stop_signals_before[i]);
}

run_guard::~run_guard() {
    for (std::size_t i = 0; i < std::size(stop_signals); ++i)
        ::sigaction(stop_signals[i], &stop_signals_before[i], nullptr);
    ::close(stop_pipe[0]);
    ::close(stop_pipe[1]);
    stop_pipe[0] = stop_pipe[1] = -1;
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

int run_guard::stopped_by() const { return stopping_signal; }
int run_guard::stop_fd() const { return stop_pipe[0]; }

group_result run_stages(const std::vector<stage>& stages, std::chrono::seconds bound, const run_guard& guard,
                        const std::string& package) {
    group_result result;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (const auto& body : stages) {
        if (result.hung || guard.stopped_by())
            break;
        run_stage(body, deadline, bound, guard, package, result);
    }
    result.stopped_by = guard.stopped_by();
    return result;
}

}  // namespace maxvalidator::detail
