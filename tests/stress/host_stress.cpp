// host_stress: framepour and tallyend driven from the main thread, the scheduler thread and a
// thread of their own at once, while one more thread renames, resizes, rewrites and frees the
// buffer~ framepour reads. Every sample of one state of the buffer~ carries that state's
// generation number, so each list shows whether it was read from one state, whole.
//
// It checks that every list comes from one generation, starts with a channel number the
// generation has and holds a number of frames its selection allows; that outlets send on the main
// and scheduler threads only; that every deferred call runs once, on the main thread; that every
// bang into tallyend gives one output or one "dropped" line; that the console holds only lines
// the objects write; and that the host's gate recorded no breach.
//
// The seed comes first in the output: `host_stress --seed N` makes the same choices again.
#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "test_paths.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;

// ---------------------------------------------------------------- what is chosen from

constexpr std::array<int, 4> numframes_choices{-1, 0, 5, 16};
constexpr std::array<int, 3> startchan_choices{0, 1, 2};
constexpr std::array<int, 3> max_choices{1, 3, 7};
constexpr std::array<const char*, 2> names{"s", "t"};
constexpr long most_channels = 3;
constexpr long most_frames = 40;

// Generations are numbered from 1 and stay exact as float samples; past this many the buffer~
// is only renamed.
constexpr std::uint32_t most_generations = 1u << 20;
// The deferred calls the drivers make themselves, each with its number; past this many, none.
constexpr std::uint32_t most_deferred = 1u << 23;
// More calls than this waiting for the main thread at once is a queue that grows with the load.
constexpr std::size_t longest_queue_allowed = 10000;

// ---------------------------------------------------------------- what was seen

// The problems found, the first few of them kept for the report. [any thread]
class problems {
public:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> guard(lock_);
        if (++count_ <= kept)
            first_.push_back(what);
    }
    long count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::vector<std::string> first() const {
        std::lock_guard<std::mutex> guard(lock_);
        return first_;
    }

private:
    static constexpr long kept = 10;
    mutable std::mutex lock_;
    long count_ = 0;
    std::vector<std::string> first_;
};

struct shape {
    long channels = 0;
    long frames = 0;
};

// The shape of every generation, written before the buffer~ takes it, so that a list of a
// generation always finds its shape.
class generations {
public:
    generations() : shapes_(most_generations + 1) {}

    // A new generation of the given shape; 0 once there are no more numbers. [the changer's thread]
    std::uint32_t make(shape s) {
        const std::uint32_t next = made_.load() + 1;
        if (next > most_generations)
            return 0;
        shapes_[next].store(static_cast<std::uint32_t>(s.channels << 16 | s.frames));
        made_.store(next);
        return next;
    }
    std::uint32_t made() const { return made_.load(); }
    shape of(std::uint32_t generation) const {
        const std::uint32_t packed = shapes_[generation].load();
        return {static_cast<long>(packed >> 16), static_cast<long>(packed & 0xffff)};
    }

private:
    std::vector<std::atomic<std::uint32_t>> shapes_;
    std::atomic<std::uint32_t> made_{0};
};

std::vector<float> samples_of(std::uint32_t generation, shape s) {
    return std::vector<float>(static_cast<std::size_t>(s.channels * s.frames), static_cast<float>(generation));
}

bool on_an_outlet_thread() {
    const auto role = standin::current_thread_role();
    return role == standin::thread_role::main || role == standin::thread_role::scheduler;
}

struct counts {
    std::atomic<long> lists{0};
    std::atomic<long> tally_bangs{0};     // bangs sent into tallyend
    std::atomic<long> tally_outputs{0};   // a step or the bang of the end, one per bang that ran
    std::atomic<long> tally_dropped{0};   // "bang" dropped lines of tallyend
    std::atomic<long> other_dropped{0};   // every other "dropped" line
    std::atomic<long> notices{0};         // framepour's binding, unbinding and modified lines
    std::atomic<long> no_buffer{0};       // framepour's "Not a valid buffer~"
    std::atomic<std::uint32_t> deferred{0};
    std::atomic<std::size_t> longest_queue{0};
};

// Everything the run shares; set up on the main thread before any other thread starts.
struct run_state {
    problems found;
    counts seen;
    generations gens;
    std::vector<std::atomic<std::uint8_t>> deferred_runs = std::vector<std::atomic<std::uint8_t>>(most_deferred);
    std::atomic<bool> running{true};
    t_object* pour = nullptr;
    t_object* tally = nullptr;
};

run_state* state = nullptr;  // the one run of this process

// ---------------------------------------------------------------- checks

