// What framepour's lists cost: filling them through the channel-list code and a whole bang
// through the host, against hand-written loops that build the same lists from the same memory
// (vectorised, the goal's baseline, and scalar) and against storing the same bytes without
// reading anything (the ceiling).
#include "bench_paths.h"
#include "bench_report.h"
#include "c74_min_atom.h"
#include "framepour/channel_lists.h"
#include "maxhost/host.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <emmintrin.h>
#include <malloc.h>

namespace {

struct shape {
    long channels;
    long frames;
    std::string name() const { return std::to_string(channels) + "x" + std::to_string(frames); }
};

struct shape_goal {
    shape size;
    double bang_over_vectorised;  // the most a bang may take, as a multiple of the vectorised loop; 0: none
};

const shape_goal shapes[] = {{{2, 32766}, 1.15}, {{1, 32766}, 1.15}, {{8, 4096}, 1.15},
                             {{1, 4096}, 1.5},   {{2, 256}, 1.5},     {{1, 16}, 0}};

// A bang of the smallest shape is nearly all fixed cost, which has a goal of its own.
const shape fixed_cost_shape{1, 16};
constexpr double fixed_cost_goal_ns = 200;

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

// The baselines: one list allocated before the runs, so they pay nothing for memory, written
// for each channel and received.

// Copies each channel's samples into list one at a time, with no checks.
void scalar_by_hand(const shape& s, const std::vector<float>& samples, t_atom* list) {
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

// Stores one atom as its 8 bytes of type and its 8 of value at once.
t_atom float_atom_of(double value) {
    t_atom a;
    std::memset(&a, 0, sizeof a);  // the padding after the type too
    a.type = ATOM_FLOAT;
    a.w.f = value;
    return a;
}

__m128d float_tags() {
    const t_atom a = float_atom_of(0.0);
    std::int64_t tag = 0;
    std::memcpy(&tag, &a, sizeof tag);
    return _mm_castsi128_pd(_mm_set1_epi64x(tag));
}

void store_two(t_atom* out, __m128d tags, __m128d values) {
    _mm_storeu_pd(reinterpret_cast<double*>(out), _mm_unpacklo_pd(tags, values));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 1), _mm_unpackhi_pd(tags, values));
}

void store_four(t_atom* out, __m128d tags, __m128 samples) {
    store_two(out, tags, _mm_cvtps_pd(samples));
    store_two(out + 2, tags, _mm_cvtps_pd(_mm_movehl_ps(samples, samples)));
}

// Widens each channel's samples four at a time and stores each atom in one 16-byte store.
void vectorised_by_hand(const shape& s, const std::vector<float>& samples, t_atom* list) {
    const __m128d tags = float_tags();
    for (long c = 0; c < s.channels; ++c) {
        list[0].type = ATOM_LONG;
        list[0].w.l = c + 1;
        const float* channel = samples.data() + c;
        const long stride = s.channels;
        t_atom* const out = list + 1;
        long f = 0;
        if (stride == 1)
            for (; f + 4 <= s.frames; f += 4)
                store_four(out + f, tags, _mm_loadu_ps(channel + f));
        else if (stride == 2)
            for (; f + 4 < s.frames; f += 4)
                store_four(out + f, tags,
                           _mm_shuffle_ps(_mm_loadu_ps(channel + 2 * f), _mm_loadu_ps(channel + 2 * f + 4),
                                          _MM_SHUFFLE(2, 0, 2, 0)));
        else
            for (; f + 4 <= s.frames; f += 4)
                store_four(out + f, tags,
                           _mm_setr_ps(channel[f * stride], channel[(f + 1) * stride], channel[(f + 2) * stride],
                                       channel[(f + 3) * stride]));
        for (; f < s.frames; ++f)
            out[f] = float_atom_of(channel[f * stride]);
        touch(s.frames + 1, list);
    }
}

// The ceiling: the same bytes of every list stored, sixteen at a time, with no sample read.
void write_only_by_hand(const shape& s, const std::vector<float>&, t_atom* list) {
    const __m128i atom_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list[s.frames]));
    for (long c = 0; c < s.channels; ++c) {
        list[0].type = ATOM_LONG;
        list[0].w.l = c + 1;
        auto* const out = reinterpret_cast<__m128i*>(list + 1);
        long f = 0;
        for (; f + 4 <= s.frames; f += 4) {
            _mm_storeu_si128(out + f, atom_bytes);
            _mm_storeu_si128(out + f + 1, atom_bytes);
            _mm_storeu_si128(out + f + 2, atom_bytes);
            _mm_storeu_si128(out + f + 3, atom_bytes);
        }
        for (; f < s.frames; ++f)
            _mm_storeu_si128(out + f, atom_bytes);
        touch(s.frames + 1, list);
    }
}

