// maxhost: plays a patch, printing its transcript: what each print object shows and every console
// line, once each, in the order they happen. The patch is a patch file, or one made of object
// boxes given by their text, each outlet shown as it sends. Lines from the command line or
// standard input drive it: "name message..." for its receive objects, "click PLACE" for a click
// on a box, "to PLACE message..." for a box's inlet; in a patch of boxes, any other line is a
// message into the last box.
#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/paths.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"
#include "maxplayer/patch_drawing.h"
#include "maxvalidator/validate.h"
#include "runner_paths.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

// The exit statuses, one rule for patches and boxes alike.
constexpr int ran_cleanly = 0;    // no error line was posted (or --allow-errors)
constexpr int not_played = 1;     // unreadable or unplayable, a line or message refused, or error lines
constexpr int rule_broken = 2;    // a breach of the platform's rules
constexpr int usage_status = EX_USAGE;  // a command line the runner cannot use

int usage_error(const std::string& why) {
    std::cerr << "maxhost: " << standin::printable(why) << "\nusage: maxhost [options] <patch file | object box text | --box text...> "
                 "[lines]...; maxhost --help tells more\n";
    return usage_status;
}

// What a run posted, counted from the console as it goes.
class run_outcome {
public:
    explicit run_outcome(bool allow_errors) : allow_errors_(allow_errors) {}

    void saw(const standin::console_line& line) {
        if (line.lvl == standin::level::error && !line.printed)
            ++error_lines_;
    }
    void refuse() { refused_ = true; }

    // The exit status; say gets why a run that played exits not_played.
    template <class Say>
    int status(Say say) const {
        if (standin::breach_count() > 0)
            return rule_broken;
        if (refused_)
            return not_played;
        if (error_lines_ == 0 || allow_errors_)
            return ran_cleanly;
        const long lines = error_lines_;
        say("the run posted " + std::to_string(lines) + (lines == 1 ? " error line" : " error lines") +
            "; --allow-errors lets such a run exit 0");
        return not_played;
    }

private:
    bool allow_errors_;
    bool refused_ = false;
    std::atomic<long> error_lines_{0};
};

// Sets the fault that "NAME" (every call) or "NAME:N" (the Nth call only) asks for; fails when it
// is malformed, and then nothing is set.
maxplayer::outcome<maxplayer::done> set_path_fault(const std::string& fault) {
    const std::size_t colon = fault.find(':');
    const std::string name = fault.substr(0, colon);
    int nth = 0;
    if (colon != std::string::npos) {
        const std::string count = fault.substr(colon + 1);
        const char* const end = count.data() + count.size();
        const auto [stop, error] = std::from_chars(count.data(), end, nth);
        if (error != std::errc{} || stop != end || nth < 1)
            return "N must be a whole number from 1 up, not \"" + count + "\"";
    }
    if (!standin::fail_path_call(name, nth)) {
        std::string calls;
        for (const auto& [call, made] : standin::path_call_counts())
            calls += " " + call;
        return "\"" + name + "\" is not a path API call; the calls are" + calls;
    }
    return maxplayer::done{};
}


