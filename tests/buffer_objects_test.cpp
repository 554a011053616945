// buffer~ boxes: the buffer~ each one holds in the host's store, what its messages leave there as
// a framepour box reads it, and the one change every message announces.
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"

#include "host_fixture.h"
#include "scratch_files.h"

#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The console line that announces a change, compared in full, so a test counts changes by counting
// these lines.
const std::string modified = "post framepour: modified";

// "channels x frames" of the buffer~ that carries the name, or "none".
std::string shape(const char* name) {
    // The reference is looked up afresh at each call, so a test sees the name's present state: a
    // buffer~ that was renamed or freed reads as "none" from then on.
    t_buffer_ref* ref = buffer_ref_new(nullptr, gensym(name));
    t_buffer_obj* b = buffer_ref_getobject(ref);
    // The counts are copied into the string while the reference still stands, because b is reached
    // through it. A buffer~ of 1 channel and no frames gives "1 x 0", which differs from "none".
    const std::string out =
        b ? std::to_string(buffer_getchannelcount(b)) + " x " + std::to_string(buffer_getframecount(b)) : "none";
    object_free(ref);
    return out;
}

// Shared base of the tests below. Tests that call make_pair() get a box and a framepour that
// watches it; the others make their boxes themselves and leave the three members null.
class buffer_box : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        maxplayer::add_patch_objects();
    }

    // The buffer~ box, and a framepour box that follows its name; the console cleared of their making.
    void make_pair(const std::string& text) {
        // The text has to name its buffer~ b, because the framepour made next follows that name
        // whatever the text says.
        box = make(text);
        pour = make("framepour @source b");
        // Captured once here; lists() reuses this capture for every reading.
        poured = standin::capture_outlet(pour, 0);
        // Has to come last: lines posted while the boxes are made would otherwise be counted as
        // changes by tests that compare the whole console.
        standin::clear_console();
    }

    // What framepour reads from the buffer~ now: one list per channel.
    std::vector<std::string> lists() {
        // Drops the lists of an earlier bang, so a test may call this twice and see just the
        // latest samples.
        poured->clear();
        standin::send(pour, "bang");
        // One text per channel: "list", the channel number from 1, then a sample per frame with
        // six decimals. Channel 2 holding 0.5 and 1 reads "list 2 0.500000 1.000000".
        return poured->texts();
    }

    // Null until make_pair() runs, so a message sent through box or a call to lists() needs that
    // call first.
    t_object* box = nullptr;
    t_object* pour = nullptr;
    std::shared_ptr<standin::capture> poured;
};

struct arguments_case : named_case {
    std::string box;
    // The value "none" serves twice: the box must come back null, and no buffer~ may be left under
    // the name.
    std::string shape;  // of buffer~ b once made; "none" when refused
    std::vector<std::string> console;
};

class buffer_arguments : public buffer_box, public testing::WithParamInterface<arguments_case> {};

TEST_P(buffer_arguments, make_the_buffer_or_are_refused_with_the_reason) {
    const auto& c = GetParam();
    // A null result is an expected outcome here, so it is kept and compared instead of being
    // treated as a failed test.
    t_object* made = standin::new_object(c.box);
    EXPECT_EQ(made != nullptr, c.shape != "none");
    EXPECT_EQ(shape("b"), c.shape);
    // Compared in full, so a box that is made must also leave the console empty.
    EXPECT_THAT(console(), ElementsAreArray(c.console));
    if (made) {
        // Freeing the box has to free the name too, which shows that the buffer~ belongs to the
        // box and lives no longer than it does.
        standin::free_object(made);
        EXPECT_EQ(shape("b"), "none") << "the box's buffer~ outlived it";
    }
}

