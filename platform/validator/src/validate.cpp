#include "maxvalidator/validate.h"

#include "bundle_shape.h"
#include "groups.h"

#include <sysexits.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <random>
#include <system_error>

namespace maxvalidator {
namespace {

namespace fs = std::filesystem;

struct group {
    const char* name;
    int level;  // the lowest level that runs it
    std::vector<void (*)(const detail::subject&, detail::reporter&)> stages;
};

const std::vector<group>& groups() {
    static const std::vector<group> all = {
        {"loading", 1, {detail::load_first, detail::load_again}},
        {"creation", 1, {detail::create_boxes}},
        {"messages", 1, {detail::send_messages}},
        {"concurrency", 2, {detail::send_concurrently}},
    };
    return all;
}

// The most a bundle may hold, counted by its files' sizes (a sparse file by all it would read as).
constexpr std::uintmax_t most_bundle_bytes = std::uintmax_t{256} << 20;

// Why the bundle cannot be copied whole within the bound, or "" when it can: what it holds beside
// folders and files (a pipe would never end a read) or past the bound, or what cannot be read.
std::string why_not_copied(const fs::path& bundle) {
    std::error_code error;
    std::uintmax_t total = 0;
    for (auto it = fs::recursive_directory_iterator(bundle, fs::directory_options::follow_directory_symlink, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error))
            continue;
        if (!it->is_regular_file(error))
            return it->path().string() + " is neither a file nor a folder";
        total += it->file_size(error);
        if (total > most_bundle_bytes)
            return "it holds more than " + std::to_string(most_bundle_bytes >> 20) + " MiB";
    }
    return error ? error.message() : std::string();
}

// A private package holding a copy of the bundle and an empty docs/ folder, so that the page the
// checks make the external write never lands in the real package.
class private_package {
public:
    explicit private_package(const fs::path& bundle) {
        if (why_not_ = why_not_copied(bundle); !why_not_.empty())
            return;
        std::string pattern = (fs::temp_directory_path() / "maxhost-validate-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            why_not_ = std::strerror(errno);
            return;
        }
        folder_ = pattern;
        std::error_code error;
        fs::create_directories(folder_ / "externals", error);
        fs::create_directories(folder_ / "docs", error);
        fs::copy(bundle, folder_ / "externals" / bundle.filename(), fs::copy_options::recursive, error);
        if (error)
            why_not_ = error.message();
    }
    ~private_package() {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    private_package(const private_package&) = delete;
    private_package& operator=(const private_package&) = delete;
    // Why the copy was not made, or "" when it was.
    const std::string& why_not() const { return why_not_; }
    std::string path() const { return folder_.string(); }

private:
    fs::path folder_;
    std::string why_not_;
};

std::string counts_text(const detail::group_result& result) {
    std::string text;
    for (const auto& [key, n] : result.counts)
        text += (text.empty() ? "" : ", ") + key + " " + std::to_string(n);
    return text;
}

// The run itself, with the package made and the stopping signals caught; the signal that stopped
// it is in guard.
int run_groups(const validation& v, std::ostream& out, const detail::run_guard& guard) {
    // "<dir>/<name>.mxo" is a bundle; anything else a class name in the externals folder.
    const bool bundle_given = v.target.size() > standin::bundle_suffix.size() && v.target.ends_with(standin::bundle_suffix);
    const fs::path bundle = bundle_given ? fs::path(v.target) : fs::path(standin::bundle_folder(v.externals_folder, v.target));
    detail::subject s;
    s.name = bundle.stem().string();
    const std::string module = standin::module_in(bundle.string(), s.name);
    if (!fs::is_regular_file(module)) {
        out.flush();
        std::cerr << "maxhost: --validate " << v.target << ": no external " << module << "\n";
        return EX_USAGE;
    }
    private_package package(bundle);
    if (!package.why_not().empty()) {
        std::cerr << "maxhost: --validate: cannot copy " << bundle.string() << " to a private package: " << package.why_not()
                  << "\n";
        return 1;
    }
    s.package = package.path();
    s.seed = v.seed ? *v.seed : std::random_device{}() * 0x100000000ull + std::random_device{}();
    s.level = v.level;
    std::string replay = "maxhost --validate " + v.target;
    if (!bundle_given)
        replay += " --externals " + v.externals_folder;
    replay += " --seed " + std::to_string(s.seed) + " --level " + std::to_string(s.level);
    if (v.group_time != validation{}.group_time)
        replay += " --group-time " + std::to_string(v.group_time.count());
    for (const auto& fault : v.path_faults)
        replay += " --fail-path-call " + fault;

    out << "validating " << s.name << " at level " << s.level << ", seed " << s.seed << std::endl;
    std::string first_failure, hung_loading;
    for (const auto& g : groups()) {
        if (guard.stopped_by())
            return 1;
        if (g.level > s.level) {
            out << std::left << std::setw(12) << g.name << "skipped below level " << g.level << std::endl;
            continue;
        }
        // Each group loads the external first: one that hung there would hang in each.
        if (!hung_loading.empty()) {
            out << std::left << std::setw(12) << g.name << "skipped: the external hung while loading, in " << hung_loading
                << std::endl;
            continue;
        }
        std::vector<detail::stage> stages;
        for (auto* body : g.stages)
            stages.push_back([body, &s](detail::reporter& r) { body(s, r); });
        const auto result = detail::run_stages(stages, v.group_time + std::chrono::seconds(s.level >= 3 ? 10 : 2), guard,
                                               s.package);
        if (result.stopped_by)
            return 1;
        if (result.hung && result.last_step == "loading " + s.name)
            hung_loading = g.name;
        out << std::left << std::setw(12) << g.name;
        if (result.findings.empty()) {
            out << "passed: " << counts_text(result) << std::endl;
            continue;
        }
        out << "FAILED, " << result.findings.size() << (result.findings.size() == 1 ? " finding: " : " findings: ")
            << counts_text(result) << "\n";
        constexpr std::size_t listed = 20;
        for (std::size_t i = 0; i < std::min(listed, result.findings.size()); ++i)
            out << "  " << g.name << ": " << result.findings[i] << "\n";
        if (result.findings.size() > listed)
            out << "  and " << result.findings.size() - listed << " more\n";
        out.flush();
        if (first_failure.empty())
            first_failure = std::string(g.name) + ": " + result.findings.front();
    }
    if (first_failure.empty()) {
        out << s.name << " passed every group" << std::endl;
        return 0;
    }
    out << "first failure, in " << first_failure << "\nreplay: " << replay << std::endl;
    return 1;
}

}  // namespace

int validate(const validation& v, std::ostream& out) {
    int status = 0, stopped_by = 0;
    {
        const detail::run_guard guard;
        status = run_groups(v, out, guard);
        stopped_by = guard.stopped_by();
    }
    // The check and all it started are gone, and so is the private package: the signal now ends
    // the process as it would have.
    if (stopped_by) {
        out.flush();
        std::cerr << "maxhost: --validate: stopped by signal " << ::strsignal(stopped_by) << "\n";
        ::raise(stopped_by);
    }
    return status;
}

}  // namespace maxvalidator
