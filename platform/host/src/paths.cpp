// The path API over the machine's file system: path ids for folders, lookups on the search path
// the loader shares, modification dates, and the faults and counts that tests and the runner use.
#include "bundle_shape.h"
#include "host_internal.h"
#include "standin/host.h"
#include "standin/paths.h"
#include "path_rules.h"
#include "system.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <span>

namespace standin {
namespace {

// The host's own type codes. Only typelist_make hands out the one of externals.
constexpr t_fourcc external_type = FOUR_CHAR_CODE('m', 'x', 'o', 'b');
constexpr t_fourcc file_type = FOUR_CHAR_CODE('f', 'i', 'l', 'e');

constexpr std::size_t most_path_ids = std::numeric_limits<short>::max();
constexpr short failure = 1;

bool is_path_call(const maxapi::api_call_info& call) { return call.group == maxapi::api_group::paths; }

struct call_record {
    int counted = 0;  // since reset_path_call_counts
    long made = 0;    // since the process started: numbers the calls that faults pick
    bool fail_every = false;
    std::set<long> fail_at;  // numbers of the calls that fail
};

struct path_state {
    std::mutex lock;
    std::vector<std::string> search_path;  // as add_search_path got them
    std::vector<std::string> folders;      // by path id - 1: normalised absolute folders
    std::unordered_map<std::string, short> ids;
    std::array<call_record, maxapi::api_call_count> calls;  // by api_call; those of the path calls are used
};

path_state& state() {
    static auto* s = new path_state;
    return *s;
}

// Counts the call; true when an injected fault makes it fail.
bool count_and_take_fault(detail::api_call call) {
    std::lock_guard<std::mutex> guard(state().lock);
    call_record& record = state().calls[static_cast<std::size_t>(call)];
    ++record.counted;
    ++record.made;
    return record.fail_every || record.fail_at.erase(record.made) > 0;
}

// ---- path text

std::string joined(const std::string& folder, std::string_view name) {
    return maxapi::normalised_path(folder + "/" + std::string(name));
}

struct split_path {
    std::string folder;
    std::string leaf;  // empty for the root
};

split_path split(const std::string& normalised_path) {
    const std::size_t slash = normalised_path.rfind('/');
    return {slash == 0 ? "/" : normalised_path.substr(0, slash), normalised_path.substr(slash + 1)};
}

// Ends a call whose result is text: 0 when there is text that fits out, else out "" and failure.
short finish_with_text(char* out, const std::string& text) {
    const bool fits = !text.empty() && text.size() < MAX_PATH_CHARS;
    if (out)
        maxapi::write_path_text(out, fits ? text : "");
    return fits ? 0 : failure;
}

// ---- the file system

// The binary an external bundle at path holds (bundle_shape.h); empty when the path's name is no
// bundle's.
std::string binary_in(const std::string& path) {
    const std::string leaf = split(path).leaf;
    if (leaf.size() <= bundle_suffix.size() || !leaf.ends_with(bundle_suffix))
        return {};
    return module_in(path, std::string_view(leaf).substr(0, leaf.size() - bundle_suffix.size()));
}

// The type of what stands at a normalised absolute path; 0 when nothing does.
t_fourcc type_at(const std::string& path) {
    const auto found = system::entry_at(path);
    if (!found)
        return 0;
    if (found->kind != system::entry_kind::folder)
        return file_type;
    const std::string binary = binary_in(path);
    const auto binary_found = binary.empty() ? std::nullopt : system::entry_at(binary);
    return binary_found && binary_found->kind == system::entry_kind::file ? external_type : TYPE_FOLDER;
}

bool is_folder_type(t_fourcc type) { return type == TYPE_FOLDER || type == external_type; }

std::optional<t_file_date> date_at(const std::string& path) {
    const auto found = system::entry_at(path);
    if (!found)
        return std::nullopt;
    return found->date;
}

// ---- path ids

// The id of a normalised absolute folder, registered when it is new; 0 once every id is taken.
short intern(const std::string& folder) {
    std::lock_guard<std::mutex> guard(state().lock);
    auto& s = state();
    if (const auto it = s.ids.find(folder); it != s.ids.end())
        return it->second;
    if (s.folders.size() >= most_path_ids)
        return 0;
    s.folders.push_back(folder);
    const auto id = static_cast<short>(s.folders.size());
    s.ids.emplace(folder, id);
    return id;
}

bool ids_left() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().folders.size() < most_path_ids;
}

std::optional<std::string> folder_of(short id) {
    std::lock_guard<std::mutex> guard(state().lock);
    const auto& folders = state().folders;
    if (id < 1 || static_cast<std::size_t>(id) > folders.size())
        return std::nullopt;
    return folders[static_cast<std::size_t>(id) - 1];
}

// ---- lookups

struct found_item {
    std::string folder;  // the folder that holds it
    std::string leaf;
    t_fourcc type = 0;
};

bool is_wanted(t_fourcc type, std::span<const t_fourcc> wanted) {
    return type != 0 && (wanted.empty() || std::find(wanted.begin(), wanted.end(), type) != wanted.end());
}

constexpr std::array<t_fourcc, 1> externals_only{external_type};

// The item at a normalised absolute path, when it is there and its type is wanted.
std::optional<found_item> wanted_item(const std::string& path, std::span<const t_fourcc> wanted) {
    const t_fourcc type = type_at(path);
    auto [folder, leaf] = split(path);
    if (leaf.empty() || leaf.size() >= MAX_PATH_CHARS || !is_wanted(type, wanted))
        return std::nullopt;
    return found_item{std::move(folder), std::move(leaf), type};
}

// What a lookup of the path finds: the item itself, else, when externals are wanted, the external
// "<path>.mxo", so that a class name finds its bundle.
std::optional<found_item> item_at(const std::string& path, std::span<const t_fourcc> wanted) {
    if (auto found = wanted_item(path, wanted))
        return found;
    const bool externals_wanted = std::find(wanted.begin(), wanted.end(), external_type) != wanted.end();
    if (!externals_wanted || path.ends_with(bundle_suffix))
        return std::nullopt;
    return wanted_item(path + std::string(bundle_suffix), externals_only);
}

// Where a name is looked for: at its own path when it is absolute, else in each search folder in turn.
std::vector<std::string> places_for(std::string_view name) {
    if (name.front() == '/')
        return {maxapi::normalised_path(name)};
    std::vector<std::string> places;
    for (const auto& folder : search_path())
        if (const std::string base = maxapi::absolute_path(folder); !base.empty())
            places.push_back(joined(base, name));
    return places;
}

// One path API call: counted, through the gate, its arguments checked. The first broken rule is
// recorded as a breach; an injected fault fails the call only once its arguments have been checked.
class path_call {
public:
    explicit path_call(detail::api_call call)
        : name_(detail::name_of(call)), faulted_(count_and_take_fault(call)), open_(detail::enter(call)) {}

