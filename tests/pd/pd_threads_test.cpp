// The externals in Pd with threads other than Pd's own, and with Pd's clocks: Pd runs with its
// real-time scheduler, which lets other threads take its lock between ticks.
//
// - A [metro] bang runs tallyend at once: there is no scheduler thread to hand it to.
// - [foreignsend] (foreignsend.cpp) sends messages to a box from a thread of its own, under Pd's
//   lock; the box defers them to Pd's thread, which alone may send from its outlets. Every line a
//   box prints came from an outlet on Pd's thread, since the back end refuses a send from another.
// - [offthread] (offthread.cpp) makes one API call from a thread Pd does not know of: a call for
//   Pd's thread alone is refused with a console error, any other does what it says.
#include "host_fixture.h"
#include "max_api_calls.h"
#include "pd_process.h"
#include "pd_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::filesystem::path> pd_path = {test_paths::externals_dir, pd_test_paths::test_externals_dir};

std::string console_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

enum class driver {
    metro,           // a [metro 1] bangs the box through [t b b], then prints a tick, until a [delay 3.5] quits
    foreign_thread,  // [foreignsend] plays the steps, then quits
};

struct threaded_case {
    std::string name;
    std::string box;
    driver by;
    std::string steps;  // [foreignsend]'s steps, as in a message box
    std::vector<std::string> printed;
    std::string array = "";  // "<name> <samples...>": an array made before the steps
};

std::ostream& operator<<(std::ostream& out, const threaded_case& c) { return out << c.name; }

const std::vector<threaded_case> threaded_cases = {
    {"metro_bang_runs_at_once", "tallyend @max 3", driver::metro, "",
     {"out0: 0", "tick: bang", "out0: 1", "tick: bang", "out0: 2", "tick: bang", "out1: bang", "tick: bang"}},
    // At most three calls of one message wait for Pd's thread: a burst of three, then a pause.
    {"tallyend_bangs_from_a_thread", "tallyend @max 3", driver::foreign_thread,
     "bang, bang, bang, wait, bang, wait, reset, bang", {"out0: 0", "out0: 1", "out0: 2", "out1: bang", "out0: 0"}},
    // An attribute set from a thread waits in a queue element; messages in the deferred queue.
    {"tallyend_max_from_a_thread", "tallyend", driver::foreign_thread,
     "max 2, wait, bang, bang, bang, wait, max 4, wait, bang, bang, wait, reset, max 1, wait, bang, bang",
     {"out0: 0", "out0: 1", "out1: bang", "out0: 2", "out0: 3", "out0: 0", "out1: bang"}},
    {"framepour_set_and_bang_from_a_thread", "framepour", driver::foreign_thread,
     "set a, wait, bang, startframe 2, wait, bang, numframes 1, set nothing-here, wait, bang, set a, wait, bang",
     // The lists start with the channel number; the layer echoes a console line to Pd's stderr.
     {"out0: 1 0 0.25 0.5 0.75", "out0: 1 0.5 0.75 0.75 0.75", "error: Not a valid buffer~", "Not a valid buffer~", "out0: 1 0.5"},
     "a 0 0.25 0.5 0.75"},
};

