// metro and delay: bangs sent on the scheduler thread, on time.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

using std::chrono::milliseconds;

// Fires a callback on the scheduler thread after a delay. Arming it again or stopping it turns a
// firing still pending into nothing. set and stop may be called from the main or the scheduler
// thread; the callback gets its firing's number, for set_again.
class timer {
public:
    using callback = std::function<void(std::uint64_t firing)>;

    explicit timer(callback fire) : state_(std::make_shared<state>()) { state_->fire = std::move(fire); }
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    // No firing runs once this has returned. [main-thread]
    ~timer() {
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            state_->dead = true;
            ++state_->generation;
        }
        // The scheduler runs one task at a time: a firing under way has ended once this empty task
        // has run, and every later one finds the timer dead.
        on_scheduler([] {});
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->fire = nullptr;  // what it captured goes with its owner
    }

    void set(milliseconds delay) {
        std::lock_guard<std::mutex> guard(state_->lock);
        arm(delay);
    }

    // Arms again from inside a firing's callback, unless set or stop was called since that firing
    // began: a stop that races a firing wins. False when it did not arm.
    bool set_again(std::uint64_t firing, milliseconds delay) {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->generation != firing)
            return false;
        arm(delay);
        return true;
    }

    void stop() {
        std::lock_guard<std::mutex> guard(state_->lock);
        ++state_->generation;
    }

private:
    struct state {
        std::mutex lock;
        std::uint64_t generation = 0;  // the one firing that may still run
        bool dead = false;
        callback fire;  // read unlocked by firings: only cleared once none can run
    };

    void arm(milliseconds delay) {  // locked
        const std::uint64_t firing = ++state_->generation;
        // The task holds the state, not the timer, so that it may outlive both.
        schedule([s = state_, firing] {
            {
                std::lock_guard<std::mutex> guard(s->lock);
                if (s->dead || s->generation != firing)
                    return;
            }
            s->fire(firing);
        }, delay);
    }

    std::shared_ptr<state> state_;
};

// Times as a box or a message gives them, in ms: rounded to whole ms, raised to shortest (NaN too)
// and kept under about 24.8 days, so that no due time overflows the scheduler's clock.
constexpr double longest_ms = 2147483647.0;

milliseconds clamped(double ms, double shortest) {
    if (!(ms >= shortest))
        ms = shortest;
    return milliseconds(std::llround(std::min(ms, longest_ms)));
}

// The box's one optional argument: its time in ms.
milliseconds time_argument(const char* cls, const atom_list& args, double fallback, double shortest) {
    if (args.size() > 1)
        throw std::runtime_error(std::string(cls) + " takes one argument, a time in ms, not " +
                                 std::to_string(args.size()));
    if (args.empty())
        return clamped(fallback, shortest);
    const auto ms = number_of(args[0]);
    if (!ms)
        throw std::runtime_error(std::string(cls) + "'s time is a number of ms, not \"" + atoms_text(args) + "\"");
    return clamped(*ms, shortest);
}

void not_understood(const patch_object& x, t_symbol* selector, long inlet) {
    x.post(level::error, "doesn't understand \"" + std::string(selector->name) + "\" in inlet " + std::to_string(inlet + 1));
}

t_symbol* bang_sym() {
    static t_symbol* const s = gensym("bang");
    return s;
}

t_symbol* stop_sym() {
    static t_symbol* const s = gensym("stop");
    return s;
}

// metro [interval]: while on, a bang every interval ms, the first one at once. Left inlet: bang or
// a non-zero number starts it (again), 0 or stop stops it; right inlet: a new interval, from the
// next tick on. The interval defaults to 5 ms and is at least 1 ms.
class metro final : public patch_object {
public:
    metro(t_object* self, const atom_list& args)
        : patch_object(self), interval_(time_argument("metro", args, 5, 1)) {
        make_ports(2, 1);
    }

    void receive(long inlet, t_symbol* selector, long argc, const t_atom* argv) override {
        const t_atom* number = number_in(selector, argc, argv);
        const double value = number ? number_of(*number).value_or(0) : 0;
        if (inlet == 1 && number) {
            std::lock_guard<std::mutex> guard(lock_);
            interval_ = clamped(value, 1);
        } else if (inlet == 0 && (selector == bang_sym() || (number && value != 0))) {
            std::lock_guard<std::mutex> guard(lock_);
            due_ = scheduler_time();
            timer_.set(milliseconds{0});
        } else if (inlet == 0 && (selector == stop_sym() || number)) {
            timer_.stop();
        } else {
            not_understood(*this, selector, inlet);
        }
    }

private:
    void tick(std::uint64_t firing) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Counted from when this tick was due, so that ticks keep to the grid; a tick late by
            // more than an interval starts the grid again instead of sending a burst to catch up.
            const milliseconds now = scheduler_time();
            const milliseconds due = std::max(due_ + interval_, now);
            if (!timer_.set_again(firing, due - now))
                return;  // stopped or restarted meanwhile
            due_ = due;
        }
        send_bang(0);
    }

    std::mutex lock_;
    milliseconds interval_;
    milliseconds due_{0};  // scheduler time the latest tick was due
    // Last, so that it stops before the members its ticks use go.
    timer timer_{[this](std::uint64_t firing) { tick(firing); }};
};

// delay [time]: a bang time ms after a bang, only for the latest one. Left inlet: bang starts it
// (again), a number sets the time and starts it, stop cancels it; right inlet: a new time. The
// time defaults to 0 ms.
class delay final : public patch_object {
public:
    delay(t_object* self, const atom_list& args) : patch_object(self), time_(time_argument("delay", args, 0, 0)) {
        make_ports(2, 1);
    }

    void receive(long inlet, t_symbol* selector, long argc, const t_atom* argv) override {
        const t_atom* number = number_in(selector, argc, argv);
        if (number)
            time_ = clamped(number_of(*number).value_or(0), 0);
        if (inlet == 0 && (selector == bang_sym() || number))
            timer_.set(time_);
        else if (inlet == 0 && selector == stop_sym())
            timer_.stop();
        else if (!(inlet == 1 && number))
            not_understood(*this, selector, inlet);
    }

private:
    std::atomic<milliseconds> time_;
    timer timer_{[this](std::uint64_t) { send_bang(0); }};  // last: stops first
};

}  // namespace

void define_timed_objects() {
    define({"metro"}, make<metro>());
    define({"delay", "del"}, make<delay>());
}

}  // namespace maxplayer::patch_objects
