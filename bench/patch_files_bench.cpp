// What pcontrol's loads cost as a run opens more files of one name: a patch file of the same name
// in each of 250 and 2000 folders, every one loaded into one session beside the patch it plays.
// The baseline is the same files read by hand: each opened, checked as a regular file, read whole
// and put through the JSON library's event parser, building nothing. The time per file must stay
// flat from the smaller run to the larger.
#include "bench_report.h"
#include "ignore_all_sax.h"
#include "standin/console.h"
#include "standin/host.h"
#include "maxplayer/patch.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace {

const long sizes[] = {250, 2000};
const std::string file_name = "same.maxpat";

// A button into a print, and a subpatcher holding another: a few places for each file.
const std::string patch_text = R"({"patcher":{"boxes":[
  {"box":{"id":"obj-1","maxclass":"button","numinlets":1,"numoutlets":1}},
  {"box":{"id":"obj-2","maxclass":"newobj","text":"print loaded","numinlets":1,"numoutlets":0}},
  {"box":{"id":"obj-3","maxclass":"newobj","text":"p tab","numinlets":0,"numoutlets":0,"patcher":{"boxes":[
    {"box":{"id":"obj-1","maxclass":"button","numinlets":1,"numoutlets":1}},
    {"box":{"id":"obj-2","maxclass":"newobj","text":"print inside","numinlets":1,"numoutlets":0}}],
   "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}}}],
 "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";

// The folders 1 to N under one scratch folder, each holding the file; made once for the process.
const std::filesystem::path& root() {
    static const std::filesystem::path made = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "patch_files_bench_XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        for (long n = 1; n <= sizes[1]; ++n) {
            const auto sub = std::filesystem::path(folder) / std::to_string(n);
            std::filesystem::create_directory(sub);
            std::ofstream(sub / file_name) << patch_text;
        }
        return std::filesystem::path(folder);
    }();
    return made;
}

std::string path_of(long n) { return (root() / std::to_string(n) / file_name).string(); }

void per_file(benchmark::State& state, long files) {
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Plays an empty patch and loads each file into its session, as a pcontrol box's "load" does;
// the session and every patch it opened are freed within the iteration.
void pcontrol_loads(benchmark::State& state) {
    const long files = state.range(0);
    for (auto _ : state) {
        maxplayer::session run;
        if (const auto opened = run.open(maxplayer::patch(), ""); maxplayer::why_not(opened)) {
            state.SkipWithError("the empty patch did not open");
            return;
        }
        for (long n = 1; n <= files; ++n)
            if (const auto loaded = run.load(path_of(n)); const auto* refused = maxplayer::why_not(loaded)) {
                state.SkipWithError(refused->text.c_str());
                return;
            }
    }
    per_file(state, files);
}

// The floor: each file opened, checked, read whole and parsed, nothing made.
void read_by_hand(benchmark::State& state) {
    const long files = state.range(0);
    std::string text;
    for (auto _ : state) {
        for (long n = 1; n <= files; ++n) {
            const int fd = ::open(path_of(n).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                state.SkipWithError("a file did not open");
                return;
            }
            text.resize(static_cast<std::size_t>(st.st_size));
            const auto got = ::read(fd, text.data(), text.size());
            ::close(fd);
            ignore_all handler;
            if (got != st.st_size || !nlohmann::json::sax_parse(text, &handler)) {
                state.SkipWithError("a file did not read");
                return;
            }
        }
    }
    per_file(state, files);
}

std::string sized(const char* name, long files) { return std::string(name) + "/" + std::to_string(files); }

}  // namespace

int main(int argc, char** argv) {
    standin::init();
    standin::set_console_hook([](const standin::console_line&) {});
    maxplayer::add_patch_objects();
    root();
    for (const long files : sizes)
        for (auto* b : {benchmark::RegisterBenchmark("pcontrol_loads", pcontrol_loads),
                        benchmark::RegisterBenchmark("read_by_hand", read_by_hand)})
            b->Arg(files)->Unit(benchmark::kMillisecond)->UseRealTime();

    collecting_reporter reporter;
    const bool ran = run_benchmarks(argc, argv, reporter);
    std::filesystem::remove_all(root());
    if (!ran)
        return 1;

    for (const long files : sizes) {
        const auto loaded = reporter.real_time(sized("pcontrol_loads", files));
        const auto read = reporter.real_time(sized("read_by_hand", files));
        if (loaded && read)
            std::printf("%5ld files: pcontrol loads %.1f ms, read by hand %.1f ms, loads/read: %.2f\n", files, *loaded,
                        *read, *loaded / *read);
    }
    // The goal: linear, so the time per file at 2000 files is within 1.5 times that at 250.
    for (const char* name : {"pcontrol_loads", "read_by_hand"}) {
        const auto small = reporter.real_time(sized(name, sizes[0]));
        const auto large = reporter.real_time(sized(name, sizes[1]));
        if (small && large) {
            const double ratio = (*large / static_cast<double>(sizes[1])) / (*small / static_cast<double>(sizes[0]));
            std::printf("%s: time per file at %ld files / at %ld: %.2f (goal at most 1.5: %s)\n", name, sizes[1],
                        sizes[0], ratio, ratio <= 1.5 ? "met" : "NOT met");
        }
    }
    return exit_status(reporter);
}