void check_list(t_symbol* selector, long argc, const t_atom* argv) {
    auto& st = *state;
    st.seen.lists.fetch_add(1);
    if (!on_an_outlet_thread())
        st.found.add("a list left framepour on the " + std::string(standin::role_name(standin::current_thread_role())) +
                     " thread");
    auto text = [&] { return std::string(selector->name) + " " + standin::atoms_text(argv, argc); };
    if (std::string_view(selector->name) != "list" || argc < 1 || argv[0].type != ATOM_LONG) {
        st.found.add("not a channel list: " + text());
        return;
    }
    const long frames_sent = argc - 1;
    if (frames_sent == 0)
        return;  // numframes 0: the channel number alone
    const double first = argv[1].w.f;
    const bool one_generation = std::all_of(argv + 1, argv + argc, [first](const t_atom& a) {
        return a.type == ATOM_FLOAT && a.w.f == first;
    });
    if (!one_generation || first < 1 || first > st.gens.made() || std::floor(first) != first) {
        st.found.add("samples of more than one generation, or of none: " + text());
        return;
    }
    const shape s = st.gens.of(static_cast<std::uint32_t>(first));
    const t_atom_long channel = argv[0].w.l;
    if (channel < 1 || channel > s.channels)
        st.found.add("channel " + std::to_string(channel) + " of a generation with " + std::to_string(s.channels) +
                     " channels: " + text());
    const bool allowed = frames_sent == s.frames ||
                         std::find(numframes_choices.begin(), numframes_choices.end(), frames_sent) != numframes_choices.end();
    if (!allowed)
        st.found.add(std::to_string(frames_sent) + " frames from a generation of " + std::to_string(s.frames) +
                     " frames, which no numframes chosen selects: " + text());
}

void check_tally_output(const char* outlet, t_symbol* selector, long argc, const t_atom* argv) {
    auto& st = *state;
    st.seen.tally_outputs.fetch_add(1);
    if (standin::current_thread_role() != standin::thread_role::main)
        st.found.add(std::string("tallyend's ") + outlet + " outlet sent on the " +
                     std::string(standin::role_name(standin::current_thread_role())) + " thread");
    const bool step = argc == 1 && argv[0].type == ATOM_LONG && argv[0].w.l >= 0 &&
                      argv[0].w.l < *std::max_element(max_choices.begin(), max_choices.end());
    const bool end = argc == 0 && std::string_view(selector->name) == "bang";
    if (!(std::string_view(outlet) == "left" ? step : end))
        st.found.add(std::string("tallyend's ") + outlet + " outlet sent " + selector->name + " " +
                     standin::atoms_text(argv, argc));
}

// The console holds only what the objects write under this load; anything else is a problem.
void check_line(const standin::console_line& line) {
    auto& seen = state->seen;
    const std::string& text = line.text;
    const bool error = line.lvl == standin::level::error;
    const bool dropped = error && text.find("\" dropped: 3 calls already wait for the main thread") != std::string::npos;
    const bool ours = line.object_class == "tallyend" || line.object_class == "framepour";
    if (ours && dropped) {
        const bool tally_bang = line.object_class == "tallyend" && text.starts_with("\"bang\"");
        (tally_bang ? seen.tally_dropped : seen.other_dropped).fetch_add(1);
    } else if (line.object_class == "framepour" && line.lvl == standin::level::post &&
               (text == "binding" || text == "unbinding" || text == "modified")) {
        seen.notices.fetch_add(1);
    } else if (line.object_class == "framepour" && error && text == "Not a valid buffer~") {
        seen.no_buffer.fetch_add(1);
    } else if (!(line.object_class == "framepour" && error && text.starts_with("cannot read ") &&
                 text.ends_with(" frames: the buffer~ has no frames"))) {
        state->found.add("unexpected console line: " + line.describe());
    }
}

// ---------------------------------------------------------------- drivers

void deferred_call(t_object*, t_symbol*, long argc, const t_atom* argv) {
    auto& st = *state;
    if (!systhread_ismainthread())
        st.found.add("a deferred call ran off the main thread");
    if (argc != 1 || argv[0].type != ATOM_LONG || argv[0].w.l < 0 || argv[0].w.l >= most_deferred) {
        st.found.add("a deferred call lost its number");
        return;
    }
    st.deferred_runs[static_cast<std::size_t>(argv[0].w.l)].fetch_add(1);
}

template <class Choices>
auto pick(std::mt19937_64& rng, const Choices& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(rng)];
}

void drive_once(std::mt19937_64& rng);