// Frames are ms x 44.1 rounded to the nearest: 0.5 ms is 22.05, so 22, and 0.035 ms is 1.5435, so
// 2. A float such as 3.0 passes as a channel count because it is whole, while 1.5 does not. In the
// last case the reported 44100000000000 frames equal 10^12 ms, not 1e300, so the duration is
// capped before it becomes a frame count. That refusal gives two lines, the store's reason and
// then the box's own.
INSTANTIATE_TEST_SUITE_P(cases, buffer_arguments, testing::Values(
    arguments_case{{"name_alone_is_one_empty_channel"}, "buffer~ b", "1 x 0", {}},
    arguments_case{{"ms_at_44100_hz"}, "buffer~ b 1000", "1 x 44100", {}},
    arguments_case{{"ms_and_channels"}, "buffer~ b 10 2", "2 x 441", {}},
    arguments_case{{"frames_round_down_to_nearest"}, "buffer~ b 0.5", "1 x 22", {}},
    arguments_case{{"frames_round_up_to_nearest"}, "buffer~ b 0.035 3.0", "3 x 2", {}},
    arguments_case{{"no_name"}, "buffer~", "none", {"error buffer~: a buffer~ needs a name first"}},
    arguments_case{{"number_for_a_name"}, "buffer~ 5", "none", {"error buffer~: a buffer~ needs a name first, not \"5\""}},
    arguments_case{{"negative_ms"}, "buffer~ b -1", "none",
                   {"error buffer~: the duration is a number of ms from 0 up, not -1"}},
    arguments_case{{"word_for_ms"}, "buffer~ b long", "none",
                   {"error buffer~: the duration is a number of ms from 0 up, not long"}},
    arguments_case{{"nan_ms"}, "buffer~ b nan", "none",
                   {"error buffer~: the duration is a number of ms from 0 up, not nan"}},
    arguments_case{{"no_channels"}, "buffer~ b 10 0", "none",
                   {"error buffer~: the channel count is a whole number from 1 up, not 0"}},
    arguments_case{{"part_of_a_channel"}, "buffer~ b 10 1.5", "none",
                   {"error buffer~: the channel count is a whole number from 1 up, not 1.500000"}},
    arguments_case{{"too_many_arguments"}, "buffer~ b 10 2 3", "none",
                   {"error buffer~: buffer~ takes a name, a duration in ms and a channel count, not 4 arguments"}},
    arguments_case{{"more_than_the_store_holds"}, "buffer~ b 1e300", "none",
                   {"error (no object): buffer~ b: 1 channels x 44100000000000 frames is more than the 1073741824 "
                    "samples a buffer~ holds",
                    "error buffer~: buffer~ b not made: the store refused it (its reason is above)"}}),
    case_name());

TEST_F(buffer_box, a_name_already_taken_is_refused_and_the_buffer_that_has_it_kept) {
    // 1 ms is 44.1 frames, so this buffer~ is 2 x 44. The second box asks for 1 x 441, so the
    // shape tells which of the two holds the name afterwards.
    ASSERT_NE(standin::new_object("buffer~ b 1 2"), nullptr);
    EXPECT_EQ(standin::new_object("buffer~ b 10"), nullptr);
    EXPECT_EQ(shape("b"), "2 x 44");
    // A single line, from the box itself; a rename to a taken name, tested further down, also
    // brings a line from the store.
    EXPECT_THAT(console(), ElementsAre("error buffer~: buffer~ b already exists"));
}

// Messages are sent in order to the box, and lists holds what framepour reads after the last of
// them, one entry per channel.
struct change_case : named_case {
    std::string box;
    std::vector<std::string> messages;
    std::vector<std::string> lists;
};

class buffer_changes : public buffer_box, public testing::WithParamInterface<change_case> {};

TEST_P(buffer_changes, leave_these_samples_and_each_announce_one_change) {
    const auto& c = GetParam();
    make_pair(c.box);
    for (const auto& m : c.messages)
        standin::send_text(box, m);
    // Builds as many copies of the line as there were messages: three messages expect exactly
    // three lines, so neither a silent change nor a double notice passes.
    EXPECT_THAT(console(), ElementsAreArray(std::vector<std::string>(c.messages.size(), modified)));
    EXPECT_THAT(lists(), ElementsAreArray(c.lists));
}

