// maxhost --validate: each external that breaks one of the platform's rules is caught by the group
// meant to catch it, in a report line that names the rule and the message, while the package's
// own externals pass.
#include "host_fixture.h"
#include "runner_process.h"
#include "test_paths.h"

#include <sstream>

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
    std::vector<std::string> args{"--validate", std::string(test_paths::test_externals_dir) + "/" + c.name + ".mxo", "--seed", "7"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const run_result run = run_runner(args, work);
    EXPECT_EQ(run.exit_code, 1) << run.out;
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
        fault_case{{"hanging"}, "messages", {"a hang", "wait (no atoms)"}, {"--level", "1", "--group-time", "1"}}),
    case_name{});

// A page can only be the update of a class once the class is made: path calls before class_new
// (a file looked up first, a page written by hand) are no step out of order.
TEST(registration_order, path_calls_before_the_class_is_made_are_no_page_update) {
    const auto work = new_scratch_folder("validator");
    const run_result run =
        run_runner({"--validate", std::string(test_paths::test_externals_dir) + "/pathfirst.mxo", "--level", "1"}, work);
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

TEST(validate_usage, a_target_that_is_no_external_is_a_usage_error) {
    const auto work = new_scratch_folder("validator");
    const run_result run = run_runner({"--validate", "nosuchexternal", "--externals", test_paths::externals_dir}, work);
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_THAT(run.err, HasSubstr("no external"));
}

}  // namespace
