// Channel lists: from one sample buffer and four selection settings, one list per selected channel,
// the 1-based channel number followed by that channel's samples over the selected frames.
// No host in here: a sample view is anything with valid(), frame_count(), channel_count() and
// lookup(frame, channel), and a list is a contiguous sequence with data() and size(), made with
// its length, whose elements take an integer (the channel number) and a double (a sample). An
// element is 16 bytes, 8 that say what it holds and then the 8 of its value, as the host's atoms are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "vector_isa.h"

namespace pour {

// The selection settings, as the object's attributes hold them.
struct selection {
    std::int32_t startframe = 0;
    std::int32_t numframes = -1;  // a count of frames; -1: all of them
    std::int32_t startchan = 0;
    std::int32_t numchans = -1;   // the exclusive upper bound of the channel indices; -1: all channels
};

struct resolved_counts {
    std::int32_t numchans = 0;
    std::int32_t numframes = 0;
};

// Only the exact value -1 stands for "all"; every other value is used as it is.
template <class View>
resolved_counts resolve_counts(std::int32_t numchans, std::int32_t numframes, const View& view) {
    return {numchans == -1 ? static_cast<std::int32_t>(view.channel_count()) : numchans,
            numframes == -1 ? static_cast<std::int32_t>(view.frame_count()) : numframes};
}

// Why a selection yields no lists at all, even though the buffer is valid.
enum class refusal {
    none,
    negative_frames,     // numframes of -2 or below: no list has a negative length
    no_frames_to_read,   // frames asked of a buffer that has none: there is no last frame to repeat
    list_too_long,       // the list would pass the atom limit of one send
};

// Checks a resolved selection before anything is allocated or read.
inline refusal check_counts(const resolved_counts& counts, std::uint64_t frame_count, std::size_t max_list_atoms) {
    if (counts.numframes < 0)
        return refusal::negative_frames;
    if (counts.numframes > 0 && frame_count == 0)
        return refusal::no_frames_to_read;
    if (static_cast<std::uint64_t>(counts.numframes) + 1 > max_list_atoms)
        return refusal::list_too_long;
    return refusal::none;
}

// The console text for a refusal.
inline std::string describe(refusal r, const resolved_counts& counts, std::size_t max_list_atoms) {
    const std::string frames = std::to_string(counts.numframes);
    switch (r) {
    case refusal::none: return {};
    case refusal::negative_frames:
        return "numframes " + frames + " selects no frames: use -1 for all frames, or 0 and above";
    case refusal::no_frames_to_read: return "cannot read " + frames + " frames: the buffer~ has no frames";
    case refusal::list_too_long:
        return "cannot send " + frames + " frames as one list: a list holds at most " +
               std::to_string(max_list_atoms) + " atoms, the channel number and " +
               std::to_string(max_list_atoms - 1) + " frames; set numframes to select fewer";
    }
    return {};
}

// The channel indices from startchan up to numchans that can be read, as [first, end). A buffer
// of one channel ignores the index, so every index reads its only channel; with more channels, an
// index outside them would address memory before or past the buffer, so those are cut off, and a
// selection of every 32-bit index walks no more than the buffer's channels.
struct channel_range {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

inline channel_range readable_channels(std::int32_t startchan, std::int32_t numchans, std::uint64_t channel_count) {
    if (channel_count <= 1)
        return {startchan, numchans};
    const std::int64_t first = std::max<std::int64_t>(startchan, 0);
    const std::int64_t end = numchans > 0 && static_cast<std::uint64_t>(numchans) > channel_count
                                 ? static_cast<std::int64_t>(channel_count)
                                 : numchans;
    return {first, end};
}

// How many positions from startframe on lie inside the buffer before one lies past its end or the
// 32-bit position wraps; none when startframe itself is negative or past the end.
inline std::int32_t frames_inside(std::int32_t startframe, std::int32_t numframes, std::uint64_t frame_count) {
    if (startframe < 0 || numframes <= 0 || static_cast<std::uint64_t>(startframe) >= frame_count)
        return 0;
    const std::uint64_t until_end = frame_count - static_cast<std::uint64_t>(startframe);
    const std::uint64_t until_wrap = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) -
                                     static_cast<std::uint64_t>(startframe) + 1;
    return static_cast<std::int32_t>(std::min({until_end, until_wrap, static_cast<std::uint64_t>(numframes)}));
}

// How the samples inside the buffer are widened into a list. vector: by the kernel of the widest
// vector instructions this CPU runs (AVX-512, AVX2 or SSE2 on x86-64, chosen once per process by
// maxpkg::simd, which tests may override), the plain loop where there are none; plain: one at a
// time everywhere. Every kernel writes the same bytes.
enum class fill_method { vector, plain };

namespace detail {

// An element as the two 8-byte words it is stored as: what it holds, then its value. Stored
// straight from registers, so that no element is built in memory and read back.
inline void store_words(unsigned char* slot, std::uint64_t tag, std::uint64_t value) {
    std::memcpy(slot, &tag, sizeof tag);
    std::memcpy(slot + sizeof tag, &value, sizeof value);
}

inline void store_double(unsigned char* slot, std::uint64_t tag, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    store_words(slot, tag, bits);
}

// The first word of Element(value), padding after its tag included.
template <class Element, class Value>
std::uint64_t tag_of(Value value) {
    static_assert(sizeof(Element) == 16 && std::is_trivially_copyable_v<Element>,
                  "an element is 8 bytes of tag, then its value");
    const Element made(value);
    std::uint64_t tag = 0;
    std::memcpy(&tag, &made, sizeof tag);
    return tag;
}

constexpr std::size_t element_bytes = 16;

inline void widen_plain(const float* first, std::ptrdiff_t stride, std::int32_t count, std::uint64_t tag,
                        unsigned char* out) {
    for (std::int32_t j = 0; j < count; ++j)
        store_double(out + j * element_bytes, tag, static_cast<double>(first[j * stride]));
}

// The elements before the first on a line of `line` bytes, of count; all of them when the list is
// not even on a 16-byte boundary, which no line boundary can then fix.
inline std::int32_t before_line(const unsigned char* out, std::size_t line, std::int32_t count) {
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    if (address % element_bytes != 0)
        return count;
    const auto ahead = static_cast<std::int32_t>(((line - address % line) % line) / element_bytes);
    return std::min(ahead, count);
}

#if defined(__SSE2__)
// Rationale: an element is its 8 tag bytes and then its double, so two widened samples become
// two 16-byte stores, each pairing the tag of a float element with one double.
inline void store_four_sse2(unsigned char* out, __m128d tags, __m128 samples) {
    auto* const slots = reinterpret_cast<double*>(out);
    const __m128d low = _mm_cvtps_pd(samples);
    const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(samples, samples));
    _mm_storeu_pd(slots, _mm_unpacklo_pd(tags, low));
    _mm_storeu_pd(slots + 2, _mm_unpackhi_pd(tags, low));
    _mm_storeu_pd(slots + 4, _mm_unpacklo_pd(tags, high));
    _mm_storeu_pd(slots + 6, _mm_unpackhi_pd(tags, high));
}

inline void widen_sse2(const float* first, std::ptrdiff_t stride, std::int32_t count, std::uint64_t tag,
                       unsigned char* out) {
    const __m128d tags = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<std::int64_t>(tag)));
    std::int32_t j = 0;
    if (stride == 1) {
        for (; j + 4 <= count; j += 4)
            store_four_sse2(out + j * element_bytes, tags, _mm_loadu_ps(first + j));
    } else if (stride == 2) {
        // The second load reaches one float past the fourth sample, so the last sample is left to the tail.
        for (; j + 4 < count; j += 4)
            store_four_sse2(out + j * element_bytes, tags,
                            _mm_shuffle_ps(_mm_loadu_ps(first + 2 * j), _mm_loadu_ps(first + 2 * j + 4),
                                           _MM_SHUFFLE(2, 0, 2, 0)));
    } else if (stride > 2) {
        for (; j + 4 <= count; j += 4)
            store_four_sse2(out + j * element_bytes, tags,
                            _mm_setr_ps(first[j * stride], first[(j + 1) * stride], first[(j + 2) * stride],
                                        first[(j + 3) * stride]));
    }
    widen_plain(first + j * stride, stride, count - j, tag, out + j * element_bytes);
}
#endif

