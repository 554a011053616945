// The path API of the Pd back end, over the file system. The external <dir>/<class>.pd_linux is
// seen as the bundle of <class> in <dir>, of the stand-in host's shape (bundle_shape.h), dated as
// its file, so that the page writer finds the package as it does in the stand-in host: the pages
// of <package>/externals/<class>.pd_linux go to <package>/docs, those of a library's
// <library>/<class>.pd_linux to <library>/docs. Compiled with the API's names renamed. Every call
// is for Pd's thread alone.
#include "api_gate.h"
#include "bundle_shape.h"
#include "max_api.h"
#include "path_rules.h"
#include "pd_bridge.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr t_fourcc external_type = FOUR_CHAR_CODE('m', 'x', 'o', 'b');
constexpr t_fourcc file_type = FOUR_CHAR_CODE('f', 'i', 'l', 'e');
constexpr short failure = 1;

// A name directly under the root keeps the root as its folder: "/a" gives "/", while "/a/b" gives
// "/a".
std::string folder_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// With no slash in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole text is the
// leaf. A path that ends in a slash has an empty leaf.
std::string leaf_part(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// This external's file, as the loader opened it, and the bundle it is seen as.
struct own_external {
    std::string file;    // <dir>/<class>.pd_linux
    std::string bundle;  // the bundle of <class> in <dir>
    std::string name;    // <class>
};

// The address of a static inside this library makes dladdr name the library itself and not the
// program that loaded it. The lookup runs once, on the first call, and the result is shared from
// then on; if dladdr fails, all three strings stay empty.
const own_external& self() {
    static const char inside_this_module = 0;
    static const own_external found = [] {
        Dl_info info{};
        own_external e;
        if (::dladdr(&inside_this_module, &info) && info.dli_fname) {
            e.file = maxapi::absolute_path(info.dli_fname);
            // The class name ends at the first dot of the leaf, so foo.pd_linux gives foo.
            e.name = leaf_part(e.file).substr(0, leaf_part(e.file).find('.'));
            e.bundle = standin::bundle_folder(folder_part(e.file), e.name);
        }
        return e;
    }();
    return found;
}

// The file that stands at a path: the external's own file for its bundle.
std::string file_at(const std::string& path) { return path == self().bundle ? self().file : path; }

// The bundle is only a view of the external's file, so its path is compared before the disk is
// asked. Returns 0 where nothing can be found; since stat follows links, a link to a folder counts
// as a folder.
t_fourcc type_at(const std::string& path) {
    if (path == self().bundle)
        return external_type;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? TYPE_FOLDER : file_type;
}

// Nanoseconds since the epoch, or nullopt when stat fails. A date found is at least 1, which keeps
// it apart from the 0 that the callers store on failure.
std::optional<t_file_date> date_at(const std::string& path) {
    struct stat st {};
    if (::stat(file_at(path).c_str(), &st) != 0)
        return std::nullopt;
    // Times before 1970 become 1 here, ahead of the casts and the multiplication, which count on
    // seconds that are not negative.
    if (st.st_mtim.tv_sec < 0)
        return 1;
    constexpr t_file_date per_second = 1'000'000'000;
    const auto seconds = static_cast<t_file_date>(st.st_mtim.tv_sec);
    const auto nanoseconds = static_cast<t_file_date>(st.st_mtim.tv_nsec);
    // The limit is divided rather than the seconds multiplied, so the test itself cannot overflow;
    // a later date is held at the largest value.
    if (seconds > (std::numeric_limits<t_file_date>::max() - nanoseconds) / per_second)
        return std::numeric_limits<t_file_date>::max();
    // 2 s and 5 ns give 2000000005; exactly 0 s and 0 ns would give 0 and is raised to 1.
    return std::max<t_file_date>(seconds * per_second + nanoseconds, 1);
}

// Path ids: folders by id - 1.
std::mutex ids_lock;
// Guarded by ids_lock. Entries are only ever appended, so an id once handed out keeps its folder:
// the first folder has id 1, and 0 means none.
std::vector<std::string> folders;

// Returns the id the folder already has, or appends it. Folders are compared as text, so callers
// pass normalised paths lest one folder get two ids.
short intern(const std::string& folder) {
    std::lock_guard<std::mutex> guard(ids_lock);
    const auto it = std::find(folders.begin(), folders.end(), folder);
    if (it != folders.end())
        return static_cast<short>(it - folders.begin() + 1);
    // The last id must still fit a short. A full table returns 0, but folders already in it are
    // still found above.
    if (folders.size() >= static_cast<std::size_t>(std::numeric_limits<short>::max()))
        return 0;
    folders.push_back(folder);
    return static_cast<short>(folders.size());
}

// Returns a copy, since a later push_back may move the strings once the lock is released.
std::optional<std::string> folder_of(short id) {
    std::lock_guard<std::mutex> guard(ids_lock);
    // Testing for ids below 1 first keeps negative values out of the unsigned cast.
    if (id < 1 || static_cast<std::size_t>(id) > folders.size())
        return std::nullopt;
    return folders[static_cast<std::size_t>(id) - 1];
}

// A text as long as MAX_PATH_CHARS is refused, as the terminator needs a place too. On failure out
// is emptied, not left with a cut path; a null out still gets the verdict.
short finish_with_text(char* out, const std::string& text) {
    const bool fits = !text.empty() && text.size() < MAX_PATH_CHARS;
    if (out)
        maxapi::write_path_text(out, fits ? text : "");
    return fits ? 0 : failure;
}

}  // namespace

