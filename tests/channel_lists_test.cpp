// Channel selection and list filling, on buffers in memory, by every kernel this CPU runs and the
// plain loop. Each buffer is allocated at exactly its size, so a read outside it is caught by the
// address sanitizer.
#include "framepour/channel_lists.h"

#include "c74_min_atom.h"
#include "host_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using c74::min::atom;
using c74::min::uninitialised_atoms;
using maxpkg::simd::isa;
using pour::fill_method;

// "1 0.0 1.0": the channel number as an integer, each sample with one decimal.
std::string text_of(const uninitialised_atoms& l) {
    std::string out;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const t_atom& e = l.data()[i];
        char text[64];
        if (e.type == ATOM_LONG)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(e.w.l));
        else if (e.type == ATOM_FLOAT)
            std::snprintf(text, sizeof text, "%.1f", e.w.f);
        else
            std::snprintf(text, sizeof text, "?");
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

const char* kernel_name(isa k) {
    switch (k) {
    case isa::plain: return "plain";
    case isa::sse2: return "sse2";
    case isa::avx2: return "avx2";
    case isa::avx512: return "avx512";
    }
    return "unknown";
}

// The kernels this build has and this CPU runs, the plain one first: each runs every table.
std::vector<isa> kernels_run_here() {
    std::vector<isa> out;
    for (const isa k : {isa::plain, isa::sse2, isa::avx2, isa::avx512})
        if (maxpkg::simd::runs(k))
            out.push_back(k);
    return out;
}

const auto every_kernel = testing::ValuesIn(kernels_run_here());

std::string name_of(const named_case& c) { return c.name; }
template <class Case>
auto name_of(const Case& c) -> decltype(c.name()) { return c.name(); }

// Names a case run by one kernel: "defaults_avx2".
struct case_and_kernel_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<std::tuple<Case, isa>>& param) const {
        return name_of(std::get<0>(param.param)) + "_" + kernel_name(std::get<1>(param.param));
    }
};

// The vector method on kernel k for its lifetime, then the widest again; the plain kernel is the
// plain method, the one a build without vector kernels has.
class kernel_in_use {
public:
    explicit kernel_in_use(isa k) : kernel(k) { maxpkg::simd::use(k); }
    ~kernel_in_use() { maxpkg::simd::use(maxpkg::simd::widest()); }
    kernel_in_use(const kernel_in_use&) = delete;
    kernel_in_use& operator=(const kernel_in_use&) = delete;
    const isa kernel;
};

template <class List>
void fill_by(isa k, const pour::memory_view& view, std::int32_t channel, std::int32_t startframe,
             std::int32_t numframes, List& list) {
    const kernel_in_use in_use(k);
    if (k == isa::plain)
        pour::fill_channel_list<fill_method::plain>(view, channel, startframe, numframes, list);
    else
        pour::fill_channel_list<fill_method::vector>(view, channel, startframe, numframes, list);
}

template <class List>
pour::extraction extract_by(isa k, const pour::memory_view& view, const pour::selection& settings,
                            const std::function<void(const List&)>& sink, std::size_t max_atoms) {
    const kernel_in_use in_use(k);
    return k == isa::plain ? pour::extract_channel_lists<List, fill_method::plain>(view, settings, sink, max_atoms)
                           : pour::extract_channel_lists<List, fill_method::vector>(view, settings, sink, max_atoms);
}

struct memory_buffer {
    memory_buffer(std::uint64_t frame_count, std::uint64_t channel_count, std::vector<float> interleaved)
        : frames(frame_count), channels(channel_count), samples(new float[interleaved.size()]) {
        std::copy(interleaved.begin(), interleaved.end(), samples.get());
    }
    pour::memory_view view() const { return {samples.get(), frames, channels}; }

    std::uint64_t frames, channels;
    std::unique_ptr<float[]> samples;
};

// Channel 0 holds 0 to 3, channel 1 holds 10 to 13.
const memory_buffer two_by_four{4, 2, {0, 10, 1, 11, 2, 12, 3, 13}};
const memory_buffer one_channel{3, 1, {5, 6, 7}};
const memory_buffer no_frames{0, 2, {}};

constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

struct extraction_case : named_case {
    const memory_buffer* buffer;
    pour::selection settings;
    std::vector<std::string> lists;
    pour::resolved_counts resolved;
    pour::refusal refused = pour::refusal::none;
    std::size_t max_atoms = no_limit;
};

class extraction : public testing::TestWithParam<std::tuple<extraction_case, isa>> {};

TEST_P(extraction, yields_the_selected_lists_in_channel_order) {
    const auto& [c, method] = GetParam();
    std::vector<std::string> seen;
    const auto result = extract_by<uninitialised_atoms>(
        method, c.buffer->view(), c.settings, [&](const uninitialised_atoms& l) { seen.push_back(text_of(l)); },
        c.max_atoms);
    EXPECT_THAT(seen, testing::ElementsAreArray(c.lists));
    EXPECT_EQ(result.counts.numchans, c.resolved.numchans);
    EXPECT_EQ(result.counts.numframes, c.resolved.numframes);
    EXPECT_EQ(result.refused, c.refused);
}

//                                  startframe numframes startchan numchans
INSTANTIATE_TEST_SUITE_P(
    channel_lists, extraction,
    testing::Combine(testing::Values(
        extraction_case{"defaults", &two_by_four, {0, -1, 0, -1}, {"1 0.0 1.0 2.0 3.0", "2 10.0 11.0 12.0 13.0"}, {2, 4}},
        extraction_case{"frames_past_the_end_repeat_the_last", &two_by_four, {2, 4, 0, -1},
                        {"1 2.0 3.0 3.0 3.0", "2 12.0 13.0 13.0 13.0"}, {2, 4}},
        extraction_case{"negative_frames_read_the_last", &two_by_four, {-2, 3, 0, -1},
                        {"1 3.0 3.0 0.0", "2 13.0 13.0 10.0"}, {2, 3}},
        extraction_case{"frame_positions_wrap_at_32_bits", &two_by_four, {int32_max, 2, 0, -1},
                        {"1 3.0 3.0", "2 13.0 13.0"}, {2, 2}},
        extraction_case{"startchan_selects_through_the_last", &two_by_four, {0, -1, 1, -1}, {"2 10.0 11.0 12.0 13.0"}, {2, 4}},
        extraction_case{"numchans_is_a_bound_not_a_count", &two_by_four, {0, -1, 1, 1}, {}, {1, 4}},
        extraction_case{"numchans_one_selects_the_first", &two_by_four, {0, -1, 0, 1}, {"1 0.0 1.0 2.0 3.0"}, {1, 4}},
        extraction_case{"numframes_zero_gives_channel_numbers", &two_by_four, {0, 0, 0, -1}, {"1", "2"}, {2, 0}},
        extraction_case{"numchans_zero_gives_nothing", &two_by_four, {0, -1, 0, 0}, {}, {0, 4}},
        extraction_case{"numchans_below_minus_one_gives_nothing", &two_by_four, {0, -1, 0, -5}, {}, {-5, 4}},
        extraction_case{"channels_past_the_buffer_are_skipped", &two_by_four, {0, 2, 0, 5},
                        {"1 0.0 1.0", "2 10.0 11.0"}, {5, 2}},
        extraction_case{"negative_channels_are_skipped", &two_by_four, {3, 1, -3, -1}, {"1 3.0", "2 13.0"}, {2, 1}},
        extraction_case{"every_index_selects_each_channel_once", &two_by_four, {3, 1, -int32_max - 1, int32_max},
                        {"1 3.0", "2 13.0"}, {int32_max, 1}},
        extraction_case{"one_channel_serves_every_index", &one_channel, {0, -1, 0, 3},
                        {"1 5.0 6.0 7.0", "2 5.0 6.0 7.0", "3 5.0 6.0 7.0"}, {3, 3}},
        extraction_case{"one_channel_serves_negative_indices", &one_channel, {1, 2, -1, 1}, {"0 6.0 7.0", "1 6.0 7.0"}, {1, 2}},
        extraction_case{"no_frames_gives_channel_numbers", &no_frames, {0, -1, 0, -1}, {"1", "2"}, {2, 0}},
        extraction_case{"frames_from_no_frames_are_refused", &no_frames, {0, 3, 0, -1}, {}, {2, 3},
                        pour::refusal::no_frames_to_read},
        extraction_case{"numframes_below_minus_one_is_refused", &two_by_four, {0, -2, 0, -1}, {}, {2, -2},
                        pour::refusal::negative_frames},
        extraction_case{"a_list_at_the_atom_limit_is_sent", &two_by_four, {0, -1, 0, 1}, {"1 0.0 1.0 2.0 3.0"}, {1, 4},
                        pour::refusal::none, 5},
        extraction_case{"a_list_past_the_atom_limit_is_refused", &two_by_four, {0, -1, 0, 1}, {}, {1, 4},
                        pour::refusal::list_too_long, 4}),
                     every_kernel),
    case_and_kernel_name{});