std::string folder_of(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

// A target is a patch file when it is named like one or when anything but a folder stands at that
// name (a FIFO, a device and a link that leads nowhere too, which reading then refuses, saying
// what they are); any other is a box's text.
bool names_patch_file(const std::string& target) {
    std::error_code ignored;
    return target.ends_with(".maxpat") || target.ends_with(".maxhelp") || target.ends_with(".json") ||
           (maxplayer::something_at(target) && !std::filesystem::is_directory(target, ignored));
}

// A patch's transcript goes to standard output, the runner's own messages to standard error.
// What the loaded code writes to the process's own streams (the externals echo each console line
// there) goes to the streams file when one is given, to standard error when echo asks for it, and
// else nowhere, so that a terminal shows every console line once, in the transcript.
class patch_streams {
public:
    patch_streams(bool quiet, bool echo, const std::string& streams_file) : quiet_(quiet) {
        std::cout.flush();
        std::fflush(nullptr);
        transcript_ = ::fdopen(::dup(STDOUT_FILENO), "w");
        errors_ = ::fdopen(::dup(STDERR_FILENO), "w");
        const int elsewhere = !streams_file.empty() ? ::open(streams_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                              : echo                ? ::dup(STDERR_FILENO)
                                                    : ::open("/dev/null", O_WRONLY);
        if (elsewhere < 0) {
            error("cannot write the streams file \"" + streams_file + "\": " + std::strerror(errno));
            return;
        }
        ::dup2(elsewhere, STDOUT_FILENO);
        ::dup2(elsewhere, STDERR_FILENO);
        ::close(elsewhere);
        ready_ = true;
    }
    bool ready() const { return ready_; }
    ~patch_streams() {
        std::cout.flush();
        std::fflush(nullptr);
        std::fclose(transcript_);
        std::fclose(errors_);
    }
    patch_streams(const patch_streams&) = delete;
    patch_streams& operator=(const patch_streams&) = delete;

    // A transcript line, as it happens; from any thread.
    void line(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        std::fputs((standin::printable(text) + "\n").c_str(), transcript_);
        std::fflush(transcript_);
    }
    // What the runner does, in the transcript unless quiet.
    void narrate(const std::string& text) {
        if (!quiet_)
            line(text);
    }
    void error(const std::string& text) {
        std::fputs(("maxhost: " + standin::printable(text) + "\n").c_str(), errors_);
        std::fflush(errors_);
    }

private:
    bool quiet_;
    bool ready_ = false;
    std::mutex lock_;
    std::FILE* transcript_ = nullptr;
    std::FILE* errors_ = nullptr;
};

// What a run plays: a patch file, or a patch of object boxes (ids obj-1, obj-2, ... in order).
struct patch_source {
    std::string file;
    std::vector<std::string> boxes;
};

struct run_options {
    std::vector<std::string> lines;
    bool from_stdin = false;
    bool from_scheduler = false;
    std::optional<long> time_ms;
    bool quiet = false;
    bool echo = false;
    std::string streams_file;
    bool allow_errors = false;
};

std::string box_place(std::size_t index) { return "obj-" + std::to_string(index + 1); }

maxplayer::patch patch_of_boxes(const std::vector<std::string>& texts) {
    maxplayer::patch p;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        maxplayer::patch_box box;
        box.id = box_place(i);
        box.maxclass = "newobj";
        box.text = texts[i];
        p.boxes.push_back(std::move(box));
    }
    return p;
}

// In a patch of boxes, every outlet of every box shows what it sends, on which thread:
// "outlet 0 of tallyend [obj-1]: int 0  [main thread]".
void show_outlets(const maxplayer::session& run, const std::vector<std::string>& boxes, patch_streams& out) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        t_object* box = run.box(box_place(i));
        if (!box)
            continue;  // its arguments were refused, as the console said
        const std::string name = std::string(standin::split_words(boxes[i])[0]) + " [" + box_place(i) + "]";
        for (std::size_t n = 0; n < standin::outlet_count(box); ++n)
            standin::connect_raw(box, static_cast<long>(n), [&out, name, n](t_symbol* selector, long argc, const t_atom* argv) {
                out.line("outlet " + std::to_string(n) + " of " + name + ": " + selector->name +
                         (argc > 0 ? " " + standin::atoms_text(argv, argc) : "") + "  [" +
                         std::string(standin::role_name(standin::current_thread_role())) + " thread]");
            });
    }
}

// Runs the patch until nothing is pending, as standin::run_until_idle does. When watching, a run
// that is still going after a few seconds of wall time gets one hint on standard error: a patch
// that never stops (a metro running) plays until the runner is stopped, unless --time stops it.
class idle_runs {
public:
    static constexpr std::chrono::seconds hint_after{3};

