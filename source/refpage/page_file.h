// Writing a page file whole or not at all.
#pragma once

#include "file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace refpage {

// Raises std::runtime_error with what could not be done and the system's reason for it, taken
// from the errno that the failing call set.
[[noreturn]] inline void fail_with_reason(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// How many new texts of one file may be on their way at once, each in a partial file of its own.
constexpr int partial_slots = 8;

// Raised when every partial slot of a file is taken: the caller may clear abandoned ones and try
// again.
struct partials_in_use : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The partial file of slot 1 to partial_slots beside the file at file_path.
inline std::string partial_path(const std::string& file_path, int slot) {
    return file_path + ".partial-" + std::to_string(slot);
}

// Replaces the file at file_path with text, or leaves it as it was. A failure says what could not
// be done and why; the caller names the file.
// Rationale: a page cut short by a full disk or a size limit would be dated newer than the external
// and kept by every later load, so the text goes into a new file beside the page and is moved into
// place only once it is complete: where the move replaces in one step (rename on POSIX), the page
// is always there, its old text or its new; where it is two steps, the page is missing for a
// moment between them; it is never torn or short. A page that exists must itself be writable, as
// it would have to be to be rewritten in place. Bytes are written as they are, '\n' line ends on
// every target.
inline void write_whole_file(const std::string& file_path, const std::string& text) {
    if (std::FILE* existing = files::open_existing(file_path))
        std::fclose(existing);
    else if (errno != ENOENT)
        fail_with_reason("cannot open it for writing", errno);

    // The first free slot, claimed exclusively, so two processes writing the same page never share a
    // partial file.
    std::string partial;
    std::FILE* file = nullptr;
    for (int slot = 1; !file && slot <= partial_slots; ++slot) {
        partial = partial_path(file_path, slot);
        file = files::create_new(partial);
        if (!file && errno != EEXIST)
            fail_with_reason("cannot create its new text beside it", errno);
    }
    if (!file)
        throw partials_in_use("cannot create its new text beside it: all " + std::to_string(partial_slots) +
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
        files::remove(partial);
        fail_with_reason("cannot write its new text, so it is left as it was", error);
    }
    if (!files::replace(partial, file_path)) {
        error = errno;
        files::remove(partial);
        fail_with_reason("cannot move its new text into place, so it is left as it was", error);
    }
}

// How much older than a file written now (the page just written, say) a partial file of it must
// be to count as abandoned: ten seconds of dates that count nanoseconds.
// Rationale: the layer can neither list a folder nor ask whether a process lives, so a page has a
// fixed few partial files and a writer's death is read from its file's age. A writer fills its
// partial file and moves it into place within milliseconds; one that has not done so in ten seconds
// was killed, or is stopped and will find its file gone and report that it could not move it.
constexpr std::uint64_t abandoned_after = 10'000'000'000;

// Removes the partial files beside the page at page_path that writers killed before moving them
// into place left behind, judged at now, the date of a file written now: only this page's, and
// only those abandoned. date_of(path) gives a file's date, or nothing for a folder or a file that
// cannot be dated.
template <class DateOf>
void remove_abandoned_partials(const std::string& page_path, std::uint64_t now, DateOf date_of) {
    for (int slot = 1; slot <= partial_slots; ++slot) {
        const std::string partial = partial_path(page_path, slot);
        const std::optional<std::uint64_t> date = date_of(partial);
        if (date && *date < now && now - *date >= abandoned_after)
            files::remove(partial);
    }
}

}  // namespace refpage
