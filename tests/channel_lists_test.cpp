// Channel selection and list filling, on buffers in memory. Each buffer is allocated at exactly
// its size, so a read outside it is caught by the address sanitizer.
#include "framepour/channel_lists.h"

#include "host_fixture.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using element = std::variant<std::int64_t, double>;
using list = std::vector<element>;

// "1 0.0 1.0": the channel number as an integer, each sample with one decimal.
std::string text_of(const list& l) {
    std::string out;
    for (const element& e : l) {
        char text[64];
        if (std::holds_alternative<std::int64_t>(e))
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::get<std::int64_t>(e)));
        else
            std::snprintf(text, sizeof text, "%.1f", std::get<double>(e));
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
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

class extraction : public testing::TestWithParam<extraction_case> {};

TEST_P(extraction, yields_the_selected_lists_in_channel_order) {
    const auto& c = GetParam();
    std::vector<std::string> seen;
    const auto result = pour::extract_channel_lists<list>(
        c.buffer->view(), c.settings, [&](const list& l) { seen.push_back(text_of(l)); }, c.max_atoms);
    EXPECT_THAT(seen, testing::ElementsAreArray(c.lists));
    EXPECT_EQ(result.counts.numchans, c.resolved.numchans);
    EXPECT_EQ(result.counts.numframes, c.resolved.numframes);
    EXPECT_EQ(result.refused, c.refused);
}

//                                  startframe numframes startchan numchans
INSTANTIATE_TEST_SUITE_P(
    channel_lists, extraction,
    testing::Values(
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
    case_name{});

TEST(channel_lists, one_list_is_refilled_for_every_channel) {
    std::vector<const element*> storage;
    pour::extract_channel_lists<list>(two_by_four.view(), {}, [&](const list& l) { storage.push_back(l.data()); });
    ASSERT_EQ(storage.size(), 2u);
    EXPECT_EQ(storage[0], storage[1]);
}

TEST(channel_lists, samples_widen_exactly_to_double) {
    const memory_buffer odd{1, 1, {0.1f}};
    list l(2);
    pour::fill_channel_list(odd.view(), 0, 0, 1, l);
    EXPECT_EQ(std::get<double>(l[1]), static_cast<double>(0.1f));
    EXPECT_EQ(std::get<std::int64_t>(l[0]), 1);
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