    path_call& needs(bool holds, const char* what) {
        open_ = open_ && detail::require(holds, name_, what);
        return *this;
    }

    // The folder of a path id the host made; a breach for any other id.
    std::optional<std::string> folder(short id) {
        if (!open_)
            return std::nullopt;
        auto found = folder_of(id);
        open_ = found || detail::breach(name_, "path id " + std::to_string(id) + " was not made by the host");
        return found;
    }

    bool may_go_on() const { return open_ && !faulted_; }

private:
    const char* name_;
    bool faulted_;
    bool open_;
};

}  // namespace

void add_search_path(const std::string& folder) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().search_path.push_back(folder);
}

bool fail_path_call(std::string_view call, int nth) {
    const auto found = std::find_if(std::begin(maxapi::api_calls), std::end(maxapi::api_calls),
                                    [call](const maxapi::api_call_info& c) { return is_path_call(c) && c.name == call; });
    if (found == std::end(maxapi::api_calls) || nth < 0)
        return false;
    std::lock_guard<std::mutex> guard(state().lock);
    call_record& record = state().calls[static_cast<std::size_t>(found - std::begin(maxapi::api_calls))];
    if (nth == 0)
        record.fail_every = true;
    else
        record.fail_at.insert(record.made + nth);
    return true;
}

void clear_path_faults() {
    std::lock_guard<std::mutex> guard(state().lock);
    for (call_record& record : state().calls) {
        record.fail_every = false;
        record.fail_at.clear();
    }
}

std::map<std::string, int> path_call_counts() {
    std::lock_guard<std::mutex> guard(state().lock);
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < maxapi::api_call_count; ++i)
        if (is_path_call(maxapi::api_calls[i]))
            counts[maxapi::api_calls[i].name] = state().calls[i].counted;
    return counts;
}

long path_call_total() {
    std::lock_guard<std::mutex> guard(state().lock);
    long total = 0;
    for (const call_record& record : state().calls)
        total += record.counted;
    return total;
}

void reset_path_call_counts() {
    std::lock_guard<std::mutex> guard(state().lock);
    for (call_record& record : state().calls)
        record.counted = 0;
}

std::vector<std::string> search_path() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().search_path;
}

}  // namespace standin

using namespace standin;