#if defined(MAXPKG_X86_KERNELS)
// Rationale: the stores are the limit (16 bytes out for every 4 read), so the wider kernels start
// with the plain loop up to the first whole cache line and then store whole lines; the samples
// come in by one load for stride 1, one load narrowed or permuted for stride 2, and one load a
// sample for the rest (a gather is slower than that on some of the CPUs that have it), and what is left at the end goes through the plain loop.
[[MAXPKG_TARGET_AVX2]] inline void store_four_avx2(unsigned char* out, __m256d tags, __m128 samples) {
    // [v0 v2 v1 v3], so that each unpack pairs tags with two neighbours.
    const __m256d values = _mm256_permute4x64_pd(_mm256_cvtps_pd(samples), _MM_SHUFFLE(3, 1, 2, 0));
    auto* const slots = reinterpret_cast<double*>(out);
    _mm256_storeu_pd(slots, _mm256_unpacklo_pd(tags, values));
    _mm256_storeu_pd(slots + 4, _mm256_unpackhi_pd(tags, values));
}

[[MAXPKG_TARGET_AVX2]] inline void widen_avx2(const float* first, std::ptrdiff_t stride, std::int32_t count,
                                                 std::uint64_t tag, unsigned char* out) {
    std::int32_t j = before_line(out, 32, count);
    widen_plain(first, stride, j, tag, out);
    const __m256d tags = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<std::int64_t>(tag)));
    if (stride == 1) {
        for (; j + 4 <= count; j += 4)
            store_four_avx2(out + j * element_bytes, tags, _mm_loadu_ps(first + j));
    } else if (stride == 2) {
        const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        for (; j + 4 < count; j += 4)  // the load reaches one float past the fourth sample
            store_four_avx2(out + j * element_bytes, tags,
                            _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(first + 2 * j), evens)));
    } else if (stride > 2) {
        for (; j + 4 <= count; j += 4) {
            const float* const at = first + j * stride;
            store_four_avx2(out + j * element_bytes, tags, _mm_setr_ps(at[0], at[stride], at[2 * stride], at[3 * stride]));
        }
    }
    widen_plain(first + j * stride, stride, count - j, tag, out + j * element_bytes);
}

