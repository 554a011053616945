// The reference pages as a user of the package meets them: the built externals loaded by the
// runner from a fresh copy of the package, each run a process of its own, as each load of the
// real host is.
#include "bundle_shape.h"
#include "host_fixture.h"
#include "runner_process.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// A page as the package commits it. What loading writes is compared with this and nothing else:
// the exact format has its oracle in the page text tests' own pages.
std::string committed_page(const std::string& name) {
    return read_file(fs::path(test_paths::source_dir) / "docs" / (name + ".maxref.xml"));
}

// A copy of the package: the built externals in externals/, no docs folder yet.
class package : public testing::Test {
protected:
    void SetUp() override { root = new_package_copy("refpage_package"); }
    void TearDown() override { fs::remove_all(root); }

    // Loads the external by making one box of it and sending it messages. What the external writes
    // to the process's own streams (its page update lines) is on standard error (--echo), beside
    // the runner's own messages; the transcript is on standard output.
    run_result load(const std::vector<std::string>& box_and_messages, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--echo", "--externals", (root / "externals").string()});
        options.insert(options.end(), box_and_messages.begin(), box_and_messages.end());
        return run_runner(options, root);
    }

    fs::path page(const std::string& name) const { return root / "docs" / (name + ".maxref.xml"); }
    fs::path binary(const std::string& name) const {
        return standin::bundle_module((root / "externals").string(), name);
    }

    fs::path root;
};

TEST_F(package, loading_writes_each_page_as_committed) {
    for (const auto& name : package_externals()) {
        const run_result r = load({name});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "Updating Reference Page for class " + name + "\n");
        EXPECT_EQ(read_file(page(name)), committed_page(name))
            << "docs/" << name << ".maxref.xml differs from what loading writes";
    }
}

TEST_F(package, an_unchanged_external_writes_nothing_and_a_touched_one_rewrites_its_page) {
    ASSERT_EQ(load({"tallyend"}).exit_code, 0);
    struct stat first {};
    ASSERT_EQ(::stat(page("tallyend").c_str(), &first), 0);

    const run_result again = load({"tallyend"});
    EXPECT_THAT(again.err, Not(HasSubstr("Updating Reference Page")));
    struct stat second {};
    ASSERT_EQ(::stat(page("tallyend").c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    fs::last_write_time(binary("tallyend"), fs::last_write_time(page("tallyend")) + std::chrono::seconds(1));
    const run_result touched = load({"tallyend"});
    EXPECT_EQ(touched.err, "Updating Reference Page for class tallyend\n");
    struct stat third {};
    ASSERT_EQ(::stat(page("tallyend").c_str(), &third), 0);
    EXPECT_NE(third.st_ino, first.st_ino);
    EXPECT_EQ(read_file(page("tallyend")), committed_page("tallyend"));
}

TEST_F(package, a_rewrite_killed_part_way_leaves_a_partial_file_that_a_later_rewrite_removes) {
    // A file size limit below the page's size, with SIGXFSZ left to its default, kills the runner
    // while it writes the page; no core file.
    rlimit size_before {}, core_before {};
    ::getrlimit(RLIMIT_FSIZE, &size_before);
    ::getrlimit(RLIMIT_CORE, &core_before);
    rlimit small = size_before, no_core = core_before;
    small.rlim_cur = 64;
    no_core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const run_result killed = load({"tallyend"});
    ::setrlimit(RLIMIT_FSIZE, &size_before);
    ::setrlimit(RLIMIT_CORE, &core_before);
    EXPECT_EQ(killed.exit_code, -1) << killed.out << killed.err;
    EXPECT_FALSE(fs::exists(page("tallyend")));
    const fs::path partial = root / "docs" / "tallyend.maxref.xml.partial-1";
    EXPECT_THAT(left_beside(root / "docs", partial), testing::IsEmpty());
    ASSERT_TRUE(fs::exists(partial));

    // An hour on, the framepour page's rewrite leaves the tallyend page's partial file alone; the
    // tallyend page's rewrite removes it.
    fs::last_write_time(partial, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_EQ(load({"framepour"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(partial));
    const run_result later = load({"tallyend"});
    EXPECT_EQ(later.exit_code, 0) << later.out << later.err;
    EXPECT_EQ(later.err, "Updating Reference Page for class tallyend\n");
    EXPECT_EQ(read_file(page("tallyend")), committed_page("tallyend"));
    EXPECT_THAT(left_beside(root / "docs", page("tallyend")), testing::ElementsAre(page("framepour")));
}

// Where the page goes for each folder the bundle can sit in: beside the externals folder of a
// package, and inside any other folder, a library that holds its externals at its top; never above
// the folder that holds the externals folder.
struct layout_case : named_case {
    std::string folder;  // the bundle's, under the scratch folder
    std::string docs;    // the page's, under the scratch folder
};

class layout : public package, public testing::WithParamInterface<layout_case> {};

TEST_P(layout, the_page_goes_into_the_package_that_holds_the_bundle) {
    const auto& c = GetParam();
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch / c.folder);
    fs::rename(standin::bundle_folder((root / "externals").string(), "tallyend"),
               standin::bundle_folder((scratch / c.folder).string(), "tallyend"));
    const run_result r = run_runner({"--echo", "--externals", (scratch / c.folder).string(), "tallyend"}, root);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "Updating Reference Page for class tallyend\n");
    EXPECT_EQ(read_file(scratch / c.docs / "tallyend.maxref.xml"), committed_page("tallyend"));
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), scratch));
    EXPECT_THAT(files, testing::UnorderedElementsAre(standin::bundle_module(c.folder, "tallyend"),
                                                     fs::path(c.docs) / "tallyend.maxref.xml"));
}

