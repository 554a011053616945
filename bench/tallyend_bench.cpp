// What a bang and "max 5" cost in tallyend, against the same counting with no object layer
// (plaincount), what the host's checked dispatch costs alone, and what deferring a bang from the
// scheduler thread to the main thread costs; and the size of each object of the package.
#include "bench_paths.h"
#include "bench_report.h"
#include "standin/atoms.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"
#include "standin/threads.h"
#include "package_externals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the left outlets sent: the count shows that no bang was lost, the sum reads the atoms.
std::int64_t ints_received = 0;
t_atom_long step_sum = 0;

void sink(t_symbol*, long argc, const t_atom* argv) {
    ++ints_received;
    if (argc > 0)
        benchmark::DoNotOptimize(step_sum += argv->w.l);
}

void expect_ints(benchmark::State& state, std::int64_t before, std::int64_t per_iteration) {
    if (ints_received - before != state.iterations() * per_iteration)
        state.SkipWithError("the left outlet sent another number of ints than expected");
}

void bang_on_main(benchmark::State& state, t_object* box) {
    const auto before = ints_received;
    t_symbol* const bang = gensym("bang");  // a patch cord delivers an interned selector
    for (auto _ : state)
        standin::send(box, bang);
    expect_ints(state, before, 1);
}

// Sets the maximum to 5 again and again; the counting's maximum comes back after.
void max_on_main(benchmark::State& state, t_object* box) {
    t_symbol* const max = gensym("max");
    const standin::atom_list five{standin::make_long(5)};
    for (auto _ : state)
        standin::send(box, max, five);
    standin::send(box, max, {standin::make_long(2147483647)});
}

// A class of the C API whose bang does nothing: a bang into it costs the host's checked dispatch
// alone (the live object, the arguments, the inlet, the nesting, the method).
t_class* idle_class = nullptr;

t_object* new_idle_object() {
    idle_class = class_new(
        "idlebang", [](t_symbol*, long, const t_atom*) { return object_alloc(idle_class); }, [](t_object*) {},
        sizeof(t_object));
    class_addmethod(idle_class, "bang", [](t_object*, t_symbol*, long, const t_atom*) -> t_atom_long { return 0; },
                    ATOM_NOTHING);
    class_register(gensym("box"), idle_class);
    return standin::new_object("idlebang");
}

void dispatch_alone(benchmark::State& state, t_object* box) {
    t_symbol* const bang = gensym("bang");
    for (auto _ : state)
        standin::send(box, bang);
}

// Runs work on the scheduler thread, then lets the main thread run what that queued.
void via_scheduler(benchmark::State& state, const std::function<void()>& work, std::int64_t ints_each) {
    const auto before = ints_received;
    for (auto _ : state) {
        standin::on_scheduler(work);
        standin::run_until_idle();
    }
    expect_ints(state, before, ints_each);
}

}  // namespace

int main(int argc, char** argv) {
    standin::init();
    standin::add_search_path(bench_paths::externals_dir);
    standin::add_search_path(bench_paths::baseline_externals_dir);

    // The highest maximum, so that no run counts to the end.
    t_object* tallyend = standin::new_object("tallyend @max 2147483647");
    t_object* plaincount = standin::new_object("plaincount @max 2147483647");
    t_object* idle = new_idle_object();
    const bool framepour_loaded = standin::load_external("framepour").ok;
    if (!tallyend || !plaincount || !idle || !framepour_loaded) {
        for (const auto& line : standin::console_lines())
            std::fprintf(stderr, "%s\n", line.describe().c_str());
        return 1;
    }
    standin::connect_raw(tallyend, 0, sink);
    standin::connect_raw(plaincount, 0, sink);

    // Real time throughout: across threads the main thread mostly waits, which CPU time misses.
    for (auto* b : {benchmark::RegisterBenchmark("bang/tallyend", bang_on_main, tallyend),
                    benchmark::RegisterBenchmark("bang/plaincount", bang_on_main, plaincount),
                    benchmark::RegisterBenchmark("max5/tallyend", max_on_main, tallyend),
                    benchmark::RegisterBenchmark("max5/plaincount", max_on_main, plaincount),
                    benchmark::RegisterBenchmark("dispatch/idle", dispatch_alone, idle),
                    benchmark::RegisterBenchmark(
                        "deferred_bang/tallyend", via_scheduler, [tallyend] { standin::send(tallyend, "bang"); }, 1),
                    benchmark::RegisterBenchmark("handoff/noop", via_scheduler, [] {}, 0)})
        b->UseRealTime()->Unit(benchmark::kNanosecond);

    collecting_reporter reporter;
    if (!run_benchmarks(argc, argv, reporter))
        return 1;

    const auto layered = reporter.real_time("bang/tallyend");
    const auto plain = reporter.real_time("bang/plaincount");
    if (layered && plain)
        std::printf("tallyend bang: %.1f ns\nplaincount bang: %.1f ns\ntallyend/plaincount: %.2f (goal: at most 1.1)\n",
                    *layered, *plain, *layered / *plain);
    const auto layered_max = reporter.real_time("max5/tallyend");
    const auto plain_max = reporter.real_time("max5/plaincount");
    if (layered_max && plain_max)
        std::printf("tallyend max 5: %.1f ns\nplaincount max 5: %.1f ns\ntallyend/plaincount max 5: %.2f (goal: at most 1.5)\n",
                    *layered_max, *plain_max, *layered_max / *plain_max);
    // What the host allocates per box, less the header the layer puts before each object.
    for (const char* name : maxpkg::externals)
        if (const auto cls = standin::find_class(name); cls && cls->object_size > 0)
            std::printf("sizeof(%s): %zu bytes (goal: at most 512)\n", name,
                        cls->object_size - sizeof(t_object) - sizeof(void*));
    if (const auto dispatch = reporter.real_time("dispatch/idle"))
        std::printf("checked dispatch alone: %.1f ns (goal: at most 25 ns)\n", *dispatch);
    const auto deferred = reporter.real_time("deferred_bang/tallyend");
    const auto handoff = reporter.real_time("handoff/noop");
    if (deferred && handoff)
        std::printf("deferred bang: %.0f ns\nscheduler hand-off: %.0f ns\ndeferral (deferred - hand-off): %.0f ns\n",
                    *deferred, *handoff, *deferred - *handoff);

    return exit_status(reporter);
}
