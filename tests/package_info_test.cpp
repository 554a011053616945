// package-info.json names the package's files as they are: every file it lists exists, and every
// file the package ships in its folders is listed. Its version is the one maxhost prints and the
// changelog's newest entry.
#include "host_fixture.h"
#include "runner_process.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path source = test_paths::source_dir;

json package_info() { return json::parse(read_file(source / "package-info.json")); }

std::set<std::string> listed(const json& info, const char* folder) {
    std::set<std::string> names;
    for (const auto& name : info.at("filelist").at(folder))
        names.insert(name.get<std::string>());
    return names;
}

// The files under a folder of the package, by their paths inside it. A page being rewritten while
// a test loads an external leaves a partial file there for a moment; it is no file of the package.
std::set<std::string> shipped(const char* folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(source / folder))
        if (entry.is_regular_file() && entry.path().filename().string().find(".partial-") == std::string::npos)
            names.insert(entry.path().lexically_relative(source / folder).string());
    return names;
}

TEST(package_info, lists_every_file_the_package_ships_and_no_other) {
    const json info = package_info();
    for (const char* folder : {"help", "docs", "media", "extras"})
        EXPECT_EQ(listed(info, folder), shipped(folder)) << folder;
    // The externals are built: a bundle for this host and a Pd external for each class.
    std::set<std::string> externals;
    for (const auto& name : package_externals()) {
        externals.insert(name + ".mxo");
        externals.insert(name + ".pd_linux");
        EXPECT_TRUE(fs::is_directory(fs::path(test_paths::externals_dir) / (name + ".mxo"))) << name;
    }
    EXPECT_EQ(listed(info, "externals"), externals);
    const auto help = listed(info, "help");
    EXPECT_TRUE(help.count(info.at("homepatcher").get<std::string>())) << "the home patcher is no help file";
}

// The newest entry comes first, under "## <version>".
TEST(package_info, its_version_is_the_one_maxhost_prints_and_the_changelogs_newest) {
    const std::string version = package_info().at("version").get<std::string>();
    const fs::path work = new_scratch_folder("version");
    const run_result r = run_runner({"--version"}, work);
    fs::remove_all(work);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "maxhost " + version + "\n");
    std::istringstream changelog(read_file(source / "CHANGELOG.md"));
    std::string line;
    while (std::getline(changelog, line) && !line.starts_with("## ")) {
    }
    EXPECT_EQ(line, "## " + version);
}

}  // namespace
