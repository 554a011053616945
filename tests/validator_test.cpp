// maxhost --validate: each external that breaks one of the platform's rules is caught by the group
// meant to catch it, in a report line that names the rule and the message, while the package's
// own externals pass.
#include "bundle_shape.h"
#include "host_fixture.h"
#include "runner_process.h"
#include "test_paths.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using testing::AllOf;
using testing::HasSubstr;

struct fault_case : named_case {
    const char* group;                        // the group whose report line names the fault
    std::vector<const char*> line_holds;      // what that line says: the rule and the message
    std::vector<std::string> options;         // beyond the bundle and the seed
};

class planted_fault : public testing::TestWithParam<fault_case> {};

// The report's finding lines of one group, "  <group>: ...".
std::vector<std::string> findings_of(const std::string& report, const std::string& group) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  " + group + ": ", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST_P(planted_fault, is_caught_by_its_group) {
    const fault_case& c = GetParam();
    const auto work = new_scratch_folder("validator");
    const std::string module = c.name.substr(0, c.name.find('_'));
    std::vector<std::string> args{"--validate", standin::bundle_folder(test_paths::test_externals_dir, module), "--seed", "7"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const run_result run = run_runner(args, work);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    // The groups after a hang while loading would each hang the same way: they are not run.
    if (c.name == "loadhang") {
        for (std::string later : {"creation", "messages", "concurrency"}) {
            later.resize(12, ' ');  // the report's column
            EXPECT_THAT(run.out, HasSubstr(later + "skipped: the external hung while loading, in loading")) << run.out;
        }
    }
    std::string header = c.group;
    header.resize(12, ' ');  // the report's column
    EXPECT_THAT(run.out, HasSubstr(header + "FAILED")) << run.out;
    const auto lines = findings_of(run.out, c.group);
    std::vector<testing::Matcher<std::string>> holds;
    for (const char* text : c.line_holds)
        holds.push_back(HasSubstr(text));
    EXPECT_THAT(lines, testing::Contains(testing::AllOfArray(holds))) << run.out;
    // A crash or a hang is the group's alone: the report goes on to the end, with a replay line
    // that repeats every option the run was given.
    const std::size_t replay_at = run.out.find("replay: maxhost --validate ");
    ASSERT_NE(replay_at, std::string::npos) << run.out;
    const std::string replay = run.out.substr(replay_at, run.out.find('\n', replay_at) - replay_at);
    EXPECT_THAT(replay, HasSubstr(" --seed 7")) << replay;
    for (std::size_t i = 0; i + 1 < c.options.size(); i += 2)
        EXPECT_THAT(replay, HasSubstr(" " + c.options[i] + " " + c.options[i + 1])) << replay;
}

INSTANTIATE_TEST_SUITE_P(
    modules, planted_fault,
    testing::Values(
        fault_case{{"foreignsend"}, "messages",
                   {"bang (no atoms) from the main thread", "a platform rule was broken", "outlet_int"}, {"--level", "1"}},
        // A crash, or the report of a sanitizer that stops it first.
        fault_case{{"emptycrash"}, "messages", {"the child process", "set (no atoms)"}, {"--level", "2"}},
        fault_case{{"leakyref"}, "creation", {"a freed box leaves no handle behind", "box \"leakyref\""}, {"--level", "1"}},
        fault_case{{"reregister"}, "loading", {"a second call of ext_main", "registered twice"}, {"--level", "1"}},
        fault_case{{"pagelie"}, "loading", {"loading said it wrote the page", "docs/pagelie.maxref.xml"}, {"--level", "1"}},
        fault_case{{"attrfirst"}, "loading",
                   {"registration follows the platform's steps",
                    "the message \"bang\" (class_addmethod) came after the attribute \"level\" (class_addattr)"},
                   {"--level", "1"}},
        fault_case{{"pagelast"}, "loading",
                   {"registration follows the platform's steps",
                    "the reference page's update (path calls) came after class_register"},
                   {"--level", "1"}},
        fault_case{{"hanging"}, "messages", {"a hang", "wait (no atoms)"}, {"--level", "1", "--group-time", "1"}},
        // The highest bound there is, repeated as well.
        fault_case{{"foreignsend_longest_bound"}, "messages", {"outlet_int"}, {"--level", "1", "--group-time", "86400"}},
        fault_case{{"foreignsend_with_a_path_fault"}, "messages", {"outlet_int"},
                   {"--level", "1", "--fail-path-call", "path_getmoddate"}},
        fault_case{{"loadhang"}, "loading", {"a hang", "at loading loadhang"}, {"--level", "2", "--group-time", "1"}},
        fault_case{{"memoryhog"}, "messages",
                   {"a module's memory stays within 1024 MiB: it grew by", "bang", "the child was ended"}, {"--level", "1"}},
        fault_case{{"outputflood"}, "messages",
                   {"a module writes at most 16 MiB to its standard output and error"}, {"--level", "1"}}),
    case_name{});

