// The main thread's queue (deferred calls and queue elements) and the scheduler thread.
#include "host_internal.h"
#include "standin/atoms.h"
#include "standin/threads.h"
#include "system.h"

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <queue>
#include <thread>

namespace standin {
namespace {

using clock = std::chrono::steady_clock;

using detail::this_thread_role;

// One entry of the main thread's queue: a deferred call or a queue element's run.
struct main_task {
    t_object* target = nullptr;
    t_deferred fn = nullptr;
    t_symbol* selector = nullptr;
    atom_list atoms;
    t_qelem* qelem = nullptr;
    std::uint64_t order = 0;  // counts up in queueing order
};

struct main_queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<main_task> tasks;
    std::uint64_t next_order = 0;

    void push(main_task task) {  // locked
        task.order = next_order++;
        tasks.push_back(std::move(task));
    }
};

main_queue& mainq() {
    static main_queue* q = new main_queue;  // outlives every module and static
    return *q;
}

// Wakes the main thread if it waits; taking the lock first means the wake cannot be missed.
void wake_main() {
    auto& q = mainq();
    { std::lock_guard<std::mutex> guard(q.lock); }
    q.wake.notify_all();
}

// The time delay after from, or the clock's last time when that lies past it; a negative delay
// is none.
clock::time_point later(clock::time_point from, std::chrono::milliseconds delay) {
    if (delay <= std::chrono::milliseconds::zero())
        return from;
    if (delay >= std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_point::max() - from))
        return clock::time_point::max();
    return from + delay;
}

struct timed_task {
    clock::time_point due;
    std::uint64_t order;
    std::function<void()> fn;
    bool operator>(const timed_task& other) const {
        return due != other.due ? due > other.due : order > other.order;
    }
};

class scheduler {
public:
    void start() {
        start_ = clock::now();
        logical_now_ = start_;
        thread_ = std::thread([this] { loop(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void add(std::function<void()> fn, std::chrono::milliseconds delay) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            tasks_.push(timed_task{later(now(), delay), next_order_++, std::move(fn)});
        }
        wake_.notify_all();
    }

    // Whether a task runs now.
    bool running() {
        std::lock_guard<std::mutex> guard(lock_);
        return busy_;
    }

    // Nothing runs and nothing is due now (with the wall clock: nothing is scheduled at all).
    bool idle() {
        std::lock_guard<std::mutex> guard(lock_);
        return !busy_ && (tasks_.empty() || (logical_ && tasks_.top().due > logical_now_));
    }

    bool set_logical(bool logical) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!tasks_.empty() || busy_)
            return false;
        // Logical time moves in whole milliseconds from the start, as delays and limits are given.
        if (logical && !logical_)
            logical_now_ = start_ + std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start_);
        logical_ = logical;
        return true;
    }

    // With the logical clock and nothing due now: moves time on to the next task, if it is due by
    // until. True when time moved.
    bool advance(std::optional<clock::time_point> until) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!logical_ || busy_ || tasks_.empty() || tasks_.top().due <= logical_now_ ||
                (until && tasks_.top().due > *until))
                return false;
            logical_now_ = tasks_.top().due;
        }
        wake_.notify_all();
        return true;
    }

    clock::time_point time() {
        std::lock_guard<std::mutex> guard(lock_);
        return now();
    }
    clock::time_point started() const { return start_; }
    bool logical() {
        std::lock_guard<std::mutex> guard(lock_);
        return logical_;
    }

private:
    clock::time_point now() const { return logical_ ? logical_now_ : clock::now(); }

    void loop() {
        this_thread_role = thread_role::scheduler;
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            if (tasks_.empty()) {
                wake_.wait(guard);
                continue;
            }
            if (const clock::time_point due = tasks_.top().due; due > now()) {
                // The copy, not the queue's own: adds made meanwhile may move the queue's storage.
                if (logical_)
                    wake_.wait(guard);  // until time is moved on
                else
                    wake_.wait_until(guard, due);
                continue;
            }
            auto fn = tasks_.top().fn;
            tasks_.pop();
            busy_ = true;
            guard.unlock();
            fn();
            guard.lock();
            busy_ = false;
            // A main thread waiting for the scheduler to go idle wakes now, not at its next poll.
            guard.unlock();
            wake_main();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::priority_queue<timed_task, std::vector<timed_task>, std::greater<>> tasks_;
    std::uint64_t next_order_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    bool logical_ = false;
    clock::time_point start_{};
    clock::time_point logical_now_{};
    std::thread thread_;
};