// Channels count from 1 and frames from 0: "set 2 1 7 8" writes frames 1 and 2 of channel 2 and
// leaves the 9 in frame 0. "size 0.05 2" is 2.205 frames, so 2. Giving a size clears the samples
// even when it equals the present one, which is why the 1s of the fill are gone after the second
// "sizeinsamps 2". Without a channel argument the count stays as it was.
INSTANTIATE_TEST_SUITE_P(cases, buffer_changes, testing::Values(
    change_case{{"sizeinsamps_keeps_the_channels"}, "buffer~ b 0 2", {"sizeinsamps 3"},
                {"list 1 0.000000 0.000000 0.000000", "list 2 0.000000 0.000000 0.000000"}},
    change_case{{"sizeinsamps_with_channels"}, "buffer~ b", {"sizeinsamps 2 3"},
                {"list 1 0.000000 0.000000", "list 2 0.000000 0.000000", "list 3 0.000000 0.000000"}},
    change_case{{"size_in_ms_with_channels"}, "buffer~ b", {"size 0.05 2"},
                {"list 1 0.000000 0.000000", "list 2 0.000000 0.000000"}},
    change_case{{"a_new_size_is_all_0"}, "buffer~ b", {"sizeinsamps 2", "fill 1", "sizeinsamps 2"},
                {"list 1 0.000000 0.000000"}},
    change_case{{"fill_every_channel"}, "buffer~ b", {"sizeinsamps 3 2", "fill 0.5"},
                {"list 1 0.500000 0.500000 0.500000", "list 2 0.500000 0.500000 0.500000"}},
    change_case{{"fill_one_channel_keeps_the_others"}, "buffer~ b", {"sizeinsamps 3 2", "fill 0.5", "fill -1 2"},
                {"list 1 0.500000 0.500000 0.500000", "list 2 -1.000000 -1.000000 -1.000000"}},
    change_case{{"set_from_a_frame_keeps_the_rest"}, "buffer~ b", {"sizeinsamps 3 2", "fill 9", "set 2 1 7 8"},
                {"list 1 9.000000 9.000000 9.000000", "list 2 9.000000 7.000000 8.000000"}},
    change_case{{"set_up_to_the_last_frame"}, "buffer~ b", {"sizeinsamps 3", "set 1 2 4.5"},
                {"list 1 0.000000 0.000000 4.500000"}},
    change_case{{"clear"}, "buffer~ b", {"sizeinsamps 2 2", "fill 3", "clear"},
                {"list 1 0.000000 0.000000", "list 2 0.000000 0.000000"}}),
    case_name());

using buffer_box_threads = buffer_box;

TEST_F(buffer_box_threads, messages_on_the_scheduler_thread_change_it_and_announce_it_on_the_main_thread) {
    make_pair("buffer~ b");
    // The second message depends on the first: frame 1 exists only once the size is 2, so the
    // samples read at the end also show that both ran in order.
    standin::on_scheduler([&] {
        standin::send_text(box, "sizeinsamps 2");
        standin::send_text(box, "set 1 1 0.5");
    });
    // The notice waits for the main thread, so the queued work has to run before the console is
    // compared.
    standin::run_until_idle();
    EXPECT_THAT(console(), ElementsAre(modified));  // the second change joined the notice that waited
    EXPECT_THAT(lists(), ElementsAre("list 1 0.000000 0.500000"));
}

// Channel 1 holds 1, 2, 3 and channel 2 holds 4, 5, 6 before each refused message.
const std::vector<std::string> known_lists{"list 1 1.000000 2.000000 3.000000", "list 2 4.000000 5.000000 6.000000"};

