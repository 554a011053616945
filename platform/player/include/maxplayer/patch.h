// The patch player: patch files in the host's JSON patcher format (.maxpat, .maxhelp) read into
// boxes and cords, the text lines that drive a running patch, the objects patches get beside the
// externals, and the player that makes a patch's objects and runs them. It is a client of the
// stand-in host (its standin headers and the C API), as an external is.
//
// Failing: every call here that can fail returns an outcome, what it made or why it could not (a
// text, or a patch_error where a patch's file and box are at fault); one that makes nothing makes
// `done`. Nothing is thrown. A call that only looks (something_at, identity_of, player::box,
// place_of), and read_line at the end of its input, answers with what it found or with nothing,
// which is no failure.
#pragma once

#include "standin/atoms.h"
#include "standin/console.h"
#include "maxplayer/layout_rules.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace maxplayer {

// ---------------------------------------------------------------- failing

// What a call that makes nothing makes when it succeeds.
struct done {};
// What a call that can fail returns: what it made, or why not.
template <class T, class Why = std::string>
using outcome = std::variant<T, Why>;
// Why the call failed, or NULL when it did not. It takes an outcome the caller holds, never a
// temporary, so that the reason pointed to stays.
template <class T, class Why>
const Why* why_not(const outcome<T, Why>& result) {
    return std::get_if<Why>(&result);
}
template <class T, class Why>
const Why* why_not(const outcome<T, Why>&& result) = delete;

// ---------------------------------------------------------------- files that patches and people name

// A file by its device and inode: every name of it (a link, another hard link) gives the same.
using file_id = std::pair<std::uint64_t, std::uint64_t>;

// A regular file open for reading; closed with it.
class regular_file {
public:
    regular_file() = default;
    ~regular_file();
    regular_file(regular_file&& other) noexcept;
    regular_file& operator=(regular_file&&) = delete;

    int fd() const { return fd_; }
    // The descriptor, for a reader that closes it; the file then closes nothing.
    int release();

private:
    friend outcome<regular_file> open_regular_file(const std::string& path);
    int fd_ = -1;
};

// Opens the file at path for reading when it is a regular file; else why not, to follow the
// file's name and a colon: "is a folder, not a file", "is a FIFO, not a file", "is a device, not
// a file", "is a socket, not a file", or "cannot read the file: " and the system's reason ("No
// such file or directory", "Too many levels of symbolic links"). A FIFO or a device is never
// opened, so nothing waits on one.
outcome<regular_file> open_regular_file(const std::string& path);
// As open_regular_file, looking only: done for a regular file, else why open_regular_file refuses it.
outcome<done> check_regular_file(const std::string& path);
// True when anything stands at path, a link that leads nowhere too.
bool something_at(const std::string& path);
// The file path leads to; nothing when it leads to none.
std::optional<file_id> identity_of(const std::string& path);

// ---------------------------------------------------------------- the patch file

struct patch;

// A rectangle as the file saves it: [x, y, width, height], in pixels from the top left.
using patch_rect = layout_rect;

// One box of a patcher, as the file saves it.
struct patch_box {
    std::string id;        // "obj-1": unique within its patcher
    std::string maxclass;  // "newobj", "message", "comment", "button", "toggle", "number", "flonum",
                           // "inlet", "outlet", or any other kind, kept and ignored
    std::string text;      // an object box's or message box's text, a comment's words; "" when none
    std::optional<long> inlets;   // numinlets and numoutlets, when saved: cords are checked
    std::optional<long> outlets;  // against them
    std::optional<std::vector<std::string>> outlet_types;  // outlettype as saved, when it is
    patch_rect rect;       // patching_rect, where the box stands in its patcher: the inlets and outlets
                           // of a subpatcher are numbered from left to right by its left edge
    double fontsize = 12;  // the size its text is shown at
    std::shared_ptr<const patch> subpatch;  // the "patcher" a "p name" box holds; NULL otherwise
};

// A patch cord: from an outlet of one box to an inlet of another, in the same patcher.
struct patch_cord {
    std::string from;
    long outlet = 0;
    std::string to;
    long inlet = 0;
};

struct patch {
    std::optional<patch_rect> window;  // the patcher's "rect": its window on the screen; NULL when not saved
    std::vector<patch_box> boxes;  // in file order, which is the order they are made in
    std::vector<patch_cord> cords; // in file order
};

// The name a subpatcher box's boxes go by in their places ("basic/obj-3"): the words after "p",
// or the box's id when there are none.
std::string subpatcher_name(const patch_box& box);