scheduler& sched() {
    static scheduler* s = new scheduler;
    return *s;
}

std::mutex& qelem_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::unordered_set<t_qelem*>& live_qelems() {
    static auto* s = new std::unordered_set<t_qelem*>;
    return *s;
}

// Takes the oldest task, if it was queued before end.
bool pop_main_task(main_task& out, std::uint64_t end) {
    auto& q = mainq();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.tasks.empty() || q.tasks.front().order >= end)
        return false;
    out = std::move(q.tasks.front());
    q.tasks.pop_front();
    if (out.qelem)
        out.qelem->pending.store(false);
    return true;
}

void run_task(main_task& task) {
    if (task.qelem)
        task.qelem->fn(task.qelem->owner);
    else
        task.fn(task.target, task.selector, static_cast<long>(task.atoms.size()), task.atoms.data());
}

// Waits until the main queue has work or the scheduler is idle, for at most the given time.
void wait_for_main_work_or_idle_scheduler(std::chrono::microseconds at_most) {
    auto& q = mainq();
    std::unique_lock<std::mutex> guard(q.lock);
    q.wake.wait_for(guard, at_most, [&] { return !q.tasks.empty() || sched().idle(); });
}

// Waits until the scheduler is idle, for at most a millisecond.
void wait_for_idle_scheduler() {
    auto& q = mainq();
    std::unique_lock<std::mutex> guard(q.lock);
    q.wake.wait_for(guard, std::chrono::milliseconds(1), [] { return sched().idle(); });
}

// Runs what is queued now, and nothing that those calls or other threads queue meanwhile, so
// that it returns however fast the queue refills; true when anything ran.
bool drain_main_queue() {
    std::uint64_t end = 0;
    {
        auto& q = mainq();
        std::lock_guard<std::mutex> guard(q.lock);
        end = q.next_order;
    }
    bool ran = false;
    main_task task;
    while (pop_main_task(task, end)) {
        run_task(task);
        ran = true;
    }
    return ran;
}


}  // namespace

thread_role current_thread_role() { return this_thread_role; }

std::string_view role_name(thread_role role) {
    switch (role) {
    case thread_role::main: return "main";
    case thread_role::scheduler: return "scheduler";
    case thread_role::other: return "other";
    }
    return "?";
}

void set_clock(clock_kind kind) {
    if (!detail::enter("set_clock", detail::thread_rule::main))
        return;
    // A task that on_scheduler waited for (an object's free, say) has run, but the scheduler may
    // not have left it yet: that is no task still scheduled.
    {
        auto& q = mainq();
        std::unique_lock<std::mutex> guard(q.lock);
        q.wake.wait_for(guard, std::chrono::seconds(1), [] { return !sched().running(); });
    }
    detail::require(sched().set_logical(kind == clock_kind::logical), "set_clock", "tasks are scheduled");
}

std::chrono::milliseconds scheduler_time() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(sched().time() - sched().started());
}

void run_until_idle(std::optional<std::chrono::milliseconds> until) {
    if (!detail::enter("run_until_idle", detail::thread_rule::main))
        return;
    std::optional<clock::time_point> deadline;
    if (until)
        deadline = later(sched().started(), *until);
    for (;;) {
        // Under the logical clock the main thread runs its queue only between the scheduler's
        // tasks, so that what a task queues runs after the whole task, the same on every run.
        if (sched().logical() && !sched().idle()) {
            wait_for_idle_scheduler();
            continue;
        }
        if (drain_main_queue())
            continue;
        if (sched().idle()) {
            // Anything the scheduler queued before going idle is in the main queue by now.
            if (drain_main_queue() || sched().advance(deadline))
                continue;
            return;
        }
        // With the wall clock, work due after the limit is left scheduled.
        if (deadline && !sched().logical() && sched().time() >= *deadline) {
            drain_main_queue();
            return;
        }
        wait_for_main_work_or_idle_scheduler(std::chrono::milliseconds(1));
    }
}

