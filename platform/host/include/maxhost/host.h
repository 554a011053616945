// The stand-in host: what tests, benchmarks and the runner use to load externals, make object
// boxes, wire outlets, deliver messages on its threads and read what came out.
//
// The host is one per process, as the real one is: the C API in max_api.h has no context
// argument. The thread that calls init() becomes the main thread.
#pragma once

#include "bundle_shape.h"
#include "max_api.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maxhost {

// ---------------------------------------------------------------- life of the host

// Starts the host once: the calling thread becomes the main thread and the scheduler thread
// starts. Later calls do nothing.
void init();

// Folders searched, in order, for an external's bundle (bundle_shape.h), and by
// locatefile_extended for a relative name.
void add_search_path(const std::string& folder);
// The folders add_search_path was given, in order.
std::vector<std::string> search_path();

struct load_result {
    bool ok = false;
    std::string error;  // empty when ok
};

// Finds the external on the search path, opens it and calls its ext_main once. Loading a name
// that is already loaded returns its earlier result. [main-thread]
load_result load_external(const std::string& name);

// ---------------------------------------------------------------- threads

enum class thread_role { other, main, scheduler };
thread_role current_thread_role();
std::string_view role_name(thread_role role);

// How the scheduler's time passes. wall: a task falls due as real time passes (the default).
// logical: time stands still while either thread has anything to do, then jumps to the next
// task's due time, so that a run does the same every time and waits for nothing.
enum class clock_kind { wall, logical };
// [main-thread, while nothing is scheduled]
void set_clock(clock_kind kind);
// The scheduler's time since init.
std::chrono::milliseconds scheduler_time();

// Runs deferred calls and queue elements on the main thread until none is left and the scheduler
// has nothing due. With the logical clock, time moves on to each task in turn. Never past until,
// in scheduler time, when given: tasks due later stay scheduled; an until past the end of the
// clock is never reached. [main-thread]
void run_until_idle(std::optional<std::chrono::milliseconds> until = std::nullopt);
// Runs the deferred calls and queue elements queued when it is called, without waiting for
// anything; what they and other threads queue meanwhile waits for the next call. [main-thread]
void run_queued();
// How many deferred calls and queue element runs wait for the main thread now. [any thread]
std::size_t queued_calls();
// Runs fn on the scheduler thread after delay; a delay past the end of the clock is due at its
// end. [any thread]
void schedule(std::function<void()> fn, std::chrono::milliseconds delay = std::chrono::milliseconds{0});
// Runs fn on the scheduler thread and waits until it has returned. [not on the scheduler thread]
void on_scheduler(const std::function<void()>& fn);

// ---------------------------------------------------------------- atoms


// An atom list that owns its atoms.
using atom_list = std::vector<t_atom>;

t_atom make_long(t_atom_long v);
t_atom make_float(double v);
t_atom make_sym(const char* text);

// The message that atoms make when sent as one: a symbol first is its selector; a number alone is
// an int or a float; several atoms starting with a number are a list; no atoms are a bang.
struct outgoing {
    t_symbol* selector = nullptr;
    atom_list atoms;
};
outgoing message_of(const atom_list& atoms);

// Parses box or message text into atoms: integers, floats, then symbols; ';' and ',' as markers.
// It is parse_word over each of split_words.
atom_list parse_atoms(std::string_view text);
// The text's words: the runs between spaces, tabs and line ends, each ';' and ',' a word of its own.
std::vector<std::string_view> split_words(std::string_view text);
// One word as its atom: number_or_marker's, else a symbol.
t_atom parse_word(std::string_view word);
// The atom a word reads as when it is a number or a marker; nothing for a word that becomes a
// symbol. Unlike parse_word, it makes no symbol.
std::optional<t_atom> number_or_marker(std::string_view word);
// How many symbols the host holds; each one stays for the life of the process.
std::size_t symbol_count();
// The text form of atoms, separated by spaces (floats with six decimals).
std::string atoms_text(const t_atom* argv, long argc);
inline std::string atoms_text(const atom_list& atoms) {
    return atoms_text(atoms.data(), static_cast<long>(atoms.size()));
}

// ---------------------------------------------------------------- objects

// Creates an object box from its text ("tallyend @max 3"), loading the external when its class is
// not registered yet. NULL, with a console error, when that fails. [main-thread]
t_object* new_object(std::string_view box_text);
// The same from the box's atoms: the class name, then its arguments. [main-thread]
t_object* new_object(const atom_list& atoms);
// True when a class of that name is registered in the box namespace, so that a box of it can be made.
bool class_registered(const std::string& name);
// Makes room for that many more boxes, so that making a patch's boxes one by one grows none of
// the host's tables of them on the way. [main-thread]
void expect_objects(std::size_t more);
// Frees a box made by new_object. [main-thread]
void free_object(t_object* box);
// Frees every box still alive. [main-thread]
void free_all_objects();

