// The benchmarks' console report, which also keeps each result for the ratios printed after it.
// On Google Benchmark alone, for benchmarks in any host.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// The console report, keeping each benchmark's real time per iteration, in its own time unit,
// and its counters (the medians when repeated), by its name and its argument: "load/comments/10000".
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal; --benchmark_color governs the library's own reporter alone.
    collecting_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                failed = true;
            else if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                kept_[run.run_name.args.empty() ? run.run_name.function_name
                                                : run.run_name.function_name + "/" + run.run_name.args] = {
                    run.GetAdjustedRealTime(), run.counters};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> real_time(const std::string& name) const {
        const auto it = kept_.find(name);
        return it == kept_.end() ? std::nullopt : std::optional<double>(it->second.real_time);
    }

    // The value of one of the benchmark's counters, as the report shows it.
    std::optional<double> counter(const std::string& name, const std::string& counter) const {
        const auto it = kept_.find(name);
        if (it == kept_.end())
            return std::nullopt;
        const auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? std::nullopt : std::optional<double>(c->second.value);
    }

    bool failed = false;

private:
    struct kept {
        double real_time;
        benchmark::UserCounters counters;
    };
    std::map<std::string, kept> kept_;
};

// Runs the registered benchmarks into reporter; false when the command line has arguments the
// library does not know.
inline bool run_benchmarks(int& argc, char** argv, collecting_reporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