// What is wrong with a patch: the file, the box (empty when the fault is not one box's) and what.
struct patch_error {
    std::string file;
    std::string box;  // the box's place: its id after the names of the subpatchers it is in
    std::string what;
    std::string describe() const;  // "help/a.maxhelp: box basic/obj-3: cord to inlet 2 of a box with 2 inlets"
};

// Reads a patcher from the JSON text of a patch file; file names the file in errors. Malformed
// JSON, a box without an id or with an id used twice, a cord whose end names a missing box or a
// port outside the box's saved numinlets/numoutlets (when saved), and a "p" box without its
// patcher are errors; a box inside a subpatcher is named by its place ("timing/obj-4").
// Box kinds it does not know are kept as they are. Any bytes are safe to pass.
outcome<patch, patch_error> parse_patch(std::string_view json, const std::string& file);
// The same from a file on disk; a file that cannot be read, or too large to be a patch (larger
// than 292 MiB, which reading might take more than 6 GiB for), is an error too, told before any
// of it is read.
outcome<patch, patch_error> read_patch(const std::string& file);

// ---------------------------------------------------------------- driving a running patch

// A line of input, in one of three forms:
//   name message...     the message goes to every "receive name" in the patch
//   click PLACE         a click on the box at that place (see player::box): a button bangs, a
//                       message box sends its content, a toggle flips
//   to PLACE message... the message goes into the box's left inlet
struct patch_line {
    enum class form { receive, click, to_box };
    form kind = form::receive;
    std::string name;            // the receive name, or the box's place
    standin::atom_list message;  // its atoms as a message box would hold them: selector first, or
                                 // numbers; empty for a click
};

// The longest line of input: room for a send of the most atoms a send carries, several times over.
constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

// Parses one line of input. Empty and blank lines, and lines whose first word starts with '#', give
// no line; a line whose first word is not a name, that names no message (or no place to click),
// that holds a NUL byte or that is longer than max_line_bytes fails. With a default_box, a line
// that is neither a click nor "to" is a message into that box, as "to <default_box> <line>" would
// be. Any bytes are safe to pass.
outcome<std::optional<patch_line>> parse_line(std::string_view text, const std::string& default_box = {});
// Reads the next line of in, without its newline; nothing at the end of the input. Of a line longer
// than max_line_bytes only the first max_line_bytes + 1 bytes are kept, enough for parse_line to
// refuse it, so that no line of input takes more memory than that.
std::optional<std::string> read_line(std::FILE* in);
// parse_line's checks without its symbols: the line's words, the name first (none for a line that
// gives no line), or the same failure. It makes no symbol, so any number of new words costs no
// memory that stays.
outcome<std::vector<std::string_view>> line_words(std::string_view text);

// ---------------------------------------------------------------- the patch objects

// Registers, through the C API, the objects that patches get beside the externals: print,
// loadbang, button, message, trigger (t), toggle, number, flonum, send (s), receive (r), metro,
// delay (del), buffer~, p (patcher), inlet, outlet and pcontrol. Once; later calls do nothing.
// [main-thread]
void add_patch_objects();
// Tells a box its patch has loaded: a loadbang object sends its bang. [main-thread]
void loadbang(t_object* box);
// Sends a message to every receive object of that name, on the calling thread, as a send object
// or a message box's "; name message" does. Returns how many receive objects got it.
std::size_t send_to_receivers(t_symbol* name, t_symbol* selector, const standin::atom_list& args);
// Gives a subpatcher box ("p name") the inlet and outlet boxes inside it, each from left to
// right: a message at the box's inlet N leaves inlet box N, and what reaches outlet box N leaves
// the box's outlet N. Fails, with nothing changed, when one of them is not such a box or the box
// has its ports already. [main-thread]
outcome<done> link_subpatcher(t_object* box, const std::vector<t_object*>& inlets, const std::vector<t_object*>& outlets);

// ---------------------------------------------------------------- playing a patch

class name_table;

// A box of a patch by the place a run gives it (see player::box), a box without an object (a
// comment, a panel) by its id after the names of the subpatchers it is in, as the others.
struct placed_box {
    std::string place;  // "basic/obj-3"
    std::string tab;    // the subpatcher it is in, by its place's start: "basic"; "" at the top
    const patch_box* box = nullptr;  // into the patch given
};
// Every box of p, in the order a player makes them (a subpatcher's boxes after its own box), its
// place starting with prefix.
std::vector<placed_box> places_of(const patch& p, const std::string& prefix = {});
// What a click on a box of this kind does, "bangs", "sends its content" or "flips"; "" when a
// click does nothing to it.
std::string_view click_does(std::string_view maxclass);