// A few messages sent on the scheduler thread within 2 ms, as a timed source sends them; added
// while the scheduler waits for its next task.
void schedule_burst(std::mt19937_64& rng) {
    const std::uint64_t seed = rng();
    standin::schedule([seed] {
        std::mt19937_64 burst(seed);
        for (int i = std::uniform_int_distribution<int>(1, 3)(burst); i > 0; --i)
            drive_once(burst);
    }, std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2)(rng)));
}

// One random message into one of the objects, a deferred call of its own, or from the main and
// the foreign thread a burst for the scheduler.
void drive_once(std::mt19937_64& rng) {
    auto& st = *state;
    switch (std::uniform_int_distribution<int>(0, 10)(rng)) {
    case 0:
    case 1:
    case 2: standin::send(st.pour, "bang"); break;
    case 3: standin::send(st.pour, "numframes", {standin::make_long(pick(rng, numframes_choices))}); break;
    case 4: standin::send(st.pour, "startchan", {standin::make_long(pick(rng, startchan_choices))}); break;
    case 5: standin::send(st.pour, "set", {standin::make_sym(pick(rng, names))}); break;
    case 6:
    case 7:
        st.seen.tally_bangs.fetch_add(1);
        standin::send(st.tally, "bang");
        break;
    case 8:
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            standin::send(st.tally, "max", {standin::make_long(pick(rng, max_choices))});
        else
            standin::send(st.tally, "reset");
        break;
    case 9:
        if (standin::current_thread_role() != standin::thread_role::scheduler)
            schedule_burst(rng);
        break;
    default:
        if (const std::uint32_t number = st.seen.deferred.fetch_add(1); number < most_deferred) {
            const t_atom arg = standin::make_long(number);
            defer(nullptr, &deferred_call, gensym("stress"), 1, &arg);
        } else {
            st.seen.deferred.store(most_deferred);
        }
        break;
    }
}

// The scheduler's driver: a few messages, then the next round after 0 or 1 ms, until the run ends.
void scheduler_round(std::shared_ptr<std::mt19937_64> rng, std::shared_ptr<std::atomic<bool>> ended) {
    if (!state->running.load()) {
        ended->store(true);
        return;
    }
    for (int i = std::uniform_int_distribution<int>(1, 4)(*rng); i > 0; --i)
        drive_once(*rng);
    const auto next = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1)(*rng));
    standin::schedule([rng, ended] { scheduler_round(rng, ended); }, next);
}

// The buffer~'s changer: every state it makes is a new generation, except a rename.
void change_buffer(std::mt19937_64& rng) {
    auto& st = *state;
    auto random_shape = [&] {
        return shape{std::uniform_int_distribution<long>(1, most_channels)(rng),
                     std::uniform_int_distribution<long>(0, most_frames)(rng)};
    };
    shape current = random_shape();
    std::size_t name = 0;
    t_buffer_obj* b = standin::buffer_new(names[name], current.channels, current.frames,
                                          samples_of(st.gens.make(current), current));
    while (st.running.load()) {
        const int what = std::uniform_int_distribution<int>(0, 9)(rng);
        const shape next = what < 4 ? current : random_shape();
        const std::uint32_t generation = what < 8 ? st.gens.make(next) : 0;
        if (generation == 0) {
            name = 1 - name;
            standin::buffer_rename(b, names[name]);
        } else if (what < 4) {
            standin::buffer_write(b, samples_of(generation, next));
        } else if (what < 7) {
            standin::buffer_resize(b, next.channels, next.frames, samples_of(generation, next));
        } else {
            standin::buffer_free(b);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // a while without a buffer~
            b = standin::buffer_new(names[name], next.channels, next.frames, samples_of(generation, next));
        }
        if (generation != 0)
            current = next;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    standin::buffer_free(b);
}

// The externals' echo of their console lines goes nowhere while it lives: the console hook sees
// every line, and the echo would be millions. It holds no state, so the threads that write to it
// at once share nothing.
class echo_discarded : std::streambuf {
public:
    echo_discarded() : out_(std::cout.rdbuf(this)), err_(std::cerr.rdbuf(this)) {}
    echo_discarded(const echo_discarded&) = delete;
    echo_discarded& operator=(const echo_discarded&) = delete;
    ~echo_discarded() override {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }

protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }

private:
    std::streambuf* out_;
    std::streambuf* err_;
};

// ---------------------------------------------------------------- the run