// The patch of a case: the box on [r threads-box], a [print out<n>] on each of its outlets, and the driver.
std::string threaded_patch(const threaded_case& c) {
    std::vector<std::string> objects;
    std::vector<std::string> cords;
    auto make = [&](const std::string& text) {
        objects.push_back("#X " + text + ";");
        return static_cast<int>(objects.size() - 1);
    };
    auto connect = [&](int from, int outlet, int to, int inlet = 0) {
        cords.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " + std::to_string(to) + " " +
                        std::to_string(inlet) + ";");
    };
    const int receive = make("obj 10 10 r threads-box");
    const int box = make("obj 10 40 " + c.box);
    connect(receive, 0, box);
    const std::string class_name = c.box.substr(0, c.box.find(' '));
    for (int n = 0; n < outlets_of(class_name); ++n)
        connect(box, n, make("obj 10 70 print out" + std::to_string(n)));
    const int load = make("obj 200 10 loadbang");
    const int quit = make("msg 200 200 \\; pd quit");
    if (c.by == driver::metro) {
        const int metro = make("obj 200 40 metro 1");
        const int order = make("obj 200 70 t b b");
        const int later = make("obj 300 40 delay 3.5");
        connect(load, 0, metro);
        connect(load, 0, later);
        connect(metro, 0, order);
        connect(order, 1, box);
        connect(order, 0, make("obj 200 100 print tick"));
        connect(later, 0, quit);
    } else {
        const int order = make("obj 200 40 t b b");
        const int sender = make("obj 200 100 foreignsend threads-box");
    std::string steps_text = c.steps + ", start";
    for (std::size_t comma = steps_text.find(','); comma != std::string::npos; comma = steps_text.find(',', comma + 3))
        steps_text.replace(comma, 1, " \\,");
    const int steps = make("msg 200 70 " + steps_text);
        connect(load, 0, order);
        connect(order, 0, steps);
        connect(steps, 0, sender);
        connect(sender, 0, quit);
        if (!c.array.empty()) {
            const std::string name = c.array.substr(0, c.array.find(' '));
            std::istringstream samples(c.array.substr(name.size()));
            int count = 0;
            for (double s; samples >> s;)
                ++count;
            make("obj 400 10 array define " + name + " " + std::to_string(count));
            connect(order, 1, make("msg 400 40 \\; " + name + " 0" + c.array.substr(name.size())));
        }
    }
    std::string patch = "#N canvas 0 0 600 400 12;\n";
    for (const auto& line : objects)
        patch += line + "\n";
    for (const auto& line : cords)
        patch += line + "\n";
    return patch;
}

class pd_threads : public testing::TestWithParam<threaded_case> {};

TEST_P(pd_threads, each_call_runs_once_on_pds_thread_in_order) {
    const threaded_case& c = GetParam();
    const std::filesystem::path work = new_work_folder("threads-" + c.name);
    std::ofstream(work / "case.pd") << threaded_patch(c);
    const run_result pd = run_pd(work, "case.pd", pd_path, pd_scheduler::real_time);
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    EXPECT_EQ(pd.err, console_lines(c.printed));
}

INSTANTIATE_TEST_SUITE_P(table, pd_threads, testing::ValuesIn(threaded_cases),
                         [](const testing::TestParamInfo<threaded_case>& param) { return param.param.name; });

// One API call from a thread Pd does not know of, and what Pd prints for it before [offthread]'s "done".
struct offthread_case {
    std::string call;
    std::vector<std::string> printed = {};  // empty: the call is for Pd's thread alone and is refused
};

std::ostream& operator<<(std::ostream& out, const offthread_case& c) { return out << c.call; }

// What the calls that any thread may make print; offthread makes these and every call the header restricts.
const std::map<std::string, std::vector<std::string>> any_thread_printed = {
    {"defer", {"out0: deferred 7"}},
    {"qelem_set", {"out0: qelem_ran"}},  // set twice before it runs: it runs once
    {"object_post", {"posted from a thread"}},
    {"object_error", {"error: an error from a thread"}},
    {"object_classname", {"offthread"}},
    {"buffer_getinfo", {"frames 4 sum 10"}},
};

// Drawn from the header: a restricted call that the back end lets through, or that offthread
// cannot make, fails its case.
std::vector<offthread_case> offthread_cases() {
    std::vector<offthread_case> cases;
    for (const auto& call : maxapi::api_calls) {
        if (call.rule != maxapi::thread_rule::any)
            cases.push_back({call.name});
        else if (const auto printed = any_thread_printed.find(call.name); printed != any_thread_printed.end())
            cases.push_back({call.name, printed->second});
    }
    return cases;
}