void run_queued() {
    if (detail::enter("run_queued", detail::thread_rule::main))
        drain_main_queue();
}

std::size_t queued_calls() {
    auto& q = mainq();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.tasks.size();
}

void schedule(std::function<void()> fn, std::chrono::milliseconds delay) { sched().add(std::move(fn), delay); }

void on_scheduler(const std::function<void()>& fn) {
    if (detail::on_scheduler_thread()) {
        detail::breach("on_scheduler", "waited for the scheduler on itself");
        return;
    }
    std::promise<void> done;
    sched().add([&] {
        fn();
        done.set_value();
    }, std::chrono::milliseconds{0});
    done.get_future().wait();
}

namespace detail {

constinit thread_local thread_role this_thread_role = thread_role::other;

void set_main_thread() { this_thread_role = thread_role::main; }

void start_scheduler() {
    sched().start();
    system::stop_at_exit([] { sched().stop(); });
}

std::size_t live_qelem_count() {
    std::lock_guard<std::mutex> guard(qelem_lock());
    return live_qelems().size();
}

void purge_deferred(t_object* x) {
    auto& q = mainq();
    std::lock_guard<std::mutex> guard(q.lock);
    std::erase_if(q.tasks, [x](const main_task& t) { return !t.qelem && t.target == x; });
}

void purge_qelem(t_qelem* qe) {
    auto& q = mainq();
    std::lock_guard<std::mutex> guard(q.lock);
    std::erase_if(q.tasks, [qe](const main_task& t) { return t.qelem == qe; });
}

void push_qelem(t_qelem* qe) {
    auto& q = mainq();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (qe->pending.exchange(true))
            return;
        q.push(main_task{qe->owner, nullptr, nullptr, {}, qe});
    }
    q.wake.notify_all();
}

}  // namespace detail
}  // namespace standin

using namespace standin;

extern "C" {

void defer(t_object* x, t_deferred fn, t_symbol* selector, long argc, const t_atom* argv) {
    if (!detail::enter(detail::api_call::defer) ||
        !detail::require(fn != nullptr, "defer", "no function to run") ||
        !detail::require(argc >= 0 && (argc == 0 || argv), "defer", "bad argument list") ||
        !detail::require(x == nullptr || detail::object_is_live(x), "defer", "deferred to an object that is not alive"))
        return;
    auto& q = mainq();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.push(main_task{x, fn, selector, atom_list(argv, argv + argc), nullptr});
    }
    q.wake.notify_all();
}

t_qelem* qelem_new(t_object* x, t_qelem_routine fn) {
    if (!detail::enter(detail::api_call::qelem_new) ||
        !detail::require(fn != nullptr, "qelem_new", "no function to run") ||
        !detail::require(x == nullptr || detail::object_is_live(x), "qelem_new", "owner is not a live object"))
        return nullptr;
    auto* q = new t_qelem;
    q->owner = x;
    q->fn = fn;
    std::lock_guard<std::mutex> guard(qelem_lock());
    live_qelems().insert(q);
    return q;
}

void qelem_set(t_qelem* q) {
    if (!detail::enter(detail::api_call::qelem_set))
        return;
    // Held across the push, so that qelem_free cannot free the element in between.
    std::lock_guard<std::mutex> guard(qelem_lock());
    if (detail::require(live_qelems().count(q) != 0, "qelem_set", "not a live queue element"))
        detail::push_qelem(q);
}

void qelem_free(t_qelem* q) {
    if (!detail::enter(detail::api_call::qelem_free))
        return;
    {
        std::lock_guard<std::mutex> guard(qelem_lock());
        if (!detail::require(live_qelems().erase(q) != 0, "qelem_free", "not a live queue element"))
            return;
    }
    detail::purge_qelem(q);
    delete q;
}

int systhread_ismainthread(void) {
    return detail::enter(detail::api_call::systhread_ismainthread) && detail::on_main_thread() ? 1 : 0;
}
int systhread_istimerthread(void) {
    return detail::enter(detail::api_call::systhread_istimerthread) && detail::on_scheduler_thread() ? 1 : 0;
}

}  // extern "C"