    idle_runs(patch_streams& out, bool watch) {
        if (watch)
            watcher_ = std::jthread([this, &out](std::stop_token stop) { watch_runs(stop, out); });
    }
    void run(std::optional<std::chrono::milliseconds> until) {
        note(true);
        standin::run_until_idle(until);
        note(false);
    }

private:
    void note(bool running) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            running_ = running;
            ++runs_;
        }
        changed_.notify_all();
    }
    void watch_runs(std::stop_token stop, patch_streams& out) {
        std::unique_lock<std::mutex> guard(lock_);
        while (changed_.wait(guard, stop, [this] { return running_; })) {
            const long run = runs_;
            if (!changed_.wait_for(guard, stop, hint_after, [&] { return runs_ != run; })) {
                if (!stop.stop_requested())
                    out.error("the patch is still running after " + std::to_string(hint_after.count()) +
                              " s; one that never stops (a metro running) ends when --time MS stops its clock");
                return;
            }
        }
    }

    std::mutex lock_;
    std::condition_variable_any changed_;
    bool running_ = false;
    long runs_ = 0;
    std::jthread watcher_;  // last: it stops before what it watches goes
};

// Plays the patch; the exit status as run_outcome gives it.
int play(const patch_source& source, const run_options& run) {
    patch_streams out(run.quiet, run.echo, run.streams_file);
    if (!out.ready())
        return not_played;
    auto patch = source.file.empty() ? maxplayer::outcome<maxplayer::patch, maxplayer::patch_error>(patch_of_boxes(source.boxes))
                                     : maxplayer::read_patch(source.file);
    if (const auto* error = maxplayer::why_not(patch)) {
        out.error(error->describe());
        return not_played;
    }
    run_outcome outcome(run.allow_errors);
    // A console line names the box it came from: "error framepour [basic/obj-5]: ...".
    standin::set_console_hook([&out, &outcome](const standin::console_line& line) {
        outcome.saw(line);
        out.line(line.describe(maxplayer::place_of(line.object)));
    });
    if (source.file.empty())
        for (const auto& text : source.boxes)
            out.narrate("box: " + text);
    else
        out.narrate("patch: " + source.file);
    // The patches its pcontrol boxes load play in the same run, their boxes at places of their own.
    auto patches = std::make_unique<maxplayer::session>([&out](const std::string& name, const std::string& prefix) {
        out.narrate("patch: " + name + ", its boxes at " + prefix + "PLACE");
    });
    if (const auto opened = patches->open(std::get<maxplayer::patch>(patch), source.file);
        const auto* error = maxplayer::why_not(opened)) {
        patches.reset();
        standin::set_console_hook({});
        out.error(error->describe() + "; nothing was run");
        return not_played;
    }
    if (source.file.empty())
        show_outlets(*patches, source.boxes, out);
    std::optional<std::chrono::milliseconds> until;
    if (run.time_ms) {
        // Past the end of the clock stays there, a stop time the clock never reaches.
        const auto now = standin::scheduler_time();
        until = std::chrono::milliseconds::max() - now < std::chrono::milliseconds(*run.time_ms)
                    ? std::chrono::milliseconds::max()
                    : now + std::chrono::milliseconds(*run.time_ms);
    }
    idle_runs runs(out, !run.time_ms);
    patches->loadbang();
    runs.run(until);

    // In a patch of boxes, a line that is neither a click nor "to" goes into the last box.
    const std::string default_box = source.file.empty() ? box_place(source.boxes.size() - 1) : std::string();
    auto deliver = [&](const std::string& text, const std::string& where) {
        const auto refuse = [&](const std::string& why) {
            out.error(where + ": " + why);
            outcome.refuse();
        };
        const auto parsed = maxplayer::parse_line(text, default_box);
        if (const auto* why = maxplayer::why_not(parsed)) {
            refuse(*why);
            return;
        }
        const auto& line = std::get<std::optional<maxplayer::patch_line>>(parsed);
        if (!line)
            return;
        out.narrate("> " + text);
        maxplayer::outcome<maxplayer::done> delivered;
        auto send = [&] { delivered = patches->deliver(*line); };
        if (run.from_scheduler)
            standin::on_scheduler(send);
        else
            send();
        if (const auto* why = maxplayer::why_not(delivered))
            refuse(*why);
        runs.run(until);
    };
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        deliver(run.lines[i], "line " + std::to_string(i + 1) + " of the command line");
    if (run.from_stdin)
        for (long n = 1; const auto text = maxplayer::read_line(stdin); ++n)
            deliver(*text, "line " + std::to_string(n) + " of standard input");
    patches.reset();
    runs.run(until);
    standin::set_console_hook({});
    return outcome.status([&out](const std::string& why) { out.error(why); });
}

