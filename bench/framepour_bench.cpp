// What framepour's lists cost: filling them through the channel-list code and a whole bang
// through the host, against hand-written loops that build the same lists from the same memory
// (AVX-512, AVX2 and SSE2, the best of which this CPU runs is the goal's baseline, and scalar)
// and against storing the same bytes without reading anything (the ceiling, in whole 64-byte
// lines). Each hand-written loop is checked byte for byte against the plain loop before it is timed.
#include "bench_paths.h"
#include "bench_report.h"
#include "c74_min_atom.h"
#include "framepour/channel_lists.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "vector_isa.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <immintrin.h>
#include <malloc.h>

namespace {

using maxpkg::simd::isa;

struct shape {
    long channels;
    long frames;
    std::string name() const { return std::to_string(channels) + "x" + std::to_string(frames); }
};

struct shape_goal {
    shape size;
    double bang_over_best;  // the most a bang may take, as a multiple of the best hand-written fill; 0: none
};

const shape_goal shapes[] = {{{2, 32766}, 1.2}, {{1, 32766}, 1.2}, {{8, 4096}, 1.5},
                             {{1, 4096}, 1.2},  {{2, 256}, 1.5},   {{1, 16}, 0}};

// A bang of the smallest shape is nearly all fixed cost, which has a goal of its own.
const shape fixed_cost_shape{1, 16};
constexpr double fixed_cost_goal_ns = 60;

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

// ---- the hand-written fills: each writes the frames atoms after the channel number, the samples
// of one channel read along stride. The first 8 bytes of a float atom, padding cleared, as the
// object's atoms have them.
std::uint64_t float_tag() {
    t_atom a;
    std::memset(&a, 0, sizeof a);
    a.type = ATOM_FLOAT;
    std::uint64_t tag = 0;
    std::memcpy(&tag, &a, sizeof tag);
    return tag;
}

t_atom long_atom_of(long value) {
    t_atom a;
    std::memset(&a, 0, sizeof a);
    a.type = ATOM_LONG;
    a.w.l = value;
    return a;
}

using hand_fill = void (*)(const float* channel, long stride, long frames, t_atom* out);

// Copies one sample at a time, with no checks: the tag word and the value word of each atom.
// Not by member: a store to a member leaves the padding beside it unspecified, and a vectorised
// copy may well write it.
void scalar_by_hand(const float* channel, long stride, long frames, t_atom* out) {
    const std::uint64_t tag = float_tag();
    for (long f = 0; f < frames; ++f) {
        const double value = channel[f * stride];
        auto* const slot = reinterpret_cast<unsigned char*>(out + f);
        std::memcpy(slot, &tag, sizeof tag);
        std::memcpy(slot + sizeof tag, &value, sizeof value);
    }
}

void store_two_sse2(t_atom* out, __m128d tags, __m128d values) {
    _mm_storeu_pd(reinterpret_cast<double*>(out), _mm_unpacklo_pd(tags, values));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 1), _mm_unpackhi_pd(tags, values));
}

// Four samples at a time, each atom in one 16-byte store.
void sse2_by_hand(const float* channel, long stride, long frames, t_atom* out) {
    const __m128d tags = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(float_tag())));
    long f = 0;
    for (; f + 4 <= frames && (stride != 2 || f + 4 < frames); f += 4) {
        const __m128 samples = stride == 1 ? _mm_loadu_ps(channel + f)
                               : stride == 2
                                   ? _mm_shuffle_ps(_mm_loadu_ps(channel + 2 * f), _mm_loadu_ps(channel + 2 * f + 4),
                                                    _MM_SHUFFLE(2, 0, 2, 0))
                                   : _mm_setr_ps(channel[f * stride], channel[(f + 1) * stride],
                                                 channel[(f + 2) * stride], channel[(f + 3) * stride]);
        store_two_sse2(out + f, tags, _mm_cvtps_pd(samples));
        store_two_sse2(out + f + 2, tags, _mm_cvtps_pd(_mm_movehl_ps(samples, samples)));
    }
    scalar_by_hand(channel + f * stride, stride, frames - f, out + f);
}

