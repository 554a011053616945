// Writing a page file whole or not at all.
#pragma once

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace c74::min::refpage {

// Replaces the file at file_path with text, or leaves it as it was.
// Rationale: a page cut short by a full disk or a size limit would be dated newer than the external
// and kept by every later load, so the text goes into a new file beside the page and is moved into
// place only once it is complete. A page that exists must itself be writable, as it would have to
// be to be rewritten in place.
inline void write_whole_file(const std::string& file_path, const std::string& text) {
    if (std::FILE* existing = std::fopen(file_path.c_str(), "r+"))
        std::fclose(existing);
    else if (errno != ENOENT)
        throw std::runtime_error("failed to open file stream for refpage");

    // A name of its own, so that two processes writing the same page never share one.
    std::random_device entropy;
    const std::string partial = file_path + ".partial-" + std::to_string(entropy());
    std::FILE* file = std::fopen(partial.c_str(), "wx");
    if (!file)
        throw std::runtime_error("failed to open file stream for refpage");
    bool complete = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    complete = std::fflush(file) == 0 && complete;
    complete = std::fclose(file) == 0 && complete;
    if (!complete) {
        std::remove(partial.c_str());
        throw std::runtime_error("failed to write refpage: the page is left as it was");
    }
    if (std::rename(partial.c_str(), file_path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("failed to move the new refpage into place: the page is left as it was");
    }
}

}  // namespace c74::min::refpage
