// Writing a page file whole or not at all.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace c74::min::refpage {

// Raises std::runtime_error with what could not be done and the system's reason for it, taken
// from the errno that the failing call set.
[[noreturn]] inline void fail_with_reason(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// How many new texts of one file may be on their way at once, each in a partial file of its own.
constexpr int partial_slots = 8;

// The partial file of slot 1 to partial_slots beside the file at file_path.
inline std::string partial_path(const std::string& file_path, int slot) {
    return file_path + ".partial-" + std::to_string(slot);
}

// Replaces the file at file_path with text, or leaves it as it was. A failure says what could not
// be done and why; the caller names the file.
// Rationale: a page cut short by a full disk or a size limit would be dated newer than the external
// and kept by every later load, so the text goes into a new file beside the page and is moved into
// place only once it is complete. A page that exists must itself be writable, as it would have to
// be to be rewritten in place.
inline void write_whole_file(const std::string& file_path, const std::string& text) {
    if (std::FILE* existing = std::fopen(file_path.c_str(), "r+"))
        std::fclose(existing);
    else if (errno != ENOENT)
        fail_with_reason("cannot open it for writing", errno);

    // The first free slot: "x" claims it exclusively, so two processes writing the same page never
    // share a partial file.
    std::string partial;
    std::FILE* file = nullptr;
    for (int slot = 1; !file && slot <= partial_slots; ++slot) {
        partial = partial_path(file_path, slot);
        file = std::fopen(partial.c_str(), "wx");
        if (!file && errno != EEXIST)
            fail_with_reason("cannot create its new text beside it", errno);
    }
    if (!file)
        throw std::runtime_error("cannot create its new text beside it: all " + std::to_string(partial_slots) +
                                 " of its partial files exist");
    // The first failing call's reason: a short write may only show when the buffer is flushed.
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        error = errno;
    if (std::fflush(file) != 0 && !error)
        error = errno;
    if (std::fclose(file) != 0 && !error)
        error = errno;
    if (error) {
        std::remove(partial.c_str());
        fail_with_reason("cannot write its new text, so it is left as it was", error);
    }
    if (std::rename(partial.c_str(), file_path.c_str()) != 0) {
        error = errno;
        std::remove(partial.c_str());
        fail_with_reason("cannot move its new text into place, so it is left as it was", error);
    }
}

}  // namespace c74::min::refpage