// Eight samples, widened, as two whole cache lines of four elements each.
[[MAXPKG_TARGET_AVX512]] inline void store_eight_avx512(unsigned char* out, __m512d tags, __m256 samples) {
    constexpr __mmask8 values_only = 0xaa;  // the odd doubles of eight: the values of four elements
    const __m512d values = _mm512_maskz_cvtps_pd(0xff, samples);  // the masked forms leave GCC 12 nothing it takes for uninitialised
    auto* const slots = reinterpret_cast<double*>(out);
    _mm512_storeu_pd(slots, _mm512_mask_permutexvar_pd(tags, values_only, _mm512_setr_epi64(0, 0, 0, 1, 0, 2, 0, 3), values));
    _mm512_storeu_pd(slots + 8,
                     _mm512_mask_permutexvar_pd(tags, values_only, _mm512_setr_epi64(0, 4, 0, 5, 0, 6, 0, 7), values));
}

[[MAXPKG_TARGET_AVX512]] inline void widen_avx512(const float* first, std::ptrdiff_t stride, std::int32_t count,
                                           std::uint64_t tag, unsigned char* out) {
    std::int32_t j = before_line(out, 64, count);
    widen_plain(first, stride, j, tag, out);
    const __m512d tags = _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<std::int64_t>(tag)));
    if (stride == 1) {
        for (; j + 8 <= count; j += 8)
            store_eight_avx512(out + j * element_bytes, tags, _mm256_loadu_ps(first + j));
    } else if (stride == 2) {
        for (; j + 8 <= count; j += 8) {
            // 15 floats, the eighth sample the last read; each pair narrowed to its first float.
            const __m512i pairs = _mm512_castps_si512(_mm512_maskz_loadu_ps(0x7fff, first + 2 * j));
            store_eight_avx512(out + j * element_bytes, tags, _mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(0xff, pairs)));
        }
    } else if (stride > 2) {
        for (; j + 8 <= count; j += 8) {
            const float* const at = first + j * stride;
            store_eight_avx512(out + j * element_bytes, tags,
                               _mm256_setr_ps(at[0], at[stride], at[2 * stride], at[3 * stride], at[4 * stride],
                                              at[5 * stride], at[6 * stride], at[7 * stride]));
        }
    }
    widen_plain(first + j * stride, stride, count - j, tag, out + j * element_bytes);
}
#endif

inline void widen_by(maxpkg::simd::isa kernel, const float* first, std::ptrdiff_t stride, std::int32_t count,
                     std::uint64_t tag, unsigned char* out) {
    switch (kernel) {
#if defined(MAXPKG_X86_KERNELS)
    case maxpkg::simd::isa::avx512: return widen_avx512(first, stride, count, tag, out);
    case maxpkg::simd::isa::avx2: return widen_avx2(first, stride, count, tag, out);
#endif
#if defined(__SSE2__)
    case maxpkg::simd::isa::sse2: return widen_sse2(first, stride, count, tag, out);
#endif
    default: return widen_plain(first, stride, count, tag, out);
    }
}

}  // namespace detail

