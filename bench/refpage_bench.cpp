// What registering a class costs in ext_main with its reference page current (nothing written)
// and with the page older than the binary (the page rewritten). A class registers once per
// process, so every call runs in a fresh child process.
#include "bench_paths.h"
#include "bench_report.h"
#include "bundle_shape.h"
#include "standin/breaches.h"
#include "standin/host.h"
#include "standin/registration.h"
#include "package_externals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The private package: its externals, and the docs folder the externals make in it.
fs::path package;

fs::path binary_of(const std::string& name) { return standin::bundle_module((package / "externals").string(), name); }
fs::path page_of(const std::string& name) { return package / "docs" / (name + ".maxref.xml"); }

[[noreturn]] void child_fails(const std::string& why) {
    std::fprintf(stderr, "refpage_bench child: %s\n", why.c_str());
    _exit(1);
}

// In the child: starts the host, opens the bundle and times ext_main alone, then writes the
// nanoseconds to out.
[[noreturn]] void run_child(const std::string& name, int out) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull < 0 || ::dup2(devnull, STDOUT_FILENO) < 0)
        child_fails("cannot send standard output to /dev/null");
    standin::init();
    standin::add_search_path(package / "externals");
    void* module = ::dlopen(binary_of(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        child_fails(::dlerror());
    const auto entry = reinterpret_cast<void (*)(void*)>(::dlsym(module, "ext_main"));
    if (!entry)
        child_fails("no ext_main in " + binary_of(name).string());

    const auto start = std::chrono::steady_clock::now();
    entry(nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const auto registered = standin::find_class(name);
    if (!registered || !registered->registered)
        child_fails("ext_main registered no class " + name);
    if (const auto broken = standin::breaches(); !broken.empty())
        child_fails("platform rule broken: " + broken.front().describe());
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    _exit(::write(out, &ns, sizeof ns) == sizeof ns ? 0 : 1);
}

// The nanoseconds ext_main took in a fresh child; nothing when the child failed.
std::optional<std::int64_t> time_in_child(const std::string& name) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        run_child(name, fds[1]);
    }
    ::close(fds[1]);
    std::int64_t ns = 0;
    const bool got = pid > 0 && ::read(fds[0], &ns, sizeof ns) == sizeof ns;
    ::close(fds[0]);
    int status = 0;
    const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return got && exited ? std::optional(ns) : std::nullopt;
}

// Dates the page page_offset from the binary before each call: after it, the page is current;
// before it, the child rewrites it.
void ext_main_with_page(benchmark::State& state, std::string name, std::chrono::seconds page_offset) {
    // One call untimed: it writes the page when there is none yet, and warms the file cache.
    if (!time_in_child(name)) {
        state.SkipWithError("the first child failed");
        return;
    }
    for (auto _ : state) {
        std::error_code dated;
        fs::last_write_time(page_of(name), fs::last_write_time(binary_of(name)) + page_offset, dated);
        if (dated) {
            state.SkipWithError(("cannot date the page: " + dated.message()).c_str());
            break;
        }
        const auto ns = time_in_child(name);
        if (!ns) {
            state.SkipWithError("a child failed");
            break;
        }
        if (fs::last_write_time(page_of(name)) < fs::last_write_time(binary_of(name))) {
            state.SkipWithError("the page is older than the binary after ext_main");
            break;
        }
        state.SetIterationTime(static_cast<double>(*ns) * 1e-9);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The host is started in the children only: ext_main registers its class once per process.
    char folder[] = "/tmp/refpage_bench.XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("refpage_bench: mkdtemp");
        return 1;
    }
    package = folder;
    for (const std::string name : maxpkg::externals) {
        fs::create_directories(binary_of(name).parent_path());
        fs::copy_file(standin::bundle_module(bench_paths::externals_dir, name), binary_of(name));
        for (auto* b : {benchmark::RegisterBenchmark(("ext_main/" + name + "/page_current").c_str(),
                                                     ext_main_with_page, name, std::chrono::seconds(1)),
                        benchmark::RegisterBenchmark(("ext_main/" + name + "/page_rewritten").c_str(),
                                                     ext_main_with_page, name, std::chrono::seconds(-1))})
            b->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
    }

    collecting_reporter reporter;
    const bool ran = run_benchmarks(argc, argv, reporter);
    fs::remove_all(package);
    if (!ran)
        return 1;

    for (const std::string name : maxpkg::externals) {
        const auto current = reporter.real_time("ext_main/" + name + "/page_current");
        const auto rewritten = reporter.real_time("ext_main/" + name + "/page_rewritten");
        if (current && rewritten)
            std::printf("%s ext_main: %.0f us with the page current, %.0f us rewriting it; rewritten/current %.2f\n",
                        name.c_str(), *current, *rewritten, *rewritten / *current);
    }
    return reporter.failed ? 1 : 0;
}
