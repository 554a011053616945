// What the layout check costs as a patch grows: a patch of boxes in rows, each chained by a cord to
// the box below it, and a comment of many words in a narrow box. The time per box and per word
// must stay flat from the smaller size to the larger. Baselines: a plain loop over the same boxes
// that finds each one's edges and whether it lies in the window, and a plain greedy wrap of the
// same words with a table of the font's advances measured beforehand.
#include "bench_report.h"
#include "standin/host.h"
#include "maxplayer/patch_drawing.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

namespace {

const long box_counts[] = {10'000, 100'000};
const long word_counts[] = {10'000, 40'000};
constexpr long per_row = 50;
constexpr double comment_width = 300;

// Boxes in rows, 100 px apart across and 40 down, each reached by a cord from the box above it.
maxplayer::patch rows_of_boxes(long boxes) {
    maxplayer::patch p;
    const long rows = (boxes + per_row - 1) / per_row;
    p.window = maxplayer::patch_rect{0, 0, 100.0 * per_row + 20, 40.0 * static_cast<double>(rows) + 20};
    for (long i = 0; i < boxes; ++i) {
        maxplayer::patch_box box;
        box.id = "obj-" + std::to_string(i);
        box.maxclass = "newobj";
        box.text = "t b " + std::to_string(i % 100);
        box.inlets = 1;
        box.outlets = 1;
        box.rect = {10.0 + 100.0 * static_cast<double>(i % per_row), 10.0 + 40.0 * static_cast<double>(i / per_row), 80, 22};
        p.boxes.push_back(std::move(box));
        if (i >= per_row)
            p.cords.push_back({"obj-" + std::to_string(i - per_row), 0, "obj-" + std::to_string(i), 0});
    }
    return p;
}

std::string words(long count) {
    std::string text;
    for (long i = 0; i < count; ++i)
        text += (i > 0 ? " " : "") + std::string("word") + std::to_string(i % 1000);
    return text;
}

// One comment in a box too short for its lines, so that the check wraps all of them.
maxplayer::patch one_comment(long words_in_it) {
    maxplayer::patch p;
    p.window = maxplayer::patch_rect{0, 0, 400, 400};
    maxplayer::patch_box box;
    box.id = "obj-1";
    box.maxclass = "comment";
    box.text = words(words_in_it);
    box.rect = {10, 10, comment_width, 20};
    p.boxes.push_back(std::move(box));
    return p;
}

void per_unit(benchmark::State& state, long units) {
    state.counters["per_unit"] = benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}

void check(benchmark::State& state, maxplayer::patch (*make)(long)) {
    const maxplayer::patch p = make(state.range(0));
    for (auto _ : state) {
        auto findings = maxplayer::check_layout(p, "bench.maxpat");
        benchmark::DoNotOptimize(findings.data());
    }
    per_unit(state, state.range(0));
}

// The floor of the box check: every box's edges, each against the window, in one loop.
void boxes_loop(benchmark::State& state) {
    const maxplayer::patch p = rows_of_boxes(state.range(0));
    for (auto _ : state) {
        long outside = 0;
        double right = 0, bottom = 0;
        for (const auto& box : p.boxes) {
            const double r = box.rect.x + box.rect.width, b = box.rect.y + box.rect.height;
            outside += box.rect.x < 0 || box.rect.y < 0 || r > p.window->width || b > p.window->height;
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
        benchmark::DoNotOptimize(outside);
        benchmark::DoNotOptimize(right + bottom);
    }
    per_unit(state, state.range(0));
}

// The floor of the wrap: the same words wrapped greedily at the same room, each character's
// advance from a table of the printable ones measured once at 12 px.
void plain_wrap(benchmark::State& state) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1),
                                                                                &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), 12);
    std::array<double, 128> advance{};
    for (int c = ' '; c < 127; ++c) {
        const char text[2] = {static_cast<char>(c), 0};
        cairo_text_extents_t extents;
        cairo_text_extents(cr.get(), text, &extents);
        advance[static_cast<std::size_t>(c)] = extents.x_advance;
    }
    const std::string text = words(state.range(0));
    const double room = comment_width - 4;
    for (auto _ : state) {
        long lines = 1;
        double line = 0, word = 0;
        bool line_empty = true;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != ' ') {
                word += advance[static_cast<unsigned char>(text[i]) & 127];
                continue;
            }
            if (line_empty) {
                line = word;
                line_empty = false;
            } else if (line + advance[' '] + word > room) {
                ++lines;
                line = word;
            } else {
                line += advance[' '] + word;
            }
            word = 0;
        }
        benchmark::DoNotOptimize(lines);
    }
    per_unit(state, state.range(0));
}

std::string sized(const char* name, long n) { return std::string(name) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
    standin::init();
    for (const long n : box_counts) {
        benchmark::RegisterBenchmark("check/boxes", check, rows_of_boxes)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("boxes_loop", boxes_loop)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (const long n : word_counts) {
        benchmark::RegisterBenchmark("check/comment", check, one_comment)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("plain_wrap", plain_wrap)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    struct pair {
        const char* job;
        const char* baseline;
        const long* sizes;
        const char* unit;
    };
    for (const auto& [job, baseline, sizes, unit] : {pair{"check/boxes", "boxes_loop", box_counts, "box"},
                                                     pair{"check/comment", "plain_wrap", word_counts, "word"}}) {
        for (int i = 0; i < 2; ++i) {
            const auto measured = reporter.real_time(sized(job, sizes[i]));
            const auto floor = reporter.real_time(sized(baseline, sizes[i]));
            if (measured && floor)
                std::printf("%s/%ld: %.2f ms, %s %.3f ms, %s/%s: %.1f\n", job, sizes[i], *measured, baseline, *floor, job,
                            baseline, *measured / *floor);
        }
        for (const char* name : {job, baseline}) {
            const auto small = reporter.real_time(sized(name, sizes[0]));
            const auto large = reporter.real_time(sized(name, sizes[1]));
            if (small && large)
                std::printf("%s: time per %s at %ld / at %ld: %.2f (flat: near 1)\n", name, unit, sizes[1], sizes[0],
                            (*large / static_cast<double>(sizes[1])) / (*small / static_cast<double>(sizes[0])));
        }
    }
    return exit_status(reporter);
}
