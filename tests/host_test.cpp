// The stand-in host enforces the platform's rules: these tests break them on purpose, through
// the C API directly, and check that each breach is caught and named.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"

#include "max_api_calls.h"

#include <gtest/gtest-spi.h>

#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <utility>

namespace maxapi {
// A call of the header, as a failed case names it.
void PrintTo(const api_call_info& call, std::ostream* out) { *out << call.name; }
}  // namespace maxapi

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A class written against the C API alone, with one outlet.
struct plain_object {
    // The header must stay the first member: the code casts between t_object* and plain_object*,
    // which works only while both have the same address.
    t_object header;
    t_outlet* out;
};

// Kept at namespace scope because the creation function is a captureless lambda, passed as a plain
// function pointer, and has no other way to find its class. Null until plain_class first runs.
t_class* plain_class_made = nullptr;

// Registers the class on the first call and returns the same pointer afterwards. The check matters
// because registering it again is itself a breach, and the class outlives single tests in the
// process.
t_class* plain_class() {
    if (!plain_class_made) {
        plain_class_made = class_new(
            "hostprobe",
            [](t_symbol*, long, const t_atom*) -> t_object* {
                t_object* x = object_alloc(plain_class_made);
                // class_new was given sizeof(plain_object), so the allocated object has room for
                // this field behind the header.
                reinterpret_cast<plain_object*>(x)->out = outlet_new(x, nullptr);
                return x;
            },
            [](t_object*) {}, sizeof(plain_object));
        class_register(gensym("box"), plain_class_made);
    }
    return plain_class_made;
}

// Gives each test one live "hostprobe" box, its outlet pointer and a capture of what that outlet
// sends. A test that breaks a rule must take or clear the breaches itself, or the teardown of
// host_test fails it.
class host_rules : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        // The class has to be registered before make can find it by name.
        plain_class();
        box = make("hostprobe");
        out = reinterpret_cast<plain_object*>(box)->out;
        sent = standin::capture_outlet(box, 0);
    }

    t_object* box = nullptr;
    // A plain copy of the box's outlet pointer. It is not reset when a test frees the box, which
    // lets the tests send through an outlet that is gone.
    t_outlet* out = nullptr;
    std::shared_ptr<standin::capture> sent;
};

// The rules' tests that make calls on the scheduler thread or a thread of their own.
using host_rules_threads = host_rules;

// The breach is turned into a test failure, and EXPECT_NONFATAL_FAILURE expects that one failure
// with the given text. fail_on_breaches also clears the record, so teardown does not report the
// same breach again.
TEST_F(host_rules_threads, a_breach_fails_the_test_that_caused_it) {
    standin::on_scheduler([&] { outlet_new(box, nullptr); });
    EXPECT_NONFATAL_FAILURE(fail_on_breaches(), "outlet_new on the scheduler thread");
}

// The third send comes from a thread the platform does not know. It is dropped as well as
// recorded: the capture holds 1 and 2 but not 3.
TEST_F(host_rules_threads, an_outlet_sends_from_the_main_and_scheduler_threads_only) {
    outlet_int(out, 1);
    standin::on_scheduler([&] { outlet_int(out, 2); });
    std::thread([&] { outlet_int(out, 3); }).join();
    EXPECT_THAT(sent->texts(), ElementsAre("int 1", "int 2"));
    EXPECT_THAT(take_breaches(), ElementsAre("called from a thread other than the main and scheduler threads"));
}

// The atom count is a short, so 32768 atoms would arrive as -32768, which is the value passed
// here. The second call claims two atoms and passes none. Neither message may reach the capture.
TEST_F(host_rules, a_wrapped_atom_count_is_caught) {
    t_atom a = standin::make_long(1);
    outlet_list(out, nullptr, static_cast<short>(-32768), &a);
    outlet_anything(out, gensym("x"), 2, nullptr);
    EXPECT_THAT(sent->texts(), IsEmpty());
    EXPECT_THAT(take_breaches(), ElementsAre("atom count -32768 is negative: a list of more than 32767 atoms was passed",
                                             "atoms missing"));
}

// Freeing the box takes its outlet with it, so the old outlet pointer is refused, and so is
// freeing the box a second time. Each call adds its own breach, in call order.
TEST_F(host_rules, a_freed_object_and_its_outlets_are_caught) {
    standin::free_object(box);
    outlet_int(out, 1);
    object_free(box);
    EXPECT_THAT(take_breaches(), ElementsAre("not a live outlet", "not a live object"));
}

