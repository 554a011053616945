// The runner as a process of its own, in a fresh copy of the package.
#pragma once

#include "bundle_shape.h"
#include "package_externals.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

struct run_result {
    int exit_code = -1;  // -1 when it did not exit (a signal ended it)
    std::string out, err;
    // The most memory it held at once (its peak resident set), in KiB. The process is spawned
    // sharing the test's memory until it runs the runner, so this is at least what the test held then.
    long peak_kib = 0;
};

// Runs program with args to completion in the folder work, as its working folder; its two streams
// go to files there, read back afterwards. Standard input is the file input, or nothing; env, when
// given, is its whole environment; meanwhile, when given, is called with its id once it started.
inline run_result run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& work, const std::filesystem::path& input = "/dev/null",
                              char** env = environ, const std::function<void(pid_t)>& meanwhile = {}) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path out_file = work / "stdout", err_file = work / "stderr";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, work.c_str());
    posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    run_result result;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), env) == 0) {
        if (meanwhile)
            meanwhile(pid);
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.peak_kib = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&files);
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    return result;
}

// The runner, run as run_program runs a program.
inline run_result run_runner(const std::vector<std::string>& args, const std::filesystem::path& work,
                             const std::filesystem::path& input = "/dev/null") {
    return run_program(test_paths::runner, args, work, input);
}

// A new package folder holding only the built externals, in externals/: no docs folder yet.
inline std::filesystem::path new_package_copy(const std::string& prefix) {
    const std::filesystem::path root = new_scratch_folder(prefix);
    std::filesystem::create_directories(root / "externals");
    for (const char* name : maxpkg::externals)
        std::filesystem::copy(standin::bundle_folder(test_paths::externals_dir, name),
                              standin::bundle_folder((root / "externals").string(), name), std::filesystem::copy_options::recursive);
    return root;
}
