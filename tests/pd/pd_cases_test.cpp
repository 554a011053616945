// Both externals in Pure Data, judged by the stand-in host: each case is played by maxhost (one
// box at a time) and, from the same description, by a generated Pd patch in headless Pd; their
// printed lines must agree once the differences the hosts are known to have are taken out.
//
// The known differences, applied to every case:
// - Pd numbers are 32-bit floats and Pd cannot tell an int from a float: every number on both
//   sides is compared as the 32-bit float it rounds to.
// - Pd announces nothing when an array appears, goes or changes size; the back end notices it on
//   the next set or bang. So the lines of a buffer~ step belong to the step that follows it.
// - The layer echoes every console line to the process's own streams, which Pd mixes with its
//   console: an echo right after its line is taken as part of it.
// A case may also list lines only the stand-in host prints (a write Pd does not announce).
#include "host_fixture.h"
#include "package_externals.h"
#include "pd_process.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One box and the steps sent to it: a message for the box, or a change of a one-channel buffer~,
// "buffer~ <name> new 1 <frames> [samples...] | write <samples...> | resize 1 <frames> | free".
// maxhost plays the changes with a buffer~ box of each name, made under a name nothing follows
// (<name>.away), and its own messages; Pd with an array of the name.
struct part {
    std::string box;
    std::vector<std::string> steps;
};

struct pd_case {
    std::string name;
    std::vector<part> parts;  // played one after the other, in one Pd patch
    std::vector<std::string> standin_only = {};  // taken out of the stand-in's lines, latest first
};

std::ostream& operator<<(std::ostream& out, const pd_case& c) { return out << c.name; }