// Eight samples at a time, by one load for stride 1, two loads and a permutation for stride 2
// and one load a sample for the rest (faster here than a gather): widened in two halves, paired with the tags by lane and crossed into
// place, each pair of atoms one 32-byte store.
[[gnu::target("avx2")]] void avx2_by_hand(const float* channel, long stride, long frames, t_atom* out) {
    const __m256d tags = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(float_tag())));
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    long f = 0;
    if (reinterpret_cast<std::uintptr_t>(out) % 32 != 0 && frames > 0) {
        scalar_by_hand(channel, stride, 1, out);
        f = 1;
    }
    // Stride 2: the even floats of two loads of eight, the second ending one float past the last sample.
    for (; f + 8 <= frames && (stride != 2 || f + 8 < frames); f += 8) {
        const float* const at = channel + f * stride;
        const __m256 samples =
            stride == 1 ? _mm256_loadu_ps(at)
            : stride == 2
                ? _mm256_blend_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(at), evens),
                                  _mm256_permutevar8x32_ps(_mm256_loadu_ps(at + 8), evens), 0xf0)
                : _mm256_setr_ps(at[0], at[stride], at[2 * stride], at[3 * stride], at[4 * stride], at[5 * stride],
                                 at[6 * stride], at[7 * stride]);
        for (int half = 0; half < 2; ++half) {
            const __m256d values = _mm256_cvtps_pd(half ? _mm256_extractf128_ps(samples, 1) : _mm256_castps256_ps128(samples));
            const __m256d low = _mm256_unpacklo_pd(tags, values);   // t v0 t v2
            const __m256d high = _mm256_unpackhi_pd(tags, values);  // t v1 t v3
            auto* slots = reinterpret_cast<double*>(out + f + 4 * half);
            _mm256_store_pd(slots, _mm256_permute2f128_pd(low, high, 0x20));
            _mm256_store_pd(slots + 4, _mm256_permute2f128_pd(low, high, 0x31));
        }
    }
    scalar_by_hand(channel + f * stride, stride, frames - f, out + f);
}

#define BENCH_AVX512 gnu::target("avx512f,avx512vl,avx512bw,avx512dq")

[[gnu::target("avx2")]] __m256 eight_along(const float* at, long stride) {
    return _mm256_setr_ps(at[0], at[stride], at[2 * stride], at[3 * stride], at[4 * stride], at[5 * stride],
                          at[6 * stride], at[7 * stride]);
}

// Sixteen samples at a time, read as the AVX2 loop reads them but for stride 2, where each 64-bit
// pair is narrowed to its first float: the tags and the widened values merged by a two-source permutation
// into whole 64-byte lines, stored aligned after the atoms before the first line.
[[BENCH_AVX512]] void avx512_by_hand(const float* channel, long stride, long frames, t_atom* out) {
    const __m512d tags = _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(float_tag())));
    const __m512i first_four = _mm512_setr_epi64(8, 0, 8, 1, 8, 2, 8, 3);
    const __m512i last_four = _mm512_setr_epi64(8, 4, 8, 5, 8, 6, 8, 7);
    long f = std::min<long>(frames, static_cast<long>((64 - reinterpret_cast<std::uintptr_t>(out) % 64) % 64 / 16));
    scalar_by_hand(channel, stride, f, out);
    // Stride 2: each 64-bit pair of two loads narrowed to its first float, the second load 15 floats long.
    for (; f + 16 <= frames; f += 16) {
        const float* const at = channel + f * stride;
        __m256 first_eight, last_eight;
        if (stride == 1) {
            first_eight = _mm256_loadu_ps(at);
            last_eight = _mm256_loadu_ps(at + 8);
        } else if (stride == 2) {
            first_eight = _mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(0xff, _mm512_castps_si512(_mm512_loadu_ps(at))));
            last_eight = _mm256_castsi256_ps(
                _mm512_maskz_cvtepi64_epi32(0xff, _mm512_castps_si512(_mm512_maskz_loadu_ps(0x7fff, at + 16))));
        } else {
            first_eight = eight_along(at, stride);
            last_eight = eight_along(at + 8 * stride, stride);
        }
        const __m512d low = _mm512_maskz_cvtps_pd(0xff, first_eight);
        const __m512d high = _mm512_maskz_cvtps_pd(0xff, last_eight);
        auto* slots = reinterpret_cast<double*>(out + f);
        _mm512_store_pd(slots, _mm512_permutex2var_pd(low, first_four, tags));
        _mm512_store_pd(slots + 8, _mm512_permutex2var_pd(low, last_four, tags));
        _mm512_store_pd(slots + 16, _mm512_permutex2var_pd(high, first_four, tags));
        _mm512_store_pd(slots + 24, _mm512_permutex2var_pd(high, last_four, tags));
    }
    scalar_by_hand(channel + f * stride, stride, frames - f, out + f);
}

