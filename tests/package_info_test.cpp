// package-info.json names the package's files as they are: every file it lists exists, and every
// file the package ships in its folders is listed. Its version is the one maxhost prints and the
// changelog's newest entry.
#include "host_fixture.h"
#include "runner_process.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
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

// What an external of the package at root lacks of the files each one has, by what each is.
std::vector<std::string> missing_files(const fs::path& root, const std::string& name) {
    std::vector<std::string> missing;
    auto need = [&](const char* what, bool there) {
        if (!there)
            missing.push_back(what);
    };
    need("help patch", fs::is_regular_file(root / "help" / (name + ".maxhelp")));
    need("Pd help patch", fs::is_regular_file(root / "help" / (name + "-help.pd")));
    need("clicks", fs::is_regular_file(root / "tests" / "expected" / ("help_" + name + ".input")));
    need("reference page", fs::is_regular_file(root / "docs" / (name + ".maxref.xml")));
    const fs::path overview = root / "extras" / "framepour-tallyend-overview.maxpat";
    need("overview entry", fs::is_regular_file(overview) &&
                               holds_message(json::parse(read_file(overview)).at("patcher"), "load " + name + ".maxhelp"));
    const json info = json::parse(read_file(root / "package-info.json"));
    const auto help = listed(info, "help"), docs = listed(info, "docs");
    need("package-info entry",
         help.count(name + ".maxhelp") && help.count(name + "-help.pd") && docs.count(name + ".maxref.xml"));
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

class lacking : public testing::TestWithParam<lacking_case> {};

TEST_P(lacking, a_missing_file_is_named) {
    const fs::path root = new_scratch_folder("package_files");
    for (const char* folder : {"help", "docs", "extras", "tests/expected"})
        fs::create_directories(root / folder);
    for (const char* file : {"help/probe.maxhelp", "help/probe-help.pd", "docs/probe.maxref.xml", "tests/expected/help_probe.input"})
        std::ofstream(root / file) << "\n";
    std::ofstream(root / "extras/framepour-tallyend-overview.maxpat")
        << R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "p open", "patcher": {"boxes": [
               {"box": {"id": "obj-1", "maxclass": "message", "text": "load probe.maxhelp"}}]}}}]}})";
    std::ofstream(root / "package-info.json")
        << R"({"filelist": {"help": ["probe.maxhelp", "probe-help.pd"], "docs": ["probe.maxref.xml"]}})";
    ASSERT_THAT(missing_files(root, "probe"), testing::IsEmpty());
    GetParam().take_away(root);
    EXPECT_THAT(missing_files(root, "probe"), testing::ElementsAre(GetParam().missing));
    fs::remove_all(root);
}

void rewrite(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(file) << text;
}

INSTANTIATE_TEST_SUITE_P(
    files, lacking,
    testing::Values(
        lacking_case{{"help_patch"}, [](const fs::path& r) { fs::remove(r / "help/probe.maxhelp"); }, "help patch"},
        lacking_case{{"pd_help_patch"}, [](const fs::path& r) { fs::remove(r / "help/probe-help.pd"); }, "Pd help patch"},
        lacking_case{{"clicks"}, [](const fs::path& r) { fs::remove(r / "tests/expected/help_probe.input"); }, "clicks"},
        lacking_case{{"page"}, [](const fs::path& r) { fs::remove(r / "docs/probe.maxref.xml"); }, "reference page"},
        lacking_case{{"overview_box"},
                     [](const fs::path& r) { rewrite(r / "extras/framepour-tallyend-overview.maxpat", "load probe", "load other"); },
                     "overview entry"},
        lacking_case{{"package_info_help"}, [](const fs::path& r) { rewrite(r / "package-info.json", "\"probe-help.pd\"", "\"x\""); },
                     "package-info entry"},
        lacking_case{{"package_info_page"}, [](const fs::path& r) { rewrite(r / "package-info.json", "probe.maxref", "other"); },
                     "package-info entry"}),
    case_name{});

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