// An attribute typed apart from its box's text ("maxhost tallyend @max 3 bang") would reach the
// box as a message "@max": such lines fail, saying the quoting that was meant.
maxplayer::outcome<maxplayer::done> no_attribute_outside_the_box(const std::string& box_text,
                                                                  const std::vector<std::string>& lines) {
    auto names_attribute = [](const std::string& word) { return word.starts_with('@'); };
    if (lines.empty() || !names_attribute(lines[0]))
        return maxplayer::done{};
    std::string meant = box_text;
    std::size_t i = 0;
    // The attribute names and the value after each.
    for (bool after_name = false; i < lines.size() && (names_attribute(lines[i]) || after_name); ++i) {
        after_name = names_attribute(lines[i]);
        meant += " " + lines[i];
    }
    std::string rest;
    for (; i < lines.size(); ++i)
        rest += " " + lines[i];
    return "\"" + lines[0] + "\" would reach the box as a message; an attribute belongs in the box's text, "
           "quoted as one argument: maxhost \"" + meant + "\"" + rest;
}

// A box's text for a list: at most 60 bytes, cut at a character's start and marked "...".
std::string listed_text(const std::string& text) {
    constexpr std::size_t most = 60;
    if (text.size() <= most)
        return standin::printable(text);
    std::size_t end = most - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return standin::printable(text.substr(0, end)) + "...";
}

// Prints the places of each patch file as a table, a line a box: its place, its tab ("-" at the
// top), what a click does ("-": nothing), its class (an object box's first word, else its kind)
// and its text. A file that cannot be read is reported and the others listed; 1 when there was one.
int list_places(const std::vector<std::string>& files) {
    int status = ran_cleanly;
    for (const auto& file : files) {
        const auto patch = maxplayer::read_patch(file);
        if (const auto* error = maxplayer::why_not(patch)) {
            std::cerr << "maxhost: " << standin::printable(error->describe()) << "\n";
            status = not_played;
            continue;
        }
        std::vector<std::array<std::string, 5>> rows{{"place", "tab", "click", "class", "text"}};
        for (const auto& placed : maxplayer::places_of(std::get<maxplayer::patch>(patch))) {
            const auto& box = *placed.box;
            const auto words = standin::split_words(box.text);
            const std::string_view does = maxplayer::click_does(box.maxclass);
            rows.push_back({standin::printable(placed.place), placed.tab.empty() ? "-" : standin::printable(placed.tab),
                            does.empty() ? "-" : std::string(does),
                            standin::printable(box.maxclass == "newobj" && !words.empty() ? words[0] : box.maxclass),
                            listed_text(box.text)});
        }
        std::array<std::size_t, 5> widths{};
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        if (files.size() > 1)
            std::cout << standin::printable(file) << ":\n";
        for (const auto& row : rows) {
            std::string line;
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                line += row[i] + std::string(widths[i] - row[i].size() + 2, ' ');
            line += row.back();
            line.erase(line.find_last_not_of(' ') + 1);
            std::cout << line << "\n";
        }
    }
    return status;
}

// Everything the command line sets.
struct command_line {
    std::vector<std::string> folders;  // --externals
    std::string package;
    std::string target;
    std::vector<std::string> boxes;
    run_options run;
    long time_ms = -1;
    std::vector<std::string> path_faults;
    bool check_layout = false;
    bool draw = false;
    bool list = false;
    std::string pictures_folder;
    bool validate = false;
    maxvalidator::validation validation;
    long group_seconds = validation.group_time.count();

    // What the modes that read patch files alone read: the target, then every line.
    std::vector<std::string> patch_files() const {
        std::vector<std::string> files{target};
        files.insert(files.end(), run.lines.begin(), run.lines.end());
        return files;
    }
    // The externals folder of the package given, else this build's.
    std::string package_externals() const {
        return package.empty() ? std::string(runner_paths::externals_dir) : package + "/externals";
    }
};

