// What loading a patch costs as it grows: patches of comment boxes, and of message boxes chained
// by cords, read, made and told they have loaded (ready to play), then freed, beside parsing the
// same text with the JSON library's event parser and building nothing. The time per
// box loaded must grow at most 1.3 times from the smallest patch to the largest, and the largest
// chained patch load within 5 s.
#include "bench_report.h"
#include "ignore_all_sax.h"
#include "standin/host.h"
#include "maxplayer/patch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <variant>

namespace {

const long sizes[] = {10'000, 100'000, 1'000'000};
const char* const loads[] = {"load/comments", "load/chained_messages"};
constexpr double goal_ms = 5000;
constexpr double goal_growth = 1.3;

// One patcher of boxes of the kind given, each box after the first reached by a cord from the
// one before when chained.
std::string patch_text(long boxes, const char* maxclass, bool chained) {
    std::string text = R"({"patcher":{"boxes":[)";
    for (long i = 0; i < boxes; ++i) {
        text += i > 0 ? "," : "";
        text += R"({"box":{"id":"obj-)" + std::to_string(i) + R"(","maxclass":")" + maxclass +
                R"(","text":"set )" + std::to_string(i) +
                R"(","numinlets":1,"numoutlets":1,"patching_rect":[10.0,20.0,100.0,22.0]}})";
    }
    text += R"(],"lines":[)";
    for (long i = 1; chained && i < boxes; ++i) {
        text += i > 1 ? "," : "";
        text += R"({"patchline":{"source":["obj-)" + std::to_string(i - 1) + R"(",0],"destination":["obj-)" +
                std::to_string(i) + R"(",0]}})";
    }
    return text + "]}}";
}

// The text of each patch, made once.
const std::string& text_for(long boxes, const char* maxclass, bool chained) {
    static std::map<std::string, std::string> made;
    const std::string key = std::string(maxclass) + std::to_string(boxes) + (chained ? "+" : "");
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, patch_text(boxes, maxclass, chained)).first;
    return it->second;
}

