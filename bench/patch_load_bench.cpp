// What reading, playing and closing a patch costs as it grows: patches of comment boxes, and of
// message boxes chained by cords, read, made and freed, against parsing the same text with the
// JSON library's event parser and building nothing. The time per box must stay flat from the
// smallest patch to the largest.
#include "bench_report.h"
#include "ignore_all_sax.h"
#include "maxhost/host.h"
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

// Reads the patch, makes its boxes and cords, and frees them; what each of the three takes is
// kept beside the whole, as read_ms, make_ms and free_ms.
void load(benchmark::State& state, const char* maxclass, bool chained) {
    using clock = std::chrono::steady_clock;
    const long boxes = state.range(0);
    const std::string& text = text_for(boxes, maxclass, chained);
    clock::duration phases[3] = {};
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
        played = std::unique_ptr<maxplayer::player>();
        *p = maxplayer::patch();
        const auto was_freed = clock::now();
        phases[0] += was_read - start;
        phases[1] += was_made - was_read;
        phases[2] += was_freed - was_made;
    }
    const char* const names[] = {"read_ms", "make_ms", "free_ms"};
    for (int i = 0; i < 3; ++i)
        state.counters[names[i]] = benchmark::Counter(std::chrono::duration<double, std::milli>(phases[i]).count(),
                                                      benchmark::Counter::kAvgIterations);
    per_box(state, boxes);
}

// The floor: the JSON library's event parser over the same text.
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
    maxhost::init();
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
        const auto loaded = reporter.real_time(sized("load/comments", boxes));
        const auto parsed = reporter.real_time(sized("parse_only/comments", boxes));
        if (loaded && parsed)
            std::printf("%7ld comment boxes: load %.1f ms, parse only %.1f ms, load/parse only: %.2f\n", boxes,
                        *loaded, *parsed, *loaded / *parsed);
    }
    for (const char* name : loads)
        for (const long boxes : sizes) {
            const auto read = reporter.counter(sized(name, boxes), "read_ms");
            const auto made = reporter.counter(sized(name, boxes), "make_ms");
            const auto freed = reporter.counter(sized(name, boxes), "free_ms");
            if (read && made && freed)
                std::printf("%s/%ld: read %.1f ms, make %.1f ms, free %.1f ms\n", name, boxes, *read, *made, *freed);
        }
    // The goal: the largest patch read, made and freed within goal_ms on one core.
    for (const char* name : loads)
        if (const auto loaded = reporter.real_time(sized(name, sizes[2])))
            std::printf("%s/%ld: %.2f s, goal %.0f s: %s\n", name, sizes[2], *loaded / 1000, goal_ms / 1000,
                        *loaded < goal_ms ? "met" : "NOT met");
    for (const char* name : {"load/comments", "load/chained_messages", "parse_only/comments"}) {
        const auto small = reporter.real_time(sized(name, sizes[0]));
        const auto large = reporter.real_time(sized(name, sizes[2]));
        if (small && large)
            std::printf("%s: time per box at %ld boxes / at %ld: %.2f (flat: near 1)\n", name, sizes[2], sizes[0],
                        (*large / static_cast<double>(sizes[2])) / (*small / static_cast<double>(sizes[0])));
    }
    return exit_status(reporter);
}