// The message goes to a buffer~ of 2 channels x 3 frames, which is where the limits named in the
// expected errors come from.
struct refused_case : named_case {
    std::string message;
    std::vector<std::string> console;
};

class buffer_refusals : public buffer_box, public testing::WithParamInterface<refused_case> {};

// Each case checks three things besides the error text: the samples are the known ones, no
// "modified" line appears among the errors, and the outlet stays silent.
TEST_P(buffer_refusals, are_reported_and_change_nothing) {
    make_pair("buffer~ b");
    // The box starts as 1 x 0, so the size has to come first; the two sets then give every sample
    // a different value, and a stray write to any of them would show.
    for (const char* m : {"sizeinsamps 3 2", "set 1 0 1 2 3", "set 2 0 4 5 6"})
        standin::send_text(box, m);
    const auto bangs = standin::capture_outlet(box, 0);
    // Removes the notices of the three messages above, leaving the console to the refused message
    // alone.
    standin::clear_console();
    standin::send_text(box, GetParam().message);
    EXPECT_THAT(console(), ElementsAreArray(GetParam().console));
    EXPECT_THAT(lists(), ElementsAreArray(known_lists));
    EXPECT_THAT(bangs->texts(), IsEmpty());
}

// Frames run from 0 to 2, so two values from frame 2 would need a frame 3. The frame
// 9223372036854775807 is the largest 64-bit integer: adding the value count to it would overflow,
// so the range check must not rest on that sum. In "set 1 0 7 x" the good 7 must not be written
// either, so all values are checked before the first is stored. 1000000000 frames of 2 channels
// are 2 x 10^9 samples, above the limit of 2^30.
INSTANTIATE_TEST_SUITE_P(cases, buffer_refusals, testing::Values(
    refused_case{{"sizeinsamps_nothing"}, "sizeinsamps",
                 {"error buffer~: sizeinsamps takes frames and, if they change, channels"}},
    refused_case{{"sizeinsamps_negative"}, "sizeinsamps -1",
                 {"error buffer~: sizeinsamps: frames are a whole number from 0 up, not -1"}},
    refused_case{{"sizeinsamps_part_of_a_frame"}, "sizeinsamps 2.5",
                 {"error buffer~: sizeinsamps: frames are a whole number from 0 up, not 2.500000"}},
    refused_case{{"sizeinsamps_no_channels"}, "sizeinsamps 2 0",
                 {"error buffer~: sizeinsamps: channels are a whole number from 1 up, not 0"}},
    refused_case{{"sizeinsamps_more_than_the_store_holds"}, "sizeinsamps 1000000000 2",
                 {"error (no object): buffer~ b: 2 channels x 1000000000 frames is more than the 1073741824 samples a "
                  "buffer~ holds",
                  "error buffer~: sizeinsamps: the store refused it (its reason is above)"}},
    refused_case{{"size_negative"}, "size -5", {"error buffer~: size: ms are a number from 0 up, not -5"}},
    refused_case{{"fill_nothing"}, "fill", {"error buffer~: fill takes a value and, for one channel only, its number"}},
    refused_case{{"fill_a_word"}, "fill x", {"error buffer~: fill: a sample is a number within float range, not x"}},
    // 2^128, just past the largest float
    refused_case{{"fill_past_float_range"}, "fill -340282366920938463463374607431768211456",
                 {"error buffer~: fill: a sample is a number within float range, not "
                  "-340282366920938463463374607431768211456.000000"}},
    refused_case{{"fill_channel_0"}, "fill 1 0",
                 {"error buffer~: fill: the channel is a whole number from 1 to 2, not 0"}},
    refused_case{{"fill_channel_past_the_last"}, "fill 1 3",
                 {"error buffer~: fill: the channel is a whole number from 1 to 2, not 3"}},
    refused_case{{"set_no_values"}, "set 1 0",
                 {"error buffer~: set takes a channel, a frame and the values to write from there"}},
    refused_case{{"set_channel_past_the_last"}, "set 3 0 1",
                 {"error buffer~: set: the channel is a whole number from 1 to 2, not 3"}},
    refused_case{{"set_past_the_last_frame"}, "set 1 2 8 9",
                 {"error buffer~: set: 2 value(s) from frame 2 do not fit in 3 frames"}},
    refused_case{{"set_frame_far_past_the_end"}, "set 1 9223372036854775807 1",
                 {"error buffer~: set: 1 value(s) from frame 9223372036854775807 do not fit in 3 frames"}},
    refused_case{{"set_negative_frame"}, "set 1 -1 5", {"error buffer~: set: 1 value(s) from frame -1 do not fit in 3 frames"}},
    refused_case{{"set_a_word_after_good_values"}, "set 1 0 7 x",
                 {"error buffer~: set: a sample is a number within float range, not x"}},
    refused_case{{"clear_with_arguments"}, "clear 1", {"error buffer~: clear takes no arguments"}},
    refused_case{{"read_nothing"}, "read", {"error buffer~: read takes one file name"}},
    refused_case{{"read_a_number"}, "read 5", {"error buffer~: read takes one file name"}},
    refused_case{{"name_nothing"}, "name", {"error buffer~: name takes one new name"}},
    refused_case{{"bang"}, "bang", {"error buffer~: doesn't understand \"bang\""}},
    refused_case{{"a_number"}, "5", {"error buffer~: doesn't understand \"int\""}},
    refused_case{{"unknown"}, "normalize 1", {"error buffer~: doesn't understand \"normalize\""}}),
    case_name());