void add_options(CLI::App& app, command_line& given) {
    run_options& run = given.run;
    app.set_version_flag("--version", "maxhost " MAXPKG_VERSION, "Print the package's version and exit");
    app.add_option("--package", given.package, "Package folder: the externals are loaded from its externals/ folder")
        ->check(CLI::ExistingDirectory);
    app.add_option("--externals", given.folders, "Folder holding <name>.mxo bundles (repeatable); default: the package's")
        ->allow_extra_args(false);  // one folder each time, so that the box text is never taken for one
    app.add_option("--box", given.boxes,
                   "An object box of the patch to play, by its text (repeatable; ids obj-1, obj-2, ... in order); "
                   "then every argument is a line")
        ->allow_extra_args(false);
    app.add_flag("--scheduler", run.from_scheduler, "Deliver the lines on the scheduler thread");
    app.add_flag("--stdin", run.from_stdin, "After the lines given, read lines from standard input");
    app.add_option("--time", given.time_ms, "Stop the scheduler's clock at this many milliseconds (default: run until idle)")
        ->check(CLI::Validator(
            [](const std::string& ms) {
                if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos)
                    return "takes a whole number of milliseconds, not \"" + ms + "\"";
                long value = 0;
                if (std::from_chars(ms.data(), ms.data() + ms.size(), value).ec != std::errc())
                    return "takes at most " + std::to_string(std::numeric_limits<long>::max()) + " milliseconds, not " + ms;
                return std::string();
            },
            "MS"));
    app.add_flag("-q,--quiet", run.quiet, "Print only the transcript");
    app.add_flag("--allow-errors", run.allow_errors, "Exit 0 from a run that posted error lines, as from one that posted none");
    auto* streams_option = app.add_option("--streams", run.streams_file,
                                          "Write what the externals write to the process's own output and error "
                                          "streams (the echo of their console lines) to this file (default: nowhere)");
    app.add_flag("--echo", run.echo, "Let what the externals write to the process's own streams reach standard error")
        ->excludes(streams_option);
    app.add_option("--fail-path-call", given.path_faults,
                   "Make a path API call fail: NAME every time, NAME:N only the Nth time (repeatable)")
        ->allow_extra_args(false);
    auto* out_option = app.add_option("--out", given.pictures_folder, "With --draw: the folder the pictures go to");
    app.add_flag("--draw", given.draw, "Draw the patch files given, a PNG and an SVG picture of each patcher and tab")
        ->needs(out_option);
    app.add_flag("--check-layout", given.check_layout,
                 "Check the layout of the patch files given (overlapping boxes, boxes outside their window, text "
                 "wider than its box, cords through boxes); exit 1 with the findings")
        ->excludes("--draw");
    app.add_flag("--list", given.list,
                 "List every place of the patch files given: the box's place, the tab it is in, what a click on it "
                 "does, its class and its text")
        ->excludes("--draw", "--check-layout");
    app.add_option("target", given.target, "A patch file, or an object box's text such as \"tallyend @max 3\"");
    app.add_option("lines", run.lines,
                   "Lines: \"name message...\" for the receive objects of that name, \"click PLACE\" for a click on "
                   "a box (\"click basic/obj-3\"), \"to PLACE message...\" for a box's inlet; in a patch of boxes, any "
                   "other line is a message into the last box, such as bang or \"max 5\"");
    app.add_flag("--validate", given.validate,
                 "Put the target, a class name or a bundle <dir>/<name>.mxo, through the platform's rules and report");
    app.add_option("--seed", given.validation.seed, "Validate: the seed of the random choices (default: a fresh one, printed)");
    app.add_option("--level", given.validation.level, "Validate: 1, 2 (default: with every thread at once) or 3 (longer)")
        ->check(CLI::Range(1, 3));
    // A day at most: the bound is a time on the steady clock, whose nanoseconds would overflow far
    // above it and wrap to a bound of a fraction of a second.
    constexpr long most_group_seconds = 24 * 60 * 60;
    app.add_option("--group-time", given.group_seconds, "Validate: seconds a group may take before it counts as hung")
        ->check(CLI::Range(1L, most_group_seconds));
}

