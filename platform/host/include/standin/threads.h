// The host's main and scheduler threads and the clock the scheduler keeps. The player's objects
// use schedule, on_scheduler and scheduler_time; the calls that drive the threads and the clock
// from outside (set_clock, run_until_idle, run_queued, queued_calls) are for tests and tools only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace standin {

enum class thread_role { other, main, scheduler };
thread_role current_thread_role();
std::string_view role_name(thread_role role);

// How the scheduler's time passes. wall: a task falls due as real time passes (the default).
// logical: time stands still while either thread has anything to do, then jumps to the next
// task's due time, so that a run does the same every time and waits for nothing.
enum class clock_kind { wall, logical };
// [main-thread, while nothing is scheduled]
void set_clock(clock_kind kind);
// The scheduler's time since init.
std::chrono::milliseconds scheduler_time();

// Runs deferred calls and queue elements on the main thread until none is left and the scheduler
// has nothing due. With the logical clock, time moves on to each task in turn. Never past until,
// in scheduler time, when given: tasks due later stay scheduled; an until past the end of the
// clock is never reached. [main-thread]
void run_until_idle(std::optional<std::chrono::milliseconds> until = std::nullopt);
// Runs the deferred calls and queue elements queued when it is called, without waiting for
// anything; what they and other threads queue meanwhile waits for the next call. [main-thread]
void run_queued();
// How many deferred calls and queue element runs wait for the main thread now. [any thread]
std::size_t queued_calls();
// Runs fn on the scheduler thread after delay; a delay past the end of the clock is due at its
// end. [any thread]
void schedule(std::function<void()> fn, std::chrono::milliseconds delay = std::chrono::milliseconds{0});
// Runs fn on the scheduler thread and waits until it has returned. [not on the scheduler thread]
void on_scheduler(const std::function<void()>& fn);

}  // namespace standin
