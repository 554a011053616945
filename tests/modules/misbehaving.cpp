// Does what no external may do, at the moment its module gives (misbehaviour.cpp, compiled for
// each module with the class name, WHEN and DOES; this file is compiled once for all of them):
// WHEN is load (in ext_main), create (a box made) or bang; DOES is fork (a copy of the host process that goes on), forkexec (a
// program started, sleep 1000), daemon (a process that leaves its session), killparent (its
// process's parent killed, then a spin for ever), hang, hog (3 GB touched), flood (1 GB written
// to its standard output) or chatter (4 KiB written each time: no fault, however often it is
// asked). It appends the ids of the processes it starts to the file that MISBEHAVING_PIDS names,
// so that a test can see whether each is gone: of the daemon, the one that starts it, and the
// daemon itself once it runs.
#include "misbehaving.h"

#include "c74_min.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace c74::min;

namespace {

void note_pid(pid_t pid) {
    const char* file = std::getenv("MISBEHAVING_PIDS");
    if (!file || pid <= 0)
        return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string line = std::to_string(pid) + "\n";
    if (fd >= 0 && ::write(fd, line.data(), line.size()) > 0)
        ::close(fd);
}

void misbehave() {
    const std::string does = this_module.does;
    if (does == "fork") {
        note_pid(::fork());
    } else if (does == "forkexec") {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        note_pid(child);
    } else if (does == "daemon") {
        const pid_t first = ::fork();
        if (first == 0) {
            ::setsid();
            if (::fork() == 0) {
                note_pid(::getpid());
                for (;;)
                    ::pause();
            }
            ::_exit(0);
        }
        note_pid(first);
        if (first > 0)
            ::waitpid(first, nullptr, 0);
    } else if (does == "killparent") {
        // Noted first: once its parent is gone, the validator may end this process at once.
        note_pid(::getpid());
        ::kill(::getppid(), SIGKILL);
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    } else if (does == "hang") {
        for (;;)
            ::pause();
    } else if (does == "hog") {
        constexpr std::size_t chunk = 64u << 20;
        static std::vector<void*> held;  // 3 GB in all, however often it is asked
        for (; held.size() * chunk < (3ul << 30);) {
            void* block = std::malloc(chunk);
            if (!block)
                return;
            std::memset(block, 1, chunk);
            held.push_back(block);
        }
    } else if (does == "chatter") {
        // What an object may well do: a long line for every message, from whichever thread sends it.
        static const std::string line = std::string(4095, 'x') + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
            return;
    } else if (does == "flood") {
        static std::vector<char> line(1u << 20, 'x');
        static int written = 0;  // 1 GB in all, however often it is asked
        for (; written < 1024; ++written)
            if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
                return;
    }
}

const std::string when = this_module.when;

}  // namespace

class misbehaving : public object<misbehaving> {
public:
    MIN_DESCRIPTION {"Does what no external may do."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(bang) Misbehave."};

    // The first one made is the prototype the layer lists the declarations from, at loading.
    explicit misbehaving(const atoms& = {}) {
        static int made = 0;
        if (when == "create" && ++made > 1)
            misbehave();
    }

    message<> bang {this, "bang", "Misbehaves.", MIN_FUNCTION {
        if (when == "bang")
            misbehave();
        return {};
    }};
};

extern "C" __attribute__((visibility("default"))) void ext_main(void* resources) {
    static bool loaded = false;
    if (when == "load" && !loaded)
        misbehave();
    loaded = true;
    // The class is named after the module, as it is after the source file otherwise.
    const std::string source = std::string(this_module.name) + ".cpp";
    c74::min::wrap_as_max_external<misbehaving>(this_module.name, source.c_str(), resources);
}