// A module that starts processes, each way there is: every process it started is gone once the run
// ends, and so is the private package, whether the checks end or the validator is stopped.
struct process_case : named_case {
    const char* group;
    const char* finding;
    int stop_with = 0;  // a signal for the validator once the module started a process, or none
};

class started_processes : public testing::TestWithParam<process_case> {};

// The ids in the file, one a line, of the processes that are not gone.
std::vector<pid_t> still_there(const std::filesystem::path& pids) {
    std::vector<pid_t> left;
    std::istringstream in(read_file(pids));
    for (pid_t pid; in >> pid;)
        if (::kill(pid, 0) == 0)
            left.push_back(pid);
    return left;
}

TEST_P(started_processes, are_ended_with_the_check_and_reported) {
    const process_case& c = GetParam();
    const auto work = new_scratch_folder("validator");
    const auto temp = work / "tmp", pids = work / "pids";
    std::filesystem::create_directory(temp);
    std::vector<std::string> env_text{"TMPDIR=" + temp.string(), "MISBEHAVING_PIDS=" + pids.string()};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR="))
            env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    const std::string module = c.name.substr(0, c.name.find('_'));
    const auto stop = [&](pid_t validator) {
        while (c.stop_with && read_file(pids).empty() && ::kill(validator, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (c.stop_with)
            ::kill(validator, c.stop_with);
    };
    // A group bound well past what a loaded machine takes: the finding, not a hang, is checked.
    const run_result run = run_program(test_paths::runner,
                                       {"--validate", standin::bundle_folder(test_paths::test_externals_dir, module),
                                        "--seed", "7", "--level", "2", "--group-time", "60"},
                                       work, "/dev/null", env.data(), stop);
    EXPECT_FALSE(read_file(pids).empty()) << "the module started nothing\n" << run.out << run.err;
    EXPECT_THAT(still_there(pids), testing::IsEmpty()) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << run.out;
    if (c.stop_with) {
        EXPECT_EQ(run.exit_code, -1) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr("stopped by signal")) << run.err;
        return;
    }
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(findings_of(run.out, c.group), testing::Contains(HasSubstr(c.finding))) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    modules, started_processes,
    testing::Values(
        // A copy of the host process that goes on with the checks, which once made a hang of a
        // step already done.
        process_case{{"forkload"}, "loading", "a module starts no processes: it started 1 process, at loading forkload"},
        process_case{{"forkbang"}, "messages", "a module starts no processes: it started "},
        // A program started, which once passed every group.
        process_case{{"forkexec"}, "creation", "a module starts no processes: it started "},
        process_case{{"daemonbang"}, "messages", "a module starts no processes: it started "},
        // Its parent killed and a spin for ever, which once left the spin and the package behind.
        process_case{{"killparent"}, "loading", "the child process's supervisor was ended (signal Killed)"},
        process_case{{"forkexec_stopped_by_sigterm"}, "", "", SIGTERM},
        process_case{{"daemonbang_stopped_by_sighup"}, "", "", SIGHUP}),
    case_name{});

// A bundle that cannot be copied whole within the bound is refused before a file is copied.
struct bundle_case : named_case {
    std::function<void(const std::filesystem::path&)> add;  // to a copy of a bundle that passes loading
    const char* refusal;
};

class refused_bundle : public testing::TestWithParam<bundle_case> {};

TEST_P(refused_bundle, is_refused_before_it_is_copied) {
    const bundle_case& c = GetParam();
    const auto work = new_scratch_folder("validator");
    const auto temp = work / "tmp", bundle = std::filesystem::path(standin::bundle_folder(work.string(), "pathfirst"));
    std::filesystem::create_directory(temp);
    std::filesystem::copy(standin::bundle_folder(test_paths::test_externals_dir, "pathfirst"), bundle,
                          std::filesystem::copy_options::recursive);
    c.add(bundle);
    const std::string tmpdir = "TMPDIR=" + temp.string();
    std::vector<char*> env{const_cast<char*>(tmpdir.c_str()), nullptr};
    const run_result run = run_program(test_paths::runner, {"--validate", bundle.string(), "--level", "1"}, work,
                                       "/dev/null", env.data());
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.err, AllOf(HasSubstr("cannot copy " + bundle.string() + " to a private package: "), HasSubstr(c.refusal)));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

INSTANTIATE_TEST_SUITE_P(
    bundles, refused_bundle,
    testing::Values(
        // A terabyte that takes no room, which was once copied out in full.
        bundle_case{{"a_sparse_file"},
                    [](const std::filesystem::path& b) {
                        std::ofstream(b / "huge").close();
                        std::filesystem::resize_file(b / "huge", std::uintmax_t{1} << 40);
                    },
                    "it holds more than 256 MiB"},
        bundle_case{{"a_pipe"}, [](const std::filesystem::path& b) { ::mkfifo((b / "pipe").c_str(), 0644); },
                    "pipe is neither a file nor a folder"}),
    case_name{});

// A page can only be the update of a class once the class is made: path calls before class_new
// (a file looked up first, a page written by hand) are no step out of order.
TEST(registration_order, path_calls_before_the_class_is_made_are_no_page_update) {
    const auto work = new_scratch_folder("validator");
    const run_result run =
        run_runner({"--validate", standin::bundle_folder(test_paths::test_externals_dir, "pathfirst"), "--level", "1"}, work);
    EXPECT_THAT(run.out, HasSubstr("loading     passed")) << run.out;
}

// Each package external at level 2: with a fixed seed, and with a fresh one each run, which the
// report prints first so that a failure replays.
struct package_case : named_case {
    std::string external;
    std::vector<std::string> seed;  // the seed option, or none for a fresh seed
};

class package_external : public testing::TestWithParam<package_case> {};

TEST_P(package_external, passes_every_group_at_level_2) {
    const package_case& c = GetParam();
    const auto work = new_scratch_folder("validator");
    std::vector<std::string> args{"--validate", c.external, "--externals", test_paths::externals_dir, "--level", "2"};
    args.insert(args.end(), c.seed.begin(), c.seed.end());
    const run_result run = run_runner(args, work);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, AllOf(HasSubstr("seed "), HasSubstr(c.external + " passed every group"))) << run.out;
    // The messages reach the outlets, so the checks of what leaves them have something to check: a
    // framepour box made with no buffer~ to read would send nothing.
    EXPECT_THAT(run.out, testing::ContainsRegex("messages +passed: .* lists [1-9]")) << run.out;
}

