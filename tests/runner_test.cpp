// maxhost playing patch files as a user runs it: a process of its own in a fresh copy of the
// package, with its exit status, its transcript and its messages.
#include "host_fixture.h"
#include "runner_process.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A patch of object boxes, each "id text", wired outlet 0 to inlet 0 in turn: a -> b -> c.
std::string chain(const std::vector<std::string>& texts) {
    std::string boxes, lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string id = "obj-" + std::to_string(i + 1);
        boxes += std::string(i ? ", " : "") + R"({"box": {"id": ")" + id + R"(", "maxclass": "newobj", "text": ")" +
                 texts[i] + R"(", "numinlets": 2, "numoutlets": 2}})";
        if (i + 1 < texts.size())
            lines += std::string(i ? ", " : "") + R"({"patchline": {"source": [")" + id + R"(", 0], "destination": ["obj-)" +
                     std::to_string(i + 2) + R"(", 0]}})";
    }
    return R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}}";
}

class runner : public testing::Test {
protected:
    void SetUp() override { root = new_package_copy("runner"); }
    void TearDown() override { fs::remove_all(root); }

    // Plays the patch text from a file of the package, with the options and lines given.
    run_result play(const std::string& patch_text, std::vector<std::string> args) {
        std::ofstream(root / "test.maxpat") << patch_text;
        args.insert(args.begin(), {"--package", root.string()});
        return run_runner(args, root);
    }

    fs::path root;
};

struct refusal_case : named_case {
    std::string patch_text;
    std::vector<std::string> args;  // the patch file is test.maxpat in the package
    std::string error;              // what standard error holds after "maxhost: "
    std::string transcript;         // standard output
};

class refused : public runner, public testing::WithParamInterface<refusal_case> {};

TEST_P(refused, exits_with_1_and_says_why) {
    const auto& c = GetParam();
    std::vector<std::string> args{"--quiet"};
    for (const auto& a : c.args)
        args.push_back(a == "PATCH" ? (root / "test.maxpat").string() : a);
    const run_result r = play(c.patch_text, args);
    EXPECT_EQ(r.exit_code, 1);
    std::string error = c.error;
    if (const auto at = error.find("PATCH"); at != std::string::npos)
        error.replace(at, 5, (root / "test.maxpat").string());
    EXPECT_EQ(r.err, "maxhost: " + error + "\n");
    EXPECT_EQ(r.out, c.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    patches, refused,
    testing::Values(
        refusal_case{{"missing_file"}, "", {"nothere.maxpat"}, "nothere.maxpat: cannot read the file: No such file or directory", ""},
        refusal_case{{"not_json"}, "{\"patcher\": ", {"PATCH"},
                     "PATCH: not JSON: at line 1, column 13: syntax error while parsing value - unexpected end of input; "
                     "expected '[', '{', or a literal",
                     ""},
        refusal_case{{"unknown_class"}, chain({"loadbang", "nosuchclass", "print never"}), {"PATCH"},
                     "PATCH: box obj-2: no object \"nosuchclass\": nosuchclass: no external of that name on the search "
                     "path; nothing was run",
                     ""},
        refusal_case{{"a_line_without_a_name"}, chain({"r in", "print got"}), {"PATCH", "3 bang", "in hello"},
                     "line 1 of the command line: a line starts with the name of a receive object, not \"3\"",
                     "got: hello\n"},
        refusal_case{{"a_line_nobody_receives"}, chain({"r in", "print got"}), {"PATCH", "elsewhere bang", "in 1"},
                     "line 1 of the command line: no receive object named \"elsewhere\" in the patch", "got: 1\n"}),
    case_name{});

TEST_F(runner, time_stops_a_metro_that_never_stops) {
    const run_result r = play(chain({"loadbang", "metro 100", "print tick"}), {"--quiet", "--time", "250", "test.maxpat"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "tick: bang\ntick: bang\ntick: bang\n");  // at 0, 100 and 200 ms
}

TEST_F(runner, a_time_past_the_end_of_the_clock_runs_everything_due) {
    for (const char* ms : {"9223372036854", "9223372036854775807"}) {
        const run_result r = play(chain({"loadbang", "delay 1000", "print done"}), {"--quiet", "--time", ms, "test.maxpat"});
        EXPECT_EQ(r.exit_code, 0) << ms << ": " << r.err;
        EXPECT_EQ(r.out, "done: bang\n") << ms;
    }
}

TEST_F(runner, the_externals_own_streams_go_apart_from_the_transcript) {
    const std::string patch = chain({"loadbang", "tallyend", "print never"});
    const std::string console = "error tallyend [obj-2]: Please set a maximum greater than zero.\n";
    const std::string own = "Updating Reference Page for class tallyend\nPlease set a maximum greater than zero.\n";

    const run_result plain = play(patch, {"test.maxpat"});
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.out, "patch: test.maxpat\n" + console);
    EXPECT_EQ(plain.err, own);

    const run_result quiet = play(patch, {"--quiet", "test.maxpat"});
    EXPECT_EQ(quiet.out, console);
    EXPECT_EQ(quiet.err, "");

    fs::remove_all(root / "docs");  // so that the page is written again
    const run_result to_file = play(patch, {"--streams", (root / "streams.txt").string(), "test.maxpat"});
    EXPECT_EQ(to_file.out, "patch: test.maxpat\n" + console);
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(read_file(root / "streams.txt"), own);
}

TEST_F(runner, lines_come_from_standard_input_after_the_command_line) {
    std::ofstream(root / "lines.txt") << "# a comment, then a blank line\n\nin two\nin three\n";
    std::ofstream(root / "test.maxpat") << chain({"r in", "print got"});
    const run_result r = run_runner({"--package", root.string(), "--quiet", "--stdin", "test.maxpat", "in one"}, root,
                                    root / "lines.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "got: one\ngot: two\ngot: three\n");
}

}  // namespace