TEST(pd_offthread_table, names_only_calls_of_the_header_that_any_thread_may_make) {
    for (const auto& row : any_thread_printed) {
        const std::string& name = row.first;
        const auto call = std::find_if(std::begin(maxapi::api_calls), std::end(maxapi::api_calls),
                                       [&](const maxapi::api_call_info& c) { return c.name == name; });
        ASSERT_NE(call, std::end(maxapi::api_calls)) << name << " is no call of the header";
        EXPECT_EQ(call->rule, maxapi::thread_rule::any) << name;
    }
}

class pd_offthread_threads : public testing::TestWithParam<offthread_case> {};

// What Pd prints when [offthread] gets message, up to its "done".
run_result run_offthread(const std::string& folder, const std::string& message) {
    const std::filesystem::path work = new_work_folder(folder);
    std::ofstream(work / "case.pd") << "#N canvas 0 0 450 300 12;\n"
                                            "#X obj 10 10 r offthread-case;\n"
                                            "#X obj 10 40 offthread;\n"
                                            "#X obj 10 70 print out0;\n"
                                            "#X obj 10 100 route done;\n"
                                            "#X msg 10 130 \\; pd quit;\n"
                                            "#X obj 10 160 array define offthread-array 4;\n"
                                            "#X obj 10 190 loadbang;\n"
                                            "#X msg 10 220 \\; offthread-array 0 1 2 3 4 \\; offthread-case "
                                         << message
                                         << ";\n"
                                            "#X connect 0 0 1 0;\n"
                                            "#X connect 1 0 2 0;\n"
                                            "#X connect 1 0 3 0;\n"
                                            "#X connect 3 0 4 0;\n"
                                            "#X connect 6 0 7 0;\n";
    return run_pd(work, "case.pd", pd_path, pd_scheduler::real_time);
}

TEST_P(pd_offthread_threads, a_call_from_a_thread_pd_does_not_know) {
    const offthread_case& c = GetParam();
    const run_result pd = run_offthread("offthread-" + c.call, "call " + c.call);
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    std::vector<std::string> printed = c.printed;
    if (printed.empty())
        printed.push_back("error: " + c.call + ": called off Pd's thread; nothing done");
    printed.push_back("out0: done");
    EXPECT_EQ(pd.err, console_lines(printed));
}

INSTANTIATE_TEST_SUITE_P(table, pd_offthread_threads, testing::ValuesIn(offthread_cases()),
                         [](const testing::TestParamInfo<offthread_case>& param) { return param.param.call; });

// A call on Pd's thread that breaks a rule of the platform, and what Pd prints for it before "done".
struct refused_case {
    std::string message;  // to [offthread]
    std::vector<std::string> printed;
};

std::ostream& operator<<(std::ostream& out, const refused_case& c) { return out << c.message; }

class pd_refusals : public testing::TestWithParam<refused_case> {};

TEST_P(pd_refusals, a_call_that_breaks_a_rule_is_refused_with_an_error) {
    const refused_case& c = GetParam();
    const run_result pd = run_offthread("offthread-" + c.message, c.message);
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    std::vector<std::string> printed = c.printed;
    printed.push_back("out0: done");
    EXPECT_EQ(pd.err, console_lines(printed));
}

INSTANTIATE_TEST_SUITE_P(
    table, pd_refusals,
    testing::Values(refused_case{"wrapped",
                                 {"error: outlet_list: atom count -32768 is negative: a list of more than 32767 "
                                  "atoms was passed"}},
                    // The freed object is refused by every call that names it; a live one still posts.
                    refused_case{"freed",
                                 {"error: object_post: not a live object; nothing done",
                                  "error: object_warn: not a live object; nothing done",
                                  "error: object_error: not a live object; nothing done",
                                  "error: object_free: not a live object; nothing done", "a post for a live object"}}),
    [](const testing::TestParamInfo<refused_case>& param) { return param.param.message; });

}  // namespace