// A post that names a freed object is the external's use after free: the line is refused, and
// the breach names the call.
TEST_F(host_rules, a_post_for_a_freed_object_is_caught_and_posts_nothing) {
    t_object* other = make("hostprobe");
    standin::free_object(box);
    standin::clear_console();
    object_post(box, "late post");
    object_warn(box, "late warning");
    object_error(box, "late error");
    // Contrast cases: a live object posts under its class name, and a null object is allowed and
    // prints as "(no object)". Neither adds a breach.
    object_post(other, "live");
    object_post(nullptr, "of no object");
    EXPECT_THAT(console(), ElementsAre("post hostprobe: live", "post (no object): of no object"));
    // take_breaches returns just what was broken. The text from describe also holds the call and
    // the thread, so the breaches are collected and cleared by hand here.
    std::vector<std::string> broken;
    for (const auto& b : standin::breaches())
        broken.push_back(b.describe());
    standin::clear_breaches();
    EXPECT_THAT(broken, ElementsAre("not a live object (object_post on the main thread)",
                                    "not a live object (object_warn on the main thread)",
                                    "not a live object (object_error on the main thread)"));
}

TEST_F(host_rules, a_late_send_through_an_outlet_whose_slot_is_reused_reaches_nobody) {
    standin::free_object(box);
    // More outlets than the host holds slots for: one of them takes the freed outlet's slot.
    std::vector<std::shared_ptr<standin::capture>> heard;
    // The slot count is read once, before the loop, and the loop runs one time more than that:
    // with 7 slots it makes 8 boxes. The captures are kept so that each new outlet can be checked
    // for a stray message.
    for (std::size_t made = 0, slots = standin::held_handles().outlets; made <= slots; ++made)
        heard.push_back(standin::capture_outlet(make("hostprobe"), 0));
    // This is the old pointer, whose slot now serves another box. It must be recognised as dead
    // and not deliver to the new owner.
    outlet_int(out, 1);
    for (const auto& h : heard)
        EXPECT_THAT(h->texts(), IsEmpty());
    EXPECT_THAT(take_breaches(), ElementsAre("not a live outlet"));
}

// A flood of breaches from several threads at once: the record keeps the first ones with what and
// where, as many as it keeps and no more, and counts every one.
TEST_F(host_rules_threads, a_flood_of_breaches_keeps_the_first_and_counts_them_all) {
    // Twenty times the number of kept records, so the main thread's share alone overfills the
    // record before the other threads start. That makes the kept entries predictable however the
    // threads are timed later.
    constexpr long per_thread = 20 * static_cast<long>(standin::kept_breaches);
    // The first breaches come from the main thread alone: sends to inlets the box lacks.
    for (long inlet = 1; inlet <= per_thread; ++inlet)
        standin::send(box, "bang", {}, inlet);
    std::vector<std::thread> flooding;
    for (int n = 0; n < 2; ++n)
        flooding.emplace_back([&] {
            for (long i = 0; i < per_thread; ++i)
                outlet_int(out, i);
        });
    for (auto& t : flooding)
        t.join();
    const auto kept = standin::breaches();
    ASSERT_EQ(kept.size(), standin::kept_breaches);
    // Entry 0 names inlet 1, entry 1 names inlet 2 and so on, which shows that the earliest
    // breaches are kept and in order.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].describe(), "no inlet " + std::to_string(i + 1) + " (dispatch on the main thread)");
    // One share comes from the main thread and two from the flooding threads, so the count
    // includes breaches that were not kept.
    EXPECT_EQ(standin::breach_count(), static_cast<std::size_t>(3 * per_thread));
    EXPECT_THAT(sent->texts(), IsEmpty());
    standin::clear_breaches();
    EXPECT_EQ(standin::breach_count(), 0u);
    EXPECT_THAT(standin::breaches(), IsEmpty());
}

// A refused call also has to return a failure value, here null, so that the caller can notice. The
// expectation runs inside the scheduler task, where the result is available.
TEST_F(host_rules_threads, main_thread_calls_are_refused_elsewhere) {
    standin::on_scheduler([] { EXPECT_EQ(class_new("late", nullptr, nullptr, 0), nullptr); });
    EXPECT_THAT(take_breaches(), ElementsAre("called off the main thread"));
}

// SetUp has already registered the class, so this one extra call is the second registration. It
// must return an error as well as record the breach.
TEST_F(host_rules, a_class_registers_once) {
    EXPECT_NE(class_register(gensym("box"), plain_class()), MAX_ERR_NONE);
    EXPECT_THAT(take_breaches(), ElementsAre("class \"hostprobe\" registered twice"));
}

// A class that is not registered yet, which takes methods and attributes.
t_class* unregistered_class() {
    // Builds a new class on each call, so a case starts without methods or attributes left by
    // another. The creation function returns null because the cases make no box from it.
    return class_new("unregisteredprobe", [](t_symbol*, long, const t_atom*) -> t_object* { return nullptr; },
                     [](t_object*) {}, sizeof(plain_object));
}

t_atom_long no_method(t_object*, t_symbol*, long, const t_atom*) { return 0; }

// A minimal attribute whose getter writes no atoms and whose setter accepts anything. The cases
// test how it is added, not what it does.
const t_attr_decl level_attribute{"level", "long", "level", 0, nullptr,
                                  [](t_object*, t_symbol*, t_atom*, long) -> long { return 0; },
                                  [](t_object*, t_symbol*, long, const t_atom*) -> t_max_err { return MAX_ERR_NONE; }};