// Every shape of buffer the fill reads along a stride: 1, 2, 3, 4 and 8 channels, frame counts
// around the 4, 8 and 16 samples the kernels widen at once, runs that start inside, at the last
// frame and before the first, and runs that go past the end, each into a list that starts at each
// of the four places of an element on a cache line. The memory around and in the list is filled
// with a pattern first, so an element left unwritten or written past shows; each element must
// hold exactly the bytes of the atom made from the channel number or from the sample at its
// position, read one by one through the view.
struct stride_case {
    std::uint64_t channels, frames;
    std::string name() const { return std::to_string(channels) + "x" + std::to_string(frames); }
};

// A list placed at an offset inside guarded memory on a 64-byte boundary.
class placed_list {
public:
    static constexpr std::size_t guard = 4;  // elements each side
    placed_list(std::size_t count, std::size_t offset)
        : count_(count), offset_(offset),
          memory_(static_cast<atom*>(::operator new((count + offset + 2 * guard) * sizeof(atom), std::align_val_t{64}))) {
        std::memset(static_cast<void*>(memory_.get()), pattern, (count + offset + 2 * guard) * sizeof(atom));
    }
    atom* data() { return memory_.get() + guard + offset_; }
    std::size_t size() const { return count_; }
    // No byte around the list has changed.
    bool guards_intact() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(memory_.get());
        const std::size_t before = (guard + offset_) * sizeof(atom);
        const std::size_t total = (count_ + offset_ + 2 * guard) * sizeof(atom);
        for (std::size_t i = 0; i < total; ++i)
            if ((i < before || i >= before + count_ * sizeof(atom)) && bytes[i] != pattern)
                return false;
        return true;
    }

private:
    static constexpr unsigned char pattern = 0xa5;
    struct aligned_delete {
        void operator()(atom* p) const { ::operator delete(p, std::align_val_t{64}); }
    };
    std::size_t count_, offset_;
    std::unique_ptr<atom, aligned_delete> memory_;
};

class fill_along_strides : public testing::TestWithParam<std::tuple<stride_case, isa>> {};

TEST_P(fill_along_strides, writes_every_element_as_the_atom_of_its_sample) {
    const auto& [shape, kernel] = GetParam();
    std::vector<float> interleaved(shape.channels * shape.frames);
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = 0.1f * static_cast<float>(i) - 3.0f;
    const memory_buffer buffer{shape.frames, shape.channels, interleaved};
    const auto frames = static_cast<std::int32_t>(shape.frames);
    for (const std::int32_t startframe : {0, 1, 2, frames - 1, -1})
        for (const std::int32_t numframes : {frames, frames - startframe, frames + 5})
            for (std::int32_t channel = 0; channel < static_cast<std::int32_t>(shape.channels); ++channel)
                for (const std::size_t offset : {0, 1, 2, 3}) {
                    if (numframes < 0)
                        continue;
                    placed_list list(static_cast<std::size_t>(numframes) + 1, offset);
                    fill_by(kernel, buffer.view(), channel, startframe, numframes, list);
                    const auto where = [&](std::int32_t j) {
                        return "channel " + std::to_string(channel) + ", startframe " + std::to_string(startframe) +
                               ", numframes " + std::to_string(numframes) + ", offset " + std::to_string(offset) +
                               ", element " + std::to_string(j);
                    };
                    ASSERT_TRUE(list.guards_intact()) << where(-1);
                    for (std::int32_t j = 0; j <= numframes; ++j) {
                        const auto position = static_cast<std::uint64_t>(static_cast<std::int64_t>(startframe) + j - 1);
                        const atom expected = j == 0 ? atom(static_cast<long long>(channel) + 1)
                                                     : atom(static_cast<double>(buffer.view().lookup(
                                                           position, static_cast<std::uint64_t>(channel))));
                        ASSERT_EQ(std::memcmp(&list.data()[j], &expected, sizeof expected), 0) << where(j);
                    }
                }
}

