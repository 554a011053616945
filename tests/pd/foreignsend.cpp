// [foreignsend <receive name>]: a Pd external of the tests that sends messages to a receive name
// from a thread of its own, as a Pd external with a worker thread does: each message under Pd's
// lock. Every message it gets but "start" and "wait" is kept as a step; "wait" keeps a pause;
// "start" plays the steps from a new thread. At a pause the thread waits until Pd's thread has run
// the clocks set so far, which include whatever the steps before queued for it; once the clocks set
// after the last step have run, the object bangs its outlet on Pd's thread.
#include <m_pd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct step {
    t_symbol* selector;  // NULL for a pause
    std::vector<t_atom> args;
};

struct foreignsend {
    t_object header;
    t_symbol* target;
    t_outlet* done;
    t_clock* caught_up;
    t_clock* finished;
    std::vector<step>* steps;
    std::thread* worker;
    std::mutex* lock;
    std::condition_variable* woken;
    bool pd_caught_up;
};

t_class* foreignsend_class = nullptr;

// On Pd's thread, once every clock set before it has run.
void catch_up(foreignsend* x) {
    {
        std::lock_guard<std::mutex> guard(*x->lock);
        x->pd_caught_up = true;
    }
    x->woken->notify_one();
}

void wait_for_pd(foreignsend* x) {
    std::unique_lock<std::mutex> guard(*x->lock);
    x->pd_caught_up = false;
    guard.unlock();
    sys_lock();
    clock_delay(x->caught_up, 0);
    sys_unlock();
    guard.lock();
    x->woken->wait(guard, [x] { return x->pd_caught_up; });
}

void play(foreignsend* x) {
    for (step& s : *x->steps) {
        if (!s.selector) {
            wait_for_pd(x);
            continue;
        }
        sys_lock();
        if (x->target->s_thing)
            pd_typedmess(x->target->s_thing, s.selector, static_cast<int>(s.args.size()), s.args.data());
        sys_unlock();
    }
    sys_lock();
    clock_delay(x->finished, 0);
    sys_unlock();
}

// On Pd's thread, after whatever the last steps queued: the thread is done but for returning.
void finish(foreignsend* x) {
    x->worker->join();
    outlet_bang(x->done);
}

void* foreignsend_new(t_symbol* target) {
    auto* x = reinterpret_cast<foreignsend*>(pd_new(foreignsend_class));
    x->target = target;
    x->done = outlet_new(&x->header, &s_bang);
    x->caught_up = clock_new(x, reinterpret_cast<t_method>(&catch_up));
    x->finished = clock_new(x, reinterpret_cast<t_method>(&finish));
    x->steps = new std::vector<step>;
    x->worker = new std::thread;
    x->lock = new std::mutex;
    x->woken = new std::condition_variable;
    x->pd_caught_up = false;
    return x;
}

void foreignsend_free(foreignsend* x) {
    if (x->worker->joinable())
        x->worker->join();
    clock_free(x->caught_up);
    clock_free(x->finished);
    delete x->woken;
    delete x->lock;
    delete x->worker;
    delete x->steps;
}

void foreignsend_anything(foreignsend* x, t_symbol* selector, int argc, t_atom* argv) {
    static t_symbol* const start = gensym("start");
    static t_symbol* const pause = gensym("wait");
    if (selector == pause)
        x->steps->push_back({nullptr, {}});
    else if (selector != start)
        x->steps->push_back({selector, std::vector<t_atom>(argv, argv + argc)});
    else if (!x->worker->joinable())
        *x->worker = std::thread(&play, x);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void foreignsend_setup(void) {
    foreignsend_class = class_new(gensym("foreignsend"), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(&foreignsend_new)),
                                  reinterpret_cast<t_method>(&foreignsend_free), sizeof(foreignsend), CLASS_DEFAULT,
                                  A_DEFSYMBOL, A_NULL);
    class_addanything(foreignsend_class, reinterpret_cast<t_method>(&foreignsend_anything));
}