const std::vector<pd_case> cases = {
    {"counting", {{"tallyend @max 3", {"bang", "bang", "bang", "bang", "bang", "reset", "bang", "bang"}}}},
    {"max_zero", {{"tallyend", {"bang", "bang", "max 1", "bang", "bang"}}}},
    {"max_negative", {{"tallyend @max -2", {"bang", "max -1", "bang", "reset", "bang"}}}},
    // Past the 32-bit integers Pd's floats read as the nearest one inside, the stand-in's integers
    // by their low 32 bits: both keep counting, or both complete.
    {"max_at_the_integer_limits",
     {{"tallyend @max 2147483647", {"bang", "max -2147483648", "bang", "max 1e+10", "bang", "max -1e+10", "bang"}}}},
    {"reset_with_arguments", {{"tallyend @max 3", {"bang", "bang", "reset 7", "bang", "bang", "reset foo 2", "bang"}}}},
    {"max_changes_mid_run", {{"tallyend @max 5", {"bang", "bang", "bang", "max 2", "bang", "bang", "max 6", "bang", "bang"}}}},
    {"attribute_arguments", {{"tallyend 9 @max 2.7", {"bang", "bang", "bang"}},
                             {"tallyend @nosuch 1 @max 1", {"bang", "bang"}},
                             {"framepour @source a @startframe 1 @numframes 2", {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang"}}}},
    {"selection_edges",
     {{"framepour @source a",
       {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang", "startframe 1", "bang", "numframes 2", "bang", "startframe 3", "bang",
        "startframe 4", "bang", "startframe 9", "numframes 3", "bang", "startframe -1", "bang", "startframe 0",
        "numframes 0", "bang", "numframes -1", "numchans 0", "bang", "numchans 1", "bang", "startchan 1", "bang",
        "startchan -1", "bang", "startchan 0", "numchans 5", "bang", "numframes 32766", "bang", "numframes 32767", "bang"}}}},
    {"set_missing_and_back",
     {{"framepour @source a",
       {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang", "set nothing-here", "bang", "set a", "bang", "set", "bang",
        "source nothing-here", "bang", "source a", "bang"}}}},
    {"array_goes_and_comes",
     {{"framepour @source a", {"bang", "buffer~ a new 1 2 1 2", "bang", "buffer~ a free", "bang", "buffer~ a new 1 3 4 5 6", "bang"}}}},
    {"resize_between_bangs",
     {{"framepour @source a",
       {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang", "buffer~ a resize 1 2", "bang", "buffer~ a resize 1 6", "bang",
        "buffer~ a write 1 2 3 4 5 6", "bang"}}},
     {"post: modified"}},
    {"numframes_minus_two", {{"framepour @source a @numframes -2", {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang", "numframes -3", "bang"}}}},
    {"forty_thousand_points",
     {{"framepour @source big",
       {"buffer~ big new 1 40000", "bang", "numframes 32767", "bang", "startframe 39998", "numframes 4", "bang"}}}},
    // An array and lists whose lengths end inside and just past the bulk conversions' blocks.
    {"lists_across_block_edges",
     {{"framepour @source e",
       {"buffer~ e new 1 37 0 0.11 0.22 0.3 0.41 0.52 0.6 0.71 0.82 0.9 1.01 1.12 1.2 1.31 1.42 1.5 1.61 1.72 1.8 "
        "1.91 2.02 2.1 2.21 2.32 2.4 2.51 2.62 2.7 2.81 2.92 3 3.11 3.22 3.3 3.41 3.52 3.6",
        "bang", "numframes 7", "bang", "numframes 8", "bang", "numframes 9", "bang", "numframes 16", "bang", "numframes 17", "bang", "startframe 3", "numframes 33", "bang"}}}},
    {"both_objects",
     {{"tallyend @max 2", {"bang", "bang", "bang"}},
      {"framepour @source a", {"buffer~ a new 1 4 0 0.25 0.5 0.75", "bang", "startframe 2", "bang"}}}},
};

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& w, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < w.size(); ++i)
        out += (out.empty() ? "" : " ") + w[i];
    return out;
}

// Every number as the 32-bit float it rounds to, written as Pd writes floats.
std::string as_pd_numbers(const std::string& text) {
    std::vector<std::string> w = words(text);
    for (auto& word : w) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') {
            char formatted[32];
            std::snprintf(formatted, sizeof formatted, "%g", static_cast<double>(static_cast<float>(value)));
            word = formatted;
        }
    }
    return joined(w);
}

bool is_buffer_step(const std::string& step) { return step.rfind("buffer~ ", 0) == 0; }

// The common form of a run: "step: <line>", "out<n>: <atoms>", "error: <text>", "post: <text>",
// with the lines of buffer~ steps moved into the step that follows.
struct transcript {
    std::vector<std::string> lines;
    std::vector<std::string> held;  // the lines of buffer~ steps not yet followed by another step
    bool holding = false;
    std::string last_console;  // the text of the latest console line, whose echo may follow

    // A step; one that changes a buffer~ holds its lines for the step that follows.
    void step(const std::string& line, bool changes_a_buffer) {
        last_console.clear();
        holding = changes_a_buffer;
        if (holding)
            return;
        lines.push_back("step: " + as_pd_numbers(line));
        finish();
    }
    void output(int outlet, const std::string& atoms) {
        last_console.clear();
        add("out" + std::to_string(outlet) + ": " + as_pd_numbers(atoms));
    }
    void console(const std::string& kind, const std::string& text) {
        add(kind + ": " + text);
        last_console = text;
    }
    // True when the line is the echo of the console line before it.
    bool echo(const std::string& line) {
        const bool is = !last_console.empty() && line == last_console;
        last_console.clear();
        return is;
    }
    void finish() {
        lines.insert(lines.end(), held.begin(), held.end());
        held.clear();
    }

private:
    void add(const std::string& line) { (holding ? held : lines).push_back(line); }
};

// The stand-in's steps of a buffer~ change, for the buffer~ box at place: "new" sizes and fills
// it and gives it the name, "free" takes the name away again, as a buffer~ that comes and goes.
std::vector<std::string> standin_buffer_lines(const std::vector<std::string>& w, const std::string& place) {
    const std::string to = "to " + place + " ";
    const std::string& name = w.at(1);
    if (w.at(2) == "new") {
        std::vector<std::string> lines{to + "sizeinsamps " + w.at(4)};
        if (w.size() > 5)
            lines.push_back(to + "set 1 0 " + joined(w, 5));
        lines.push_back(to + "name " + name);
        return lines;
    }
    if (w.at(2) == "write")
        return {to + "set 1 0 " + joined(w, 3)};
    if (w.at(2) == "resize")
        return {to + "sizeinsamps " + w.at(4)};
    return {to + "name " + name + ".away"};  // free
}

// maxhost's command line for a part: a buffer~ box for each name its steps change, then its box,
// the last, which the lines that are not "to" reach.
std::vector<std::string> standin_args(const part& p) {
    std::vector<std::string> boxes, lines;
    std::map<std::string, std::string> places;  // buffer~ name: its box's place
    for (const std::string& step : p.steps) {
        if (!is_buffer_step(step)) {
            lines.push_back(step);
            continue;
        }
        const auto w = words(step);
        if (!places.count(w.at(1))) {
            boxes.push_back("buffer~ " + w.at(1) + ".away");
            places[w.at(1)] = "obj-" + std::to_string(boxes.size());
        }
        for (const std::string& line : standin_buffer_lines(w, places[w.at(1)]))
            lines.push_back(line);
    }
    boxes.push_back(p.box);
    std::vector<std::string> args;
    for (const std::string& box : boxes)
        args.insert(args.end(), {"--box", box});
    args.insert(args.end(), lines.begin(), lines.end());
    return args;
}

// maxhost's transcript: "> line", "outlet N of <class> [obj-K]: int 0  [main thread]",
// "error <class> [obj-K]: text", "post <class> [obj-K]: text". The lines of a buffer~ box ("> to
// ...") are steps of a change, held for the step that follows.
void read_standin(const std::string& out, transcript& t) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("box: ", 0) == 0)
            continue;
        if (line.rfind("> ", 0) == 0) {
            t.step(line.substr(2), line.rfind("> to ", 0) == 0);
        } else if (line.rfind("outlet ", 0) == 0) {
            const std::size_t colon = line.find(": ");
            std::string rest = line.substr(colon + 2);
            rest = rest.substr(0, rest.rfind("  ["));
            std::vector<std::string> w = words(rest);
            const bool typed = !w.empty() && (w[0] == "int" || w[0] == "float" || w[0] == "list");
            t.output(std::stoi(line.substr(7)), joined(w, typed ? 1 : 0));
        } else if (line.rfind("error ", 0) == 0 || line.rfind("post ", 0) == 0) {
            const std::size_t colon = line.find(": ");
            t.console(line.substr(0, line.find(' ')), line.substr(colon + 2));
        } else {
            t.console("unexpected", line);
        }
    }
}

// Pd's console: "step: line" and "out<N>: atoms" from the patch's print objects, "error: text"
// from pd_error, anything else posted.
void read_pd(const std::string& err, transcript& t) {
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (t.echo(line))
            continue;
        if (line.rfind("step: ", 0) == 0)
            t.step(line.substr(6), is_buffer_step(line.substr(6)));
        else if (line.size() > 5 && line.rfind("out", 0) == 0 && line[4] == ':')
            t.output(line[3] - '0', line.substr(6));
        else if (line.rfind("error: ", 0) == 0)
            t.console("error", line.substr(7));
        else
            t.console("post", line);
    }
}