// A call that breaks a rule whose breach names what it was given: the call is refused.
struct named_breach_case : named_case {
    // Receives the fixture's box; cases about classes ignore it. Any check on the return value
    // sits inside the call, while the breach text is compared by the test body.
    std::function<void(t_object* box)> call;
    std::string breach;
};

class named_breaches : public host_rules, public testing::WithParamInterface<named_breach_case> {};

TEST_P(named_breaches, refuse_the_call_and_say_what_it_was_given) {
    GetParam().call(box);
    EXPECT_THAT(take_breaches(), ElementsAre(GetParam().breach));
}

// Where a case adds something twice, the first call must pass without a breach, since exactly one
// is expected; the second call breaks the rule. "hostprobe" has one outlet and one inlet, both
// numbered 0, so a cord from outlet 2 or to inlet 4 has nothing to join.
INSTANTIATE_TEST_SUITE_P(
    rules, named_breaches,
    testing::Values(
        named_breach_case{{"a_method_added_twice"},
                          [](t_object*) {
                              t_class* c = unregistered_class();
                              class_addmethod(c, "bang", no_method, ATOM_NOTHING);
                              EXPECT_NE(class_addmethod(c, "bang", no_method, ATOM_NOTHING), MAX_ERR_NONE);
                          },
                          "method \"bang\" added twice"},
        named_breach_case{{"an_attribute_added_twice"},
                          [](t_object*) {
                              t_class* c = unregistered_class();
                              class_addattr(c, &level_attribute);
                              EXPECT_NE(class_addattr(c, &level_attribute), MAX_ERR_NONE);
                          },
                          "attribute \"level\" added twice"},
        named_breach_case{{"assist_added_twice"},
                          [](t_object*) {
                              t_class* c = unregistered_class();
                              const t_assist_method assist = [](t_object*, long, long, char*, size_t) {};
                              class_addassist(c, assist);
                              EXPECT_NE(class_addassist(c, assist), MAX_ERR_NONE);
                          },
                          "assist added twice"},
        named_breach_case{{"a_method_added_after_registration"},
                          [](t_object*) { EXPECT_NE(class_addmethod(plain_class(), "late", no_method, ATOM_ANY), MAX_ERR_NONE); },
                          "class already registered"},
        named_breach_case{{"a_cord_from_no_outlet"},
                          [](t_object* box) { standin::connect(box, 2, box); },
                          "no outlet 2"},
        named_breach_case{{"a_cord_to_no_inlet"},
                          [](t_object* box) { standin::connect(box, 0, box, 4); },
                          "no inlet 4"}),
    case_name{});

// The inner call would wait for the scheduler to become free while the scheduler waits for that
// call to return. The host refuses it and does not run the inner task, so ran stays false.
TEST_F(host_rules_threads, the_scheduler_never_waits_for_itself) {
    bool ran = false;
    standin::on_scheduler([&] { standin::on_scheduler([&] { ran = true; }); });
    EXPECT_FALSE(ran);
    EXPECT_THAT(take_breaches(), ElementsAre("waited for the scheduler on itself"));
}

TEST_F(host_rules_threads, deferred_calls_run_on_the_main_thread_in_order_and_die_with_their_object) {
    // Static because the deferred function is a plain function pointer and can capture nothing. It
    // is cleared at the start since it keeps its contents if the test runs again in the same
    // process.
    static std::vector<std::string> ran;
    ran.clear();
    t_deferred record = [](t_object*, t_symbol* s, long argc, const t_atom* argv) {
        ran.push_back(std::string(s->name) + " " + standin::atoms_text(argv, argc) +
                      (systhread_ismainthread() ? " main" : " elsewhere"));
    };
    t_object* other = make("hostprobe");
    const t_atom args[2] = {standin::make_long(1), standin::make_sym("two")};
    standin::on_scheduler([&] {
        defer(box, record, gensym("first"), 2, args);
        defer(other, record, gensym("gone"), 0, nullptr);
        defer(box, record, gensym("second"), 0, nullptr);
    });
    // The call for this object is already queued but has not run. Freeing the object must drop
    // that call and leave the ones queued around it in their order.
    standin::free_object(other);
    EXPECT_THAT(ran, IsEmpty());
    standin::run_until_idle();
    // "second" was queued without atoms, so their text is empty and two spaces stand before
    // "main".
    EXPECT_THAT(ran, ElementsAre("first 1 two main", "second  main"));
}

TEST_F(host_rules_threads, a_queue_element_set_twice_runs_once_and_not_after_it_is_freed) {
    static int runs = 0;
    runs = 0;
    t_qelem* q = qelem_new(box, [](t_object*) { ++runs; });
    standin::on_scheduler([&] {
        // The element is set twice before the main thread gets to it, and both requests merge into
        // one run.
        qelem_set(q);
        qelem_set(q);
    });
    standin::run_until_idle();
    EXPECT_EQ(runs, 1);
    // Here the element is set and then freed before the queue runs. The pending run must be
    // dropped, so the count stays at 1.
    qelem_set(q);
    qelem_free(q);
    standin::run_until_idle();
    EXPECT_EQ(runs, 1);
}