std::vector<package_case> package_cases() {
    std::vector<package_case> cases;
    for (const std::string& external : package_externals()) {
        cases.push_back({{external + "_fixed_seed"}, external, {"--seed", "1"}});
        cases.push_back({{external + "_fresh_seed"}, external, {}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(externals, package_external, testing::ValuesIn(package_cases()), case_name{});

// The concurrency group floods a box from every thread for as long as it may: an object that writes a
// long line for each message writes in proportion to the machine's speed, and the flood stops short
// of the output bound rather than blame the object for the validator's own sends.
TEST(concurrency_flood, an_object_that_writes_for_each_message_passes) {
    const auto work = new_scratch_folder("validator");
    const run_result run = run_runner(
        {"--validate", standin::bundle_folder(test_paths::test_externals_dir, "chattybang"), "--seed", "7", "--level", "2"}, work);
    EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 4096);
    EXPECT_THAT(run.out, HasSubstr("chattybang passed every group")) << run.out.substr(0, 4096);
}

TEST(validate_usage, a_target_that_is_no_external_is_a_usage_error) {
    const auto work = new_scratch_folder("validator");
    const run_result run = run_runner({"--validate", "nosuchexternal", "--externals", test_paths::externals_dir}, work);
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_THAT(run.err, HasSubstr("no external"));
}

}  // namespace
