// The objects a patch gets beside the externals (print, metro, buffer~, ...). Each class is made
// through the C API as an external's is: its one method, "anything", takes every message and asks
// the host the inlet it came in at, and it sends through ordinary outlets, so the platform's rules
// hold for it as for any external.
#pragma once

#include "standin/atoms.h"
#include "standin/console.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace maxplayer::patch_objects {

// The most atoms one send carries: the outlet calls take a short count.
constexpr long most_atoms_per_send = std::numeric_limits<short>::max();

// The thread rules of the player's own calls, recorded as the gate records the C API's; false
// when broken.
bool main_thread_call(const char* call);
// Makes room for that many more patch objects, so that making a patch's boxes one by one grows
// no table of them on the way. [main-thread]
void expect_objects(std::size_t more);
bool main_or_scheduler_call(const char* call);

class patch_object {
public:
    explicit patch_object(t_object* self) : self_(self) {}
    patch_object(const patch_object&) = delete;
    patch_object& operator=(const patch_object&) = delete;
    virtual ~patch_object() = default;

    // A message at an inlet, on the thread it was sent on.
    virtual void receive(long inlet, t_symbol* selector, long argc, const t_atom* argv) = 0;
    // The patch has been loaded. [main-thread]
    virtual void loadbang() {}

    t_object* self() const { return self_; }
    long outlets() const { return static_cast<long>(outlets_.size()); }

    // Sends from an outlet: "int" with one integer as an int, "list" as a list, anything else
    // (bang, float, symbol, a message) as that message.
    void send(long outlet, t_symbol* selector, long argc, const t_atom* argv) const;
    void send(long outlet, t_symbol* selector, const standin::atom_list& atoms) const {
        send(outlet, selector, static_cast<long>(atoms.size()), atoms.data());
    }
    void send_bang(long outlet) const;
    void send_int(long outlet, t_atom_long value) const;
    void send_float(long outlet, double value) const;

    // A console line attributed to this box.
    void post(standin::level lvl, const std::string& text) const;

protected:
    // Gives the box inlets in all (every box has its left one) and its outlets. Once. [main-thread]
    void make_ports(long inlets, long outlets);

private:
    t_object* self_;
    std::vector<t_outlet*> outlets_;  // left to right
};

// The patch object behind a box, or NULL for any other object.
patch_object* patch_object_of(t_object* x);

// Makes a box's object from its arguments; throws std::runtime_error with the reason when the
// arguments are unusable, and the box is then not made.
using factory = std::function<std::unique_ptr<patch_object>(t_object* self, const standin::atom_list& args)>;

// The factory of a class whose constructor takes (t_object* self, const atom_list& args).
template <class T>
factory make() {
    return [](t_object* self, const standin::atom_list& args) { return std::make_unique<T>(self, args); };
}

// Registers a class of patch objects under each of its names (the first one is the class's
// own, the others are aliases such as "t" for "trigger"). [main-thread]
void define(const std::vector<std::string>& names, factory make);

// Helpers for reading messages.
// The selector and atoms of a message as one list of atoms: "int 3" and "list 1 2" lose the
// selector, "bang" gives nothing, anything else keeps it first.
standin::atom_list message_atoms(t_symbol* selector, long argc, const t_atom* argv);
// (message_of, in host.h, turns atoms into the message they make.)
// The value of an int or float atom; nothing for any other atom.
std::optional<double> number_of(const t_atom& a);
// The number atom an "int" or "float" message carries, or NULL.
const t_atom* number_in(t_symbol* selector, long argc, const t_atom* argv);
// A message as the console shows it: message_atoms' text, or "bang" when it has no atoms.
std::string message_text(t_symbol* selector, long argc, const t_atom* argv);
// The console error of a box refusing a message: takes <takes>, not "<the message>".
void refuse(const patch_object& x, const char* takes, t_symbol* selector, long argc, const t_atom* argv);

// The files a patch names, a sound file to read or a patch to load, found as the player finds
// them: a relative name in the first folder of the search path that holds a regular file of that
// name, else the name itself (absolute, or from the current folder) when it is a regular file.
// When no place holds a regular file, the first where anything else stands (a folder, a FIFO, a
// link that leads nowhere), so that opening it says what it is; nothing when nothing stands anywhere.
std::optional<std::string> find_file(const std::string& name);
// The folders find_file looks in, as messages list them: "a, b, c", or "no folders".
std::string search_path_text();

// Each group of patch objects registers itself here; define_patch_objects calls them all once.
void define_console_objects();   // print, loadbang, button
void define_message_objects();   // message, trigger, toggle, number, flonum, send, receive
void define_timed_objects();     // metro, delay
void define_buffer_objects();    // buffer~
void define_subpatch_objects();  // p, inlet, outlet, pcontrol

}  // namespace maxplayer::patch_objects
