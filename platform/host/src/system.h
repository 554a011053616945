// The stand-in host's calls into the operating system: what stands at a path and its date, making
// a folder, and opening a module and finding its entry point. POSIX calls on Linux; on Windows the
// wide-character calls, since paths reach the host as UTF-8.
#pragma once

#include "max_api.h"

#include <optional>
#include <string>

namespace standin::system {

enum class entry_kind { file, folder, other };

struct entry {
    entry_kind kind = entry_kind::other;
    // Nanoseconds since the epoch. Dates the type cannot hold are pinned to its ends: 1 at or
    // before the epoch (0 means none), the largest date after the year 2554.
    t_file_date date = 1;
};

// What stands at path, with links followed; nothing when nothing does.
std::optional<entry> entry_at(const std::string& path);

// Makes the folder at path, whose parent exists; false when it cannot.
bool make_folder(const std::string& path);

using entry_point = void (*)(void*);

struct opened_module {
    entry_point ext_main = nullptr;  // nullptr when the module has none
    std::string error;               // why it could not be opened; empty when it was
};

// Opens the module at path, for good (it is never closed, so that sanitizer reports can name its
// functions), and finds its ext_main.
opened_module open_module(const std::string& path);

// Has stop run when the process ends normally, before the statics of the host go: a thread of the
// host's stops there.
void stop_at_exit(void (*stop)());

}  // namespace standin::system