// The ceiling: the bytes of every atom stored without reading a sample, in whole 64-byte lines
// where the CPU has them, else 32 or 16 at a time.
void write_only_sse2(const float*, long, long frames, t_atom* out) {
    const __m128i atom_bytes = _mm_set_epi64x(0, static_cast<long long>(float_tag()));
    for (long f = 0; f < frames; ++f)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f), atom_bytes);
}

[[BENCH_AVX512]] void write_only_avx512(const float*, long, long frames, t_atom* out) {
    const __m512i atom_bytes = _mm512_maskz_set1_epi64(0x55, static_cast<long long>(float_tag()));
    long f = std::min<long>(frames, static_cast<long>((64 - reinterpret_cast<std::uintptr_t>(out) % 64) % 64 / 16));
    write_only_sse2(nullptr, 0, f, out);
    for (; f + 4 <= frames; f += 4)
        _mm512_store_si512(out + f, atom_bytes);
    write_only_sse2(nullptr, 0, frames - f, out + f);
}

[[gnu::target("avx2")]] void write_only_avx2(const float*, long, long frames, t_atom* out) {
    const __m256i atom_bytes = _mm256_set_epi64x(0, static_cast<long long>(float_tag()), 0,
                                                 static_cast<long long>(float_tag()));
    long f = reinterpret_cast<std::uintptr_t>(out) % 32 != 0 && frames > 0 ? 1 : 0;
    write_only_sse2(nullptr, 0, f, out);
    for (; f + 2 <= frames; f += 2)
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + f), atom_bytes);
    write_only_sse2(nullptr, 0, frames - f, out + f);
}

struct hand_written {
    const char* name;
    isa needs;
    hand_fill fill;
    bool stores_samples;  // false: the ceiling, whose values are not the samples
};

const hand_written hand_fills[] = {
    {"avx512_loop", isa::avx512, avx512_by_hand, true}, {"avx2_loop", isa::avx2, avx2_by_hand, true},
    {"sse2_loop", isa::sse2, sse2_by_hand, true},       {"scalar_loop", isa::plain, scalar_by_hand, true},
};

const hand_written write_only = maxpkg::simd::runs(isa::avx512) ? hand_written{"write_only", isa::avx512, write_only_avx512, false}
                                : maxpkg::simd::runs(isa::avx2) ? hand_written{"write_only", isa::avx2, write_only_avx2, false}
                                                                : hand_written{"write_only", isa::sse2, write_only_sse2, false};

// Writes each channel's list, the channel number and then the frames, and hands it on.
void each_channel(const shape& s, const std::vector<float>& samples, t_atom* list, hand_fill fill) {
    for (long c = 0; c < s.channels; ++c) {
        const t_atom number = long_atom_of(c + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(list), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&number)));
        fill(samples.data() + c, s.channels, s.frames, list + 1);
        touch(s.frames + 1, list);
    }
}

// True when the hand-written fill makes, for every channel, the bytes of the plain loop's list.
bool same_as_the_plain_loop(const shape& s, hand_fill fill) {
    const auto samples = samples_for(s);
    const pour::memory_view view(samples.data(), static_cast<std::uint64_t>(s.frames),
                                 static_cast<std::uint64_t>(s.channels));
    c74::min::uninitialised_atoms plain(static_cast<std::size_t>(s.frames) + 1);
    std::vector<t_atom> by_hand(static_cast<std::size_t>(s.frames) + 1);
    for (long c = 0; c < s.channels; ++c) {
        pour::fill_channel_list<pour::fill_method::plain>(view, static_cast<std::int32_t>(c), 0,
                                                          static_cast<std::int32_t>(s.frames), plain);
        by_hand[0] = long_atom_of(c + 1);
        fill(samples.data() + c, s.channels, s.frames, by_hand.data() + 1);
        if (std::memcmp(plain.data(), by_hand.data(), by_hand.size() * sizeof(t_atom)) != 0)
            return false;
    }
    return true;
}