INSTANTIATE_TEST_SUITE_P(refpage, layout,
                         testing::Values(layout_case {"a_package", "pkg/externals", "pkg/docs"},
                                         layout_case {"a_library", "pd/framepour-tallyend", "pd/framepour-tallyend/docs"},
                                         layout_case {"a_folder_whose_name_ends_in_externals", "lib/myexternals",
                                                      "lib/myexternals/docs"}),
                         case_name {});

enum class docs_before { none, empty_folder, current_page };

struct failing_call_case : named_case {
    std::string fault;  // for --fail-path-call
    docs_before before;
    std::string error;  // after "DOC UPDATE ERROR: ", "<package>" standing for the package folder; empty when there is none
    bool written;       // the page was announced and written whole
};

class failing_call : public package, public testing::WithParamInterface<failing_call_case> {};

TEST_P(failing_call, is_reported_and_the_class_still_registers) {
    const auto& c = GetParam();
    if (c.before != docs_before::none)
        fs::create_directory(root / "docs");
    if (c.before == docs_before::current_page) {
        std::ofstream(page("tallyend")) << committed_page("tallyend");
        fs::last_write_time(page("tallyend"), fs::last_write_time(binary("tallyend")) + std::chrono::seconds(1));
    }
    const run_result r = load({"tallyend @max 2", "bang"}, {"--fail-path-call", c.fault});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("outlet 0 of tallyend [obj-1]: int 0"));
    std::string error = c.error;
    if (const std::size_t at = error.find("<package>"); at != std::string::npos)
        error.replace(at, std::string("<package>").size(), root.string());
    EXPECT_EQ(r.err, (c.written ? "Updating Reference Page for class tallyend\n" : "") +
                         (error.empty() ? "" : "DOC UPDATE ERROR: " + error + "\n"));
    if (c.written || c.before == docs_before::current_page)
        EXPECT_EQ(read_file(page("tallyend")), committed_page("tallyend"));
    else
        EXPECT_FALSE(fs::exists(page("tallyend")));
    EXPECT_THAT(left_beside(root / "docs", page("tallyend")), testing::IsEmpty());
}

// Each failure line names the page (its file name until the docs folder is known), what could
// not be done and why.
INSTANTIATE_TEST_SUITE_P(
    refpage, failing_call,
    testing::Values(
        failing_call_case {"typelist_make", "typelist_make", docs_before::none,
                           "tallyend.maxref.xml: cannot find the external tallyend: file not found", false},
        failing_call_case {"locatefile_extended_for_the_external", "locatefile_extended:1", docs_before::none,
                           "tallyend.maxref.xml: cannot find the external tallyend: file not found", false},
        failing_call_case {"locatefile_extended_for_the_docs_folder", "locatefile_extended:2",
                           docs_before::empty_folder,
                           "tallyend.maxref.xml: cannot find or make the docs folder <package>/docs: error trying to "
                           "create folder",
                           false},
        failing_call_case {"locatefile_extended_for_a_current_page", "locatefile_extended:3",
                           docs_before::current_page, "", true},
        failing_call_case {"path_getfilemoddate_of_the_external", "path_getfilemoddate:1", docs_before::none,
                           "tallyend.maxref.xml: cannot date the external tallyend: failed to get date modified",
                           false},
        failing_call_case {"path_getfilemoddate_of_a_current_page", "path_getfilemoddate:2",
                           docs_before::current_page, "", true},
        failing_call_case {"path_getmoddate", "path_getmoddate", docs_before::none, "", true},
        failing_call_case {"path_toabsolutesystempath_of_the_external", "path_toabsolutesystempath:1",
                           docs_before::none,
                           "tallyend.maxref.xml: cannot find the package folder of the external at \"\": the "
                           "path names no folder",
                           false},
        failing_call_case {"path_toabsolutesystempath_of_the_docs_folder", "path_toabsolutesystempath:2",
                           docs_before::empty_folder,
                           "tallyend.maxref.xml: the host gives no absolute path of the docs folder <package>/docs",
                           false},
        failing_call_case {"path_getpath", "path_getpath", docs_before::empty_folder,
                           "tallyend.maxref.xml: cannot find or make the docs folder <package>/docs: cannot resolve "
                           "the folder \"docs\" to a path",
                           false},
        failing_call_case {"path_nameconform", "path_nameconform", docs_before::none,
                           "tallyend.maxref.xml: cannot find or make the docs folder <package>/docs: no folder name "
                           "provided",
                           false},
        failing_call_case {"path_frompathname", "path_frompathname", docs_before::none,
                           "tallyend.maxref.xml: cannot find or make the docs folder <package>/docs: error trying to "
                           "create folder",
                           false},
        failing_call_case {"path_createfolder", "path_createfolder", docs_before::none,
                           "tallyend.maxref.xml: cannot find or make the docs folder <package>/docs: error trying to "
                           "create folder",
                           false}),
    case_name {});

}  // namespace
