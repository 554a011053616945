// maxhost playing patch files as a user runs it: a process of its own in a fresh copy of the
// package, with its exit status, its transcript and its messages.
#include "host_fixture.h"
#include "runner_process.h"
#include "test_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A patch of object boxes, each "id text", wired outlet 0 to inlet 0 in turn: a -> b -> c. The
// boxes save no ports, so that the player checks the cords against the objects it makes.
std::string chain(const std::vector<std::string>& texts) {
    std::string boxes, lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string id = "obj-" + std::to_string(i + 1);
        boxes += std::string(i ? ", " : "") + R"({"box": {"id": ")" + id + R"(", "maxclass": "newobj", "text": ")" +
                 texts[i] + R"("}})";
        if (i + 1 < texts.size())
            lines += std::string(i ? ", " : "") + R"({"patchline": {"source": [")" + id + R"(", 0], "destination": ["obj-)" +
                     std::to_string(i + 2) + R"(", 0]}})";
    }
    return R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}}";
}

// A patch with a subpatcher "p sub" holding a comment (sub/obj-1), a button (sub/obj-2) and a
// print box (sub/obj-3), beside a message box.
const std::string with_comment = R"({"patcher": {"boxes": [
    {"box": {"id": "obj-1", "maxclass": "newobj", "text": "p sub", "patcher": {"boxes": [
        {"box": {"id": "obj-1", "maxclass": "comment", "text": "Click the button."}},
        {"box": {"id": "obj-2", "maxclass": "button"}},
        {"box": {"id": "obj-3", "maxclass": "newobj", "text": "print hit"}}],
        "lines": [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}}},
    {"box": {"id": "obj-2", "maxclass": "message", "text": "max 3"}}], "lines": []}})";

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
    for (auto at = error.find("ROOT"); at != std::string::npos; at = error.find("ROOT"))
        error.replace(at, 4, root.string());
    EXPECT_EQ(r.err, "maxhost: " + error + "\n");
    EXPECT_EQ(r.out, c.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    patches, refused,
    testing::Values(
        refusal_case{{"missing_file"}, "", {"nothere.maxpat"}, "nothere.maxpat: cannot read the file: No such file or directory", ""},
        refusal_case{{"not_json"}, "{\"patcher\": ", {"PATCH"},
                     "PATCH: not a patch file: not JSON: at line 1, column 13: syntax error while parsing value - unexpected end of input; "
                     "expected '[', '{', or a literal",
                     ""},
        refusal_case{{"unknown_class"}, chain({"loadbang", "nosuchclass", "print never"}), {"PATCH"},
                     "PATCH: box obj-2: no object \"nosuchclass\": nosuchclass: no external of that name on the search "
                     "path (searched: ROOT/externals, ROOT/media, ROOT/help, ROOT); nothing was run",
                     ""},
        refusal_case{{"a_line_without_a_name"}, chain({"r in", "print got"}), {"PATCH", "3 bang", "in hello"},
                     "line 1 of the command line: a line starts with the name of a receive object, \"click\" or \"to\", not \"3\"",
                     "got: hello\n"},
        refusal_case{{"a_line_nobody_receives"}, chain({"r in", "print got"}), {"PATCH", "elsewhere bang", "in 1"},
                     "line 1 of the command line: no receive object named \"elsewhere\" in the patch", "got: 1\n"}),
    case_name{});

// A target that is neither a folder nor named like a patch, but stands there, is a file to play:
// a FIFO is named as one, and never opened, or the run would wait on it for good.
TEST_F(runner, a_fifo_given_to_play_is_refused_as_what_it_is) {
    const fs::path fifo = root / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const run_result r = run_runner({"--package", root.string(), "--quiet", fifo.string()}, root);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "maxhost: " + fifo.string() + ": is a FIFO, not a file\n");
}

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

    const run_result plain = play(patch, {"--allow-errors", "test.maxpat"});
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.out, "patch: test.maxpat\n" + console);
    EXPECT_EQ(plain.err, "");

    fs::remove_all(root / "docs");
    const run_result echoed = play(patch, {"--allow-errors", "--quiet", "--echo", "test.maxpat"});
    EXPECT_EQ(echoed.out, console);
    EXPECT_EQ(echoed.err, own);

    fs::remove_all(root / "docs");  // so that the page is written again
    const run_result to_file = play(patch, {"--allow-errors", "--streams", (root / "streams.txt").string(), "test.maxpat"});
    EXPECT_EQ(to_file.out, "patch: test.maxpat\n" + console);
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(read_file(root / "streams.txt"), own);
}