// Under the logical clock the main thread runs what a scheduler task queued for it only once the
// task has ended, so a patch plays the same however the two threads happen to be timed: a message
// box "set other, bang" fired by a metro bangs before the deferred set takes effect, every run.
TEST_F(host_rules_threads, under_the_logical_clock_a_scheduler_task_ends_before_the_main_thread_runs_what_it_queued) {
    // The mutex guards order because "task ended" is written on the scheduler thread and the
    // deferred call on the main thread. If the host let the two overlap, the test should show a
    // wrong order, not a data race.
    static std::mutex order_lock;
    static std::vector<std::string> order;
    order.clear();
    const auto record = [](const char* what) {
        std::lock_guard<std::mutex> guard(order_lock);
        order.push_back(what);
    };
    // Finishes earlier work first, so that nothing is running or queued when the clock changes.
    standin::run_until_idle();
    standin::set_clock(standin::clock_kind::logical);
    // The deferred call is queued at the start of the task, well before the task ends. A main
    // thread that did not wait would therefore record "deferred call" first.
    standin::schedule([this, record] {
        defer(box, [](t_object*, t_symbol*, long, const t_atom*) {
            std::lock_guard<std::mutex> guard(order_lock);
            order.push_back("deferred call");
        }, gensym("set"), 0, nullptr);
        // Time enough for a main thread that does not wait to run the call before the task ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        record("task ended");
    }, std::chrono::milliseconds(10));
    standin::run_until_idle();
    // Puts the wall clock back so that the tests that follow do not run under the logical one.
    standin::set_clock(standin::clock_kind::wall);
    EXPECT_THAT(order, ElementsAre("task ended", "deferred call"));
}

// A call that queues itself again as it runs: run_queued runs what was queued when it was called,
// so each call runs one round and returns, however long the chain.
struct requeue_case : named_case {
    std::function<void(t_object* owner)> start;  // queues the first round; each round queues the next
};

// Larger than the three single calls the test makes, so the chain is still going when
// run_until_idle takes over and runs the remaining 47 rounds.
constexpr int requeue_rounds = 50;
int requeue_runs = 0;
// Stays null in the deferred-call case. In the other case it lets the callback, which can capture
// nothing, set its own element again.
t_qelem* requeue_element = nullptr;

void defer_next_round(t_object* owner) {
    // Counts the round first and queues another only while the count is below the limit. Round 49
    // queues round 50, which queues nothing, so the chain ends.
    defer(owner, [](t_object* x, t_symbol*, long, const t_atom*) {
        if (++requeue_runs < requeue_rounds)
            defer_next_round(x);
    }, gensym("round"), 0, nullptr);
}

class run_queued_rounds : public host_rules, public testing::WithParamInterface<requeue_case> {};

