// framepour under load from several threads at once: bangs on the main and scheduler threads
// while a third thread rebinds, rewrites, resizes and frees the buffers. Every list that leaves
// the outlet must still be whole and read from one state of one buffer, and a burst of changes
// must reach the object as one notice.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

constexpr int frames_selected = 16;
constexpr int bangs_per_thread = 400;

// Sample values say where they came from: generation * 1000 + channel * 100 + frame.
std::vector<float> samples_of(int generation, long channels, long frames) {
    std::vector<float> s(static_cast<std::size_t>(channels * frames));
    for (long f = 0; f < frames; ++f)
        for (long c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(f * channels + c)] = static_cast<float>(generation * 1000 + c * 100 + f);
    return s;
}

class framepour_threads : public host_test {};

TEST_F(framepour_threads, lists_stay_whole_while_the_buffers_change_under_them) {
    std::vector<t_buffer_obj*> buffers{standin::buffer_new("a", 2, 40, samples_of(0, 2, 40)),
                                       standin::buffer_new("b", 3, 20, samples_of(0, 3, 20))};
    t_object* box = make("framepour @source a @numframes " + std::to_string(frames_selected));
    auto out = standin::capture_outlet(box, 0);

    std::atomic<bool> banging{true};
    std::promise<void> scheduler_done;
    standin::schedule([&] {
        for (int i = 0; i < bangs_per_thread; ++i)
            standin::send(box, "bang");
        scheduler_done.set_value();
    });
    std::thread changer([&] {
        const char* names[] = {"a", "b"};
        for (int generation = 1; banging && generation < 16000; ++generation) {
            const auto which = static_cast<std::size_t>(generation % 2);
            t_buffer_obj*& buf = buffers[which];
            const long channels = 2 + generation % 3, frames = 8 + generation % 30;
            standin::send(box, generation % 50 ? "source" : "set", {standin::make_sym(names[which])});
            standin::buffer_resize(buf, channels, frames);
            standin::buffer_write(buf, samples_of(generation, channels, frames));
            if (generation % 5 == 0) {
                standin::buffer_free(buf);
                buf = standin::buffer_new(names[which], channels, frames, samples_of(generation, channels, frames));
            }
        }
    });
    for (int i = 0; i < bangs_per_thread; ++i) {
        standin::send(box, "bang");
        standin::run_queued();
    }
    scheduler_done.get_future().wait();
    banging = false;
    changer.join();
    standin::run_until_idle();

    const auto lists = out->messages();
    EXPECT_FALSE(lists.empty());
    for (const auto& m : lists) {
        ASSERT_EQ(m.selector, "list");
        ASSERT_EQ(m.atoms.size(), static_cast<std::size_t>(frames_selected) + 1) << m.text();
        ASSERT_EQ(m.atoms[0].type, ATOM_LONG);
        const auto channel = m.atoms[0].w.l - 1;
        const auto generation = static_cast<long>(m.atoms[1].w.f) / 1000;
        const bool resized = std::all_of(m.atoms.begin() + 1, m.atoms.end(), [](const t_atom& a) {
            return a.type == ATOM_FLOAT && a.w.f == 0.0;
        });
        if (resized)  // a buffer~ just resized holds zeros until it is written
            continue;
        for (std::size_t j = 1; j < m.atoms.size(); ++j) {
            ASSERT_EQ(m.atoms[j].type, ATOM_FLOAT);
            const auto value = static_cast<long>(m.atoms[j].w.f);
            EXPECT_EQ(value / 1000, generation) << "samples of two buffer states in one list: " << m.text();
            EXPECT_EQ(value % 1000 / 100, channel) << m.text();
        }
    }
}

// A thread that rewrites the buffer~ over and over while the main thread runs nothing: framepour
// hears of the whole burst once, and the main queue does not grow with it.
TEST_F(framepour_threads, a_burst_of_rewrites_elsewhere_prints_modified_once) {
    t_buffer_obj* buffer = standin::buffer_new("burst", 1, 4);
    make("framepour @source burst");
    standin::clear_console();
    std::thread([&] {
        for (int generation = 1; generation <= 10000; ++generation)
            standin::buffer_write(buffer, samples_of(generation, 1, 4));
    }).join();
    standin::run_queued();
    EXPECT_THAT(console(), testing::ElementsAre("post framepour: modified"));
}

}  // namespace