// Sets every --fail-path-call fault; fails, with the usage error's text, at the first malformed one.
maxplayer::outcome<maxplayer::done> set_path_faults(const std::vector<std::string>& faults) {
    for (const auto& fault : faults)
        if (const auto set = set_path_fault(fault); const auto* why = maxplayer::why_not(set))
            return "--fail-path-call " + fault + ": " + *why;
    return maxplayer::done{};
}

// maxhost --validate TARGET: the validator's report on one external, and its exit status.
int validate_external(command_line& given) {
    if (const auto set = set_path_faults(given.path_faults); const auto* why = maxplayer::why_not(set))
        return usage_error(*why);
    if (!given.run.lines.empty() || !given.boxes.empty() || given.target.empty())
        return usage_error("--validate takes one external, a class name or a bundle, and nothing else");
    maxvalidator::validation& validation = given.validation;
    validation.target = given.target;
    validation.externals_folder = !given.folders.empty() ? given.folders.front() : given.package_externals();
    validation.group_time = std::chrono::seconds(given.group_seconds);
    validation.path_faults = given.path_faults;
    return maxvalidator::validate(validation, std::cout);
}

// What the command line asks to play. With --box, the target is the first line; else it is a patch
// file or one box's text.
maxplayer::outcome<patch_source> source_of(command_line& given) {
    patch_source source;
    if (!given.boxes.empty()) {
        if (!given.target.empty())
            given.run.lines.insert(given.run.lines.begin(), given.target);
        source.boxes = given.boxes;
    } else if (given.target.empty()) {
        return "a patch file, an object box's text or --box is required";
    } else if (names_patch_file(given.target)) {
        source.file = given.target;
    } else {
        source.boxes = {given.target};
    }
    if (source.file.empty())
        if (const auto checked = no_attribute_outside_the_box(source.boxes.back(), given.run.lines);
            const auto* why = maxplayer::why_not(checked))
            return *why;
    return source;
}

// The externals come from the folders given, else from the package's externals/ folder, else
// from this build's; the package's media/ folder and the patch's own folder hold the files that
// patches read, and its help/ folder the help patches that pcontrol boxes load.
std::vector<std::string> search_folders(const command_line& given, const patch_source& source) {
    std::vector<std::string> folders = given.folders;
    if (folders.empty())
        folders.push_back(given.package_externals());
    const std::string package_folder = given.package.empty() ? std::string(runner_paths::package_dir) : given.package;
    folders.push_back(package_folder + "/media");
    folders.push_back(package_folder + "/help");
    if (!source.file.empty())
        folders.push_back(folder_of(source.file));
    return folders;
}

// maxhost TARGET [LINES]: plays the patch, and its exit status as run_outcome gives it.
int play_patch(command_line& given) {
    if (const auto set = set_path_faults(given.path_faults); const auto* why = maxplayer::why_not(set))
        return usage_error(*why);
    const auto source = source_of(given);
    if (const auto* why = maxplayer::why_not(source))
        return usage_error(*why);
    if (given.time_ms >= 0)
        given.run.time_ms = given.time_ms;
    standin::init();
    standin::set_clock(standin::clock_kind::logical);
    standin::set_breach_policy(standin::breach_policy::report);
    for (const auto& folder : search_folders(given, std::get<patch_source>(source)))
        standin::add_search_path(folder);
    maxplayer::add_patch_objects();
    return play(std::get<patch_source>(source), given.run);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stand-in host: plays a patch file (.maxpat, .maxhelp) or a patch of object boxes, driven by "
                 "lines, and prints what happens."};
    command_line given;
    add_options(app, given);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    // Pictures and layout read the patch files alone: no host, no externals.
    if (given.check_layout)
        return maxplayer::check_layout_command(given.patch_files(), std::cout, std::cerr);
    if (given.draw)
        return maxplayer::draw_command(given.patch_files(), given.pictures_folder, std::cout, std::cerr);
    if (given.list)
        return list_places(given.patch_files());
    if (given.validate)
        return validate_external(given);
    return play_patch(given);
}