// A run_queued that also took calls added during its own run would finish all 50 rounds at once
// and fail at the first count. run_until_idle, in contrast, goes on until nothing is left.
TEST_P(run_queued_rounds, a_call_queued_while_it_runs_waits_for_the_next_call) {
    requeue_runs = 0;
    GetParam().start(box);
    for (int call = 1; call <= 3; ++call) {
        standin::run_queued();
        EXPECT_EQ(requeue_runs, call);
    }
    standin::run_until_idle();
    EXPECT_EQ(requeue_runs, requeue_rounds);
    // The global is set to null as the element is freed, so a later case does not find a stale
    // pointer and free it again.
    if (requeue_element)
        qelem_free(std::exchange(requeue_element, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    cases, run_queued_rounds,
    testing::Values(requeue_case{{"deferred_call"}, [](t_object* owner) { defer_next_round(owner); }},
                    requeue_case{{"queue_element"}, [](t_object* owner) {
                                     // The pointer is stored before the element is set for the
                                     // first time, so the callback finds it when it runs.
                                     requeue_element = qelem_new(owner, [](t_object*) {
                                         if (++requeue_runs < requeue_rounds)
                                             qelem_set(requeue_element);
                                     });
                                     qelem_set(requeue_element);
                                 }}),
    case_name());

// Tasks added one by one while the scheduler waits for the first one's time, each add growing
// its queue, which moves the queue's storage again and again under the waiting scheduler.
using host_scheduler_threads = host_test;

TEST_F(host_scheduler_threads, tasks_added_while_it_waits_run_in_time_order) {
    constexpr int added = 200;
    std::mutex lock;
    std::vector<int> ran;
    auto task = [&](int n) {
        // n is captured by value because the task runs after this call has returned. The list and
        // its lock live in the test body, which waits for the tasks to finish, so references to
        // them stay valid.
        return [&, n] {
            std::lock_guard<std::mutex> guard(lock);
            ran.push_back(n);
        };
    };
    standin::schedule(task(0), std::chrono::milliseconds(100));
    for (int n = 1; n <= added; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // the scheduler is back in its wait
        // The delay is the same each time but starts from a later moment, so due times rise with n
        // and the expected order is 0 to 200. The pauses add up to at least 20 ms, and the adding
        // starts well before the first task is due.
        standin::schedule(task(n), std::chrono::milliseconds(100));
    }
    standin::run_until_idle();
    std::vector<int> expected(added + 1);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
}

// What on_scheduler waited for has run, but the scheduler may still be leaving it (as when a freed
// timed object waits for its last firing): the clock may be set at once all the same.
TEST_F(host_scheduler_threads, the_clock_is_set_at_once_after_on_scheduler_returns) {
    // Many rounds, because the moment in which the scheduler is still leaving its task is short
    // and easily missed. Odd rounds choose the wall clock and even rounds the logical one, so
    // consecutive rounds switch between them.
    for (int round = 0; round < 2000; ++round) {
        standin::on_scheduler([] {});
        standin::set_clock(round % 2 ? standin::clock_kind::wall : standin::clock_kind::logical);
    }
    standin::set_clock(standin::clock_kind::wall);
    EXPECT_THAT(standin::breaches(), testing::IsEmpty());
}

// A class with three inlets whose methods tell what reached them and at which inlet: "<method>@<inlet>",
// then the message. Its "anything" method takes every selector it has no method or attribute for.
t_class* inlet_class_made = nullptr;

// Packs a message into one outgoing message whose selector names the method and the inlet. For
// "foo 1 two" at inlet 1 the outlet sends "anything@1 foo 1 two". A null selector is left out of
// the atoms. It asks for the current inlet, so it may be called only while a method of x is
// handling a message.
void tell(t_object* x, const std::string& what, t_symbol* selector, long argc, const t_atom* argv) {
    standin::atom_list atoms;
    if (selector)
        atoms.push_back(standin::make_sym(selector->name));
    atoms.insert(atoms.end(), argv, argv + argc);
    outlet_anything(reinterpret_cast<plain_object*>(x)->out, gensym((what + "@" + std::to_string(object_getinlet(x))).c_str()),
                    static_cast<short>(atoms.size()), atoms.data());
}

// Creates and registers the class on the first call and returns it afterwards. The global is set
// after registration, which is early enough because the creation function reads it only when a box
// is made.
t_class* inlet_class() {
    if (inlet_class_made)
        return inlet_class_made;
    t_class* c = class_new(
        "inletprobe",
        [](t_symbol*, long, const t_atom*) -> t_object* {
            t_object* x = object_alloc(inlet_class_made);
            reinterpret_cast<plain_object*>(x)->out = outlet_new(x, nullptr);
            // Adds two inlets to the left one a box already has, giving inlets 0, 1 and 2.
            object_addinlets(x, 2);
            return x;
        },
        [](t_object*) {}, sizeof(plain_object));
    class_addmethod(c, "int", [](t_object* x, t_symbol*, long argc, const t_atom* argv) -> t_atom_long {
        tell(x, "int", nullptr, argc, argv);
        return 0;
    }, ATOM_LONG);
    class_addmethod(c, "anything", [](t_object* x, t_symbol* selector, long argc, const t_atom* argv) -> t_atom_long {
        tell(x, "anything", selector, argc, argv);
        return 0;
    }, ATOM_ANY);
    // Sends "ping" downstream first: the inlet it tells afterwards is still its own.
    class_addmethod(c, "relay", [](t_object* x, t_symbol*, long, const t_atom*) -> t_atom_long {
        // The message is handled downstream before this call returns, possibly by another box of
        // this class at a different inlet. The tell that follows checks that the current inlet is
        // restored afterwards.
        outlet_anything(reinterpret_cast<plain_object*>(x)->out, gensym("ping"), 0, nullptr);
        tell(x, "relay", nullptr, 0, nullptr);
        return 0;
    }, ATOM_NOTHING);
    // An internal method, there to show that a patch cannot call it and that its name does not
    // fall through to "anything" either.
    class_addmethod(c, "secret", [](t_object*, t_symbol*, long, const t_atom*) -> t_atom_long { return 0; }, ATOM_INTERNAL);
    const t_attr_decl level{"level", "long", "Level", 1, nullptr,
                            [](t_object*, t_symbol*, t_atom*, long) -> long { return 0; },
                            [](t_object* x, t_symbol*, long argc, const t_atom* argv) -> t_max_err {
                                // The setter reports like a method does, which makes it visible
                                // that "level 3" went to the attribute and not to "anything".
                                tell(x, "level", nullptr, argc, argv);
                                return MAX_ERR_NONE;
                            }};
    class_addattr(c, &level);
    class_register(gensym("box"), c);
    inlet_class_made = c;
    return c;
}

class inlets : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        inlet_class();
        box = make("inletprobe");
        heard = standin::capture_outlet(box, 0);
    }

    t_object* box = nullptr;
    std::shared_ptr<standin::capture> heard;
};

