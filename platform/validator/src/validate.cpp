#include "maxvalidator/validate.h"

#include "groups.h"

#include <sysexits.h>

#include <cstdlib>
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

// A private package holding a copy of the bundle and an empty docs/ folder, so that the page the
// checks make the external write never lands in the real package.
class private_package {
public:
    explicit private_package(const fs::path& bundle) {
        std::string pattern = (fs::temp_directory_path() / "maxhost-validate-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        std::error_code error;
        fs::create_directories(folder_ / "externals", error);
        fs::create_directories(folder_ / "docs", error);
        fs::copy(bundle, folder_ / "externals" / bundle.filename(), fs::copy_options::recursive, error);
        ready_ = !error;
    }
    ~private_package() {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    private_package(const private_package&) = delete;
    private_package& operator=(const private_package&) = delete;
    bool ready() const { return ready_; }
    std::string path() const { return folder_.string(); }

private:
    fs::path folder_;
    bool ready_ = false;
};

std::string counts_text(const detail::group_result& result) {
    std::string text;
    for (const auto& [key, n] : result.counts)
        text += (text.empty() ? "" : ", ") + key + " " + std::to_string(n);
    return text;
}

}  // namespace

int validate(const validation& v, std::ostream& out) {
    // "<dir>/<name>.mxo" is a bundle; anything else a class name in the externals folder.
    const bool bundle_given = v.target.size() > 4 && v.target.ends_with(".mxo");
    const fs::path bundle = bundle_given ? fs::path(v.target) : fs::path(v.externals_folder) / (v.target + ".mxo");
    detail::subject s;
    s.name = bundle.stem().string();
    if (!fs::is_regular_file(bundle / (s.name + ".so"))) {
        out.flush();
        std::cerr << "maxhost: --validate " << v.target << ": no external " << (bundle / (s.name + ".so")).string() << "\n";
        return EX_USAGE;
    }
    private_package package(bundle);
    if (!package.ready()) {
        std::cerr << "maxhost: --validate: cannot copy " << bundle.string() << " to a private package\n";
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

    out << "validating " << s.name << " at level " << s.level << ", seed " << s.seed << std::endl;
    std::string first_failure;
    for (const auto& g : groups()) {
        if (g.level > s.level) {
            out << std::left << std::setw(12) << g.name << "skipped below level " << g.level << std::endl;
            continue;
        }
        std::vector<detail::stage> stages;
        for (auto* body : g.stages)
            stages.push_back([body, &s](detail::reporter& r) { body(s, r); });
        const auto result = detail::run_stages(stages, v.group_time + std::chrono::seconds(s.level >= 3 ? 10 : 2));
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

}  // namespace maxvalidator