// A patch of boxes is played as a patch file is: each console line once, in the transcript, and
// the externals' own streams apart from it.
TEST_F(runner, a_patch_of_boxes_keeps_the_externals_own_streams_apart) {
    std::vector<std::string> args{"--package", root.string(), "--allow-errors", "--quiet", "--box", "buffer~ b",
                                  "--box", "framepour @source b", "to obj-1 sizeinsamps 2", "bang", "set c", "bang"};
    const run_result quiet = run_runner(args, root);
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "post framepour [obj-2]: modified\n"
                         "outlet 0 of framepour [obj-2]: list 1 0.000000 0.000000  [main thread]\n"
                         "error framepour [obj-2]: Not a valid buffer~\n");
    EXPECT_EQ(quiet.err, "");

    args[3] = "--streams=" + (root / "streams.txt").string();
    fs::remove_all(root / "docs");  // so that the page is written again
    const run_result narrated = run_runner(args, root);
    EXPECT_EQ(narrated.out, "box: buffer~ b\n"
                            "box: framepour @source b\n"
                            "> to obj-1 sizeinsamps 2\n"
                            "post framepour [obj-2]: modified\n"
                            "> bang\n"
                            "outlet 0 of framepour [obj-2]: list 1 0.000000 0.000000  [main thread]\n"
                            "> set c\n"
                            "> bang\n"
                            "error framepour [obj-2]: Not a valid buffer~\n");
    EXPECT_EQ(narrated.err, "");
    EXPECT_EQ(read_file(root / "streams.txt"), "Updating Reference Page for class framepour\nmodified\nNot a valid buffer~\n");
}

// A help patch, and the overview that opens them, opens quietly: nothing printed, no error
// posted, nothing warned of, until the person clicks.
TEST_F(runner, opens_each_help_patch_quietly) {
    for (const char* folder : {"help", "media", "extras"})
        fs::copy(fs::path(test_paths::source_dir) / folder, root / folder);
    std::vector<std::string> patches{"extras/framepour-tallyend-overview.maxpat"};
    for (const auto& name : package_externals())
        patches.push_back("help/" + name + ".maxhelp");
    for (const auto& name : patches) {
        const run_result r = run_runner({"--package", root.string(), name}, root);
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "patch: " + name + "\n");
    }
}

TEST_F(runner, a_file_that_is_not_a_patch_is_refused_as_such) {
    std::ofstream(root / "README.md") << "# notes\n";
    const run_result r = run_runner({"--package", root.string(), "README.md"}, root);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("maxhost: README.md: not a patch file: not JSON: at line 1, column 1"));
}