// Overwrites the numframes + 1 elements of list with channel index + 1 and the samples at frames
// startframe, startframe + 1, ... of that channel; the list's memory need not be initialised. The
// view must be valid, and the counts accepted by check_counts.
// Rationale: inside the buffer the addressing rule puts one channel's samples a fixed stride
// apart, so the run of positions inside it is read along the stride that its first two lookups
// give; the clamp and the channel rule then cost nothing per sample. Positions past the end and
// negative ones go through lookup one by one.
template <fill_method method = fill_method::vector, class View, class List>
void fill_channel_list(const View& view, std::int32_t channel, std::int32_t startframe, std::int32_t numframes,
                       List& list) {
    // Written through the element pointer, so the list's own bookkeeping is not read again per sample.
    using Element = std::remove_reference_t<decltype(*list.data())>;
    auto* const out = reinterpret_cast<unsigned char*>(list.data());
    const std::uint64_t float_tag = detail::tag_of<Element>(0.0);
    detail::store_words(out, detail::tag_of<Element>(std::int64_t{0}),
                        static_cast<std::uint64_t>(static_cast<std::int64_t>(channel) + 1));
    const auto channel_index = static_cast<std::uint64_t>(static_cast<std::int64_t>(channel));
    const std::int32_t inside = frames_inside(startframe, numframes, view.frame_count());
    if (inside > 0) {
        const auto first_frame = static_cast<std::uint64_t>(startframe);
        const float* const first = &view.lookup(first_frame, channel_index);
        const std::ptrdiff_t stride = inside > 1 ? &view.lookup(first_frame + 1, channel_index) - first : 0;
        const auto kernel = method == fill_method::vector ? maxpkg::simd::chosen() : maxpkg::simd::isa::plain;
        detail::widen_by(kernel, first, stride, inside, float_tag, out + detail::element_bytes);
    }
    for (std::int32_t j = inside; j < numframes; ++j) {
        // 32-bit addition that wraps, then sign extension: negative positions read as huge ones.
        const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(startframe) +
                                                        static_cast<std::uint32_t>(j));
        const auto frame = static_cast<std::uint64_t>(static_cast<std::int64_t>(position));
        detail::store_double(out + static_cast<std::size_t>(j + 1) * detail::element_bytes, float_tag,
                             static_cast<double>(view.lookup(frame, channel_index)));
    }
}

// Calls fn(i) for each selected and readable channel index, ascending.
template <class View, class Fn>
void for_each_selected_channel(const View& view, std::int32_t startchan, const resolved_counts& counts, Fn&& fn) {
    const channel_range readable = readable_channels(startchan, counts.numchans, view.channel_count());
    for (std::int64_t i = readable.first; i < readable.end; ++i)
        fn(static_cast<std::int32_t>(i));
}

struct extraction {
    resolved_counts counts;
    refusal refused = refusal::none;
};

// Resolves the counts, then hands sink one list per selected channel, in ascending order. The
// list is allocated at its final length when the first channel is selected (not at all when none
// is) and refilled for every channel: a sink that keeps a list copies it. The view must be valid.
template <class List, fill_method method = fill_method::vector, class View, class Sink>
extraction extract_channel_lists(const View& view, const selection& settings, Sink&& sink,
                                 std::size_t max_list_atoms = std::numeric_limits<std::size_t>::max()) {
    extraction result{resolve_counts(settings.numchans, settings.numframes, view), refusal::none};
    result.refused = check_counts(result.counts, view.frame_count(), max_list_atoms);
    if (result.refused != refusal::none)
        return result;
    List list;
    for_each_selected_channel(view, settings.startchan, result.counts, [&](std::int32_t channel) {
        if (list.size() == 0)
            list = List(static_cast<std::size_t>(result.counts.numframes) + 1);
        fill_channel_list<method>(view, channel, settings.startframe, result.counts.numframes, list);
        sink(static_cast<const List&>(list));
    });
    return result;
}

// A sample view over interleaved samples in memory, with the buffer's addressing rule: a frame at
// or past the end reads the last frame; with more than one channel the sample is
// channel + frame * channels, with one channel the channel is ignored.
class memory_view {
public:
    memory_view(const float* samples, std::uint64_t frames, std::uint64_t channels)
        : samples_(samples), frames_(frames), channels_(channels) {}

    bool valid() const { return samples_ != nullptr; }
    std::uint64_t frame_count() const { return frames_; }
    std::uint64_t channel_count() const { return channels_; }
    const float& lookup(std::uint64_t frame, std::uint64_t channel) const {
        if (frame >= frames_)
            frame = frames_ - 1;
        return samples_[channels_ > 1 ? channel + frame * channels_ : frame];
    }

private:
    const float* samples_;
    std::uint64_t frames_;
    std::uint64_t channels_;
};

}  // namespace pour