// The Pd patch of a case: one message box, banged at load, that sends every step in turn and then
// quits Pd. It makes each part's objects as the part begins (a [r part<i>] into the box, a
// [print out<n>] on each outlet), so that what a box prints as it is made comes in its turn.
std::string pd_patch(const pd_case& c) {
    std::ostringstream steps;
    int next_object = 4;  // after the four objects the patch starts with
    auto make = [&](const std::string& text) {
        steps << " \\; pd-case.pd obj 10 " << 10 + 20 * next_object << " " << text;
        return next_object++;
    };
    auto connect = [&](int from, int outlet, int to) {
        steps << " \\; pd-case.pd connect " << from << " " << outlet << " " << to << " 0";
    };
    std::set<std::string> holders;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const std::string receive = "part" + std::to_string(i);
        const int r = make("r " + receive);
        const int box = make(c.parts[i].box);
        connect(r, 0, box);
        for (int n = 0; n < outlets_of(words(c.parts[i].box)[0]); ++n)
            connect(box, n, make("print out" + std::to_string(n)));
        for (const std::string& step : c.parts[i].steps) {
            steps << " \\; maxpkg-step " << step;
            const auto w = words(step);
            if (!is_buffer_step(step)) {
                steps << " \\; " << receive << " " << step;
                continue;
            }
            const std::string& name = w.at(1);
            const std::string holder = "pd-arrays-" + name;
            if (w.at(2) == "new") {
                if (holders.insert(name).second)
                    make("pd arrays-" + name);
                steps << " \\; " << holder << " obj 0 0 array define " << name << " " << w.at(4);
                if (w.size() > 5)
                    steps << " \\; " << name << " 0 " << joined(w, 5);
            } else if (w.at(2) == "write") {
                steps << " \\; " << name << " 0 " << joined(w, 3);
            } else if (w.at(2) == "resize") {  // as the runner's resize does, the samples are cleared
                steps << " \\; " << name << " resize " << w.at(4) << " \\; " << name << " const 0";
            } else if (w.at(2) == "free") {
                steps << " \\; " << holder << " clear";
            }
        }
    }
    return "#N canvas 0 0 600 400 12;\n"
           "#X obj 10 10 r maxpkg-step;\n"
           "#X obj 10 30 print step;\n"
           "#X obj 10 50 loadbang;\n"
           "#X msg 10 70" + steps.str() + " \\; pd quit;\n"
           "#X connect 0 0 1 0;\n"
           "#X connect 2 0 3 0;\n";
}