extern "C" {

// name is both input and output: on success it is overwritten with the leaf, and path holds the id
// of the folder around it. Failures past the gate leave name as it was, with path and type at 0.
short locatefile_extended(char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::locatefile_extended))
        return failure;
    if (path)
        *path = 0;
    if (type)
        *type = 0;
    const auto text = maxapi::given_path_text(name);
    if (!text || text->empty() || !path || !type || numtypes < 0 || (numtypes > 0 && !types))
        return failure;
    // An empty list accepts any type, but never 0, so a path where nothing stands fails in either
    // case.
    const auto wanted = [&](t_fourcc t) { return t != 0 && (numtypes == 0 || std::find(types, types + numtypes, t) != types + numtypes); };
    // A class name finds its external; any other name is looked for beside it.
    std::string place = maxapi::absolute_path(*text);
    if (text->front() != '/')
        place = *text == self().name && wanted(external_type) ? self().bundle : folder_part(self().file) + "/" + std::string(*text);
    const t_fourcc found = type_at(place);
    if (!wanted(found) || place == "/")
        return failure;
    // The folder is interned only once the item is found, so failed searches use up no ids.
    const short id = intern(folder_part(place));
    if (!id)
        return failure;
    maxapi::write_path_text(name, leaf_part(place));
    *path = id;
    *type = found;
    return 0;
}

void typelist_make(t_fourcc* types, long selector, short* numtypes) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::typelist_make))
        return;
    // The caller's array must have room for TYPELIST_SIZE entries, however few are filled.
    if (types)
        std::fill_n(types, TYPELIST_SIZE, 0);
    if (numtypes)
        *numtypes = 0;
    if (!types || !numtypes || selector != TYPELIST_EXTERNALS)
        return;
    types[0] = external_type;
    *numtypes = 1;
}

short path_getpath(short path, const char* name, short* folder) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_getpath))
        return failure;
    if (folder)
        *folder = 0;
    const auto holder = folder_of(path);
    const auto text = maxapi::given_path_text(name);
    if (!holder || !text || !folder)
        return failure;
    if (text->empty()) {
        *folder = path;
        return 0;
    }
    const std::string inside = maxapi::normalised_path(*holder + "/" + std::string(*text));
    // The name must be a single component, which is checked before the disk is looked at.
    if (!maxapi::is_path_component(*text) || type_at(inside) != TYPE_FOLDER)
        return failure;
    *folder = intern(inside);
    return *folder ? 0 : failure;
}

// Only the one pairing of style and type is served; for others the text stays empty, so
// finish_with_text empties dst and reports failure.
short path_nameconform(const char* src, char* dst, long style, long type) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_nameconform))
        return failure;
    std::string conformed;
    if (const auto text = maxapi::given_path_text(src); text && style == PATH_STYLE_MAX && type == PATH_TYPE_ABSOLUTE)
        conformed = maxapi::absolute_path(*text);
    return finish_with_text(dst, conformed);
}

short path_frompathname(const char* pathname, short* path, char* filename) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_frompathname))
        return failure;
    if (path)
        *path = 0;
    short id = 0;
    std::string leaf;
    if (const auto text = maxapi::given_path_text(pathname); text && text->starts_with('/')) {
        const std::string named = maxapi::normalised_path(*text);
        const t_fourcc type = type_at(named);
        // A folder gives its own id and an empty leaf; anything else, the bundle included, gives
        // its parent's id and its name.
        if (type == TYPE_FOLDER) {
            id = intern(named);
        } else if (type != 0) {
            id = intern(folder_part(named));
            leaf = leaf_part(named);
        }
    }
    if (filename)
        maxapi::write_path_text(filename, id ? leaf : "");
    if (!id || !path)
        return failure;
    *path = id;
    return 0;
}

short path_createfolder(short path, const char* name, short* folder) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_createfolder))
        return failure;
    if (folder)
        *folder = 0;
    const auto parent = folder_of(path);
    const auto text = maxapi::given_path_text(name);
    if (!parent || !text || !folder || !maxapi::is_path_component(*text))
        return failure;
    const std::string made = maxapi::normalised_path(*parent + "/" + std::string(*text));
    // mkdir makes one level only and fails if the name already exists, so an existing folder is a
    // failure here, not a success.
    if (::mkdir(made.c_str(), 0777) != 0)
        return failure;
    *folder = intern(made);
    return *folder ? 0 : failure;
}

short path_getfilemoddate(const char* filename, short path, t_file_date* date) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_getfilemoddate))
        return failure;
    if (date)
        *date = 0;
    const auto folder = folder_of(path);
    const auto text = maxapi::given_path_text(filename);
    if (!folder || !text || !date)
        return failure;
    // date_at swaps the bundle's path for the external's file, so asking for the bundle gives that
    // file's date.
    const auto found = date_at(maxapi::normalised_path(*folder + "/" + std::string(*text)));
    if (!found)
        return failure;
    *date = *found;
    return 0;
}

short path_getmoddate(short path, t_file_date* date) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_getmoddate))
        return failure;
    if (date)
        *date = 0;
    const auto folder = folder_of(path);
    if (!folder || !date)
        return failure;
    const auto found = date_at(*folder);
    if (!found)
        return failure;
    *date = *found;
    return 0;
}

// Joins text without looking at the disk, so a file yet to be written can be named. An unknown id
// leaves the text empty, which finish_with_text turns into failure.
short path_toabsolutesystempath(short path, const char* filename, char* out) {
    if (!maxpkg::pd::enter(maxpkg::pd::api_call::path_toabsolutesystempath))
        return failure;
    const auto folder = folder_of(path);
    const auto text = maxapi::given_path_text(filename);
    std::string absolute;
    if (folder && text)
        absolute = text->empty() ? *folder : maxapi::normalised_path(*folder + "/" + std::string(*text));
    return finish_with_text(out, absolute);
}

}  // extern "C"