int run(std::uint64_t seed, double seconds) {
    std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    const echo_discarded quiet;
    standin::init();
    standin::add_search_path(test_paths::externals_dir);
    auto st = std::make_unique<run_state>();
    state = st.get();
    standin::set_console_hook(check_line);
    st->pour = standin::new_object("framepour @source s @numframes 5");
    st->tally = standin::new_object("tallyend @max 3");
    if (!st->pour || !st->tally) {
        std::fprintf(stderr, "host_stress: the externals did not load from %s\n", test_paths::externals_dir);
        return 1;
    }
    standin::connect_raw(st->pour, 0, check_list);
    standin::connect_raw(st->tally, 0, [](t_symbol* s, long argc, const t_atom* argv) { check_tally_output("left", s, argc, argv); });
    standin::connect_raw(st->tally, 1, [](t_symbol* s, long argc, const t_atom* argv) { check_tally_output("right", s, argc, argv); });

    // Each driver draws from a generator of its own, so that a seed makes the same choices.
    std::mt19937_64 main_rng(seed), changer_rng(seed + 1), foreign_rng(seed + 2);
    auto scheduler_rng = std::make_shared<std::mt19937_64>(seed + 3);
    auto scheduler_ended = std::make_shared<std::atomic<bool>>(false);
    std::thread changer([&] { change_buffer(changer_rng); });
    std::thread foreign([&] {
        while (st->running.load()) {
            drive_once(foreign_rng);
            std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
    });
    standin::schedule([scheduler_rng, scheduler_ended] { scheduler_round(scheduler_rng, scheduler_ended); });

    const auto end = steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (long round = 0; steady_clock::now() < end; ++round) {
        drive_once(main_rng);
        st->seen.longest_queue.store(std::max(st->seen.longest_queue.load(), standin::queued_calls()));
        standin::run_queued();
        if (round % 256 == 0) {  // the host's records of what passed would grow for the whole run
            standin::clear_console();
            standin::clear_buffer_records();
        }
    }
    st->running.store(false);
    foreign.join();
    changer.join();
    while (!scheduler_ended->load())
        standin::run_queued();
    standin::run_until_idle();
    standin::free_all_objects();
    standin::free_all_buffers();
    standin::run_until_idle();
    standin::set_console_hook({});

    const auto& seen = st->seen;
    const std::uint32_t deferred = std::min(seen.deferred.load(), most_deferred);
    for (std::uint32_t n = 0; n < deferred; ++n)
        if (const int runs = st->deferred_runs[n].load(); runs != 1)
            st->found.add("deferred call " + std::to_string(n) + " ran " + std::to_string(runs) + " times");
    if (seen.tally_bangs.load() != seen.tally_outputs.load() + seen.tally_dropped.load())
        st->found.add(std::to_string(seen.tally_bangs.load()) + " bangs into tallyend gave " +
                      std::to_string(seen.tally_outputs.load()) + " outputs and " +
                      std::to_string(seen.tally_dropped.load()) + " dropped lines");
    if (seen.longest_queue.load() > longest_queue_allowed)
        st->found.add(std::to_string(seen.longest_queue.load()) + " calls waited for the main thread at once");
    const auto kept = standin::breaches();
    for (const auto& b : kept)
        st->found.add("platform rule broken: " + b.describe());
    if (const std::size_t more = standin::breach_count() - kept.size())
        st->found.add("and " + std::to_string(more) + " more breaches of the platform's rules");

    std::printf("%.1f s: %ld lists checked from %u generations of the buffer~; %u deferred calls, each run once on "
                "the main thread; tallyend: %ld bangs, %ld outputs, %ld dropped and reported; %ld other calls "
                "dropped and reported; %ld buffer~ notices, %ld bangs without a buffer~; at most %zu calls waited "
                "for the main thread\n",
                seconds, seen.lists.load(), st->gens.made(), deferred, seen.tally_bangs.load(), seen.tally_outputs.load(),
                seen.tally_dropped.load(), seen.other_dropped.load(), seen.notices.load(), seen.no_buffer.load(),
                seen.longest_queue.load());
    if (const long count = st->found.count(); count > 0) {
        std::printf("FAILED: %ld problems (seed %llu); the first:\n", count, static_cast<unsigned long long>(seed));
        for (const auto& p : st->found.first())
            std::printf("  %s\n", p.c_str());
        return 1;
    }
    std::printf("passed\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Drives framepour and tallyend from every thread at once while their buffer~ changes, and checks "
                 "what comes out"};
    std::uint64_t seed = std::random_device{}();
    double seconds = 10;
    app.add_option("--seed", seed, "Seed of the random choices (default: a new one, printed first)");
    app.add_option("--duration", seconds, "Seconds to run")->check(CLI::Range(0.0, 3600.0));
    CLI11_PARSE(app, argc, argv);
    return run(seed, seconds);
}