// A patch <name> with a box of each external, 50 px apart, and a loadbang that opens each box's
// help patch as its Help does, marks each help patch clean (so that closing it asks nothing), and
// quits.
std::string help_opening_patch(const std::string& name) {
    std::string boxes, popups, clean;
    int count = 0;
    for (const std::string external : maxpkg::externals) {
        const int y = 100 + 50 * count++;
        boxes += "#X obj 100 " + std::to_string(y) + " " + external + ";\n";
        popups += "\\; pd-" + name + " done-popup 2 102 " + std::to_string(y + 2) + " ";
        clean += "\\; pd-" + external + "-help.pd dirty 0 ";
    }
    return "#N canvas 0 0 450 300 12;\n" + boxes + "#X obj 10 10 loadbang;\n#X msg 10 40 " + popups + clean +
           "\\; pd quit;\n#X connect " + std::to_string(count) + " 0 " + std::to_string(count + 1) + " 0;\n";
}

// Help from a box's menu, as Pd's popup sends it: each external's help patch opens, quietly; a
// message to a patch that did not open would be an error.
TEST(pd_help, each_box_opens_its_help_patch_quietly) {
    const std::filesystem::path work = new_work_folder("help");
    std::ofstream(work / "help.pd") << help_opening_patch("help.pd");
    const run_result pd = run_pd(work, "help.pd", {pd_externals_dir()});
    EXPECT_EQ(pd.exit_code, 0);
    EXPECT_EQ(pd.err, "");
}

// Pd hands a box its own messages (bang, a number, a symbol, a list) through methods of their own,
// and when a class has only some of them it routes one to another: a list of one number to the
// float method, an empty list to bang. Each must go where its selector leads, as any other does.
TEST(pd_messages, each_of_pds_own_messages_goes_where_its_selector_leads) {
    struct sent {
        const char* message;
        const char* line;
    };
    const sent table[] = {
        {"bang", "out0: 0"},
        {"3", "error: tallyend: no method for 'float'"},
        {"symbol foo", "error: tallyend: no method for 'symbol'"},
        {"list", "error: tallyend: no method for 'list'"},
        {"list 1", "error: tallyend: no method for 'list'"},
        {"list foo", "error: tallyend: no method for 'list'"},
        {"list 1 2", "error: tallyend: no method for 'list'"},
        {"reset", ""},
        {"bang", "out0: 0"},
        {"bang", "out0: 1"},
        {"bang", "out1: bang"},
    };
    std::string messages, want;
    for (const sent& s : table) {
        messages += std::string(messages.empty() ? "" : " \\, ") + s.message;
        if (*s.line)
            want += std::string(s.line) + "\n";
    }
    const std::filesystem::path work = new_work_folder("own_messages");
    std::ofstream(work / "messages.pd") << "#N canvas 0 0 450 300 12;\n"
                                           "#X obj 10 10 loadbang;\n"
                                           "#X msg 10 40 " << messages << ";\n"
                                           "#X obj 10 70 tallyend @max 2;\n"
                                           "#X obj 10 100 print out0;\n"
                                           "#X obj 100 100 print out1;\n"
                                           "#X msg 200 40 \\; pd quit;\n"
                                           "#X connect 0 0 1 0;\n"
                                           "#X connect 1 0 2 0;\n"
                                           "#X connect 2 0 3 0;\n"
                                           "#X connect 2 1 4 0;\n"
                                           "#X connect 0 0 5 0;\n";
    const run_result pd = run_pd(work, "messages.pd", {pd_externals_dir()});
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    EXPECT_EQ(pd.err, want);
}

