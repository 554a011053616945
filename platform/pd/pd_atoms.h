// The bulk conversions of the Pd half, over m_pd.h and the bridge's atoms alone: float atoms into
// Pd's atoms, and a Pd array's words into samples. One kernel per instruction set of vector_isa.h,
// each writing what the plain loop writes, byte for byte; a Pd whose atoms or words are laid out
// otherwise (64-bit floats) gets the plain loop only.
#pragma once

#include "pd_bridge.h"
#include "vector_isa.h"

#include <m_pd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace maxpkg::pd {

// True when a Pd atom is its 4-byte type, 4 bytes of padding and an 8-byte word, a word holds its
// 32-bit float in its first 4 bytes, and a bridge atom holds its double at byte 8.
inline constexpr bool vector_layout = sizeof(t_atom) == 16 && offsetof(t_atom, a_w) == 8 &&
                                      sizeof(t_atomtype) == 4 && sizeof(t_word) == 8 &&
                                      offsetof(t_word, w_float) == 0 && std::is_same_v<t_float, float> &&
                                      sizeof(bridge_atom) == 16 && offsetof(bridge_atom, w) == 8;

namespace detail {

// The Pd atom of a float atom as two 8-byte words: the type A_FLOAT, then the value narrowed to
// a t_float; the bytes past each are zero.
inline void store_float_atom(t_atom* out, double value) {
    t_atom a;
    std::memset(&a, 0, sizeof a);
    a.a_type = A_FLOAT;
    a.a_w.w_float = static_cast<t_float>(value);
    std::memcpy(out, &a, sizeof a);
}

inline std::size_t floats_to_pd_plain(const bridge_atom* argv, std::size_t count, t_atom* out) {
    std::size_t i = 0;
    for (; i < count && argv[i].type == bridge_float; ++i)
        store_float_atom(out + i, argv[i].w.f);
    return i;
}

inline void words_to_samples_plain(const t_word* words, std::size_t count, float* samples) {
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(words[i].w_float);
}

// How many elements of size bytes, at most count, lie before the first multiple of line at or after out.
inline std::size_t before_line(const void* out, std::size_t size, std::size_t line, std::size_t count) {
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    return std::min(((line - address % line) % line) / size, count);
}

#if defined(__SSE2__)
// Rationale: two atoms are two 16-byte loads; their type words pair up in one register to be
// checked at once, their doubles in another to be narrowed at once, and each Pd atom leaves as
// one 16-byte store of its type word and value word.
inline std::size_t floats_to_pd_sse2(const bridge_atom* argv, std::size_t count, t_atom* out) {
    const __m128i tags = _mm_set1_epi64x(A_FLOAT);
    const __m128i float_type = _mm_set1_epi32(bridge_float);
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argv + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argv + i + 1));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_unpacklo_epi64(first, second), float_type)) & 0x0f0f) != 0x0f0f)
            break;
        const __m128 narrowed = _mm_cvtpd_ps(_mm_castsi128_pd(_mm_unpackhi_epi64(first, second)));
        const __m128i words = _mm_unpacklo_epi32(_mm_castps_si128(narrowed), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi64(tags, words));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 1), _mm_unpackhi_epi64(tags, words));
    }
    return i + floats_to_pd_plain(argv + i, count - i, out + i);
}

// Each float sits in the first half of an 8-byte word: two loads hold four of them.
inline void words_to_samples_sse2(const t_word* words, std::size_t count, float* samples) {
    const auto* const halves = reinterpret_cast<const float*>(words);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(samples + i, _mm_shuffle_ps(_mm_loadu_ps(halves + 2 * i), _mm_loadu_ps(halves + 2 * i + 4),
                                                  _MM_SHUFFLE(2, 0, 2, 0)));
    words_to_samples_plain(words + i, count - i, samples + i);
}
#endif

#if defined(MAXPKG_X86_KERNELS)
// A block that holds another atom than a float, and what is left at the end, go through the
// plain loop, which stops at that atom.
[[MAXPKG_TARGET_AVX2]] inline std::size_t floats_to_pd_avx2(const bridge_atom* argv, std::size_t count, t_atom* out) {
    std::size_t i = 0;
    const __m256i tags = _mm256_set1_epi64x(A_FLOAT);
    const __m256i float_type = _mm256_set1_epi32(bridge_float);
    for (; i + 4 <= count; i += 4) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argv + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argv + i + 2));
        // Type words [t0 t2 t1 t3], doubles [d0 d2 d1 d3]: each unpack below puts neighbours back together.
        const __m256i types = _mm256_cmpeq_epi32(_mm256_unpacklo_epi64(first, second), float_type);
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(types)) & 0x55) != 0x55)
            break;
        const __m128 narrowed = _mm256_cvtpd_ps(_mm256_castsi256_pd(_mm256_unpackhi_epi64(first, second)));
        const __m256i words = _mm256_cvtepu32_epi64(_mm_castps_si128(narrowed));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi64(tags, words));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 2), _mm256_unpackhi_epi64(tags, words));
    }
    return i + floats_to_pd_plain(argv + i, count - i, out + i);
}