// The place of a box that a player made and has not freed (see player::box); of an object not yet
// placed, the box a player is making the object of; else "". [any thread]
std::string place_of(const t_object* box);

// The objects of one patch, made and connected; freed with it.
class player {
public:
    // Makes every box of the patch in file order and connects its cords; file names the patch in
    // errors. Fails whole, with nothing left made, when a box names a class that is neither the
    // player's nor an external on the search path, or when a cord does not fit the objects made.
    // A box whose class is known but whose object is not made (its arguments are refused) is
    // reported on the console and left out, with its cords. Every place starts with prefix
    // ("tallyend.maxhelp/"), in errors too. [main-thread]
    static outcome<std::unique_ptr<player>, patch_error> open(const patch& p, const std::string& file,
                                                              const std::string& prefix = {});
    ~player();
    player(const player&) = delete;
    player& operator=(const player&) = delete;

    // Tells every box, in the order they were made, that the patch has loaded. [main-thread]
    void loadbang();
    // Delivers a line on the calling thread: to the receive objects of its name, as a click, or
    // into a box. Fails when there is no receive of that name, no box at that place, or a box a
    // click does nothing to. [main or scheduler]
    outcome<done> deliver(const patch_line& line) const;
    // The object of a box by its place: its id ("obj-3"), after the names of the subpatchers it
    // is in ("timing/obj-4"; a subpatcher without a name goes by its box's id). NULL when there
    // is no such box or its object was not made.
    t_object* box(const std::string& place) const;
    // True when a box of the patch goes by the place, with an object or not.
    bool holds(const std::string& place) const;

    struct made;  // one object made: of a top-level box or of a box inside a subpatcher

private:
    player() = default;
    // Every box: those with objects in the order made, inner patchers' boxes after their own box,
    // then those without.
    std::vector<made> boxes_;
    std::unique_ptr<const name_table> by_place_;  // the index in boxes_ of each place, viewing boxes_' places
};

// ---------------------------------------------------------------- a run of patches

// The top-level patchers of one run: the patch it plays, then each patch file a pcontrol box
// loads while it runs ("load tallyend.maxhelp"), looked for as buffer~ read looks for a file. The
// boxes of a loaded patch go by places that start with its file's name, made unique in the run:
// "tallyend.maxhelp/basic/obj-2". A file is open at most once: loading one that is open already
// (the played patch's own file among them) only says so, so that a patch that loads itself, or a
// ring of patches that load each other, opens each file once. pcontrol boxes load into the one
// session alive. [main-thread]
class session {
public:
    // loaded hears of each patch file a pcontrol box opens, by the name it was given and the start
    // of its places ("tallyend.maxhelp/"), before its loadbang.
    using load_hook = std::function<void(const std::string& name, const std::string& prefix)>;
    explicit session(load_hook loaded = {});
    ~session();  // frees the patches, the last opened first
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Opens the patch the run plays, as player::open does; its file ("" for none) is then open.
    // Once.
    outcome<done, patch_error> open(const patch& p, const std::string& file);
    // The played patch's loadbang.
    void loadbang();
    // As player::deliver, by the patch that holds the place. [main or scheduler]
    outcome<done> deliver(const patch_line& line) const;
    // As player::box, in every patch open. [main or scheduler]
    t_object* box(const std::string& place) const;

    // Why a load did not open a patch, as the box that asked for it says it on the console.
    struct report {
        standin::level lvl = standin::level::post;
        std::string text;
    };
    // Opens the patch file name as pcontrol's "load" does, its loadbang sent. Fails, opening
    // nothing, when it was open already (a post), or with the error that kept it closed (no such
    // file, with the folders searched; not a patch; a patch that cannot be played).
    outcome<done, report> load(const std::string& name);

private:
    struct open_patch;
    std::string unique_prefix(const std::string& file_name);
    load_hook loaded_;
    std::vector<open_patch> open_;  // in the order opened, the played patch first
    std::map<file_id, std::size_t> open_files_;     // the files of open_, by their index there
    std::map<std::string, long> names_given_;       // the last number unique_prefix gave each file name
};

// The live session's load, or the error that no session is alive. [main-thread]
outcome<done, session::report> load_patch(const std::string& name);

}  // namespace maxplayer
