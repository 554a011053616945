// maxhost: plays a patch file, printing its transcript: what each print object shows and every
// console line, once each, in the order they happen; lines "name message..." from the command line
// or standard input go to the patch's receive objects. Given an object box's text instead of a
// patch, it makes that one box and sends it messages, printing what leaves each outlet and every
// console line; messages that start with "buffer~" make, change and free the host's buffer~s.
#include "maxhost/host.h"
#include "maxplayer/patch.h"
#include "maxvalidator/validate.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The exit statuses, one rule for patches and boxes alike.
constexpr int ran_cleanly = 0;    // no error line was posted (or --allow-errors)
constexpr int not_played = 1;     // unreadable or unplayable, a line or message refused, or error lines
constexpr int rule_broken = 2;    // a breach of the platform's rules
constexpr int usage_status = EX_USAGE;  // a command line the runner cannot use

int usage_error(const std::string& why) {
    std::cerr << "maxhost: " << maxhost::printable(why) << "\nusage: maxhost [options] <patch file | object box text> "
                 "[lines | messages]...; maxhost --help tells more\n";
    return usage_status;
}

// What a run posted, counted from the console as it goes.
class run_outcome {
public:
    explicit run_outcome(bool allow_errors) : allow_errors_(allow_errors) {}

    void saw(const maxhost::console_line& line) {
        if (line.lvl == maxhost::level::error && !line.printed)
            ++error_lines_;
    }
    void refuse() { refused_ = true; }