TEST_F(runner, lines_come_from_standard_input_after_the_command_line) {
    std::ofstream(root / "lines.txt") << "# a comment, then a blank line\n\nin two\nin three\n";
    std::ofstream(root / "test.maxpat") << chain({"r in", "print got"});
    const run_result r = run_runner({"--package", root.string(), "--quiet", "--stdin", "test.maxpat", "in one"}, root,
                                    root / "lines.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "got: one\ngot: two\ngot: three\n");
}

TEST_F(runner, shows_bytes_a_terminal_would_act_on_or_misread_as_escapes) {
    // A print name that clears the screen, a C1 control character, and bytes that are not UTF-8.
    const run_result r = play(chain({"r in", "print \\u001b[2Jname"}), {"test.maxpat", "in caf\xc3\xa9 \xc2\x9b \xff\xfe"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "patch: test.maxpat\n"
                     "> in caf\xc3\xa9 \\xC2\\x9B \\xFF\\xFE\n"
                     "\\x1B[2Jname: caf\xc3\xa9 \\xC2\\x9B \\xFF\\xFE\n");
}

// A long run holds the memory of a short one: the transcript is written as it happens and the
// console keeps only its latest lines; and a long line of input is not held whole.
TEST_F(runner, long_runs_and_long_lines_take_no_more_memory_than_short_ones) {
    // Under ASan, freed memory waits in a quarantine of up to 256 MiB, held on purpose: the runs
    // measured here keep none, so that their peaks are the runner's own.
    const char* const asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
    const std::string metro = chain({"loadbang", "metro 1", "print tick"});
    const run_result ten_seconds = play(metro, {"--quiet", "--time", "10000", "test.maxpat"});
    const run_result a_minute = play(metro, {"--quiet", "--time", "60000", "test.maxpat"});
    EXPECT_EQ(a_minute.out.size(), 60001 * std::string("tick: bang\n").size());
    // 50,000 more lines, each kept, would take 4 MiB and more.
    EXPECT_LT(a_minute.peak_kib - ten_seconds.peak_kib, 2048)
        << ten_seconds.peak_kib << " KiB for 10 s, " << a_minute.peak_kib << " KiB for 60 s";

    std::ofstream(root / "test.maxpat") << chain({"r in", "print got"});
    std::ofstream(root / "short.txt") << "in 1\n";
    {
        // Written in pieces: the test process's own memory counts in the runner's peak (see run_runner).
        std::ofstream long_text(root / "long.txt");
        long_text << "in ";
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 32; ++i)
            long_text << piece;
        long_text << "\nin 2\n";
    }
    const std::vector<std::string> args{"--package", root.string(), "--quiet", "--stdin", "test.maxpat"};
    const run_result short_line = run_runner(args, root, root / "short.txt");
    const run_result long_line = run_runner(args, root, root / "long.txt");
    EXPECT_EQ(long_line.exit_code, 1);
    EXPECT_EQ(long_line.err, "maxhost: line 1 of standard input: a line holds at most 1048576 bytes\n");
    EXPECT_EQ(long_line.out, "got: 2\n");
    EXPECT_LT(long_line.peak_kib - short_line.peak_kib, 8192)
        << short_line.peak_kib << " KiB for a short line, " << long_line.peak_kib << " KiB for 32 MiB";
}

// --list shows every place a line can name, with what a click on it does, from the file alone.
TEST_F(runner, lists_every_place_with_its_tab_and_what_a_click_does) {
    std::ofstream(root / "test.maxpat") << with_comment;
    const run_result r = run_runner({"--list", "test.maxpat"}, root);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "place      tab  click              class    text\n"
                     "obj-1      -    -                  p        p sub\n"
                     "sub/obj-1  sub  -                  comment  Click the button.\n"
                     "sub/obj-2  sub  bangs              button\n"
                     "sub/obj-3  sub  -                  print    print hit\n"
                     "obj-2      -    sends its content  message  max 3\n");
    // A long text is cut at 60 bytes, at the start of a character.
    std::ofstream(root / "long.maxpat") << R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "comment", "text": ")" +
                                               std::string(56, 'a') + "\xc3\xa9 and more\"}}]}}";
    EXPECT_EQ(run_runner({"--list", "long.maxpat"}, root).out,
              "place  tab  click  class    text\nobj-1  -    -      comment  " + std::string(56, 'a') + "...\n");
    const run_result missing = run_runner({"--list", "nothere.maxpat"}, root);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "maxhost: nothere.maxpat: cannot read the file: No such file or directory\n");
}

// An attribute the class does not have is refused on the box it was given to, with the ones it has.
TEST_F(runner, an_unknown_attribute_names_its_box_and_the_attributes_there_are) {
    const run_result r = run_runner({"--package", root.string(), "--quiet", "--allow-errors", "--box", "tallyend @max 1",
                                     "--box", "framepour @numframe 2", "to obj-1 bang"}, root);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "error framepour [obj-2]: no attribute \"numframe\"; the attributes of framepour are numchans, "
                     "numframes, source, startchan, startframe, verbose\n"
                     "outlet 0 of tallyend [obj-1]: int 0  [main thread]\n");
}

