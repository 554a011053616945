// The host's calls into the operating system on Windows: file attributes, folders and
// LoadLibraryW, each given its path as UTF-16.
#include "system.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace standin::system {
namespace {

std::wstring wide(const std::string& path) { return std::filesystem::path(std::u8string(path.begin(), path.end())).wstring(); }

// A file time counts 100 ns from 1601; the host's dates count nanoseconds from 1970.
t_file_date date_of(const FILETIME& t) {
    constexpr std::uint64_t ticks_to_1970 = 116'444'736'000'000'000;
    constexpr std::uint64_t latest_ticks = std::numeric_limits<t_file_date>::max() / 100;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    if (ticks <= ticks_to_1970)
        return 1;
    const std::uint64_t since_1970 = ticks - ticks_to_1970;
    return since_1970 > latest_ticks ? std::numeric_limits<t_file_date>::max() : since_1970 * 100;
}

// The reason the last call failed, as the system words it.
std::string last_error() {
    const DWORD error = ::GetLastError();
    char text[512] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                          text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

}  // namespace

std::optional<entry> entry_at(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool device = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    return entry{folder ? entry_kind::folder : device ? entry_kind::other : entry_kind::file, date_of(data.ftLastWriteTime)};
}

bool make_folder(const std::string& path) { return ::CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }

opened_module open_module(const std::string& path) {
    // The module's own folder is searched for what it imports, as the real host's loader does.
    HMODULE module = ::LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return {nullptr, last_error()};
    return {reinterpret_cast<entry_point>(reinterpret_cast<void*>(::GetProcAddress(module, "ext_main"))), {}};
}

// Rationale: the functions a DLL gives atexit run when it is unloaded, after the end of the process
// has stopped every other thread, where one that held a lock would hang the stop. The end of the
// process has stopped the thread by then, so nothing is left to do.
void stop_at_exit(void (*)()) {}

}  // namespace standin::system
