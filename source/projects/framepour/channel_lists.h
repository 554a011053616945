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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How the samples inside the buffer are widened into a list. vector: four at a time with the
// target's vector instructions where it has them (SSE2 on x86-64), the plain loop elsewhere;
// plain: one at a time everywhere. Both write the same bytes.
enum class fill_method { vector, plain };

namespace detail {

// Writes every byte of an element, the padding after its tag too: the list's memory is not
// cleared first, and an assignment may copy the members alone.
template <class Element, class Value>
void store_element(Element& slot, Value value) {
    const Element made(value);
    std::memcpy(static_cast<void*>(&slot), &made, sizeof made);
}

template <class Element>
void widen_samples_plain(const float* first, std::ptrdiff_t stride, std::int32_t count, Element* out) {
    for (std::int32_t j = 0; j < count; ++j)
        store_element(out[j], static_cast<double>(first[j * stride]));
}

#if defined(__SSE2__)
// Rationale: an element is its 8 tag bytes and then its double, so two widened samples become
// two 16-byte stores, each pairing the tag of a float element with one double.
template <class Element>
void widen_samples_vector(const float* first, std::ptrdiff_t stride, std::int32_t count, Element* out) {
    static_assert(sizeof(Element) == 16 && std::is_trivially_copyable_v<Element>,
                  "an element is 8 bytes of tag, then a double");
    const Element float_element(0.0);
    std::int64_t tag = 0;
    std::memcpy(&tag, &float_element, sizeof tag);
    const __m128d tags = _mm_castsi128_pd(_mm_set1_epi64x(tag));
    auto* const slots = reinterpret_cast<double*>(out);  // two doubles an element: tag, value
    const auto store_pair = [&](std::int32_t j, __m128d values) {
        _mm_storeu_pd(slots + 2 * j, _mm_unpacklo_pd(tags, values));
        _mm_storeu_pd(slots + 2 * j + 2, _mm_unpackhi_pd(tags, values));
    };
    const auto store_four = [&](std::int32_t j, __m128 samples) {
        store_pair(j, _mm_cvtps_pd(samples));
        store_pair(j + 2, _mm_cvtps_pd(_mm_movehl_ps(samples, samples)));
    };
    std::int32_t j = 0;
    if (stride == 1) {
        for (; j + 4 <= count; j += 4)
            store_four(j, _mm_loadu_ps(first + j));
    } else if (stride == 2) {
        // The second load reaches one float past the fourth sample, so the last sample is left to the tail.
        for (; j + 4 < count; j += 4)
            store_four(j, _mm_shuffle_ps(_mm_loadu_ps(first + 2 * j), _mm_loadu_ps(first + 2 * j + 4),
                                         _MM_SHUFFLE(2, 0, 2, 0)));
    } else {
        for (; j + 4 <= count; j += 4)
            store_four(j, _mm_setr_ps(first[j * stride], first[(j + 1) * stride], first[(j + 2) * stride],
                                      first[(j + 3) * stride]));
    }
    widen_samples_plain(first + j * stride, stride, count - j, out + j);
}
#else
template <class Element>
void widen_samples_vector(const float* first, std::ptrdiff_t stride, std::int32_t count, Element* out) {
    widen_samples_plain(first, stride, count, out);
}
#endif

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
    auto* const out = list.data();
    detail::store_element(out[0], static_cast<std::int64_t>(channel) + 1);
    const auto channel_index = static_cast<std::uint64_t>(static_cast<std::int64_t>(channel));
    const std::int32_t inside = frames_inside(startframe, numframes, view.frame_count());
    if (inside > 0) {
        const auto first_frame = static_cast<std::uint64_t>(startframe);
        const float* const first = &view.lookup(first_frame, channel_index);
        const std::ptrdiff_t stride = inside > 1 ? &view.lookup(first_frame + 1, channel_index) - first : 0;
        if constexpr (method == fill_method::vector)
            detail::widen_samples_vector(first, stride, inside, out + 1);
        else
            detail::widen_samples_plain(first, stride, inside, out + 1);
    }
    for (std::int32_t j = inside; j < numframes; ++j) {
        // 32-bit addition that wraps, then sign extension: negative positions read as huge ones.
        const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(startframe) +
                                                        static_cast<std::uint32_t>(j));
        const auto frame = static_cast<std::uint64_t>(static_cast<std::int64_t>(position));
        detail::store_element(out[j + 1], static_cast<double>(view.lookup(frame, channel_index)));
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