// Each folder layout Pd can load the externals from: loading writes each class's reference page,
// byte for byte the committed page, into the docs folder of the package that holds the externals,
// and a box's Help opens its help patch, quietly; nothing else is written, and nothing above the
// folder the layout stands in.
struct pd_layout {
    std::string name;
    std::string externals;  // the folder of the .pd_linux files, under the layout's folder
    std::string help;       // the folder of the -help.pd files
    std::string docs;       // the folder the pages go to
};

std::ostream& operator<<(std::ostream& out, const pd_layout& l) { return out << l.name; }

class pd_layouts : public testing::TestWithParam<pd_layout> {};

TEST_P(pd_layouts, loading_writes_the_pages_inside_the_package_and_help_opens) {
    const pd_layout& l = GetParam();
    const std::filesystem::path work = new_work_folder("layout_" + l.name);
    const std::filesystem::path top = work / "top";
    std::filesystem::create_directories(top / l.externals);
    std::filesystem::create_directories(top / l.help);
    for (const std::string name : maxpkg::externals) {
        std::filesystem::copy_file(pd_externals_dir() / (std::string(name) + ".pd_linux"),
                                   top / l.externals / (std::string(name) + ".pd_linux"));
        std::filesystem::copy_file(std::filesystem::path(test_paths::source_dir) / "help" / (std::string(name) + "-help.pd"),
                                   top / l.help / (std::string(name) + "-help.pd"));
    }
    std::ofstream(work / "load.pd") << help_opening_patch("load.pd");
    const run_result pd = run_pd(work, "load.pd", {top / l.externals});
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    std::string updates;
    for (const std::string name : maxpkg::externals)
        updates += "Updating Reference Page for class " + name + "\n";
    EXPECT_EQ(pd.out, updates);
    EXPECT_EQ(pd.err, "");
    std::set<std::filesystem::path> want, got;
    for (const std::string name : maxpkg::externals) {
        const std::string page = std::string(name) + ".maxref.xml";
        EXPECT_EQ(read_file(top / l.docs / page), read_file(std::filesystem::path(test_paths::source_dir) / "docs" / page)) << page;
        want.insert({std::filesystem::path(l.externals) / (std::string(name) + ".pd_linux"),
                     std::filesystem::path(l.help) / (std::string(name) + "-help.pd"), std::filesystem::path(l.docs) / page});
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        if (!entry.is_directory())
            got.insert(std::filesystem::relative(entry.path(), top));
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(table, pd_layouts,
                         testing::Values(pd_layout{"package", "package/externals", "package/help", "package/docs"},
                                         pd_layout{"library", "pd/framepour-tallyend", "pd/framepour-tallyend",
                                                   "pd/framepour-tallyend/docs"}),
                         [](const testing::TestParamInfo<pd_layout>& param) { return param.param.name; });

class pd_cases : public testing::TestWithParam<pd_case> {};

TEST_P(pd_cases, pd_prints_what_the_standin_host_prints) {
    const pd_case& c = GetParam();
    const std::filesystem::path work = new_work_folder(c.name);

    transcript standin;
    for (const part& p : c.parts) {
        std::vector<std::string> args{"--allow-errors", "--externals", test_paths::externals_dir};
        const std::vector<std::string> part_args = standin_args(p);
        args.insert(args.end(), part_args.begin(), part_args.end());
        const run_result run = run_program(test_paths::runner, args, work);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        read_standin(run.out, standin);
    }
    standin.finish();
    for (const std::string& line : c.standin_only) {  // each the latest such line
        const auto found = std::find(standin.lines.rbegin(), standin.lines.rend(), line);
        ASSERT_NE(found, standin.lines.rend()) << "the stand-in host no longer prints " << line;
        standin.lines.erase(std::next(found).base());
    }

    std::ofstream(work / "case.pd") << pd_patch(c);
    const run_result pd = run_pd(work, "case.pd", {pd_externals_dir()});
    ASSERT_EQ(pd.exit_code, 0) << pd.err;
    transcript in_pd;
    read_pd(pd.err, in_pd);
    in_pd.finish();

    std::string want, got;
    for (const auto& l : standin.lines)
        want += l + "\n";
    for (const auto& l : in_pd.lines)
        got += l + "\n";
    EXPECT_EQ(got, want) << "Pd's console:\n" << pd.err;
}

INSTANTIATE_TEST_SUITE_P(table, pd_cases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<pd_case>& param) { return param.param.name; });

}  // namespace
