// Files and folders for tests that work on the machine's file system.
#pragma once

#ifndef _WIN32
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#ifdef _WIN32
#include <random>
#endif
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
// Runs fn with every file this process writes limited to 64 bytes, so that a write fails part way
// (File too large) instead of raising SIGXFSZ: a disk that fills under a writer. Returns what fn does.
template <class Fn>
auto with_files_cut_short(Fn fn) {
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = fn();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    return result;
}

// A new, empty folder of the test's own under the system's temporary folder.
inline std::filesystem::path new_scratch_folder(const std::string& prefix) {
    std::string made = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(made.data()))
        throw std::runtime_error("cannot make a folder from " + made);
    return std::filesystem::path(made).lexically_normal();
}
#else
// Windows has no limit on the size of the files a process writes, and no mkdtemp: the folder is
// one that create_directory made, under a random name.
inline std::filesystem::path new_scratch_folder(const std::string& prefix) {
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        const auto made = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(random()));
        if (std::filesystem::create_directory(made))
            return made.lexically_normal();
    }
    throw std::runtime_error("cannot make a folder for " + prefix);
}
#endif

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the folder holds besides keep: a write that left anything there left it half done. Nothing
// when the folder is missing.
inline std::vector<std::filesystem::path> left_beside(const std::filesystem::path& folder,
                                                      const std::filesystem::path& keep) {
    std::vector<std::filesystem::path> left;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path() != keep)
                left.push_back(entry.path());
    return left;
}