// Inlets used from the scheduler thread or a thread of the test's own.
using inlets_threads = inlets;

struct routing_case : named_case {
    std::string message;
    // The inlet the message is sent to, counted from 0 at the left; the part after "@" in heard
    // must match it.
    long inlet;
    std::vector<std::string> heard;
    std::vector<std::string> console;
};

class message_routing : public inlets, public testing::WithParamInterface<routing_case> {};

TEST_P(message_routing, reaches_the_method_for_its_selector_and_tells_its_inlet) {
    const routing_case& c = GetParam();
    standin::send_text(box, c.message, c.inlet);
    EXPECT_THAT(heard->texts(), testing::ElementsAreArray(c.heard));
    EXPECT_THAT(console(), testing::ElementsAreArray(c.console));
}

// A method or attribute with the message's name wins; other selectors go to "anything" with the
// selector as first atom. A bang and a list have no method of their own here, so "1 2" arrives as
// "list 1 2". The internal method is the exception: its name is refused with a console error and
// nothing is heard.
INSTANTIATE_TEST_SUITE_P(
    cases, message_routing,
    testing::Values(routing_case{"a_method_at_the_left_inlet", "7", 0, {"int@0 7"}, {}},
                    routing_case{"a_method_at_the_right_inlet", "7", 2, {"int@2 7"}, {}},
                    routing_case{"an_attribute_before_anything", "level 3", 1, {"level@1 3"}, {}},
                    routing_case{"anything_for_an_unknown_selector", "foo 1 two", 1, {"anything@1 foo 1 two"}, {}},
                    routing_case{"anything_for_a_bang", "bang", 0, {"anything@0 bang"}, {}},
                    routing_case{"anything_for_a_list", "1 2", 2, {"anything@2 list 1 2"}, {}},
                    routing_case{"anything_for_its_own_name", "anything 4", 0, {"anything@0 anything 4"}, {}},
                    routing_case{"no_internal_method_for_a_patch", "secret", 0, {},
                                 {"error inletprobe: doesn't understand \"secret\""}}),
    case_name{});

TEST_F(inlets, number_from_0_at_the_left_and_take_cords) {
    EXPECT_EQ(standin::inlet_count(box), 3u);
    t_object* upstream = make("inletprobe");
    standin::connect(upstream, 0, box, 2);
    // upstream handles "relay" at its inlet 1 and first sends "ping" to inlet 2 of box, which
    // tells "anything@2 ping". Then upstream tells "relay@1", still its own inlet, and box
    // receives that as a message at inlet 2.
    standin::send_text(upstream, "relay", 1);
    EXPECT_THAT(heard->texts(), ElementsAre("anything@2 ping", "anything@2 relay@1"));
    // Three inlets are numbered 0 to 2, so 3 is the first number out of range.
    standin::send_text(box, "x", 3);
    EXPECT_THAT(take_breaches(), ElementsAre("no inlet 3"));
}

TEST_F(inlets_threads, a_message_on_the_scheduler_thread_tells_its_inlet_there) {
    standin::on_scheduler([&] { standin::send_text(box, "foo", 1); });
    ASSERT_EQ(heard->messages().size(), 1u);
    EXPECT_EQ(heard->messages()[0].text(), "anything@1 foo");
    EXPECT_EQ(heard->messages()[0].thread, standin::thread_role::scheduler);
}

TEST_F(inlets_threads, the_inlet_of_a_message_is_asked_only_while_a_method_handles_one) {
    // No message is being handled, so there is no inlet to report: the call returns 0 and records
    // a breach. From a foreign thread the thread rule is the one reported instead.
    EXPECT_EQ(object_getinlet(box), 0);
    std::thread([&] { object_getinlet(box); }).join();
    EXPECT_THAT(take_breaches(), ElementsAre("no method of the object is handling a message on this thread",
                                             "called from a thread other than the main and scheduler threads"));
}

// Both refused calls must leave the count at 3, which is checked before the valid call raises it
// to 4.
TEST_F(inlets_threads, are_added_on_the_main_thread_only_and_never_fewer) {
    standin::on_scheduler([&] { EXPECT_NE(object_addinlets(box, 1), MAX_ERR_NONE); });
    EXPECT_NE(object_addinlets(box, -1), MAX_ERR_NONE);
    EXPECT_EQ(standin::inlet_count(box), 3u);
    EXPECT_EQ(object_addinlets(box, 1), MAX_ERR_NONE);
    EXPECT_EQ(standin::inlet_count(box), 4u);
    EXPECT_THAT(take_breaches(), ElementsAre("called off the main thread", "cannot add -1 inlets"));
}