// Delivers a message to the object's inlet on the calling thread, as a patch cord would.
void send(t_object* box, t_symbol* selector, const atom_list& args = {}, long inlet = 0);
inline void send(t_object* box, const char* selector, const atom_list& args = {}, long inlet = 0) {
    send(box, gensym(selector), args, inlet);
}
// The same from text: "max 5", "bang", "7" (an int), "1 2 3" (a list).
void send_text(t_object* box, std::string_view text, long inlet = 0);
// Delivers a notification from subject to every object that listens to it, on the calling
// thread. Returns the last listener's result.
t_atom_long notify(t_object* subject, t_symbol* msg, void* data);

// Double-clicks the box: calls its "dblclick" method, which only the host may call. [main-thread]
void double_click(t_object* box);

// Reads an attribute through the class's getter. Empty when there is no such attribute.
atom_list attr_get(t_object* box, const char* name);
// The same into out, at most capacity atoms, allocating nothing; the count read.
long attr_get(t_object* box, const char* name, t_atom* out, long capacity);

// The assist text of an inlet (io 1) or outlet (io 2); empty when the class has none.
std::string assist(t_object* box, long io, long index);

std::size_t outlet_count(t_object* box);
std::size_t inlet_count(t_object* box);

// What the host keeps for the handles it gives out, each counted whether live or kept to catch a
// late use: a count grows while more is alive at once, never with how many were made and freed.
struct handle_counts {
    std::size_t objects = 0;         // live objects, buffer references among them
    std::size_t boxes = 0;           // live boxes made by new_object
    std::size_t outlets = 0;         // outlet slots: live, or kept for reuse
    std::size_t buffers = 0;         // buffer~ slots: live, freed lately, or kept for reuse
    std::size_t buffer_refs = 0;     // live buffer references
    std::size_t queue_elements = 0;  // live queue elements
    bool operator==(const handle_counts&) const = default;
};
handle_counts held_handles();  // [main-thread]

// ---------------------------------------------------------------- outlets

// What left an outlet, as the receiver saw it.
struct message {
    std::string selector;  // "int", "list", "bang", or the message's name
    atom_list atoms;
    thread_role thread = thread_role::other;
    std::string text() const;  // "int 3", "bang", "list 1 0.500000"
};

// Records everything that leaves one outlet. Thread-safe.
class capture {
public:
    std::vector<message> messages() const;
    std::vector<std::string> texts() const;  // message::text() of each
    void clear();
    void record(message m);

private:
    mutable std::mutex lock_;
    std::vector<message> messages_;
};

// Wires an outlet to another object's inlet. [main-thread]
void connect(t_object* from, long outlet, t_object* to, long inlet = 0);
// Wires an outlet to a new capture. [main-thread]
std::shared_ptr<capture> capture_outlet(t_object* from, long outlet);
// Wires an outlet to a callback that sees the raw send (for benchmarks). [main-thread]
using raw_sink = std::function<void(t_symbol* selector, long argc, const t_atom* argv)>;
void connect_raw(t_object* from, long outlet, raw_sink sink);

// ---------------------------------------------------------------- sample buffers

// The buffer~s the host holds, as a patch's buffer~ boxes would. They can be made, changed and
// freed from any thread. The objects whose buffer references follow a buffer~'s name hear of each
// change through their "notify" method on the main thread: at once when the change is made there,
// otherwise from the main thread's queue, where a "buffer_modified" still waiting for a reference,
// with nothing queued to it since, takes in the later changes: a burst is heard once.

// A buffer~ of channels x frames samples: all 0, or the given interleaved samples (exactly
// channels * frames of them). Refs on the name hear "globalsymbol_binding". NULL, with a console
// error, when the name is empty or taken, channels < 1, frames < 0 or the samples do not fit.
// [any thread]
t_buffer_obj* buffer_new(const std::string& name, long channels, long frames, std::vector<float> samples = {});
// A new name: refs on the old one hear "globalsymbol_unbinding", refs on the new one
// "globalsymbol_binding". False, with a console error, when the name is empty or taken. [any thread]
bool buffer_rename(t_buffer_obj* b, const std::string& name);
// A new size, every sample 0 or the given interleaved samples (exactly channels * frames of them);
// refs hear "buffer_modified" once. False, with a console error, for a freed buffer~, a bad size
// or samples that do not fit. [any thread]
bool buffer_resize(t_buffer_obj* b, long channels, long frames, std::vector<float> samples = {});
// Replaces every sample (exactly channels * frames of them); refs hear "buffer_modified". False,
// with a console error, for a freed buffer~ or samples that do not fit. [any thread]
bool buffer_write(t_buffer_obj* b, std::vector<float> samples);
// Frees the buffer~: refs on its name hear "globalsymbol_unbinding". Its sample memory goes once
// the last edit bracket open on it closes. [any thread]
void buffer_free(t_buffer_obj* b);
// Frees every buffer~ still alive. [any thread]
void free_all_buffers();