INSTANTIATE_TEST_SUITE_P(
    channel_lists, fill_along_strides,
    testing::Combine(testing::Values(stride_case{1, 1}, stride_case{1, 4}, stride_case{1, 7}, stride_case{1, 37},
                                     stride_case{1, 70}, stride_case{2, 1}, stride_case{2, 4}, stride_case{2, 5},
                                     stride_case{2, 9}, stride_case{2, 36}, stride_case{2, 41}, stride_case{3, 4},
                                     stride_case{3, 11}, stride_case{3, 40}, stride_case{4, 8}, stride_case{8, 13},
                                     stride_case{8, 33}),
                     every_kernel),
    case_and_kernel_name{});

TEST(channel_lists, one_list_is_refilled_for_every_channel) {
    std::vector<const atom*> storage;
    pour::extract_channel_lists<uninitialised_atoms>(two_by_four.view(), {},
                                                     [&](const uninitialised_atoms& l) { storage.push_back(l.data()); });
    ASSERT_EQ(storage.size(), 2u);
    EXPECT_EQ(storage[0], storage[1]);
}

// A list let go leaves its memory to the next list on its thread that fits in it; a list made
// while another is alive, or on another thread, never gets memory still in use.
TEST(channel_lists_threads, a_list_reuses_memory_let_go_on_its_thread_and_never_memory_in_use) {
    auto address = [](const uninitialised_atoms& l) { return reinterpret_cast<std::uintptr_t>(l.data()); };
    std::uintptr_t let_go = 0;
    {
        const uninitialised_atoms first(8);
        let_go = address(first);
    }
    const uninitialised_atoms reused(4);
    EXPECT_EQ(address(reused), let_go);
    const uninitialised_atoms beside(4);
    EXPECT_NE(address(beside), let_go);
    std::uintptr_t elsewhere = 0;
    std::thread([&] {
        const uninitialised_atoms there(4);
        elsewhere = address(there);
    }).join();
    EXPECT_NE(elsewhere, address(reused));
    EXPECT_NE(elsewhere, address(beside));
}

TEST(channel_lists, samples_widen_exactly_to_double) {
    const memory_buffer odd{1, 1, {0.1f}};
    for (const isa k : kernels_run_here()) {
        c74::min::atoms l(2);
        fill_by(k, odd.view(), 0, 0, 1, l);
        EXPECT_EQ(l[1].w.f, static_cast<double>(0.1f)) << kernel_name(k);
        EXPECT_EQ(l[0].w.l, 1) << kernel_name(k);
    }
}

TEST(channel_lists, refusals_say_what_to_change) {
    EXPECT_EQ(pour::describe(pour::refusal::list_too_long, {2, 40000}, 32767),
              "cannot send 40000 frames as one list: a list holds at most 32767 atoms, the channel number and 32766 "
              "frames; set numframes to select fewer");
    EXPECT_EQ(pour::describe(pour::refusal::negative_frames, {2, -3}, 32767),
              "numframes -3 selects no frames: use -1 for all frames, or 0 and above");
    EXPECT_EQ(pour::describe(pour::refusal::no_frames_to_read, {2, 3}, 32767),
              "cannot read 3 frames: the buffer~ has no frames");
}

}  // namespace