// "anything" receives whatever selector and atoms come in, so declaring it with a narrower type is
// refused when the method is added, before any message is sent.
TEST_F(inlets, the_anything_method_takes_any_atoms) {
    t_class* c = class_new("narrowprobe", [](t_symbol*, long, const t_atom*) -> t_object* { return nullptr; },
                           [](t_object*) {}, sizeof(t_object));
    const t_method ignore = [](t_object*, t_symbol*, long, const t_atom*) -> t_atom_long { return 0; };
    EXPECT_NE(class_addmethod(c, "anything", ignore, ATOM_LONG), MAX_ERR_NONE);
    EXPECT_THAT(take_breaches(), ElementsAre("the \"anything\" method takes any atoms (ATOM_ANY)"));
}

TEST(host_symbols_threads, interning_from_many_threads_gives_one_symbol_per_text) {
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread fills its own set, so no lock is needed and
    // a race could only come from gensym itself.
    std::vector<std::set<t_symbol*>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] {
            // Each thread asks for 50 names ten times over. Equal sets of pointers show that the
            // threads were given the same symbols, and a size of 50 shows that no name got a
            // second one.
            for (int i = 0; i < 500; ++i)
                seen[static_cast<std::size_t>(t)].insert(gensym(("sym" + std::to_string(i % 50)).c_str()));
        });
    for (auto& th : threads)
        th.join();
    for (const auto& s : seen)
        EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0].size(), 50u);
    EXPECT_STREQ(gensym("sym7")->name, "sym7");
    // A null text is accepted and gives the same symbol as an empty one.
    EXPECT_EQ(gensym(nullptr), gensym(""));
}

TEST(host_atoms, text_parses_into_typed_atoms) {
    // The text covers the less obvious cases: an exponent makes 1e3 a float, "@max" is an ordinary
    // symbol, and ";," splits into two markers without a space between them.
    const auto atoms = standin::parse_atoms("tallyend 3 -2.5 @max 1e3 ;, x");
    std::vector<int> types;
    for (const auto& a : atoms)
        types.push_back(a.type);
    EXPECT_THAT(types, ElementsAre(ATOM_SYM, ATOM_LONG, ATOM_FLOAT, ATOM_SYM, ATOM_FLOAT, ATOM_SEMI, ATOM_COMMA, ATOM_SYM));
    EXPECT_EQ(standin::atoms_text(atoms), "tallyend 3 -2.500000 @max 1000.000000 ; , x");
}