TEST_F(buffer_box, name_moves_the_buffer_to_the_new_name) {
    make_pair("buffer~ b 1");
    // Made while no buffer~ is called c, so it has nothing to bind to until the rename.
    t_object* follower = make("framepour @source c");
    standin::clear_console();
    standin::send_text(box, "name c");
    // Order matters: the framepour on b lets go before the one on c takes hold, and neither
    // reports a "modified".
    EXPECT_THAT(console(), ElementsAre("post framepour: unbinding", "post framepour: binding"));
    // Both lines bear the same box name, so the object attached to the second is what shows that
    // the follower of c did the binding.
    EXPECT_EQ(standin::console_lines().at(1).object, follower);
    EXPECT_EQ(shape("b"), "none");
    // 1 ms gave 44 frames under the old name, and the same size under c shows that the buffer~
    // moved and was not made anew at 1 x 0.
    EXPECT_EQ(shape("c"), "1 x 44");
    EXPECT_NE(standin::new_object("buffer~ b"), nullptr) << "the old name is free again";
    // The box frees its buffer~ under the present name, not the one it was made with. The pointer
    // is stale from here on.
    standin::free_object(box);
    EXPECT_EQ(shape("c"), "none");
}

TEST_F(buffer_box, a_name_already_taken_is_refused_and_both_keep_theirs) {
    make_pair("buffer~ b 1");
    // Made without a duration, so it is 1 x 0 against the 1 x 44 of b; the differing shapes would
    // reveal a swap or an overwrite.
    make("buffer~ c");
    standin::clear_console();
    standin::send_text(box, "name c");
    // The store gives its reason first, with no object attached, and the box then points back to
    // it.
    EXPECT_THAT(console(), ElementsAre("error (no object): buffer~ c already exists",
                                       "error buffer~: name: the store refused it (its reason is above)"));
    EXPECT_EQ(shape("b"), "1 x 44");
    EXPECT_EQ(shape("c"), "1 x 0");
}

// Files in a scratch folder of their own, written with libsndfile.
class buffer_read : public buffer_box {
protected:
    void SetUp() override {
        buffer_box::SetUp();
        folder = new_scratch_folder("buffer_read");
    }

