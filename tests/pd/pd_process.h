// Headless Pd as a process of its own, for the Pd tests.
#pragma once

#include "pd_test_paths.h"
#include "runner_process.h"

#include <filesystem>
#include <string>
#include <vector>

// How Pd runs a patch: in batch mode, as fast as it can and never letting another thread take its
// lock; or with its scheduler, in real time, taking turns with other threads for the lock.
enum class pd_scheduler { batch, real_time };

// Pd's environment: the test's own, and under ASan the sanitizer's runtime preloaded, since Pd
// itself is not instrumented; Pd's own leaks at exit are not the externals' to answer for.
inline std::vector<std::string> pd_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
#ifdef MAXPKG_PD_PRELOAD
    std::erase_if(env, [](const std::string& e) { return e.starts_with("LD_PRELOAD=") || e.starts_with("ASAN_OPTIONS="); });
    env.emplace_back("LD_PRELOAD=" MAXPKG_PD_PRELOAD);
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    return env;
}

// Runs Pd headless in the folder work with the arguments after its own, until it quits.
inline run_result run_pd_with(const std::filesystem::path& work, const std::vector<std::string>& arguments,
                              pd_scheduler scheduler = pd_scheduler::batch) {
    std::vector<std::string> env_text = pd_environment();
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args{"-nogui", "-noaudio", "-stderr"};
    if (scheduler == pd_scheduler::batch)
        args.emplace_back("-batch");
    args.insert(args.end(), arguments.begin(), arguments.end());
    return run_program(pd_test_paths::program, args, work, "/dev/null", env.data());
}

// Runs Pd headless on the patch file in work, with the folders on its path, until the patch quits.
inline run_result run_pd(const std::filesystem::path& work, const std::string& patch_file,
                         const std::vector<std::filesystem::path>& externals, pd_scheduler scheduler = pd_scheduler::batch) {
    std::vector<std::string> args;
    for (const auto& folder : externals)
        args.insert(args.end(), {"-path", folder.string()});
    args.insert(args.end(), {"-open", patch_file});
    return run_pd_with(work, args, scheduler);
}

inline std::filesystem::path new_work_folder(const std::string& name) {
    const std::filesystem::path work = std::filesystem::path(pd_test_paths::work_dir) / name;
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    return work;
}