extern "C" {

short locatefile_extended(char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes) {
    path_call call(detail::api_call::locatefile_extended);
    if (path)
        *path = 0;
    if (type)
        *type = 0;
    call.needs(name != nullptr, "no name given")
        .needs(path != nullptr, "no path id to fill")
        .needs(type != nullptr, "no type to fill")
        .needs(numtypes >= 0, "a negative number of types")
        .needs(numtypes == 0 || types != nullptr, "no type list given");
    if (!call.may_go_on())
        return failure;
    const auto text = maxapi::given_path_text(name);
    if (!text || text->empty())
        return failure;
    const std::span<const t_fourcc> wanted(types, static_cast<std::size_t>(numtypes));
    for (const auto& place : places_for(*text)) {
        if (const auto found = item_at(place, wanted)) {
            const short id = intern(found->folder);
            if (!id)
                return failure;
            maxapi::write_path_text(name, found->leaf);
            *path = id;
            *type = found->type;
            return 0;
        }
    }
    return failure;
}

void typelist_make(t_fourcc* types, long selector, short* numtypes) {
    path_call call(detail::api_call::typelist_make);
    if (types)
        std::fill_n(types, TYPELIST_SIZE, 0);
    if (numtypes)
        *numtypes = 0;
    call.needs(types != nullptr, "no type list to fill").needs(numtypes != nullptr, "no type count to fill");
    if (!call.may_go_on() || selector != TYPELIST_EXTERNALS)
        return;
    types[0] = external_type;
    *numtypes = 1;
}

short path_getpath(short path, const char* name, short* folder) {
    path_call call(detail::api_call::path_getpath);
    if (folder)
        *folder = 0;
    call.needs(name != nullptr, "no name given").needs(folder != nullptr, "no path id to fill");
    const auto holder = call.folder(path);
    if (!call.may_go_on())
        return failure;
    const auto text = maxapi::given_path_text(name);
    if (!text)
        return failure;
    if (text->empty()) {
        *folder = path;
        return 0;
    }
    if (!maxapi::is_path_component(*text))
        return failure;
    const std::string inside = joined(*holder, *text);
    if (!is_folder_type(type_at(inside)))
        return failure;
    *folder = intern(inside);
    return *folder ? 0 : failure;
}

short path_nameconform(const char* src, char* dst, long style, long type) {
    path_call call(detail::api_call::path_nameconform);
    call.needs(src != nullptr, "no path given").needs(dst != nullptr, "no text to fill");
    std::string conformed;
    if (call.may_go_on() && style == PATH_STYLE_MAX && type == PATH_TYPE_ABSOLUTE)
        if (const auto text = maxapi::given_path_text(src))
            conformed = maxapi::absolute_path(*text);
    return finish_with_text(dst, conformed);
}

short path_frompathname(const char* pathname, short* path, char* filename) {
    path_call call(detail::api_call::path_frompathname);
    if (path)
        *path = 0;
    call.needs(pathname != nullptr, "no path given")
        .needs(path != nullptr, "no path id to fill")
        .needs(filename != nullptr, "no filename to fill");
    short id = 0;
    std::string leaf;
    if (call.may_go_on()) {
        if (const auto text = maxapi::given_path_text(pathname); text && text->starts_with('/')) {
            const std::string named = maxapi::normalised_path(*text);
            const t_fourcc type = type_at(named);
            if (is_folder_type(type)) {
                id = intern(named);
            } else if (type != 0) {
                auto [folder, file] = split(named);
                id = intern(folder);
                leaf = std::move(file);
            }
        }
    }
    if (filename)
        maxapi::write_path_text(filename, id ? leaf : "");
    if (!id)
        return failure;
    *path = id;
    return 0;
}

short path_createfolder(short path, const char* name, short* folder) {
    path_call call(detail::api_call::path_createfolder);
    if (folder)
        *folder = 0;
    call.needs(name != nullptr, "no folder name given").needs(folder != nullptr, "no path id to fill");
    const auto parent = call.folder(path);
    if (!call.may_go_on())
        return failure;
    const auto text = maxapi::given_path_text(name);
    if (!text || !maxapi::is_path_component(*text) || !ids_left())
        return failure;
    const std::string made = joined(*parent, *text);
    if (!system::make_folder(made))
        return failure;
    *folder = intern(made);
    return 0;
}

short path_getfilemoddate(const char* filename, short path, t_file_date* date) {
    path_call call(detail::api_call::path_getfilemoddate);
    if (date)
        *date = 0;
    call.needs(filename != nullptr, "no filename given").needs(date != nullptr, "no date to fill");
    const auto folder = call.folder(path);
    if (!call.may_go_on())
        return failure;
    const auto text = maxapi::given_path_text(filename);
    if (!text)
        return failure;
    // An external's date is its binary's: that is the file the host loads.
    const std::string item = joined(*folder, *text);
    const auto found = date_at(type_at(item) == external_type ? binary_in(item) : item);
    if (!found)
        return failure;
    *date = *found;
    return 0;
}

short path_getmoddate(short path, t_file_date* date) {
    path_call call(detail::api_call::path_getmoddate);
    if (date)
        *date = 0;
    call.needs(date != nullptr, "no date to fill");
    const auto folder = call.folder(path);
    if (!call.may_go_on())
        return failure;
    const auto found = date_at(*folder);
    if (!found)
        return failure;
    *date = *found;
    return 0;
}

short path_toabsolutesystempath(short path, const char* filename, char* out) {
    path_call call(detail::api_call::path_toabsolutesystempath);
    call.needs(filename != nullptr, "no filename given").needs(out != nullptr, "no text to fill");
    const auto folder = call.folder(path);
    std::string absolute;
    if (call.may_go_on())
        if (const auto text = maxapi::given_path_text(filename))
            absolute = text->empty() ? *folder : joined(*folder, *text);
    return finish_with_text(out, absolute);
}

}  // extern "C"