    void TearDown() override {
        // Removes the folder with everything the test wrote in it, before the base class tears
        // down.
        std::filesystem::remove_all(folder);
        buffer_box::TearDown();
    }

    // Frames of two channels: 0.25 -0.25, -0.5 0.5, 0.125 0. 16-bit files get them as the exact
    // integers a reader scales back to the same values.
    std::string write_sound(const std::string& name, int format) const {
        const std::string path = (folder / name).string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // EXPECT lets the function go on after a failure, and ASSERT cannot be used in a function
        // that returns a value, so the null file is turned away by hand.
        if (!file)
            return path;
        // The submask picks the sample encoding out of the format and drops the container, so the
        // choice is the same for WAV and AIFF.
        if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
            // Interleaved, channel 1 before channel 2 in each frame. A 16-bit sample is scaled by
            // 32768: 8192 / 32768 = 0.25, -16384 / 32768 = -0.5, 4096 / 32768 = 0.125, all exact
            // in a float.
            const short frames[] = {8192, -8192, -16384, 16384, 4096, 0};
            // The writef calls count frames, not samples: 3 frames here are 6 values.
            EXPECT_EQ(sf_writef_short(file, frames, 3), 3);
        } else {
            const float frames[] = {0.25f, -0.25f, -0.5f, 0.5f, 0.125f, 0.0f};
            EXPECT_EQ(sf_writef_float(file, frames, 3), 3);
        }
        // Closing completes the header and flushes the data, so the path can be read once it is
        // returned.
        sf_close(file);
        return path;
    }

    // A FLAC file of 8 channels x 4096 frames of silence, a few hundred bytes, whose header claims
    // 2^35 frames: a reader that trusts it would ask for 2^38 samples.
    std::string write_flac_claiming_too_much(const std::string& name) const {
        const std::string path = (folder / name).string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 8;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return path;
        const std::vector<float> silence(8 * 4096);
        EXPECT_EQ(sf_writef_float(file, silence.data(), 4096), 4096);
        // The file has to be closed before its header is patched, or libsndfile could still write
        // its own totals over the change.
        sf_close(file);
        // STREAMINFO's total samples: the low 36 bits of the 8 big-endian bytes at 18.
        std::fstream flac(path, std::ios::in | std::ios::out | std::ios::binary);
        char bytes[8];
        // Byte 18 follows the 4-byte marker, the 4-byte block header and 10 bytes of block and
        // frame sizes.
        flac.seekg(18);
        flac.read(bytes, 8);
        std::uint64_t fields = 0;
        // Puts the first byte highest. Without the cast, a byte of 0x80 or more could be
        // sign-extended where char is signed, setting all the bits above it.
        for (char b : bytes)
            fields = fields << 8 | static_cast<unsigned char>(b);
        // Clears the low 36 bits and sets bit 35, giving 34359738368 frames. The upper 28 bits,
        // which hold the sample rate, channel count and sample width, stay as written, so the rest
        // of the header still agrees with the audio.
        fields = (fields & ~((std::uint64_t{1} << 36) - 1)) | std::uint64_t{1} << 35;
        // Runs from the last byte to the first, because the lowest 8 bits belong at the end in
        // big-endian order.
        for (int i = 7; i >= 0; --i, fields >>= 8)
            bytes[i] = static_cast<char>(fields & 0xff);
        // Reading moved the position on to byte 26, and a file stream needs a seek between a read
        // and a write.
        flac.seekp(18);
        flac.write(bytes, 8);
        return path;
    }

    std::filesystem::path folder;
};

// The frames of write_sound() split by channel: channel 1 takes the first value of each pair,
// channel 2 the second.
const std::vector<std::string> sound_lists{"list 1 0.250000 -0.500000 0.125000", "list 2 -0.250000 0.500000 0.000000"};

// One sound file to write and read back; the expected shape and samples are the same for all
// cases, whatever the format.
struct read_case : named_case {
    std::string file;
    int format;
    bool by_search_path;  // read by the bare name, found in a folder of the search path
};

