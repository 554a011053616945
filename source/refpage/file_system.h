// The file operations of the page writer and of the layer's path handling, and the one place
// where a target's own calls are made: on POSIX the C++17 standard library; on Windows the
// wide-character calls, since the narrow ones read a name in the ANSI code page, not as the UTF-8
// that the host's path API gives, and neither rename nor "x" does there what they do on POSIX.
// Names are UTF-8 on every target. Failures leave errno set to the reason (EEXIST, ENOENT, EACCES,
// ...), as the standard library's calls do.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

namespace refpage::files {

#ifdef _WIN32

namespace detail {

// name as UTF-16; nothing, with errno EINVAL, when it is not UTF-8.
inline bool widened(const std::string& name, std::wstring& wide) {
    wide.clear();
    if (name.empty())
        return true;
    const int length = static_cast<int>(name.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return false;
    }
    wide.resize(static_cast<std::size_t>(size));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, wide.data(), size);
    return true;
}

// The errno for the reason a Windows call gave.
inline int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

}  // namespace detail

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The length of the root that begins path: a drive ("C:") with its separator, a separator; 0 for
// a relative path.
inline std::size_t root_length(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

// The existing file at path, opened to read and write its bytes as they are.
inline std::FILE* open_existing(const std::string& path) {
    std::wstring wide;
    return detail::widened(path, wide) ? ::_wfopen(wide.c_str(), L"r+b") : nullptr;
}

// A new file at path, made by this call and no other (EEXIST when something is there), opened to
// write bytes as they are.
// Rationale: "x" in a mode is exclusive only in the newer C runtime; _O_EXCL is in every one.
inline std::FILE* create_new(const std::string& path) {
    std::wstring wide;
    if (!detail::widened(path, wide))
        return nullptr;
    const int fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::_close(fd);
        errno = error;
    }
    return file;
}

// Moves the file at from to to, replacing what is there; true when it did.
// Rationale: rename never replaces here. MoveFileExW does, in one call, and without
// MOVEFILE_COPY_ALLOWED it only ever renames, so that to holds either its old bytes or all of
// from's; it fails while another program holds to open without sharing its deletion.
inline bool replace(const std::string& from, const std::string& to) {
    std::wstring wide_from, wide_to;
    if (!detail::widened(from, wide_from) || !detail::widened(to, wide_to))
        return false;
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = detail::errno_of(::GetLastError());
    return false;
}

// Removes the file at path; true when it did.
inline bool remove(const std::string& path) {
    std::wstring wide;
    return detail::widened(path, wide) && ::_wremove(wide.c_str()) == 0;
}

#else

inline bool is_separator(char c) { return c == '/'; }

inline std::size_t root_length(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

inline std::FILE* open_existing(const std::string& path) { return std::fopen(path.c_str(), "r+b"); }

inline std::FILE* create_new(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

// rename replaces to in one step: it holds its old bytes or all of from's, never a part.
inline bool replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

inline bool remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

#endif

// Where the last separator of path is; npos when it has none.
inline std::size_t last_separator(const std::string& path) {
    for (std::size_t at = path.size(); at > 0; --at)
        if (is_separator(path[at - 1]))
            return at - 1;
    return std::string::npos;
}

// The folder that holds the item at path, the root kept whole ("/x" gives "/", "C:\x" "C:\");
// empty when path has no separator.
inline std::string parent_folder(const std::string& path) {
    const std::size_t separator = last_separator(path);
    if (separator == std::string::npos)
        return {};
    const std::size_t root = root_length(path);
    return path.substr(0, separator < root ? root : separator);
}

}  // namespace refpage::files
