// [runbench]: on bang, times the package's Pd externals against Pd's own objects for the same job,
// side by side in this Pd process, and sends the run's exit status (0, or 1 when a benchmark
// failed) from its outlet. Each benchmark sends to a box of the bench patch through a receive name,
// on Pd's thread, which holds Pd's lock while it runs a message: a tallyend bang against a step of
// a [f]x[+ 1] counter, and a framepour bang against [array get] of the same array. Every output
// goes into a [benchsink], which counts what it gets, so that a run that sends nothing fails.
// Google Benchmark's flags come from the environment, MAXPKG_PD_BENCH_FLAGS, one flag a line.
#include "collecting_reporter.h"

#include <m_pd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long array_points = 32766;  // the most one list carries, as framepour sends it

// Each benchmark is named after its box in the patch, which receives on "bench-<name>".
struct pairing {
    const char* object;    // the package's object
    const char* baseline;  // Pd's own object for the same job
    const char* reset;     // a message the object gets before each run, or nullptr
    long values;           // values an output carries, or 1 for a counter step
    const char* unit;      // what one value is, in the line of ratios
    double goal;           // the most object/baseline may be
    benchmark::TimeUnit time_unit;
    double ns_per_time_unit;
};

// tallyend is reset so that every run counts from 0 and stays below its maximum: past it, a bang
// would take another path.
const pairing pairings[] = {
    {"tallyend", "counter", "reset", 1, "step", 1.3, benchmark::kNanosecond, 1},
    {"framepour", "arrayget", nullptr, array_points, "value", 1.3, benchmark::kMicrosecond, 1e3},
};

// What every [benchsink] has received.
std::int64_t messages_received = 0;

t_class* benchsink_class = nullptr;

struct benchsink {
    t_object header;
};

void* benchsink_new() { return pd_new(benchsink_class); }

void benchsink_anything(benchsink*, t_symbol*, int, t_atom*) { ++messages_received; }
void benchsink_float(benchsink*, t_float) { ++messages_received; }
void benchsink_bang(benchsink*) { ++messages_received; }

// Bangs the box behind "bench-<name>" once an iteration; each bang must give one output.
void bang_receiver(benchmark::State& state, std::string name, const char* reset, long values) {
    t_symbol* const receiver = gensym(("bench-" + name).c_str());
    if (!receiver->s_thing) {
        state.SkipWithError(("nothing receives " + std::string(receiver->s_name) + ": is the bench patch open?").c_str());
        return;
    }
    if (reset)
        pd_typedmess(receiver->s_thing, gensym(reset), 0, nullptr);
    const auto before = messages_received;
    for (auto _ : state)
        pd_bang(receiver->s_thing);
    if (messages_received - before != state.iterations())
        state.SkipWithError("another number of outputs than one a bang");
    state.SetItemsProcessed(state.iterations() * values);
}

std::vector<std::string> flags_from_environment() {
    std::vector<std::string> flags{"runbench"};
    if (const char* lines = std::getenv("MAXPKG_PD_BENCH_FLAGS")) {
        std::istringstream in(lines);
        for (std::string flag; std::getline(in, flag);)
            if (!flag.empty())
                flags.push_back(flag);
    }
    return flags;
}

// The ratio of each pairing's medians, per value, and whether it meets its goal.
void print_ratios(const collecting_reporter& reporter) {
    for (const pairing& p : pairings) {
        const auto object = reporter.real_time(p.object);
        const auto baseline = reporter.real_time(p.baseline);
        if (!object || !baseline)
            continue;
        const double ratio = *object / *baseline;
        const double ns_per_value = p.ns_per_time_unit / static_cast<double>(p.values);
        std::printf("%s %.2f ns a %s, %s %.2f ns: ratio %.2f (goal: at most %.1f, %s)\n", p.object,
                    *object * ns_per_value, p.unit, p.baseline, *baseline * ns_per_value, ratio, p.goal,
                    ratio <= p.goal ? "met" : "missed");
    }
}

t_class* runbench_class = nullptr;

struct runbench {
    t_object header;
    t_outlet* status;
};

void* runbench_new() {
    auto* x = reinterpret_cast<runbench*>(pd_new(runbench_class));
    x->status = outlet_new(&x->header, &s_float);
    return x;
}

void runbench_bang(runbench* x) {
    for (const pairing& p : pairings)
        for (auto* b : {benchmark::RegisterBenchmark(p.object, bang_receiver, p.object, p.reset, p.values),
                        benchmark::RegisterBenchmark(p.baseline, bang_receiver, p.baseline, nullptr, p.values)})
            b->UseRealTime()->MinWarmUpTime(0.2)->Unit(p.time_unit);
    std::vector<std::string> flags = flags_from_environment();
    std::vector<char*> argv;
    for (std::string& flag : flags)
        argv.push_back(flag.data());
    int argc = static_cast<int>(argv.size());
    collecting_reporter reporter;
    const bool ran = run_benchmarks(argc, argv.data(), reporter);
    benchmark::ClearRegisteredBenchmarks();
    if (ran)
        print_ratios(reporter);
    std::cout.flush();
    std::fflush(stdout);
    outlet_float(x->status, ran && !reporter.failed ? 0 : 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void runbench_setup(void) {
    runbench_class = class_new(gensym("runbench"), reinterpret_cast<t_newmethod>(&runbench_new), nullptr,
                               sizeof(runbench), CLASS_DEFAULT, A_NULL);
    class_addbang(runbench_class, reinterpret_cast<t_method>(&runbench_bang));
    benchsink_class = class_new(gensym("benchsink"), reinterpret_cast<t_newmethod>(&benchsink_new), nullptr,
                                sizeof(benchsink), CLASS_DEFAULT, A_NULL);
    class_addbang(benchsink_class, reinterpret_cast<t_method>(&benchsink_bang));
    class_addfloat(benchsink_class, reinterpret_cast<t_method>(&benchsink_float));
    class_addlist(benchsink_class, reinterpret_cast<t_method>(&benchsink_anything));
    class_addanything(benchsink_class, reinterpret_cast<t_method>(&benchsink_anything));
}