class buffer_read_formats : public buffer_read, public testing::WithParamInterface<read_case> {};

TEST_P(buffer_read_formats, take_the_files_channels_frames_and_samples_then_bang) {
    const auto& c = GetParam();
    const std::string path = write_sound(c.file, c.format);
    // Added only for the bare-name case; the others send the full path and do without it.
    if (c.by_search_path)
        standin::add_search_path(folder.string());
    make_pair("buffer~ b");
    const auto bangs = standin::capture_outlet(box, 0);
    // Sent as one ready-made symbol and not as text to be split, so a path with spaces in it
    // remains the single argument that read takes.
    standin::send(box, "read", {standin::make_sym((c.by_search_path ? c.file : path).c_str())});
    // The box was made as 1 x 0, so both the channels and the frames come from the file.
    EXPECT_EQ(shape("b"), "2 x 3");
    EXPECT_THAT(lists(), ElementsAreArray(sound_lists));
    EXPECT_THAT(bangs->texts(), ElementsAre("bang"));
    // A read that changes the size is still one change.
    EXPECT_THAT(console(), ElementsAre(modified));
    standin::clear_console();
    // Wipes the samples, so the second read has to write them again; leftovers of the first read
    // would otherwise pass the check.
    standin::send_text(box, "fill 0");
    // Uses the full path in every case, including the one that found the file by its bare name
    // before.
    standin::send(box, "read", {standin::make_sym(path.c_str())});
    EXPECT_THAT(lists(), ElementsAreArray(sound_lists));
    EXPECT_THAT(console(), ElementsAre(modified, modified)) << "fill, then a read into the same size";
}

INSTANTIATE_TEST_SUITE_P(cases, buffer_read_formats, testing::Values(
    read_case{{"float_wav"}, "sound.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
    read_case{{"pcm16_aiff"}, "sound.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
    read_case{{"found_on_the_search_path"}, "found.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true}),
    case_name());

TEST_F(buffer_read, a_file_that_cannot_be_read_is_reported_with_the_reason_and_changes_nothing) {
    const std::string text = (folder / "notes.wav").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(text) << "not a sound\n";
    const std::string missing = (folder / "missing.wav").string();
    const std::string claims = write_flac_claiming_too_much("claims.flac");
    make_pair("buffer~ b");
    // Leaves one known sample of 0.5, so that a failed read which resized, cleared or partly
    // filled the buffer~ would show in the lists.
    standin::send_text(box, "sizeinsamps 1");
    standin::send_text(box, "fill 0.5");
    const auto bangs = standin::capture_outlet(box, 0);
    standin::clear_console();
    // The order of the files is the order of the expected lines below, which are compared one by
    // one.
    for (const std::string& file : {missing, text, folder.string(), claims})
        standin::send(box, "read", {standin::make_sym(file.c_str())});
    // The first two reasons are matched loosely, by a telling word within the text. The claimed
    // size is 34359738368 x 8 = 2^38 samples against a limit of 2^30, and it brings one line from
    // the box and none from the store, so the header is checked before the store is asked for
    // room.
    EXPECT_THAT(console(), ElementsAre(testing::MatchesRegex("error buffer~: read " + missing + ": .*No such file.*"),
                                       testing::MatchesRegex("error buffer~: read " + text + ": .*[Ff]ormat.*"),
                                       "error buffer~: read " + folder.string() + ": is a folder, not a file",
                                       "error buffer~: read " + claims + ": its header claims 34359738368 frames of 8 "
                                       "channel(s), more than the 1073741824 samples a buffer~ holds"));
    EXPECT_THAT(lists(), ElementsAre("list 1 0.500000"));
    // The bang marks a completed read, so four failures must send none.
    EXPECT_THAT(bangs->texts(), IsEmpty());
}

}  // namespace