// Converting 1e300 or NaN to a 64-bit integer directly is undefined behaviour in C++, so the
// accessors have to handle these values themselves. Too large or too small gives the nearest
// limit, and NaN or a symbol gives 0. Asking a float for its symbol gives the empty symbol.
TEST(host_atoms, conversions_saturate_instead_of_overflowing) {
    const t_atom big = standin::make_float(1e300);
    EXPECT_EQ(atom_getlong(&big), INT64_MAX);
    const t_atom nan = standin::make_float(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(atom_getlong(&nan), 0);
    const t_atom small = standin::make_float(-1e300);
    EXPECT_EQ(atom_getlong(&small), INT64_MIN);
    const t_atom sym = standin::make_sym("x");
    EXPECT_EQ(atom_getlong(&sym), 0);
    EXPECT_EQ(atom_getsym(&big), gensym(""));
}

// Every function of the API header that a thread may not call, called from a thread its tag
// forbids: a [main-thread] call from the scheduler thread, a [main or scheduler] call from a thread
// of the test's own. Each makes exactly one breach, which names it. The arguments are never looked
// at, since the gate refuses the call first.
using wrong_thread_call = std::function<void(t_object* live)>;

// Keyed by function name, so the parameterised test can look up the call for each entry of the
// header's list. A newly restricted function needs an entry here, or the coverage test below
// fails.
const std::map<std::string, wrong_thread_call>& wrong_thread_calls() {
    static const std::map<std::string, wrong_thread_call> calls = {
        {"class_new", [](t_object*) { class_new("late", nullptr, nullptr, 0); }},
        {"class_addmethod", [](t_object*) { class_addmethod(plain_class(), "late", nullptr, ATOM_ANY); }},
        {"class_addassist", [](t_object*) { class_addassist(plain_class(), nullptr); }},
        {"class_addattr", [](t_object*) { class_addattr(plain_class(), nullptr); }},
        {"class_register", [](t_object*) { class_register(gensym("box"), plain_class()); }},
        {"object_alloc", [](t_object*) { object_alloc(plain_class()); }},
        {"object_free", [](t_object* x) { object_free(x); }},
        {"object_listen", [](t_object* x) { object_listen(x, x); }},
        {"attr_args_process", [](t_object* x) { attr_args_process(x, 0, nullptr); }},
        {"object_addinlets", [](t_object* x) { object_addinlets(x, 1); }},
        {"object_getinlet", [](t_object* x) { object_getinlet(x); }},
        {"qelem_new", [](t_object* x) { qelem_new(x, [](t_object*) {}); }},
        {"qelem_free", [](t_object*) { qelem_free(nullptr); }},
        {"outlet_new", [](t_object* x) { outlet_new(x, nullptr); }},
        {"outlet_int", [](t_object*) { outlet_int(nullptr, 1); }},
        {"outlet_list", [](t_object*) { outlet_list(nullptr, nullptr, 0, nullptr); }},
        {"outlet_anything", [](t_object*) { outlet_anything(nullptr, gensym("late"), 0, nullptr); }},
        {"buffer_ref_new", [](t_object* x) { buffer_ref_new(x, gensym("late")); }},
        {"buffer_ref_set", [](t_object*) { buffer_ref_set(nullptr, gensym("late")); }},
        {"buffer_ref_notify", [](t_object*) { buffer_ref_notify(nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"buffer_view", [](t_object*) { buffer_view(nullptr); }},
        {"locatefile_extended", [](t_object*) {
             char name[MAX_PATH_CHARS] = "late";
             short path = 0;
             t_fourcc type = 0;
             locatefile_extended(name, &path, &type, nullptr, 0);
         }},
        {"typelist_make", [](t_object*) {
             t_fourcc types[TYPELIST_SIZE] = {};
             short count = 0;
             typelist_make(types, TYPELIST_EXTERNALS, &count);
         }},
        {"path_getpath", [](t_object*) {
             short folder = 0;
             path_getpath(1, "late", &folder);
         }},
        {"path_nameconform", [](t_object*) {
             char out[MAX_PATH_CHARS] = "";
             path_nameconform("/late", out, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
         }},
        {"path_frompathname", [](t_object*) {
             short path = 0;
             char file[MAX_PATH_CHARS] = "";
             path_frompathname("/late", &path, file);
         }},
        {"path_createfolder", [](t_object*) {
             short folder = 0;
             path_createfolder(1, "late", &folder);
         }},
        {"path_getfilemoddate", [](t_object*) {
             t_file_date date = 0;
             path_getfilemoddate("late", 1, &date);
         }},
        {"path_getmoddate", [](t_object*) {
             t_file_date date = 0;
             path_getmoddate(1, &date);
         }},
        {"path_toabsolutesystempath", [](t_object*) {
             char out[MAX_PATH_CHARS] = "";
             path_toabsolutesystempath(1, "late", out);
         }},
    };
    return calls;
}

// Leaves out the functions that any thread may call, since no thread is wrong for them. Both the
// coverage test and the parameterised test draw on this list, so they agree on what is restricted.
std::vector<maxapi::api_call_info> restricted_api_calls() {
    std::vector<maxapi::api_call_info> out;
    for (const auto& call : maxapi::api_calls)
        if (call.rule != maxapi::thread_rule::any)
            out.push_back(call);
    return out;
}

// Comparing whole sets catches both directions: a restricted function without an entry, and an
// entry whose function is not restricted.
TEST(wrong_thread_table, covers_exactly_the_calls_the_header_restricts) {
    std::set<std::string> restricted;
    for (const auto& call : restricted_api_calls())
        restricted.insert(call.name);
    std::set<std::string> tabled;
    for (const auto& [name, call] : wrong_thread_calls())
        tabled.insert(name);
    EXPECT_EQ(tabled, restricted);
}

class called_from_forbidden_threads : public host_rules,
                                      public testing::WithParamInterface<maxapi::api_call_info> {};

TEST_P(called_from_forbidden_threads, breaks_one_rule_that_names_the_call) {
    const std::string name = GetParam().name;
    const auto found = wrong_thread_calls().find(name);
    ASSERT_NE(found, wrong_thread_calls().end()) << name << " has no wrong-thread call in the table";
    const auto call = [&] { found->second(box); };
    // A main-thread function is tried from the scheduler, which is a thread the platform knows but
    // this rule forbids. The others accept the scheduler, so they need a thread of the test's own.
    if (GetParam().rule == maxapi::thread_rule::main)
        standin::on_scheduler(call);
    else
        std::thread(call).join();
    const auto broken = standin::breaches();
    // Cleared before the assertions, so that a failed one does not leave breaches for teardown to
    // report a second time.
    standin::clear_breaches();
    ASSERT_EQ(broken.size(), 1u);
    // The 4 is the length of " on ". For "qelem_new" the first 13 characters must be "qelem_new on
    // ", so a longer function name that merely starts the same way does not pass.
    EXPECT_EQ(broken[0].where.substr(0, name.size() + 4), name + " on ");
    EXPECT_THAT(broken[0].what, testing::StartsWith("called "));
}

INSTANTIATE_TEST_SUITE_P(api, called_from_forbidden_threads, testing::ValuesIn(restricted_api_calls()),
                         [](const testing::TestParamInfo<maxapi::api_call_info>& call) {
                             // Names each case after its function, so a failure shows directly
                             // which call was not refused properly.
                             return std::string(call.param.name);
                         });

}  // namespace