// A run that does not end by itself is told once how to end it; the run is stopped here once it was.
TEST_F(runner, a_patch_still_running_after_a_few_seconds_gets_one_hint) {
    std::ofstream(root / "test.maxpat") << chain({"loadbang", "metro 100", "print tick"});
    const std::string hint = "maxhost: the patch is still running after 3 s; one that never stops (a metro running) ends "
                             "when --time MS stops its clock\n";
    const run_result r = run_program(test_paths::runner, {"--package", root.string(), "--quiet", "test.maxpat"}, root,
                                     "/dev/null", environ, [&](pid_t pid) {
                                         // A minute at most, so that a run without the hint fails instead of hanging.
                                         for (int tries = 0; tries < 1200 && read_file(root / "stderr").size() < hint.size(); ++tries)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         ::kill(pid, SIGTERM);
                                     });
    EXPECT_EQ(r.err, hint);
}

// ---------------------------------------------------------------- the examples of the README and the manual

// One example of the README or the manual: the words of a "$ maxhost ..." line after maxhost, as a shell splits
// them (double quotes keep words together), and the lines after it up to the next "$ " line or the
// end of its fenced block: what a terminal shows.
struct readme_example {
    std::string command;
    std::vector<std::string> args;
    std::string shown;
};

std::vector<std::string> shell_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