// The names of the buffer~s whose window buffer_view opened, in order.
std::vector<std::string> viewed_buffers();
// The notifications handed to buffer_ref_notify, as their msg names, in order.
std::vector<std::string> passed_notifications();
// Forgets the two records above.
void clear_buffer_records();
// Edit brackets open now, on every thread together.
std::size_t open_edit_brackets();

// ---------------------------------------------------------------- paths

// The path API of max_api.h works on the machine's file system: a folder "<name>.mxo" holding
// "<name>.so" is an external, any other folder a folder, anything else a file; dates are in
// nanoseconds. These calls make its calls fail on purpose and count them. [any thread]

// Makes the named path API call fail (nth 0: every call from now on; nth >= 1: only the nth call
// of it from now on) as it fails when it finds or does nothing: non-zero, out text "" (the name
// given to locatefile_extended stays as it was), out numbers 0, no type codes. False, and nothing
// set, for a name that is not a call of the header's paths group or nth < 0.
bool fail_path_call(std::string_view call, int nth = 0);
// Drops every fault set by fail_path_call.
void clear_path_faults();
// How many times each path API call (each call of the header's paths group) was made since
// reset_path_call_counts, every one listed; failed and refused calls count too.
std::map<std::string, int> path_call_counts();
// All of path_call_counts() together.
long path_call_total();
void reset_path_call_counts();

// ---------------------------------------------------------------- console

enum class level { post, warn, error };
std::string_view level_name(level lvl);

struct console_line {
    level lvl = level::post;
    std::string object_class;  // empty when attributed to no object; a print object's name when printed
    t_object* object = nullptr;
    std::string text;
    bool printed = false;  // what a print object shows of a message it received
    // "error tallyend: text", with the object's place when given ("error tallyend [obj-3]: text"),
    // or "name: message" when printed.
    std::string describe(std::string_view place = {}) const;
};

// The console keeps the most recent lines, so that a long run holds the same memory as a short one.
constexpr std::size_t kept_console_lines = 4096;
// The lines posted since clear_console, at most the last kept_console_lines of them.
std::vector<console_line> console_lines();
void clear_console();
// Posts the line a print object shows of a message it received, "name: text", attributed to box.
// [any thread]
void post_printed(t_object* box, const std::string& name, const std::string& text);
// Called for every line as it is posted, on the posting thread, with the console's lock held: lines
// reach it one at a time and in order, and it must not post a line or call into the console
// itself. Pass {} to remove.
void set_console_hook(std::function<void(const console_line&)> hook);

// Text as a terminal may show it: each byte that is not part of a UTF-8 character, and each
// control character's bytes (tab and newline among them), written as "\xNN"; all else as it is.
std::string printable(std::string_view text);

// ---------------------------------------------------------------- platform rules

// A breach of the platform's rules: what was broken and where (the call, the thread, the object).
struct breach {
    std::string what;
    std::string where;
    std::string describe() const;
};

enum class breach_policy {
    record,  // tests: keep the breaches for the test's teardown to fail on
    report   // normal use: also post each one as a console error
};
void set_breach_policy(breach_policy policy);
// The record keeps the first kept_breaches breaches with what and where, and counts every one,
// so that a run that breaks a rule on every call holds the same memory as one that breaks it once.
constexpr std::size_t kept_breaches = 100;
// The first kept_breaches breaches since clear_breaches, in the order they came. [any thread]
std::vector<breach> breaches();
// How many breaches came since clear_breaches, kept or only counted. [any thread]
std::size_t breach_count();
void clear_breaches();
// Records a breach that a program built on the host finds in a call of its own (a player checks
// its calls' thread rules with it), as the gate records one; returns false. [any thread]
bool add_breach(std::string_view call, std::string_view what);

// ---------------------------------------------------------------- registration, as recorded

struct method_record {
    std::string name;
    long kind = 0;
};

struct attr_record {
    std::string name;
    std::string type;
    std::string label;
    long order = 0;
    std::string style;
};

// One call that registration made for a class and the host took.
struct registration_call {
    std::string call;    // "class_new", "class_addmethod", "class_addattr", "class_addassist", "class_register"
    std::string name;    // the method's or the attribute's name, "assist", or the class's own
    long path_calls = 0; // path API calls made before it, as path_call_total() counts them
    bool operator==(const registration_call&) const = default;
};

struct class_record {
    std::string name;
    std::size_t object_size = 0;  // the bytes class_new was given for each object
    std::vector<method_record> methods;  // in the order they were added, "assist" included
    std::vector<attr_record> attributes;
    bool registered = false;
    std::vector<registration_call> calls;  // in the order they came, so the steps between them show
};

// What registration did for a class, or nothing when no class of that name was made.
std::optional<class_record> find_class(const std::string& name);

}  // namespace maxhost
