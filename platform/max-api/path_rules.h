// How a path's text reads, as every host of max_api.h reads it: plain C++ over POSIX, no host inside.
#pragma once

#include "max_api.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace maxapi {

// An absolute path with one '/' between components, "." components dropped and no '/' at its end;
// ".." stays, since resolving it needs the file system.
inline std::string normalised_path(std::string_view absolute) {
    std::string out;
    std::size_t start = 0;
    while (start < absolute.size()) {
        const std::size_t end = std::min(absolute.find('/', start), absolute.size());
        const std::string_view component = absolute.substr(start, end - start);
        if (!component.empty() && component != ".") {
            out += '/';
            out += component;
        }
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

// path, normalised and made absolute against the current working directory when it is relative;
// empty when path is empty or the working directory cannot be read.
inline std::string absolute_path(std::string_view path) {
    if (path.empty())
        return {};
    if (path.front() == '/')
        return normalised_path(path);
    std::array<char, PATH_MAX> cwd{};
    if (!::getcwd(cwd.data(), cwd.size()))
        return {};
    return normalised_path(std::string(cwd.data()) + "/" + std::string(path));
}

// One name inside a folder, not the folder itself or its parent.
inline bool is_path_component(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// The text a call was given, when there is one and it ends within MAX_PATH_CHARS bytes; nothing
// past them is read.
inline std::optional<std::string_view> given_path_text(const char* text) {
    if (!text)
        return std::nullopt;
    const std::size_t length = ::strnlen(text, MAX_PATH_CHARS);
    if (length == MAX_PATH_CHARS)
        return std::nullopt;
    return std::string_view(text, length);
}

// Writes text and its terminator to out, which the caller has checked holds them.
inline void write_path_text(char* out, std::string_view text) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
}

}  // namespace maxapi
