// maxhost: loads an external, makes one object box and sends it messages, printing what leaves
// each outlet and every console line, in the order they happen. Messages that start with
// "buffer~" make, change and free the host's buffer~s instead.
#include "maxhost/host.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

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
    // The length test comes first, so neither atom is read past the end: "buffer~ b new 2" has 4
    // atoms, fewer than the 5 needed when first is 3. A float such as 2.5 is refused, not rounded.
    if (atoms.size() < first + 2 || atoms[first].type != ATOM_LONG || atoms[first + 1].type != ATOM_LONG)
        return std::nullopt;
    return buffer_size{static_cast<long>(atoms[first].w.l), static_cast<long>(atoms[first + 1].w.l)};
}

std::vector<float> samples_from(const maxhost::atom_list& atoms, std::size_t first) {
    std::vector<float> samples;
    // Starting past the last atom gives an empty list: "buffer~ b new 2 3" has 5 atoms, so reading
    // from 5 yields no samples and the buffer~ is made all 0.
    for (std::size_t i = first; i < atoms.size(); ++i)
        samples.push_back(static_cast<float>(atom_getfloat(&atoms[i])));
    return samples;
}

// Runs one "buffer~" message; false, with the reason on standard error, when it is malformed.
bool run_buffer_command(const maxhost::atom_list& atoms) {
    auto fail = [](const std::string& why) {
        std::cerr << "maxhost: " << why << "; usage: " << buffer_usage << "\n";
        return false;
    };
    if (atoms.size() < 3 || atoms[1].type != ATOM_SYM || atoms[2].type != ATOM_SYM)
        return fail("a buffer~ message needs a name and a command");
    const std::string name = atoms[1].w.s->name, command = atoms[2].w.s->name;
    if (command == "new") {
        const auto size = size_at(atoms, 3);
        if (!size)
            return fail("buffer~ new needs whole numbers of channels and frames");
        // When the host refuses, it posts its own console error, so the message still counts as
        // well formed and the run goes on; nothing is added to the map.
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
        // The map follows only a rename the host took: after "buffer~ a rename b", later messages
        // must say b. The pointer was copied out of the entry earlier, since the erase invalidates
        // found.
        if (maxhost::buffer_rename(b, atoms[3].w.s->name)) {
            buffers.erase(found);
            buffers[atoms[3].w.s->name] = b;
        }
    } else if (command == "free") {
        maxhost::buffer_free(b);
        // The handle leaves the map with its buffer~, so a later message on that name is refused
        // instead of reaching a freed one.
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
    // Without a colon, substr takes the whole text and nth stays 0, which fail_path_call reads as
    // every call.
    const std::string name = fault.substr(0, colon);
    int nth = 0;
    if (colon != std::string::npos) {
        const std::string count = fault.substr(colon + 1);
        const char* const end = count.data() + count.size();
        const auto [stop, error] = std::from_chars(count.data(), end, nth);
        // Each test catches a different input: an empty or overflowing count sets error, "2x"
        // stops before the end, and 0 must not pass because it would mean every call.
        if (error != std::errc{} || stop != end || nth < 1)
            return "N must be a whole number from 1 up, not \"" + count + "\"";
    }
    // nth cannot be negative here, so a refusal means an unknown name. The counts list even calls
    // never made, so their keys serve as the list of valid names.
    if (!maxhost::fail_path_call(name, nth)) {
        std::string calls;
        for (const auto& [call, made] : maxhost::path_call_counts())
            calls += " " + call;
        return "\"" + name + "\" is not a path API call; the calls are" + calls;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stand-in host: make an object box, send it messages, print what comes out."};
    std::vector<std::string> folders;
    std::string box_text;
    std::vector<std::string> messages;
    bool from_scheduler = false;
    std::vector<std::string> path_faults;
    app.add_option("--externals", folders, "Folder holding <name>.mxo bundles (repeatable)")
        ->default_val(std::vector<std::string>{MAXPKG_EXTERNALS_DIR})
        ->allow_extra_args(false);  // one folder each time, so that the box text is never taken for one
    app.add_flag("--scheduler", from_scheduler, "Deliver the messages on the scheduler thread");
    app.add_option("--fail-path-call", path_faults,
                   "Make a path API call fail: NAME every time, NAME:N only the Nth time (repeatable)")
        ->allow_extra_args(false);
    app.add_option("box", box_text, "Object box text, such as \"tallyend @max 3\"")->required();
    app.add_option("messages", messages,
                   "Messages to send in turn, such as bang or \"max 5\"; or buffer~ commands: " + std::string(buffer_usage));
    CLI11_PARSE(app, argc, argv);
    // Faults are set before the external loads, so that path calls made during its registration
    // can fail and count towards N.
    for (const auto& fault : path_faults) {
        if (const std::string error = set_path_fault(fault); !error.empty()) {
            std::cerr << "maxhost: --fail-path-call " << fault << ": " << error << "\n";
            return 1;
        }
    }

    maxhost::init();
    maxhost::set_breach_policy(maxhost::breach_policy::report);
    for (const auto& folder : folders)
        maxhost::add_search_path(folder);
    maxhost::set_console_hook([](const maxhost::console_line& line) { std::cout << line.describe() << "\n"; });

    std::cout << "box: " << box_text << "\n";
    t_object* box = maxhost::new_object(box_text);
    if (!box) {
        std::cerr << "maxhost: could not create \"" << box_text << "\"\n";
        return 1;
    }
    for (std::size_t i = 0; i < maxhost::outlet_count(box); ++i) {
        // i is captured by value because the sink outlives this loop. The role is asked for inside
        // the sink, so it is that of the thread the send arrives on.
        maxhost::connect_raw(box, static_cast<long>(i), [i](t_symbol* selector, long n, const t_atom* atoms) {
            std::cout << "outlet " << i << ": " << selector->name;
            if (n > 0)
                std::cout << " " << maxhost::atoms_text(atoms, n);
            std::cout << "  [" << maxhost::role_name(maxhost::current_thread_role()) << " thread]\n";
        });
    }
    for (const auto& text : messages) {
        std::cout << "> " << text << "\n";
        const maxhost::atom_list atoms = maxhost::parse_atoms(text);
        // These commands run on the main thread even with --scheduler, and a malformed one ends
        // the run with status 1.
        if (!atoms.empty() && atoms[0].type == ATOM_SYM && std::string(atoms[0].w.s->name) == "buffer~") {
            if (!run_buffer_command(atoms))
                return 1;
        } else if (from_scheduler)
            maxhost::on_scheduler([&] { maxhost::send_text(box, text); });
        else
            maxhost::send_text(box, text);
        // Draining the queues after each message puts deferred output under its own "> " line,
        // before the next message is sent.
        maxhost::run_until_idle();
    }
    // Boxes go before the buffer~s, so that a box which releases its buffer references when freed
    // is not notified of the buffer~s going. The last run handles what the freeing queued.
    maxhost::free_all_objects();
    maxhost::free_all_buffers();
    maxhost::run_until_idle();
    // Read after the teardown, so that breaches made while freeing count too.
    const bool clean = maxhost::breaches().empty();
    maxhost::set_console_hook({});
    return clean ? 0 : 2;
}