void per_box(benchmark::State& state, long boxes) {
    state.counters["per_box"] =
        benchmark::Counter(static_cast<double>(boxes), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Reads the patch, makes its boxes and cords, sends its loadbang and frees it; what each takes is
// kept beside the whole, as read_ms, make_ms, ready_ms and free_ms, and the first three together
// as load_ms and per box as load_per_box_us.
void load(benchmark::State& state, const char* maxclass, bool chained) {
    using clock = std::chrono::steady_clock;
    const long boxes = state.range(0);
    const std::string& text = text_for(boxes, maxclass, chained);
    clock::duration phases[4] = {};
    for (auto _ : state) {
        const auto start = clock::now();
        auto read = maxplayer::parse_patch(text, "bench.maxpat");
        auto* p = std::get_if<maxplayer::patch>(&read);
        if (!p) {
            state.SkipWithError(std::get<maxplayer::patch_error>(read).describe().c_str());
            return;
        }
        const auto was_read = clock::now();
        auto played = maxplayer::player::open(*p, "bench.maxpat");
        if (!std::holds_alternative<std::unique_ptr<maxplayer::player>>(played)) {
            state.SkipWithError(std::get<maxplayer::patch_error>(played).describe().c_str());
            return;
        }
        const auto was_made = clock::now();
        std::get<std::unique_ptr<maxplayer::player>>(played)->loadbang();
        const auto was_ready = clock::now();
        played = std::unique_ptr<maxplayer::player>();
        *p = maxplayer::patch();
        const auto was_freed = clock::now();
        phases[0] += was_read - start;
        phases[1] += was_made - was_read;
        phases[2] += was_ready - was_made;
        phases[3] += was_freed - was_ready;
    }
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const char* const names[] = {"read_ms", "make_ms", "ready_ms", "free_ms"};
    for (int i = 0; i < 4; ++i)
        state.counters[names[i]] = benchmark::Counter(ms(phases[i]), benchmark::Counter::kAvgIterations);
    const double loaded = ms(phases[0] + phases[1] + phases[2]);
    state.counters["load_ms"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
    state.counters["load_per_box_us"] =
        benchmark::Counter(loaded * 1000 / static_cast<double>(boxes), benchmark::Counter::kAvgIterations);
}

// The JSON library's event parser over the same text, building nothing.
void parse_only(benchmark::State& state) {
    const long boxes = state.range(0);
    const std::string& text = text_for(boxes, "comment", false);
    for (auto _ : state) {
        ignore_all handler;
        if (!nlohmann::json::sax_parse(text, &handler)) {
            state.SkipWithError("the patch text is not JSON");
            return;
        }
    }
    per_box(state, boxes);
}

std::string sized(const char* name, long boxes) { return std::string(name) + "/" + std::to_string(boxes); }

}  // namespace

int main(int argc, char** argv) {
    standin::init();
    maxplayer::add_patch_objects();
    for (const long boxes : sizes) {
        for (auto* b : {benchmark::RegisterBenchmark("load/comments", load, "comment", false),
                        benchmark::RegisterBenchmark("load/chained_messages", load, "message", true),
                        benchmark::RegisterBenchmark("parse_only/comments", parse_only)})
            b->Arg(boxes)->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    for (const long boxes : sizes) {
        const auto loaded = reporter.counter(sized("load/comments", boxes), "load_ms");
        const auto parsed = reporter.real_time(sized("parse_only/comments", boxes));
        if (loaded && parsed)
            std::printf("%7ld comment boxes: load %.1f ms, parse only %.1f ms, load/parse only: %.2f\n", boxes,
                        *loaded, *parsed, *loaded / *parsed);
    }
    for (const char* name : loads)
        for (const long boxes : sizes) {
            const std::string run = sized(name, boxes);
            const auto read = reporter.counter(run, "read_ms"), made = reporter.counter(run, "make_ms"),
                       ready = reporter.counter(run, "ready_ms"), freed = reporter.counter(run, "free_ms"),
                       per_box = reporter.counter(run, "load_per_box_us");
            if (read && made && ready && freed && per_box)
                std::printf("%s/%ld: read %.1f ms, make %.1f ms, ready %.1f ms (%.2f us a box); free %.1f ms\n", name,
                            boxes, *read, *made, *ready, *per_box, *freed);
        }
    // The goals: the time per box loaded at most goal_growth times at the largest size what it is
    // at the smallest, and the largest chained patch loaded within goal_ms, on one core.
    for (const char* name : loads) {
        const auto small = reporter.counter(sized(name, sizes[0]), "load_per_box_us");
        const auto large = reporter.counter(sized(name, sizes[2]), "load_per_box_us");
        if (small && large)
            std::printf("%s: time per box loaded at %ld boxes / at %ld: %.2f, goal %.1f: %s\n", name, sizes[2], sizes[0],
                        *large / *small, goal_growth, *large / *small <= goal_growth ? "met" : "NOT met");
    }
    if (const auto loaded = reporter.counter(sized("load/chained_messages", sizes[2]), "load_ms"))
        std::printf("load/chained_messages/%ld: loaded in %.2f s, goal %.0f s: %s\n", sizes[2], *loaded / 1000,
                    goal_ms / 1000, *loaded <= goal_ms ? "met" : "NOT met");
    const auto small = reporter.real_time(sized("parse_only/comments", sizes[0]));
    const auto large = reporter.real_time(sized("parse_only/comments", sizes[2]));
    if (small && large)
        std::printf("parse_only/comments: time per box at %ld boxes / at %ld: %.2f\n", sizes[2], sizes[0],
                    (*large / static_cast<double>(sizes[2])) / (*small / static_cast<double>(sizes[0])));
    return exit_status(reporter);
}