[[MAXPKG_TARGET_AVX2]] inline void words_to_samples_avx2(const t_word* words, std::size_t count, float* samples) {
    std::size_t i = 0;
    const auto* const halves = reinterpret_cast<const float*>(words);
    for (; i + 8 <= count; i += 8) {
        // [w0 w1 w4 w5 | w2 w3 w6 w7], then the middle quarters swapped.
        const __m256 firsts = _mm256_shuffle_ps(_mm256_loadu_ps(halves + 2 * i), _mm256_loadu_ps(halves + 2 * i + 8),
                                                _MM_SHUFFLE(2, 0, 2, 0));
        _mm256_storeu_ps(samples + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(firsts), _MM_SHUFFLE(3, 1, 2, 0))));
    }
    words_to_samples_plain(words + i, count - i, samples + i);
}

[[MAXPKG_TARGET_AVX512]] inline std::size_t floats_to_pd_avx512(const bridge_atom* argv, std::size_t count, t_atom* out) {
    std::size_t i = 0;
    const __m512i tags = _mm512_set1_epi64(A_FLOAT);
    const __m512i float_type = _mm512_set1_epi32(bridge_float);
    const __m512i doubles = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i low_four = _mm512_setr_epi64(0, 8, 0, 9, 0, 10, 0, 11);
    const __m512i high_four = _mm512_setr_epi64(0, 12, 0, 13, 0, 14, 0, 15);
    constexpr __mmask16 type_words = 0x1111;  // the first 4 bytes of each atom
    for (; i + 8 <= count; i += 8) {
        const __m512i first = _mm512_loadu_si512(argv + i);
        const __m512i second = _mm512_loadu_si512(argv + i + 4);
        if (_mm512_mask_cmpneq_epi32_mask(type_words, first, float_type) |
            _mm512_mask_cmpneq_epi32_mask(type_words, second, float_type))
            break;
        // The masked forms leave GCC 12 nothing it takes for uninitialised.
        const __m256 narrowed =
            _mm512_maskz_cvtpd_ps(0xff, _mm512_castsi512_pd(_mm512_permutex2var_epi64(first, doubles, second)));
        const __m512i words = _mm512_maskz_cvtepu32_epi64(0xff, _mm256_castps_si256(narrowed));
        _mm512_storeu_si512(out + i, _mm512_permutex2var_epi64(tags, low_four, words));
        _mm512_storeu_si512(out + i + 4, _mm512_permutex2var_epi64(tags, high_four, words));
    }
    return i + floats_to_pd_plain(argv + i, count - i, out + i);
}

[[MAXPKG_TARGET_AVX512]] inline void words_to_samples_avx512(const t_word* words, std::size_t count, float* samples) {
    std::size_t i = 0;
    const auto* const halves = reinterpret_cast<const float*>(words);
    const __m512i firsts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_ps(samples + i, _mm512_permutex2var_ps(_mm512_loadu_ps(halves + 2 * i), firsts,
                                                             _mm512_loadu_ps(halves + 2 * i + 16)));
    words_to_samples_plain(words + i, count - i, samples + i);
}
#endif

}  // namespace detail

// Writes the Pd atoms of the float atoms at the start of argv, at most count, as the plain loop
// does, by kernel; returns how many it wrote: count, or the index of the first other atom.
// Rationale: as the fill's kernels do, the plain loop goes up to the first whole line of the
// output, where the kernel takes over and stores whole lines.
inline std::size_t floats_to_pd(simd::isa kernel, const bridge_atom* argv, std::size_t count, t_atom* out) {
    if (!vector_layout || kernel == simd::isa::plain)
        return detail::floats_to_pd_plain(argv, count, out);
    const std::size_t i = detail::before_line(out, sizeof(t_atom), simd::vector_bytes(kernel), count);
    if (const std::size_t done = detail::floats_to_pd_plain(argv, i, out); done < i)
        return done;
    switch (kernel) {
#if defined(MAXPKG_X86_KERNELS)
    case simd::isa::avx512: return i + detail::floats_to_pd_avx512(argv + i, count - i, out + i);
    case simd::isa::avx2: return i + detail::floats_to_pd_avx2(argv + i, count - i, out + i);
#endif
#if defined(__SSE2__)
    case simd::isa::sse2: return i + detail::floats_to_pd_sse2(argv + i, count - i, out + i);
#endif
    default: return i + detail::floats_to_pd_plain(argv + i, count - i, out + i);
    }
}

// Copies the floats of count words of a Pd array into samples, by kernel, lines as above.
inline void words_to_samples(simd::isa kernel, const t_word* words, std::size_t count, float* samples) {
    if (!vector_layout || kernel == simd::isa::plain)
        return detail::words_to_samples_plain(words, count, samples);
    const std::size_t i = detail::before_line(samples, sizeof(float), simd::vector_bytes(kernel), count);
    detail::words_to_samples_plain(words, i, samples);
    switch (kernel) {
#if defined(MAXPKG_X86_KERNELS)
    case simd::isa::avx512: return detail::words_to_samples_avx512(words + i, count - i, samples + i);
    case simd::isa::avx2: return detail::words_to_samples_avx2(words + i, count - i, samples + i);
#endif
#if defined(__SSE2__)
    case simd::isa::sse2: return detail::words_to_samples_sse2(words + i, count - i, samples + i);
#endif
    default: return detail::words_to_samples_plain(words + i, count - i, samples + i);
    }
}

}  // namespace maxpkg::pd