std::vector<readme_example> readme_examples(const std::string& readme) {
    std::vector<readme_example> examples;
    std::istringstream in(readme);
    bool in_block = false, in_example = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```")) {
            in_block = !in_block;
            in_example = false;
        } else if (in_block && line.starts_with("$ maxhost ")) {
            examples.push_back({line, shell_words(line.substr(10)), ""});
            in_example = true;
        } else if (in_block && line.starts_with("$ ")) {
            in_example = false;
        } else if (in_example) {
            examples.back().shown += line + "\n";
        }
    }
    return examples;
}

// The files whose examples are checked: the README and every page of the manual, in name order.
std::vector<fs::path> readme_example_sources() {
    const fs::path source = test_paths::source_dir;
    std::vector<fs::path> manual;
    for (const auto& entry : fs::directory_iterator(source / "manual"))
        if (entry.path().extension() == ".md")
            manual.push_back(entry.path());
    std::sort(manual.begin(), manual.end());
    std::vector<fs::path> sources{source / "README.md"};
    sources.insert(sources.end(), manual.begin(), manual.end());
    return sources;
}

// Each example of the README and of the manual, pasted into a shell, prints what the page shows,
// both streams as they come.
TEST_F(runner, readme_examples_print_what_the_readme_shows) {
    for (const char* folder : {"help", "media", "extras"})
        fs::copy(fs::path(test_paths::source_dir) / folder, root / folder, fs::copy_options::recursive);
    const auto sources = readme_example_sources();
    ASSERT_TRUE(fs::exists(fs::path(test_paths::source_dir) / "manual" / "playing.md"));
    for (const auto& source : sources) {
        const auto examples = readme_examples(read_file(source));
        if (source.filename() == "README.md" || source.filename() == "playing.md") {
            EXPECT_FALSE(examples.empty()) << source << " shows no example";
        }
        for (const auto& example : examples) {
            std::vector<std::string> args{"-c", "runner=$0; package=$1; shift; exec \"$runner\" --package \"$package\" \"$@\" 2>&1",
                                          test_paths::runner, root.string()};
            args.insert(args.end(), example.args.begin(), example.args.end());
            const run_result r = run_program("/bin/sh", args, root);
            EXPECT_EQ(r.out, example.shown) << source.filename().string() << ": " << example.command;
        }
    }
}

// ---------------------------------------------------------------- exit statuses

struct status_case : named_case {
    std::string patch_text;  // written to test.maxpat; empty for none
    std::vector<std::string> args;
    std::string input;  // standard input
    int exit_code;
    std::string error;  // standard error holds it
};

class exit_status : public runner, public testing::WithParamInterface<status_case> {};

TEST_P(exit_status, follows_what_the_run_posted) {
    const auto& c = GetParam();
    if (!c.patch_text.empty())
        std::ofstream(root / "test.maxpat") << c.patch_text;
    std::vector<std::string> args{"--package", root.string(), "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ofstream(root / "input.txt") << c.input;
    const run_result r = run_runner(args, root, root / "input.txt");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.error));
}

const std::string posted_one_error = "maxhost: the run posted 1 error line; --allow-errors lets such a run exit 0\n";
const std::string usage = "\nusage: maxhost [options] <patch file | object box text | --box text...> [lines]...";

std::string atoms(int count) {
    std::string out = "in";
    for (int i = 0; i < count; ++i)
        out += " 1";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    runs, exit_status,
    testing::Values(
        status_case{{"a_clean_run"}, chain({"r in", "print got"}), {"test.maxpat", "in 1"}, "", 0, ""},
        status_case{{"an_error_line_from_a_box"}, "", {"tallyend", "foo"}, "", 1, posted_one_error},
        status_case{{"an_error_line_allowed"}, "", {"--allow-errors", "tallyend", "foo"}, "", 0, ""},
        status_case{{"a_read_that_fails"}, chain({"r in", "buffer~ b"}), {"test.maxpat", "in read nothere.wav"}, "", 1,
                    posted_one_error},
        status_case{{"a_line_of_more_atoms_than_a_send_carries"}, chain({"r in", "print got"}),
                    {"--stdin", "test.maxpat"}, atoms(100000), 1, posted_one_error},
        // A button into itself, which once ended the process with SIGSEGV.
        status_case{{"a_loop_stopped"},
                    R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "loadbang", "numoutlets": 1}},
                       {"box": {"id": "obj-2", "maxclass": "button", "numinlets": 1, "numoutlets": 1}}],
                       "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                                 {"patchline": {"source": ["obj-2", 0], "destination": ["obj-2", 0]}}]}})",
                    {"test.maxpat"}, "", 1, posted_one_error},
        status_case{{"a_load_that_finds_no_patch"}, chain({"pcontrol"}), {"test.maxpat", "to obj-1 load nowhere.maxpat"}, "", 1,
                    posted_one_error},
        status_case{{"a_line_refused"}, chain({"r in", "print got"}), {"test.maxpat", "nobody 1"}, "", 1,
                    "no receive object named \"nobody\""},
        status_case{{"a_click_on_no_box"}, chain({"r in", "print got"}), {"test.maxpat", "click obj-9"}, "", 1,
                    "maxhost: line 1 of the command line: no box at \"obj-9\" in the patch"},
        status_case{{"a_class_not_found_in_a_patch_of_boxes"}, "", {"nosuchclass"}, "", 1,
                    "box obj-1: no object \"nosuchclass\": nosuchclass: no external of that name on the search path (searched: "},
        status_case{{"an_attribute_outside_the_box"}, "", {"tallyend", "@max", "3", "bang"}, "", 64,
                    "maxhost: \"@max\" would reach the box as a message; an attribute belongs in the box's text, quoted as "
                    "one argument: maxhost \"tallyend @max 3\" bang" + usage},
        status_case{{"time_not_a_number"}, "", {"--time", "abc", "test.maxpat"}, "", 64,
                    "maxhost: --time: takes a whole number of milliseconds, not \"abc\"" + usage},
        // Past the type the time is held in, or past what a group's bound can be without wrapping.
        status_case{{"time_past_its_type"}, "", {"--time", "9223372036854775808", "test.maxpat"}, "", 64,
                    "maxhost: --time: takes at most 9223372036854775807 milliseconds, not 9223372036854775808" + usage},
        status_case{{"group_time_zero"}, "", {"--validate", "tallyend", "--group-time", "0"}, "", 64,
                    "maxhost: --group-time: Value 0 not in range 1 to 86400" + usage},
        status_case{{"group_time_that_would_wrap"}, "", {"--validate", "tallyend", "--group-time", "18446744072"}, "", 64,
                    "maxhost: --group-time: Value 18446744072 not in range 1 to 86400" + usage},
        status_case{{"no_target"}, "", {}, "", 64, "maxhost: a patch file, an object box's text or --box is required" + usage},
        status_case{{"an_unknown_option"}, "", {"--bogus", "tallyend"}, "", 64, "--bogus" + usage},
        status_case{{"a_path_call_that_does_not_exist"}, "", {"--fail-path-call", "nope", "tallyend"}, "", 64,
                    "maxhost: --fail-path-call nope: \"nope\" is not a path API call" }),
    case_name{});

}  // namespace