    // The exit status; say gets why a run that played exits not_played.
    template <class Say>
    int status(Say say) const {
        if (!maxhost::breaches().empty())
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

const char* const buffer_usage =
    "buffer~ <name> new <channels> <frames> [samples...] | write <samples...> | resize <channels> <frames> | "
    "rename <new name> | free";

// The buffer~s made by "buffer~" messages, by the name they were made under.
std::map<std::string, t_buffer_obj*> buffers;

struct buffer_size {
    long channels;
    long frames;
};

// Channels and frames from atoms first and first + 1, when both are whole numbers.
std::optional<buffer_size> size_at(const maxhost::atom_list& atoms, std::size_t first) {
    if (atoms.size() < first + 2 || atoms[first].type != ATOM_LONG || atoms[first + 1].type != ATOM_LONG)
        return std::nullopt;
    return buffer_size{static_cast<long>(atoms[first].w.l), static_cast<long>(atoms[first + 1].w.l)};
}

std::vector<float> samples_from(const maxhost::atom_list& atoms, std::size_t first) {
    std::vector<float> samples;
    for (std::size_t i = first; i < atoms.size(); ++i)
        samples.push_back(static_cast<float>(atom_getfloat(&atoms[i])));
    return samples;
}

// Runs one "buffer~" message; false, with the reason on standard error, when it is malformed.
bool run_buffer_command(const maxhost::atom_list& atoms) {
    auto fail = [](const std::string& why) {
        std::cerr << "maxhost: " << maxhost::printable(why) << "; usage: " << buffer_usage << "\n";
        return false;
    };
    if (atoms.size() < 3 || atoms[1].type != ATOM_SYM || atoms[2].type != ATOM_SYM)
        return fail("a buffer~ message needs a name and a command");
    const std::string name = atoms[1].w.s->name, command = atoms[2].w.s->name;
    if (command == "new") {
        const auto size = size_at(atoms, 3);
        if (!size)
            return fail("buffer~ new needs whole numbers of channels and frames");
        if (t_buffer_obj* b = maxhost::buffer_new(name, size->channels, size->frames, samples_from(atoms, 5)))
            buffers[name] = b;
        return true;
    }
    const auto found = buffers.find(name);
    if (found == buffers.end())
        return fail("no buffer~ \"" + name + "\" was made here");
    t_buffer_obj* b = found->second;
    if (command == "write") {
        maxhost::buffer_write(b, samples_from(atoms, 3));
    } else if (command == "resize") {
        const auto size = size_at(atoms, 3);
        if (!size)
            return fail("buffer~ resize needs whole numbers of channels and frames");
        maxhost::buffer_resize(b, size->channels, size->frames);
    } else if (command == "rename" && atoms.size() == 4 && atoms[3].type == ATOM_SYM) {
        if (maxhost::buffer_rename(b, atoms[3].w.s->name)) {
            buffers.erase(found);
            buffers[atoms[3].w.s->name] = b;
        }
    } else if (command == "free") {
        maxhost::buffer_free(b);
        buffers.erase(found);
    } else {
        return fail("unknown buffer~ command \"" + command + "\"");
    }
    return true;
}

// Sets the fault that "NAME" (every call) or "NAME:N" (the Nth call only) asks for; the reason
// when it is malformed, and then nothing is set.
std::string set_path_fault(const std::string& fault) {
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
    if (!maxhost::fail_path_call(name, nth)) {
        std::string calls;
        for (const auto& [call, made] : maxhost::path_call_counts())
            calls += " " + call;
        return "\"" + name + "\" is not a path API call; the calls are" + calls;
    }
    return {};
}


// A line of the box's transcript, on standard output.
void show(const std::string& text) { std::cout << maxhost::printable(text) << "\n"; }

// Makes one box and sends it the messages; the exit status as run_outcome gives it.
int play_box(const std::string& box_text, const std::vector<std::string>& messages, bool from_scheduler,
             bool allow_errors) {
    run_outcome outcome(allow_errors);
    maxhost::set_console_hook([&outcome](const maxhost::console_line& line) {
        outcome.saw(line);
        show(line.describe());
    });

    show("box: " + box_text);
    t_object* box = maxhost::new_object(box_text);
    if (!box) {
        std::cerr << "maxhost: could not create \"" << maxhost::printable(box_text) << "\"\n";
        return not_played;
    }
    for (std::size_t i = 0; i < maxhost::outlet_count(box); ++i) {
        maxhost::connect_raw(box, static_cast<long>(i), [i](t_symbol* selector, long n, const t_atom* atoms) {
            show("outlet " + std::to_string(i) + ": " + selector->name + (n > 0 ? " " + maxhost::atoms_text(atoms, n) : "") +
                 "  [" + std::string(maxhost::role_name(maxhost::current_thread_role())) + " thread]");
        });
    }
    for (const auto& text : messages) {
        show("> " + text);
        const maxhost::atom_list atoms = maxhost::parse_atoms(text);
        if (!atoms.empty() && atoms[0].type == ATOM_SYM && std::string(atoms[0].w.s->name) == "buffer~") {
            if (!run_buffer_command(atoms))
                return not_played;
        } else if (from_scheduler)
            maxhost::on_scheduler([&] { maxhost::send_text(box, text); });
        else
            maxhost::send_text(box, text);
        maxhost::run_until_idle();
    }
    maxhost::free_all_objects();
    maxhost::free_all_buffers();
    maxhost::run_until_idle();
    maxhost::set_console_hook({});
    return outcome.status([](const std::string& why) { std::cerr << "maxhost: " << why << "\n"; });
}

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string folder_of(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

bool names_patch_file(const std::string& target) {
    return ends_with(target, ".maxpat") || ends_with(target, ".maxhelp") || ends_with(target, ".json");
}

// A patch's transcript goes to standard output, the runner's own messages to standard error.
// What the loaded code writes to the process's own streams (the externals echo each console line
// there) goes to the streams file when one is given, else to standard error, or nowhere when
// quiet, so that the transcript shows every console line once.
class patch_streams {
public:
    patch_streams(bool quiet, const std::string& streams_file) : quiet_(quiet) {
        std::cout.flush();
        std::fflush(nullptr);
        transcript_ = ::fdopen(::dup(STDOUT_FILENO), "w");
        errors_ = ::fdopen(::dup(STDERR_FILENO), "w");
        const int elsewhere = !streams_file.empty() ? ::open(streams_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                              : quiet               ? ::open("/dev/null", O_WRONLY)
                                                    : ::dup(STDERR_FILENO);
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
        std::fputs((maxhost::printable(text) + "\n").c_str(), transcript_);
        std::fflush(transcript_);
    }
    // What the runner does, in the transcript unless quiet.
    void narrate(const std::string& text) {
        if (!quiet_)
            line(text);
    }
    void error(const std::string& text) {
        std::fputs(("maxhost: " + maxhost::printable(text) + "\n").c_str(), errors_);
        std::fflush(errors_);
    }

private:
    bool quiet_;
    bool ready_ = false;
    std::mutex lock_;
    std::FILE* transcript_ = nullptr;
    std::FILE* errors_ = nullptr;
};

struct patch_run {
    std::string file;
    std::vector<std::string> lines;
    bool from_stdin = false;
    bool from_scheduler = false;
    std::optional<long> time_ms;
    bool quiet = false;
    std::string streams_file;
    bool allow_errors = false;
};

// Plays the patch; the exit status as run_outcome gives it.
int play_patch(const patch_run& run) {
    patch_streams out(run.quiet, run.streams_file);
    if (!out.ready())
        return not_played;
    auto patch = maxplayer::read_patch(run.file);
    if (auto* error = std::get_if<maxplayer::patch_error>(&patch)) {
        out.error(error->describe());
        return not_played;
    }
    run_outcome outcome(run.allow_errors);
    // A console line names the box it came from: "error framepour [basic/obj-5]: ...".
    maxhost::set_console_hook([&out, &outcome](const maxhost::console_line& line) {
        outcome.saw(line);
        out.line(line.describe(maxplayer::place_of(line.object)));
    });
    out.narrate("patch: " + run.file);
    auto opened = maxplayer::player::open(std::get<maxplayer::patch>(patch), run.file);
    if (auto* error = std::get_if<maxplayer::patch_error>(&opened)) {
        maxhost::set_console_hook({});
        out.error(error->describe() + "; nothing was run");
        return not_played;
    }
    auto player = std::move(std::get<std::unique_ptr<maxplayer::player>>(opened));
    std::optional<std::chrono::milliseconds> until;
    if (run.time_ms) {
        // Past the end of the clock stays there, a stop time the clock never reaches.
        const auto now = maxhost::scheduler_time();
        until = std::chrono::milliseconds::max() - now < std::chrono::milliseconds(*run.time_ms)
                    ? std::chrono::milliseconds::max()
                    : now + std::chrono::milliseconds(*run.time_ms);
    }
    player->loadbang();
    maxhost::run_until_idle(until);

    auto deliver = [&](const std::string& text, const std::string& where) {
        std::string why;
        const auto line = maxplayer::parse_line(text, &why);
        if (!line) {
            if (!why.empty()) {
                out.error(where + ": " + why);
                outcome.refuse();
            }
            return;
        }
        out.narrate("> " + text);
        const maxhost::outgoing message = maxhost::message_of(line->message);
        t_symbol* const name = gensym(line->name.c_str());
        std::size_t reached = 0;
        auto send = [&] { reached = maxplayer::send_to_receivers(name, message.selector, message.atoms); };
        if (run.from_scheduler)
            maxhost::on_scheduler(send);
        else
            send();
        if (reached == 0) {
            out.error(where + ": no receive object named \"" + line->name + "\" in the patch");
            outcome.refuse();
        }
        maxhost::run_until_idle(until);
    };
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        deliver(run.lines[i], "line " + std::to_string(i + 1) + " of the command line");
    if (run.from_stdin)
        for (long n = 1; const auto text = maxplayer::read_line(stdin); ++n)
            deliver(*text, "line " + std::to_string(n) + " of standard input");
    player.reset();
    maxhost::run_until_idle(until);
    maxhost::set_console_hook({});
    return outcome.status([&out](const std::string& why) { out.error(why); });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stand-in host: plays a patch file (.maxpat, .maxhelp), or makes one object box and sends it "
                 "messages; prints what happens."};
    std::vector<std::string> folders;
    std::string package;
    std::string target;
    std::vector<std::string> messages;
    bool from_scheduler = false;
    bool from_stdin = false;
    bool quiet = false;
    long time_ms = -1;
    std::vector<std::string> path_faults;
    app.add_option("--package", package, "Package folder: the externals are loaded from its externals/ folder")
        ->check(CLI::ExistingDirectory);
    app.add_option("--externals", folders, "Folder holding <name>.mxo bundles (repeatable); default: the package's")
        ->allow_extra_args(false);  // one folder each time, so that the box text is never taken for one
    app.add_flag("--scheduler", from_scheduler, "Deliver the messages or lines on the scheduler thread");
    app.add_flag("--stdin", from_stdin, "Patch: after the lines given, read lines \"name message...\" from standard input");
    app.add_option("--time", time_ms, "Patch: stop the scheduler's clock at this many milliseconds (default: run until idle)")
        ->check(CLI::Validator(
            [](const std::string& ms) {
                const bool whole = !ms.empty() && ms.find_first_not_of("0123456789") == std::string::npos;
                return whole ? std::string() : "takes a whole number of milliseconds, not \"" + ms + "\"";
            },
            "MS"));
    app.add_flag("-q,--quiet", quiet, "Patch: print only the transcript");
    bool allow_errors = false;
    app.add_flag("--allow-errors", allow_errors, "Exit 0 from a run that posted error lines, as from one that posted none");
    std::string streams_file;
    app.add_option("--streams", streams_file,
                   "Patch: write what the externals write to the process's own output and error streams to this "
                   "file (default: standard error; with --quiet: nowhere)");
    app.add_option("--fail-path-call", path_faults,
                   "Make a path API call fail: NAME every time, NAME:N only the Nth time (repeatable)")
        ->allow_extra_args(false);
    app.add_option("target", target, "A patch file, or an object box's text such as \"tallyend @max 3\"")->required();
    app.add_option("messages", messages,
                   "Patch: lines \"name message...\" for the receive objects of that name. Box: messages to send in "
                   "turn, such as bang or \"max 5\", or buffer~ commands: " + std::string(buffer_usage));
    bool validate = false;
    maxvalidator::validation validation;
    long group_seconds = validation.group_time.count();
    app.add_flag("--validate", validate,
                 "Put the target, a class name or a bundle <dir>/<name>.mxo, through the platform's rules and report");
    app.add_option("--seed", validation.seed, "Validate: the seed of the random choices (default: a fresh one, printed)");
    app.add_option("--level", validation.level, "Validate: 1, 2 (default: with every thread at once) or 3 (longer)")
        ->check(CLI::Range(1, 3));
    app.add_option("--group-time", group_seconds, "Validate: seconds a group may take before it counts as hung")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    for (const auto& fault : path_faults)
        if (const std::string error = set_path_fault(fault); !error.empty())
            return usage_error("--fail-path-call " + fault + ": " + error);
    // The externals come from the folders given, else from the package's externals/ folder, else
    // from this build's; the package's media/ folder and the patch's own folder hold the files
    // that patches read.
    if (folders.empty())
        folders.push_back(package.empty() ? std::string(MAXPKG_EXTERNALS_DIR) : package + "/externals");
    folders.push_back((package.empty() ? std::string(MAXPKG_PACKAGE_DIR) : package) + "/media");
    if (names_patch_file(target))
        folders.push_back(folder_of(target));

    if (validate) {
        if (!messages.empty())
            return usage_error("--validate takes one external and no messages");
        validation.target = target;
        validation.externals_folder = folders.front();
        validation.group_time = std::chrono::seconds(group_seconds);
        return maxvalidator::validate(validation, std::cout);
    }

    maxhost::init();
    maxhost::set_clock(maxhost::clock_kind::logical);
    maxhost::set_breach_policy(maxhost::breach_policy::report);
    for (const auto& folder : folders)
        maxhost::add_search_path(folder);
    maxplayer::add_patch_objects();
    if (names_patch_file(target)) {
        patch_run run{target, messages, from_stdin, from_scheduler, std::nullopt, quiet, streams_file, allow_errors};
        if (time_ms >= 0)
            run.time_ms = time_ms;
        return play_patch(run);
    }
    return play_box(target, messages, from_scheduler, allow_errors);
}
