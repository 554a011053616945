// Files that patches and people name: opened for reading only when they are regular files.
#include "maxplayer/patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace maxplayer {
namespace {

// What a stat found, when it is not a regular file; "" for one.
outcome<done> kind_refused(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return done{};
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a file";
    if (S_ISSOCK(st.st_mode))
        return "is a socket, not a file";
    return "is not a regular file";
}

std::string system_refused(int error) { return std::string("cannot read the file: ") + std::strerror(error); }

}  // namespace

regular_file::~regular_file() {
    if (fd_ >= 0)
        ::close(fd_);
}

regular_file::regular_file(regular_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

int regular_file::release() { return std::exchange(fd_, -1); }

outcome<done> check_regular_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return system_refused(errno);
    return kind_refused(st);
}

outcome<regular_file> open_regular_file(const std::string& path) {
    // Looked at before it is opened, so that a FIFO or a device is never opened: either could
    // block the open or the reads for good. O_NONBLOCK covers what takes the file's place between
    // the two, and the file opened is looked at again.
    if (const auto checked = check_regular_file(path); const auto* refused = why_not(checked))
        return *refused;
    struct stat st {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return system_refused(errno);
    regular_file file;
    file.fd_ = fd;
    if (::fstat(fd, &st) != 0)
        return system_refused(errno);
    if (const auto kind = kind_refused(st); const auto* refused = why_not(kind))
        return *refused;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

bool something_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<file_id> identity_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace maxplayer
