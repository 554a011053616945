// package-info.json names the package's files as they are: every file it lists exists, and every
// file the package ships in its folders is listed. Its version is the one maxhost prints and the
// changelog's newest entry.
#include "bundle_shape.h"
#include "host_fixture.h"
#include "runner_process.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// True when a patcher, or a subpatcher in it, holds a message box of that text.
bool holds_message(const json& patcher, const std::string& text) {
    for (const auto& entry : patcher.value("boxes", json::array())) {
        const json& box = entry.at("box");
        if ((box.value("maxclass", "") == "message" && box.value("text", "") == text) ||
            (box.contains("patcher") && holds_message(box.at("patcher"), text)))
            return true;
    }
    return false;
}

// The path under a package's root of a file every external ships.
fs::path path_of(const maxpkg::external_file& file, const std::string& name) {
    constexpr std::string_view class_name = "<class>";
    std::string path = file.path;
    for (std::size_t at; (at = path.find(class_name)) != std::string::npos;)
        path.replace(at, class_name.size(), name);
    return path;
}

// What an external of the package at root lacks: each of the files the build says every external
// ships, by what it is, and its row in each table that covers them.
std::vector<std::string> missing_files(const fs::path& root, const std::string& name) {
    std::vector<std::string> missing;
    auto need = [&](const std::string& what, bool there) {
        if (!there)
            missing.push_back(what);
    };
    const json info = json::parse(read_file(root / "package-info.json"));
    bool listed_in_package_info = true;
    for (const auto& file : maxpkg::external_files) {
        const fs::path path = path_of(file, name);
        need(file.what, fs::is_regular_file(root / path));
        // A file in a folder package-info.json lists is among that folder's files there.
        const std::string folder = path.begin()->string();
        if (info.at("filelist").contains(folder))
            listed_in_package_info = listed_in_package_info &&
                                     listed(info, folder.c_str()).count(path.lexically_relative(folder).string());
    }
    need("package-info entry", listed_in_package_info);
    const fs::path overview = root / "extras" / "framepour-tallyend-overview.maxpat";
    need("overview entry", fs::is_regular_file(overview) &&
                               holds_message(json::parse(read_file(overview)).at("patcher"), "load " + name + ".maxhelp"));
    need("README picture", fs::is_regular_file(root / "README.md") &&
                               read_file(root / "README.md").find("(help/pictures/" + name + "-basic.png)") != std::string::npos);
    return missing;
}

TEST(package_files, every_external_has_each_of_its_files) {
    for (const auto& name : package_externals())
        EXPECT_THAT(missing_files(source, name), testing::IsEmpty()) << name;
}

// A package of one external, probe, with all its files; each case takes one away.
struct lacking_case : named_case {
    std::function<void(const fs::path& root)> take_away;
    std::string missing;
};

void rewrite(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(file) << text;
}

// A case for each file every external ships, then the tables' rows.
std::vector<lacking_case> lacking_cases() {
    std::vector<lacking_case> cases;
    for (const auto& file : maxpkg::external_files) {
        std::string name = file.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        cases.push_back({{name}, [file](const fs::path& r) { fs::remove(r / path_of(file, "probe")); }, file.what});
    }
    cases.push_back({{"overview_box"},
                     [](const fs::path& r) { rewrite(r / "extras/framepour-tallyend-overview.maxpat", "load probe", "load other"); },
                     "overview entry"});
    cases.push_back({{"package_info_help"}, [](const fs::path& r) { rewrite(r / "package-info.json", "\"probe-help.pd\"", "\"x\""); },
                     "package-info entry"});
    cases.push_back({{"package_info_page"}, [](const fs::path& r) { rewrite(r / "package-info.json", "probe.maxref", "other"); },
                     "package-info entry"});
    cases.push_back({{"readme_picture"}, [](const fs::path& r) { rewrite(r / "README.md", "probe-basic", "other-basic"); },
                     "README picture"});
    return cases;
}

class lacking : public testing::TestWithParam<lacking_case> {};

TEST_P(lacking, a_missing_file_is_named) {
    const fs::path root = new_scratch_folder("package_files");
    json filelist = json::object();
    for (const auto& file : maxpkg::external_files) {
        const fs::path path = path_of(file, "probe");
        fs::create_directories(root / path.parent_path());
        std::ofstream(root / path) << "\n";
        const std::string folder = path.begin()->string();
        if (folder == "help" || folder == "docs")
            filelist[folder].push_back(path.lexically_relative(folder).string());
    }
    fs::create_directories(root / "extras");
    std::ofstream(root / "extras/framepour-tallyend-overview.maxpat")
        << R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "p open", "patcher": {"boxes": [
               {"box": {"id": "obj-1", "maxclass": "message", "text": "load probe.maxhelp"}}]}}}]}})";
    std::ofstream(root / "package-info.json") << json{{"filelist", filelist}}.dump();
    std::ofstream(root / "README.md") << "![The basic tab](help/pictures/probe-basic.png)\n";
    ASSERT_THAT(missing_files(root, "probe"), testing::IsEmpty());
    GetParam().take_away(root);
    EXPECT_THAT(missing_files(root, "probe"), testing::ElementsAre(GetParam().missing));
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(files, lacking, testing::ValuesIn(lacking_cases()), case_name{});

TEST(package_info, lists_every_file_the_package_ships_and_no_other) {
    const json info = package_info();
    for (const char* folder : {"help", "docs", "media", "extras"})
        EXPECT_EQ(listed(info, folder), shipped(folder)) << folder;
    // The externals are built: a bundle for this host and a Pd external for each class.
    std::set<std::string> externals;
    for (const auto& name : package_externals()) {
        externals.insert(name + std::string(standin::bundle_suffix));
        externals.insert(name + ".pd_linux");
        EXPECT_TRUE(fs::is_directory(standin::bundle_folder(test_paths::externals_dir, name))) << name;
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
