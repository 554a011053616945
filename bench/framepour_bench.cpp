// What framepour's lists cost: filling them through the channel-list code and a whole bang
// through the host, each against a hand-written loop that builds the same lists from the same
// memory.
#include "bench_report.h"
#include "c74_min_atom.h"
#include "framepour/channel_lists.h"
#include "maxhost/host.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

struct shape {
    long channels;
    long frames;
    std::string name() const { return std::to_string(channels) + "x" + std::to_string(frames); }
};

const shape shapes[] = {{2, 32766}, {1, 32766}, {8, 4096}};

std::vector<float> samples_for(const shape& s) {
    std::vector<float> samples(static_cast<std::size_t>(s.channels * s.frames));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) * 0.5f;
    return samples;
}

// Every list ends here. It touches the list's ends, as a receiver starting to read it would, and
// counts it, so that a run that sends too few lists fails.
std::int64_t lists_received = 0;
double touched = 0;

void touch(long argc, const t_atom* argv) {
    ++lists_received;
    benchmark::DoNotOptimize(touched += static_cast<double>(argv[0].w.l) + argv[argc - 1].w.f);
}

template <class Body>
void run_counting_lists(benchmark::State& state, const shape& s, Body&& body) {
    const auto before = lists_received;
    for (auto _ : state)
        body();
    if (lists_received - before != state.iterations() * s.channels)
        state.SkipWithError("another number of lists than one per channel");
}

// Copies each channel's samples into list, with no checks, and sends it.
void fill_by_hand(const shape& s, const std::vector<float>& samples, t_atom* list) {
    for (long c = 0; c < s.channels; ++c) {
        list[0].type = ATOM_LONG;
        list[0].w.l = c + 1;
        const float* channel = samples.data() + c;
        for (long f = 0; f < s.frames; ++f) {
            list[f + 1].type = ATOM_FLOAT;
            list[f + 1].w.f = channel[f * s.channels];
        }
        touch(s.frames + 1, list);
    }
}

// The baseline: one list per bang, made as framepour makes it (a new atom list, which is
// cleared), then filled by hand.
void tight_loop(benchmark::State& state, shape s) {
    const auto samples = samples_for(s);
    run_counting_lists(state, s, [&] {
        c74::min::atoms list(static_cast<std::size_t>(s.frames) + 1);
        fill_by_hand(s, samples, list.data());
    });
}

// The same with the list left uninitialised, which an atom list never is: what clearing costs.
void tight_loop_uninitialised(benchmark::State& state, shape s) {
    const auto samples = samples_for(s);
    run_counting_lists(state, s, [&] {
        const std::unique_ptr<t_atom[]> list(new t_atom[static_cast<std::size_t>(s.frames) + 1]);
        fill_by_hand(s, samples, list.get());
    });
}

void fill(benchmark::State& state, shape s) {
    const auto samples = samples_for(s);
    const pour::memory_view view(samples.data(), static_cast<std::uint64_t>(s.frames),
                                 static_cast<std::uint64_t>(s.channels));
    run_counting_lists(state, s, [&] {
        pour::extract_channel_lists<c74::min::atoms>(
            view, {}, [](const c74::min::atoms& list) { touch(static_cast<long>(list.size()), list.data()); });
    });
}

void bang(benchmark::State& state, shape s, t_object* box) {
    t_symbol* const selector = gensym("bang");  // a patch cord delivers an interned selector
    run_counting_lists(state, s, [&] { maxhost::send(box, selector); });
}

}  // namespace

int main(int argc, char** argv) {
    // Every side allocates one list of up to 512 KiB per bang. Kept on the heap and never given
    // back, so that no side pays the kernel's page faults for fresh memory on some runs and not others.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    maxhost::init();
    maxhost::add_search_path(MAXPKG_EXTERNALS_DIR);

    for (const shape& s : shapes) {
        const std::string name = "bench" + s.name();
        maxhost::buffer_new(name, s.channels, s.frames, samples_for(s));
        t_object* box = maxhost::new_object("framepour @source " + name);
        if (!box) {
            for (const auto& line : maxhost::console_lines())
                std::fprintf(stderr, "%s\n", line.describe().c_str());
            return 1;
        }
        maxhost::connect_raw(box, 0, [](t_symbol*, long count, const t_atom* atoms) { touch(count, atoms); });
        for (auto* b : {benchmark::RegisterBenchmark(("tight_loop/" + s.name()).c_str(), tight_loop, s),
                        benchmark::RegisterBenchmark(("tight_loop_uninitialised/" + s.name()).c_str(),
                                                     tight_loop_uninitialised, s),
                        benchmark::RegisterBenchmark(("fill/" + s.name()).c_str(), fill, s),
                        benchmark::RegisterBenchmark(("bang/" + s.name()).c_str(), bang, s, box)})
            b->UseRealTime()->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
    }

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    for (const shape& s : shapes) {
        const auto tight = reporter.real_time("tight_loop/" + s.name());
        const auto uninitialised = reporter.real_time("tight_loop_uninitialised/" + s.name());
        const auto filled = reporter.real_time("fill/" + s.name());
        const auto banged = reporter.real_time("bang/" + s.name());
        if (tight && uninitialised && filled && banged)
            std::printf("%s: tight loop %.1f us (%.1f us with its list uninitialised), fill %.1f us, bang %.1f us; "
                        "fill/tight %.2f (goal: at most 1.25), bang/tight %.2f (goal: at most 1.5), "
                        "bang/uninitialised %.2f\n",
                        s.name().c_str(), *tight, *uninitialised, *filled, *banged, *filled / *tight, *banged / *tight,
                        *banged / *uninitialised);
    }
    return exit_status(reporter);
}