template <void (*by_hand)(const shape&, const std::vector<float>&, t_atom*)>
void baseline(benchmark::State& state, shape s) {
    const auto samples = samples_for(s);
    std::vector<t_atom> list(static_cast<std::size_t>(s.frames) + 1, float_atom_of(0.5));
    run_counting_lists(state, s, [&] { by_hand(s, samples, list.data()); });
}

void fill(benchmark::State& state, shape s) {
    const auto samples = samples_for(s);
    const pour::memory_view view(samples.data(), static_cast<std::uint64_t>(s.frames),
                                 static_cast<std::uint64_t>(s.channels));
    run_counting_lists(state, s, [&] {
        pour::extract_channel_lists<c74::min::uninitialised_atoms>(view, {}, [](const c74::min::uninitialised_atoms& list) {
            touch(static_cast<long>(list.size()), list.data());
        });
    });
}

void bang(benchmark::State& state, shape s, t_object* box) {
    t_symbol* const selector = gensym("bang");  // a patch cord delivers an interned selector
    run_counting_lists(state, s, [&] { maxhost::send(box, selector); });
}

}  // namespace

int main(int argc, char** argv) {
    // The fill and the bang allocate one list of up to 512 KiB per bang. Kept on the heap and never
    // given back, as the allocator's sliding thresholds keep it after the first free, so that no
    // run pays the kernel's page faults for fresh memory and others not.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    maxhost::init();
    maxhost::add_search_path(bench_paths::externals_dir);

    for (const auto& [s, goal] : shapes) {
        const std::string name = "bench" + s.name();
        maxhost::buffer_new(name, s.channels, s.frames, samples_for(s));
        t_object* box = maxhost::new_object("framepour @source " + name);
        if (!box) {
            for (const auto& line : maxhost::console_lines())
                std::fprintf(stderr, "%s\n", line.describe().c_str());
            return 1;
        }
        maxhost::connect_raw(box, 0, [](t_symbol*, long count, const t_atom* atoms) { touch(count, atoms); });
        for (auto* b :
             {benchmark::RegisterBenchmark(("write_only/" + s.name()).c_str(), baseline<write_only_by_hand>, s),
              benchmark::RegisterBenchmark(("vectorised_loop/" + s.name()).c_str(), baseline<vectorised_by_hand>, s),
              benchmark::RegisterBenchmark(("scalar_loop/" + s.name()).c_str(), baseline<scalar_by_hand>, s),
              benchmark::RegisterBenchmark(("fill/" + s.name()).c_str(), fill, s),
              benchmark::RegisterBenchmark(("bang/" + s.name()).c_str(), bang, s, box)})
            b->UseRealTime()->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
    }

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    for (const auto& [s, goal] : shapes) {
        const auto ceiling = reporter.real_time("write_only/" + s.name());
        const auto vectorised = reporter.real_time("vectorised_loop/" + s.name());
        const auto scalar = reporter.real_time("scalar_loop/" + s.name());
        const auto filled = reporter.real_time("fill/" + s.name());
        const auto banged = reporter.real_time("bang/" + s.name());
        if (!(ceiling && vectorised && scalar && filled && banged))
            continue;
        std::printf("%s: write-only %.0f ns, vectorised loop %.0f ns, scalar loop %.0f ns, fill %.0f ns, bang %.0f ns; "
                    "over the vectorised loop: fill %.2f, bang %.2f, scalar loop %.2f; over write-only: "
                    "vectorised loop %.2f, bang %.2f",
                    s.name().c_str(), *ceiling * 1000, *vectorised * 1000, *scalar * 1000, *filled * 1000, *banged * 1000,
                    *filled / *vectorised,
                    *banged / *vectorised, *scalar / *vectorised, *vectorised / *ceiling, *banged / *ceiling);
        if (goal > 0)
            std::printf("; bang goal: at most %.2f, %s", goal, *banged / *vectorised <= goal ? "met" : "missed");
        if (s.channels == fixed_cost_shape.channels && s.frames == fixed_cost_shape.frames)
            std::printf("; fixed cost goal: at most %.0f ns, %s", fixed_cost_goal_ns,
                        *banged * 1000 <= fixed_cost_goal_ns ? "met" : "missed");
        std::printf("\n");
    }
    return exit_status(reporter);
}