void baseline(benchmark::State& state, shape s, hand_written h) {
    if (h.stores_samples && !same_as_the_plain_loop(s, h.fill)) {
        state.SkipWithError("the hand-written fill differs from the plain loop");
        return;
    }
    const auto samples = samples_for(s);
    std::vector<t_atom> list(static_cast<std::size_t>(s.frames) + 1, long_atom_of(0));
    run_counting_lists(state, s, [&] { each_channel(s, samples, list.data(), h.fill); });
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
    run_counting_lists(state, s, [&] { standin::send(box, selector); });
}

}  // namespace

int main(int argc, char** argv) {
    // The fill and the bang allocate one list of up to 512 KiB per bang. Kept on the heap and never
    // given back, as the allocator's sliding thresholds keep it after the first free, so that no
    // run pays the kernel's page faults for fresh memory and others not.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    standin::init();
    standin::add_search_path(bench_paths::externals_dir);

    for (const auto& [s, goal] : shapes) {
        const std::string name = "bench" + s.name();
        standin::buffer_new(name, s.channels, s.frames, samples_for(s));
        t_object* box = standin::new_object("framepour @source " + name);
        if (!box) {
            for (const auto& line : standin::console_lines())
                std::fprintf(stderr, "%s\n", line.describe().c_str());
            return 1;
        }
        standin::connect_raw(box, 0, [](t_symbol*, long count, const t_atom* atoms) { touch(count, atoms); });
        std::vector<benchmark::internal::Benchmark*> registered{
            benchmark::RegisterBenchmark(("write_only/" + s.name()).c_str(), baseline, s, write_only),
            benchmark::RegisterBenchmark(("fill/" + s.name()).c_str(), fill, s),
            benchmark::RegisterBenchmark(("bang/" + s.name()).c_str(), bang, s, box)};
        for (const hand_written& h : hand_fills)
            if (maxpkg::simd::runs(h.needs))
                registered.push_back(benchmark::RegisterBenchmark((std::string(h.name) + "/" + s.name()).c_str(), baseline, s, h));
        for (auto* b : registered)
            b->UseRealTime()->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
    }

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    std::printf("kernels this CPU runs:");
    for (const isa k : {isa::avx512, isa::avx2, isa::sse2, isa::plain})
        if (maxpkg::simd::runs(k))
            std::printf(" %s", maxpkg::simd::name_of(k));
    std::printf("; the bang's: %s (the widest, as each process chooses it)\n", maxpkg::simd::name_of(maxpkg::simd::widest()));
    for (const auto& [s, goal] : shapes) {
        const auto ceiling = reporter.real_time("write_only/" + s.name());
        const auto filled = reporter.real_time("fill/" + s.name());
        const auto banged = reporter.real_time("bang/" + s.name());
        if (!(ceiling && filled && banged))
            continue;
        // The best hand-written fill: the fastest of the vector loops this CPU runs.
        std::optional<double> best;
        const char* best_name = "";
        std::printf("%s: bang %.0f ns, fill %.0f ns, write-only %.0f ns (%.3f ns a sample)", s.name().c_str(),
                    *banged * 1000, *filled * 1000, *ceiling * 1000, *ceiling * 1000 / double(s.channels * s.frames));
        for (const hand_written& h : hand_fills) {
            const auto t = reporter.real_time(std::string(h.name) + "/" + s.name());
            if (!t)
                continue;
            std::printf(", %s %.0f ns", h.name, *t * 1000);
            if (h.needs != isa::plain && (!best || *t < *best)) {
                best = t;
                best_name = h.name;
            }
        }
        if (!best)
            continue;
        std::printf("; over the best (%s): bang %.2f, fill %.2f, write-only %.2f", best_name, *banged / *best,
                    *filled / *best, *ceiling / *best);
        if (const auto sse2 = reporter.real_time("sse2_loop/" + s.name()))
            std::printf("; over sse2_loop: best %.2f", *best / *sse2);
        if (goal > 0)
            std::printf("; bang goal: at most %.2f, %s", goal, *banged / *best <= goal ? "met" : "missed");
        if (s.channels == fixed_cost_shape.channels && s.frames == fixed_cost_shape.frames)
            std::printf("; fixed cost goal: at most %.0f ns, %s", fixed_cost_goal_ns,
                        *banged * 1000 <= fixed_cost_goal_ns ? "met" : "missed");
        std::printf("\n");
    }
    return exit_status(reporter);
}
