// The host's calls into the operating system on POSIX: stat, mkdir, dlopen.
#include "system.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace standin::system {
namespace {

// Looks up paths, makes folders and loads modules through POSIX calls, handing failures back as an
// empty optional, false or an error text. A found entry's modification time passes through
// date_of, which pins it to the range of t_file_date.
t_file_date date_of(const timespec& t) {
    if (t.tv_sec < 0)
        return 1;
    constexpr t_file_date per_second = 1'000'000'000;
    constexpr t_file_date latest = std::numeric_limits<t_file_date>::max();
    const auto seconds = static_cast<t_file_date>(t.tv_sec);
    const auto nanoseconds = static_cast<t_file_date>(t.tv_nsec);
    // Dividing the limit tests the range without overflowing; 2 s and 5 ns then give 2000000005.
    if (seconds > (latest - nanoseconds) / per_second)
        return latest;
    return std::max<t_file_date>(seconds * per_second + nanoseconds, 1);
}

}  // namespace

std::optional<entry> entry_at(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const entry_kind kind = S_ISDIR(st.st_mode) ? entry_kind::folder : S_ISREG(st.st_mode) ? entry_kind::file : entry_kind::other;
    return entry{kind, date_of(st.st_mtim)};
}

bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

opened_module open_module(const std::string& path) {
    // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols out of later modules' lookups.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return {nullptr, ::dlerror()};
    return {reinterpret_cast<entry_point>(::dlsym(module, "ext_main")), {}};
}

void stop_at_exit(void (*stop)()) { std::atexit(stop); }

}  // namespace standin::system
