// The host's path API over a real folder tree, as an external uses it while its class registers:
// lookups through the search path, path ids, dates, conformed names and new folders; and the
// faults, counts and broken rules around every call.
#include "bundle_shape.h"
#include "host_fixture.h"
#include "max_api_calls.h"
#include "standin/host.h"
#include "standin/paths.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing::StartsWith;

// Turns whole seconds into the host's unit, so an expected date is written as seconds * per_second
// + nanoseconds. It has type t_file_date to keep the product in that type: 1'700'000'000 seconds
// becomes 1'700'000'000'000'000'000, far beyond 32 bits.
constexpr t_file_date per_second = 1'000'000'000;

// The temporary stream is flushed and closed when the statement ends, so the file is complete on
// return. A stream makes no folders: the parent has to exist already.
void make_file(const fs::path& file) { std::ofstream(file) << "contents"; }

// An external bundle as the build makes one.
void make_bundle(const fs::path& folder, const std::string& name) {
    // The folders come first because make_file can't create them. create_directories also makes
    // missing parents, which lets a caller pass a folder that doesn't exist yet, such as package +
    // "/externals".
    fs::create_directories(standin::bundle_folder(folder.string(), name));
    make_file(standin::bundle_module(folder.string(), name));
}

// Gives the item one time for both access and modification. Adding an entry to a folder changes
// that folder's modification time, so set dates only after the tree's contents are in place. The
// assertion leaves only this helper: after a failure the calling test still goes on.
void set_date(const fs::path& item, time_t seconds, long nanoseconds) {
    const timespec both[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), both, 0), 0) << item;
}

// Asks the host for the code it uses for externals, so that no test spells the code out. The list
// starts zeroed, so a call that writes nothing returns 0 and also fails the count check. This is
// itself a counted typelist_make call: call it before resetting the counts.
t_fourcc external_code() {
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &count);
    EXPECT_EQ(count, 1);
    return types[0];
}

// The reverse of id_of: turns an id back into text, so that tests can compare folders by path.
// With the default empty filename the result is the folder itself. The buffer starts as "junk", so
// a call that reports success without writing can't pass for a real path.
std::string absolute_path(short id, const char* filename = "") {
    char out[MAX_PATH_CHARS] = "junk";
    EXPECT_EQ(path_toabsolutesystempath(id, filename, out), 0) << id << " " << filename;
    return out;
}

// Gets the id of an existing folder. The filename must come back empty: for a file the host would
// give the holder's id and the file's name, and the id would then belong to another folder than
// the one asked for. It goes through path_frompathname, so it adds to that call's count.
short id_of(const std::string& folder) {
    short id = 0;
    char filename[MAX_PATH_CHARS] = "junk";
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, filename), 0) << folder;
    EXPECT_STREQ(filename, "");
    return id;
}

// Each test works in a new folder on the search path that holds
//   seek.mxo/seek.so   an external
//   plain.mxo/         a folder whose binary is missing
//   docs/seek.maxref.xml
//   notes
class paths : public host_test {
protected:
    // The base class is set up before any host call is made. Faults are cleared before the tree is
    // built, because they are host state that outlives a single call. The tree is complete before
    // its folder joins the search path.
    void SetUp() override {
        host_test::SetUp();
        standin::clear_path_faults();
        root = new_scratch_folder("path_host").string();
        make_bundle(root, "seek");
        fs::create_directory(root + "/plain.mxo");
        fs::create_directory(root + "/docs");
        make_file(root + "/docs/seek.maxref.xml");
        make_file(root + "/notes");
        standin::add_search_path(root);
    }

    // Undoes SetUp in reverse order. Clearing the faults here also covers a test that an ASSERT
    // ended between setting a fault and clearing it.
    void TearDown() override {
        standin::clear_path_faults();
        fs::remove_all(root);
        host_test::TearDown();
    }

    // text with every "{root}" replaced by the test's folder.
    std::string at_root(std::string text) const {
        // Each pass replaces the first placeholder left, 6 being the length of "{root}"; with root
        // "/t", "{root}/docs" becomes "/t/docs". The search starts again from the beginning each
        // time, so the loop ends only because root itself doesn't contain "{root}".
        for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}"))
            text.replace(at, 6, root);
        return text;
    }

    // Absolute path of the test's folder. Tests compare it as text with what the host returns, so
    // it has to be in the host's form: single slashes and none at the end.
    std::string root;
};

// ---------------------------------------------------------------- locatefile_extended

enum class wanted { externals, folders, anything };
// What a lookup should report. nothing means the call must fail; file stands for a type code that
// is neither 0, nor the folder code, nor the external code, since no exact code is expected for
// plain files.
enum class found_as { nothing, external, folder, file };

// One lookup and its expected result. The inner braces in the case tables fill the named_case
// base. query and holder may contain "{root}", which is replaced only when the test runs, since
// the folder doesn't exist while the tables are built.
struct locate_case : named_case {
    std::string query;
    wanted types;
    found_as kind;
    // What the name buffer holds after a success: the last component alone, with the bundle's
    // extension added if the query left it out. "{root}/seek" becomes "seek.mxo". Not looked at
    // when kind is nothing.
    std::string found_name;
    std::string holder;  // the folder that holds it
};

class locating : public paths, public testing::WithParamInterface<locate_case> {};

TEST_P(locating, finds_the_item_its_holder_and_its_type_or_leaves_the_name) {
    const locate_case& c = GetParam();
    const t_fourcc external = external_code();
    const t_fourcc folder = TYPE_FOLDER;
    // A null list goes with a count of 0 in the call below, and together they mean that any type
    // is accepted. A null list with a count above 0 breaks a host rule, so the two have to change
    // together.
    const t_fourcc* types = c.types == wanted::externals ? &external : c.types == wanted::folders ? &folder : nullptr;
    // string::copy adds no terminator, so the zeroed buffer provides it. This holds as long as a
    // query is shorter than MAX_PATH_CHARS.
    char name[MAX_PATH_CHARS] = {};
    const std::string query = at_root(c.query);
    query.copy(name, query.size());
    // 77 is a value the call must overwrite. If the outputs started at 0, a failing call that left
    // them untouched would look the same as one that cleared them.
    short holder = 77;
    t_fourcc type = 77;

    const short result = locatefile_extended(name, &holder, &type, types, types ? 1 : 0);
    // A failed lookup leaves the caller's name as it was and sets both outputs to 0. The test
    // returns here because there is no holder id to turn into a path.
    if (c.kind == found_as::nothing) {
        EXPECT_NE(result, 0);
        EXPECT_EQ(name, query);
        EXPECT_EQ(holder, 0);
        EXPECT_EQ(type, 0u);
        return;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(name, c.found_name);
    EXPECT_EQ(absolute_path(holder), at_root(c.holder));
    if (c.kind == found_as::external)
        EXPECT_EQ(type, external);
    else if (c.kind == found_as::folder)
        EXPECT_EQ(type, TYPE_FOLDER);
    else
        EXPECT_TRUE(type != 0 && type != TYPE_FOLDER && type != external) << type;
}

// The cases pin down how the wanted type steers a lookup. "seek.mxo" is found as an external but
// not when folders are wanted, while "plain.mxo", which has no binary, is the opposite. "/"
// exists, yet the lookup fails, because success needs a holding folder to report. An untidy path
// such as "{root}//./docs/" gives the same name and holder as the tidy one.
INSTANTIATE_TEST_SUITE_P(
    cases, locating,
    testing::Values(
        locate_case{{"an_external_by_its_class_name"}, "seek", wanted::externals, found_as::external, "seek.mxo", "{root}"},
        locate_case{{"an_external_by_its_bundle_name"}, "seek.mxo", wanted::externals, found_as::external, "seek.mxo", "{root}"},
        locate_case{{"an_external_by_absolute_path"}, "{root}/seek", wanted::externals, found_as::external, "seek.mxo",
                    "{root}"},
        locate_case{{"a_folder_by_absolute_path"}, "{root}/docs", wanted::folders, found_as::folder, "docs", "{root}"},
        locate_case{{"a_folder_by_an_untidy_absolute_path"}, "{root}//./docs/", wanted::folders, found_as::folder, "docs",
                    "{root}"},
        locate_case{{"a_file_of_any_type_by_absolute_path"}, "{root}/docs/seek.maxref.xml", wanted::anything,
                    found_as::file, "seek.maxref.xml", "{root}/docs"},
        locate_case{{"a_file_of_any_type_on_the_search_path"}, "notes", wanted::anything, found_as::file, "notes", "{root}"},
        locate_case{{"a_file_in_a_folder_on_the_search_path"}, "docs/seek.maxref.xml", wanted::anything, found_as::file,
                    "seek.maxref.xml", "{root}/docs"},
        locate_case{{"a_folder_named_as_a_bundle_without_its_binary"}, "plain.mxo", wanted::folders, found_as::folder,
                    "plain.mxo", "{root}"},
        locate_case{{"no_external_without_its_binary"}, "plain", wanted::externals, found_as::nothing, "", ""},
        locate_case{{"a_bundle_is_no_folder"}, "seek.mxo", wanted::folders, found_as::nothing, "", ""},
        locate_case{{"a_file_is_no_folder"}, "notes", wanted::folders, found_as::nothing, "", ""},
        locate_case{{"a_missing_name"}, "nothing", wanted::anything, found_as::nothing, "", ""},
        locate_case{{"a_missing_absolute_path"}, "{root}/nothing", wanted::anything, found_as::nothing, "", ""},
        locate_case{{"an_empty_name"}, "", wanted::anything, found_as::nothing, "", ""},
        locate_case{{"the_root_which_no_folder_holds"}, "/", wanted::anything, found_as::nothing, "", ""}),
    case_name());

// Two folders on the search path now hold a bundle called tallyend: the one built for the tests
// and the one made here. The names are the same, so only the holder tells which was chosen, and
// that is the check that matters.
TEST_F(paths, the_first_folder_of_the_search_path_that_has_the_external_wins) {
    make_bundle(root, "tallyend");  // root is on the search path after the build's externals
    char name[MAX_PATH_CHARS] = "tallyend";
    short holder = 0;
    t_fourcc type = 0;
    const t_fourcc external = external_code();
    ASSERT_EQ(locatefile_extended(name, &holder, &type, &external, 1), 0);
    EXPECT_STREQ(name, "tallyend.mxo");
    // lexically_normal removes "." and ".." components from the configured folder, so that it
    // compares as text with the path the host gives.
    EXPECT_EQ(absolute_path(holder), fs::path(test_paths::externals_dir).lexically_normal().string());
}

// The buffer holds MAX_PATH_CHARS letters and no zero, so a plain string read would run off its
// end. The call must fail and write nothing: a single terminator put into the buffer would bring
// the count down to MAX_PATH_CHARS - 1.
TEST_F(paths, a_name_that_fills_its_buffer_without_a_terminator_is_not_read_past) {
    char name[MAX_PATH_CHARS];
    std::fill(std::begin(name), std::end(name), 'a');
    short holder = 0;
    t_fourcc type = 0;
    EXPECT_NE(locatefile_extended(name, &holder, &type, nullptr, 0), 0);
    EXPECT_EQ(std::count(std::begin(name), std::end(name), 'a'), MAX_PATH_CHARS);
}

// ---------------------------------------------------------------- path ids

TEST_F(paths, every_way_to_a_folder_gives_its_one_id_and_new_folders_get_new_ids) {
    // Both ids are taken first, so the checks below compare with ids the host has already given
    // out. Valid ids start at 1, which leaves 0 free to mean that there is no folder.
    const short root_id = id_of(root);
    const short docs_id = id_of(root + "/docs");
    EXPECT_GE(root_id, 1);
    EXPECT_NE(root_id, docs_id);

    char name[MAX_PATH_CHARS] = {};
    at_root("{root}/docs/seek.maxref.xml").copy(name, MAX_PATH_CHARS - 1);
    short holder = 0;
    t_fourcc type = 0;
    ASSERT_EQ(locatefile_extended(name, &holder, &type, nullptr, 0), 0);
    short inside = 0;
    ASSERT_EQ(path_getpath(root_id, "docs", &inside), 0);
    // Reaches docs by four routes: as the holder of a found file, by name inside its parent, by an
    // untidy path and by its plain path. The extra parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    EXPECT_THAT((std::vector<short>{holder, inside, id_of(root + "//docs/./"), id_of(root + "/docs")}),
                ElementsAre(docs_id, docs_id, docs_id, docs_id));

    short made = 0;
    ASSERT_EQ(path_createfolder(root_id, "later", &made), 0);
    // The new id must be above both earlier ones, so ids are not reused here. With ids 4 and 5
    // known, for example, 6 would pass and 3 would not.
    EXPECT_GT(made, std::max(root_id, docs_id));
}

struct folder_case : named_case {
    std::string inside;  // the name asked for in the test's folder
    std::string folder;  // the folder whose id path_getpath gives; empty: none
};

class folders_inside : public paths, public testing::WithParamInterface<folder_case> {};

// path_getpath takes the name of one item directly inside the folder, not a path. "docs" works
// while "docs/" and ".." fail, and an empty name gives the folder itself. On failure the 77 must
// have become 0.
TEST_P(folders_inside, are_found_by_path_getpath) {
    const folder_case& c = GetParam();
    short folder = 77;
    const short result = path_getpath(id_of(root), c.inside.c_str(), &folder);
    if (c.folder.empty()) {
        EXPECT_NE(result, 0);
        EXPECT_EQ(folder, 0);
    } else {
        ASSERT_EQ(result, 0);
        // Comparing ids is enough to compare folders, because a folder has the same id however it
        // is reached.
        EXPECT_EQ(folder, id_of(at_root(c.folder)));
    }
}

// Unlike a lookup with locatefile_extended, which refuses seek.mxo when folders are wanted,
// path_getpath treats the bundle as the directory it is on disk.
INSTANTIATE_TEST_SUITE_P(cases, folders_inside,
                         testing::Values(folder_case{{"nothing_is_the_folder_itself"}, "", "{root}"},
                                         folder_case{{"a_folder"}, "docs", "{root}/docs"},
                                         folder_case{{"a_bundle_is_a_folder_here"}, "seek.mxo", "{root}/seek.mxo"},
                                         folder_case{{"a_file_is_not"}, "notes", ""},
                                         folder_case{{"a_missing_name"}, "nothing", ""},
                                         folder_case{{"a_path_is_not_a_name"}, "docs/", ""},
                                         folder_case{{"nor_is_the_parent"}, "..", ""}),
                         case_name());

// One full path and how it should be split. For a folder the whole path becomes the id and
// filename is empty; for a file the id is its holder's and filename is the last component.
struct pathname_case : named_case {
    std::string pathname;
    std::string folder;  // empty: the call fails
    std::string filename;
};

class from_pathname : public paths, public testing::WithParamInterface<pathname_case> {};

TEST_P(from_pathname, gives_the_folder_or_the_folder_that_holds_the_file) {
    const pathname_case& c = GetParam();
    short id = 77;
    char filename[MAX_PATH_CHARS] = "junk";
    const short result = path_frompathname(at_root(c.pathname).c_str(), &id, filename);
    // Checked before the branch because it holds both ways: on failure the expected filename is
    // empty, so "junk" must have been cleared there too.
    EXPECT_STREQ(filename, c.filename.c_str());
    if (c.folder.empty()) {
        EXPECT_NE(result, 0);
        EXPECT_EQ(id, 0);
    } else {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(absolute_path(id), at_root(c.folder));
    }
}

// "/" succeeds here although locatefile_extended refuses it: the root is itself the folder, so no
// holder is needed. "." names an existing folder but fails, because the call takes only absolute
// paths.
INSTANTIATE_TEST_SUITE_P(
    cases, from_pathname,
    testing::Values(pathname_case{{"a_folder"}, "{root}/docs", "{root}/docs", ""},
                    pathname_case{{"a_folder_with_a_trailing_slash"}, "{root}/docs/", "{root}/docs", ""},
                    pathname_case{{"a_file"}, "{root}/docs/seek.maxref.xml", "{root}/docs", "seek.maxref.xml"},
                    pathname_case{{"a_bundle_is_a_folder"}, "{root}/seek.mxo", "{root}/seek.mxo", ""},
                    pathname_case{{"the_root"}, "/", "/", ""},
                    pathname_case{{"a_missing_item"}, "{root}/nothing", "", ""},
                    pathname_case{{"a_relative_path"}, ".", "", ""}),
    case_name());

// ---------------------------------------------------------------- dates

TEST_F(paths, dates_are_in_nanoseconds_and_an_external_is_dated_by_its_binary) {
    // The dates differ on purpose, so that a value read from the wrong item shows. The bundle
    // folder is 100 seconds older than its binary, and the page differs from the binary only in
    // the last nanosecond. The scratch folder's file system therefore has to keep nanosecond
    // times.
    constexpr time_t second = 1'700'000'000;
    set_date(standin::bundle_module(root, "seek"), second, 500);
    set_date(root + "/seek.mxo", second - 100, 0);
    set_date(root + "/docs/seek.maxref.xml", second, 499);  // one nanosecond older than the binary
    set_date(root + "/docs", second + 7, 3);
    set_date(root + "/notes", 0, 0);  // the epoch itself: still a date, since 0 means none
    const short root_id = id_of(root);
    const short docs_id = id_of(root + "/docs");

    t_file_date external = 0, page = 0, folder = 0, bundle = 0, epoch = 0;
    ASSERT_EQ(path_getfilemoddate("seek.mxo", root_id, &external), 0);
    ASSERT_EQ(path_getfilemoddate("seek.maxref.xml", docs_id, &page), 0);
    ASSERT_EQ(path_getmoddate(docs_id, &folder), 0);
    ASSERT_EQ(path_getmoddate(id_of(root + "/seek.mxo"), &bundle), 0);
    ASSERT_EQ(path_getfilemoddate("notes", root_id, &epoch), 0);
    // 1'700'000'000 seconds and 500 nanoseconds give 1'700'000'000'000'000'500. The page's date
    // ends in 499, so the comparison below holds only if nothing is rounded away.
    EXPECT_EQ(external, second * per_second + 500);
    EXPECT_LT(page, external);
    EXPECT_EQ(folder, (second + 7) * per_second + 3);
    EXPECT_EQ(bundle, (second - 100) * per_second);  // a bundle as a folder has its own date
    // The epoch would be 0 nanoseconds, which is the value for a missing date, so the host reports
    // 1 instead.
    EXPECT_EQ(epoch, 1u);

    // A missing file must fail the call and also clear the date: a stale 77 would read as a real,
    // very old date.
    t_file_date missing = 77;
    EXPECT_NE(path_getfilemoddate("nothing", root_id, &missing), 0);
    EXPECT_EQ(missing, 0u);
}

// ---------------------------------------------------------------- path_nameconform

struct conform_case : named_case {
    std::string src;  // "{cwd}" stands for the working directory
    long style;
    long type;
    std::string conformed;  // empty: the call fails
};

class conforming : public paths, public testing::WithParamInterface<conform_case> {};

// Success and text are checked together: an empty expectation means that the call must fail and
// also empty dst, which starts as "junk".
TEST_P(conforming, gives_an_absolute_path_with_one_slash_between_components) {
    const conform_case& c = GetParam();
    std::string expected = c.conformed;
    // "{cwd}" is filled in when the test runs, since the working directory isn't known to the
    // table. Only the first one is replaced, which is enough for these cases; 5 is its length.
    if (const auto at = expected.find("{cwd}"); at != std::string::npos)
        expected.replace(at, 5, fs::current_path().string());
    char dst[MAX_PATH_CHARS] = "junk";
    const short result = path_nameconform(c.src.c_str(), dst, c.style, c.type);
    EXPECT_EQ(result == 0, !expected.empty());
    EXPECT_EQ(dst, expected);
}

// One slash and MAX_PATH_CHARS - 2 letters make MAX_PATH_CHARS - 1 characters, which with the
// terminator fill a buffer exactly. One more letter must make the call fail.
const std::string longest_path = "/" + std::string(MAX_PATH_CHARS - 2, 'a');

// The size limit applies to the result, not the source: MAX_PATH_CHARS - 1 letters would fit on
// their own but not once the working directory is put in front. ".." stays in the path, because
// "/x/.." need not be "/" when x is a symbolic link.
INSTANTIATE_TEST_SUITE_P(
    cases, conforming,
    testing::Values(conform_case{{"relative"}, "a/b", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "{cwd}/a/b"},
                    conform_case{{"the_working_directory"}, ".", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "{cwd}"},
                    conform_case{{"repeated_slashes_and_dots"}, "//x//./y/.", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "/x/y"},
                    conform_case{{"a_trailing_slash"}, "/x/y/", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "/x/y"},
                    conform_case{{"the_root"}, "///", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "/"},
                    conform_case{{"parents_are_kept"}, "/x/../y", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, "/x/../y"},
                    conform_case{{"the_longest_path"}, longest_path, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, longest_path},
                    conform_case{{"one_too_long"}, longest_path + "a", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, ""},
                    conform_case{{"too_long_once_absolute"}, std::string(MAX_PATH_CHARS - 1, 'a'), PATH_STYLE_MAX,
                                 PATH_TYPE_ABSOLUTE, ""},
                    conform_case{{"empty"}, "", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE, ""},
                    conform_case{{"another_style"}, "/x", PATH_STYLE_MAX + 1, PATH_TYPE_ABSOLUTE, ""},
                    conform_case{{"another_type"}, "/x", PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE + 1, ""}),
    case_name());

// ---------------------------------------------------------------- path_createfolder

TEST_F(paths, a_new_folder_is_made_and_gets_its_id) {
    short made = 0;
    ASSERT_EQ(path_createfolder(id_of(root), "new", &made), 0);
    EXPECT_TRUE(fs::is_directory(root + "/new"));
    EXPECT_EQ(absolute_path(made), root + "/new");
    // Looking the folder up afterwards must give the id that path_createfolder returned, not a
    // second one for the same folder.
    EXPECT_EQ(made, id_of(root + "/new"));
}

struct refused_folder_case : named_case {
    std::string folder_name;
    bool parent_gone;  // the parent's id is known but its folder was removed
};

class refused_folder : public paths, public testing::WithParamInterface<refused_folder_case> {};

TEST_P(refused_folder, fails_and_makes_nothing) {
    const refused_folder_case& c = GetParam();
    short parent = id_of(root);
    // The order matters: id_of works only on an existing folder, so the folder is made, given its
    // id and then removed. The host still knows the id, and the call must fail because the disk no
    // longer has the folder.
    if (c.parent_gone) {
        fs::create_directory(root + "/gone");
        parent = id_of(root + "/gone");
        fs::remove(root + "/gone");
    }
    // Counted after the "gone" folder is removed, so that only the call under test can change the
    // number. The count covers the whole tree, which also catches a partial result, such as "a"
    // being made for "a/b". The empty braces are the end iterator.
    const auto before = std::distance(fs::recursive_directory_iterator(root), {});
    short made = 77;
    EXPECT_NE(path_createfolder(parent, c.folder_name.c_str(), &made), 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root), {}), before);
}

// The refused names are those that aren't one new component: empty, ".", "..", "a/b", or a name
// already taken by a folder or a file.
INSTANTIATE_TEST_SUITE_P(cases, refused_folder,
                         testing::Values(refused_folder_case{{"it_exists"}, "docs", false},
                                         refused_folder_case{{"a_file_has_its_name"}, "notes", false},
                                         refused_folder_case{{"an_empty_name"}, "", false},
                                         refused_folder_case{{"two_components"}, "a/b", false},
                                         refused_folder_case{{"the_parent"}, "..", false},
                                         refused_folder_case{{"the_folder_itself"}, ".", false},
                                         refused_folder_case{{"its_parent_is_gone"}, "x", true}),
                         case_name());

// ---------------------------------------------------------------- path_toabsolutesystempath

struct absolute_case : named_case {
    std::string folder;
    std::string filename;
    std::string absolute;  // empty: the call fails
};

class to_absolute : public paths, public testing::WithParamInterface<absolute_case> {};

// The call only joins text for the item: "later.txt" succeeds although no such file exists. On
// failure out must be empty.
TEST_P(to_absolute, joins_the_folder_and_the_name) {
    const absolute_case& c = GetParam();
    char out[MAX_PATH_CHARS] = "junk";
    const short result = path_toabsolutesystempath(id_of(at_root(c.folder)), c.filename.c_str(), out);
    EXPECT_EQ(result == 0, !c.absolute.empty());
    EXPECT_EQ(out, at_root(c.absolute));
}

// In the root the join must not double the slash: "/" and "etc" give "/etc". In the last case the
// name alone takes MAX_PATH_CHARS - 2 characters, so adding the folder and a slash leaves no room
// for the terminator.
INSTANTIATE_TEST_SUITE_P(
    cases, to_absolute,
    testing::Values(absolute_case{{"a_file"}, "{root}/docs", "seek.maxref.xml", "{root}/docs/seek.maxref.xml"},
                    absolute_case{{"the_folder_itself"}, "{root}/docs", "", "{root}/docs"},
                    absolute_case{{"an_item_yet_to_be_made"}, "{root}", "later.txt", "{root}/later.txt"},
                    absolute_case{{"a_name_in_the_root"}, "/", "etc", "/etc"},
                    absolute_case{{"too_long"}, "{root}", std::string(MAX_PATH_CHARS - 2, 'a'), ""}),
    case_name());

// ---------------------------------------------------------------- the calls an external makes

// The external finds its own file, derives its package's docs folder from it, makes the folder
// when it is missing, and compares its page's date with its own.
TEST_F(paths, an_external_finds_or_makes_the_docs_folder_of_its_package) {
    const std::string package = root + "/package";
    make_bundle(package + "/externals", "docsprobe");
    standin::add_search_path(package + "/externals");
    const t_fourcc external = external_code();

    char name[MAX_PATH_CHARS] = "docsprobe";
    short holder = 0;
    t_fourcc type = 0;
    ASSERT_EQ(locatefile_extended(name, &holder, &type, &external, 1), 0);
    // A successful lookup replaced name with the bundle's file name, so holder and name together
    // now give the full path of the external.
    const std::string external_path = absolute_path(holder, name);
    // Drops the last two components. In "/p/externals/docsprobe.mxo" the inner rfind gives 12, the
    // slash before the bundle; the outer one searches back from 11 and gives 2. The first 2
    // characters are "/p", and the result is "/p/docs".
    const std::string docs = external_path.substr(0, external_path.rfind('/', external_path.rfind('/') - 1)) + "/docs";
    EXPECT_EQ(docs, package + "/docs");

    // Each lookup gets its own buffer, because a successful one cuts the path in it down to the
    // last component. The zeroed buffer supplies the terminator that copy leaves out.
    char missing[MAX_PATH_CHARS] = {};
    docs.copy(missing, docs.size());
    const t_fourcc folder_type = TYPE_FOLDER;
    EXPECT_NE(locatefile_extended(missing, &holder, &type, &folder_type, 1), 0);
    char conformed[MAX_PATH_CHARS] = {};
    ASSERT_EQ(path_nameconform(docs.c_str(), conformed, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE), 0);
    // A conformed path has no trailing slash, so the last slash is the one before "docs" and
    // cutting there leaves the parent. With "/p/docs/" the cut would only remove the slash.
    const std::string parent = std::string(conformed).substr(0, std::string(conformed).rfind('/'));
    short parent_id = 0;
    char filename[MAX_PATH_CHARS] = {};
    ASSERT_EQ(path_frompathname(parent.c_str(), &parent_id, filename), 0);
    short made = 0;
    ASSERT_EQ(path_createfolder(parent_id, "docs", &made), 0);
    short docs_id = 0;
    ASSERT_EQ(path_getpath(parent_id, "docs", &docs_id), 0);
    EXPECT_EQ(docs_id, made);

    make_file(docs + "/docsprobe.maxref.xml");
    char found[MAX_PATH_CHARS] = {};
    docs.copy(found, docs.size());
    // The same query that failed before now succeeds. It leaves "docs" in found and the package's
    // id in holder, which is the pair that path_getpath takes next to get the id of docs itself.
    ASSERT_EQ(locatefile_extended(found, &holder, &type, &folder_type, 1), 0);
    short found_docs = 0;
    ASSERT_EQ(path_getpath(holder, found, &found_docs), 0);
    EXPECT_EQ(found_docs, docs_id);
    EXPECT_EQ(absolute_path(found_docs), docs);
}

// ---------------------------------------------------------------- faults and counts

// What the tests' calls see: ids made before the counts start.
struct tree_ids {
    std::string root;
    short root_id = 0;
    t_fourcc external = 0;
    int serial = 0;  // names a new folder for each path_createfolder
};

// "ok" or "failed", then what the call wrote.
std::string outcome(short result, const std::string& written) {
    return (result == 0 ? "ok " : "failed ") + written;
}

// Hides the number of an id, because path_createfolder gives a new one each time while successful
// outcomes have to compare equal.
std::string id_text(short id) { return id ? "an id" : "0"; }

struct fault_case : named_case {
    // Every success must give the same text, since the test compares later runs with the first.
    // The ids are passed by reference so that a case can carry state from one run to the next. The
    // outputs start as 77 or "junk" to show that a failure clears them.
    std::function<std::string(tree_ids&)> call;  // makes the call once, as a success would
    std::string failed;                          // its outcome when it fails
};

// The calls of the header's paths group, which the host counts and faults.
std::set<std::string> header_path_calls() {
    std::set<std::string> names;
    for (const auto& call : maxapi::api_calls)
        if (call.group == maxapi::api_group::paths)
            names.insert(call.name);
    return names;
}

class faults : public paths, public testing::WithParamInterface<fault_case> {};

// Runs the case's call once to learn what success looks like, then under a lasting fault, with
// faults cleared, and under a fault on the second call only.
TEST_P(faults, fail_every_call_or_only_the_nth_and_every_call_is_counted) {
    const fault_case& c = GetParam();
    // Building the ids uses path_frompathname and typelist_make, which are counted, so it has to
    // happen before the counts are reset, as does the trial run below.
    tree_ids ids{root, id_of(root), external_code()};
    const std::string works = c.call(ids);
    EXPECT_THAT(works, StartsWith("ok "));
    standin::reset_path_call_counts();

    ASSERT_TRUE(standin::fail_path_call(c.name));
    EXPECT_EQ(c.call(ids), c.failed);
    EXPECT_EQ(c.call(ids), c.failed);
    standin::clear_path_faults();
    EXPECT_EQ(c.call(ids), works);

    // The 2 counts from the moment the fault is set: three calls were already made since the
    // reset, yet the first one here still works. After the second has failed, the third works
    // again without clearing.
    ASSERT_TRUE(standin::fail_path_call(c.name, 2));
    EXPECT_EQ(c.call(ids), works);
    EXPECT_EQ(c.call(ids), c.failed);
    EXPECT_EQ(c.call(ids), works);

    // 6 is two calls under the lasting fault, one after clearing and three around the nth fault;
    // failed calls count too. The maps must match key for key, so the other calls have to be
    // listed with 0, and calls the host might make to itself must not show up.
    std::map<std::string, int> expected;
    for (const auto& call : header_path_calls())
        expected[call] = call == c.name ? 6 : 0;
    EXPECT_EQ(standin::path_call_counts(), expected);
}

// The table is built on first use and then shared by the parameterised tests and the check that it
// is complete. A case's name is also the name given to fail_path_call, so it has to be spelled
// exactly like the call.
const std::vector<fault_case>& fault_cases() {
    static const std::vector<fault_case> cases = {
        fault_case{{"locatefile_extended"},
                   [](tree_ids& tree) {
                       char name[MAX_PATH_CHARS] = "seek";
                       short holder = 77;
                       t_fourcc type = 77;
                       const short result = locatefile_extended(name, &holder, &type, &tree.external, 1);
                       // On success the text is "ok seek.mxo an id 1". On failure the name stays
                       // "seek" and both outputs are 0.
                       return outcome(result, std::string(name) + " " + id_text(holder) + " " + std::to_string(type != 0));
                   },
                   "failed seek 0 0"},
        fault_case{{"typelist_make"},
                   [](tree_ids&) {
                       t_fourcc types[TYPELIST_SIZE];
                       std::fill(std::begin(types), std::end(types), 77);
                       short count = 77;
                       typelist_make(types, TYPELIST_EXTERNALS, &count);
                       // Entries from count onwards must be zero; after a failure count is 0, so
                       // this covers the whole list. The max keeps a negative count from pointing
                       // before the array.
                       const bool cleared = std::all_of(types + std::max<short>(count, 0), std::end(types),
                                                        [](t_fourcc code) { return code == 0; });
                       // typelist_make returns no result, so a count above 0 stands for success:
                       // "ok 1 1" when it works, "failed 0 1" when it doesn't.
                       return outcome(count > 0 ? 0 : 1, std::to_string(count) + " " + std::to_string(cleared));
                   },
                   "failed 0 1"},
        fault_case{{"path_getpath"},
                   [](tree_ids& tree) {
                       short folder = 77;
                       const short result = path_getpath(tree.root_id, "docs", &folder);
                       return outcome(result, id_text(folder));
                   },
                   "failed 0"},
        fault_case{{"path_nameconform"},
                   [](tree_ids&) {
                       char dst[MAX_PATH_CHARS] = "junk";
                       const short result = path_nameconform("/a//b", dst, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
                       return outcome(result, dst);
                   },
                   "failed "},
        fault_case{{"path_frompathname"},
                   [](tree_ids& tree) {
                       short folder = 77;
                       char filename[MAX_PATH_CHARS] = "junk";
                       const short result = path_frompathname((tree.root + "/notes").c_str(), &folder, filename);
                       return outcome(result, id_text(folder) + " " + filename);
                   },
                   "failed 0 "},
        fault_case{{"path_createfolder"},
                   [](tree_ids& tree) {
                       // Each run needs a new name, because creating an existing folder is refused
                       // and would look like a fault. The serial goes up on failed runs too. The
                       // check on disk shows that a faulted call makes no folder.
                       const std::string name = "made" + std::to_string(++tree.serial);
                       short folder = 77;
                       const short result = path_createfolder(tree.root_id, name.c_str(), &folder);
                       return outcome(result, id_text(folder) + (fs::exists(tree.root + "/" + name) ? " made" : " not made"));
                   },
                   "failed 0 not made"},
        fault_case{{"path_getfilemoddate"},
                   [](tree_ids& tree) {
                       t_file_date date = 77;
                       const short result = path_getfilemoddate("seek.mxo", tree.root_id, &date);
                       return outcome(result, std::to_string(date));
                   },
                   "failed 0"},
        fault_case{{"path_getmoddate"},
                   [](tree_ids& tree) {
                       // The outcome contains the folder's exact date, so nothing may be added to
                       // the root folder between the runs, as this would change its modification
                       // time.
                       t_file_date date = 77;
                       const short result = path_getmoddate(tree.root_id, &date);
                       return outcome(result, std::to_string(date));
                   },
                   "failed 0"},
        fault_case{{"path_toabsolutesystempath"},
                   [](tree_ids& tree) {
                       char out[MAX_PATH_CHARS] = "junk";
                       const short result = path_toabsolutesystempath(tree.root_id, "notes", out);
                       return outcome(result, out);
                   },
                   "failed "},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(calls, faults, testing::ValuesIn(fault_cases()), case_name());

// Comparing sets works both ways: a path call in the header without a case fails the test, and so
// does a case for a call that isn't in the header's group.
TEST(fault_table, covers_exactly_the_path_calls_of_the_header) {
    std::set<std::string> tabled;
    for (const auto& c : fault_cases())
        tabled.insert(c.name);
    EXPECT_EQ(tabled, header_path_calls());
}

// The second fault names the very call made at the end, so its success shows that the refused
// request left nothing behind.
TEST_F(paths, a_fault_for_an_unknown_call_or_a_negative_nth_is_refused_and_sets_nothing) {
    EXPECT_FALSE(standin::fail_path_call("path_getnothing"));
    EXPECT_FALSE(standin::fail_path_call("path_getmoddate", -1));
    t_file_date date = 0;
    EXPECT_EQ(path_getmoddate(id_of(root), &date), 0);
}

// ---------------------------------------------------------------- broken rules

struct breach_case : named_case {
    std::string call;
    std::function<short(short root_id)> run;
    std::string breach;
};

class broken_rules : public paths, public testing::WithParamInterface<breach_case> {
protected:
    // Runs the case's call: it fails, breaks its one rule and is counted once.
    void expect_caught() {
        const breach_case& c = GetParam();
        // The id is made before the reset because id_of is a counted path_frompathname call;
        // otherwise the cases for that call would count 2 instead of 1.
        const short root_id = id_of(root);
        standin::reset_path_call_counts();
        EXPECT_NE(c.run(root_id), 0);
        // ElementsAre requires exactly this one breach, so a call that reports its broken rule
        // twice, or a second rule as well, also fails here.
        EXPECT_THAT(take_breaches(), ElementsAre(c.breach));
        // Refused calls are counted like others. If call is misspelled in a case, the lookup gives
        // 0 and the check fails.
        EXPECT_EQ(standin::path_call_counts()[c.call], 1);
    }
};

TEST_P(broken_rules, are_caught_fail_the_call_and_count) { expect_caught(); }

// The calls made from a thread of the test's own.
class broken_rules_threads : public broken_rules {};

TEST_P(broken_rules_threads, are_caught_fail_the_call_and_count) { expect_caught(); }

// Ids made by the host are 1 or more, so -3 can't be the id of a real folder, however many folders
// the tests have used.
constexpr const char* stranger_id = "path id -3 was not made by the host";

// Each case gives one bad argument and keeps the others valid, since the check expects a single
// breach. A new case should do the same.
INSTANTIATE_TEST_SUITE_P(
    cases, broken_rules,
    testing::Values(
        breach_case{{"locate_without_a_name"}, "locatefile_extended",
                    [](short) {
                        short p = 0;
                        t_fourcc type = 0;
                        return locatefile_extended(nullptr, &p, &type, nullptr, 0);
                    },
                    "no name given"},
        breach_case{{"locate_without_a_path_id"}, "locatefile_extended",
                    [](short) {
                        char name[MAX_PATH_CHARS] = "seek";
                        t_fourcc type = 0;
                        return locatefile_extended(name, nullptr, &type, nullptr, 0);
                    },
                    "no path id to fill"},
        breach_case{{"locate_without_a_type"}, "locatefile_extended",
                    [](short) {
                        char name[MAX_PATH_CHARS] = "seek";
                        short p = 0;
                        return locatefile_extended(name, &p, nullptr, nullptr, 0);
                    },
                    "no type to fill"},
        breach_case{{"locate_with_a_negative_type_count"}, "locatefile_extended",
                    [](short) {
                        char name[MAX_PATH_CHARS] = "seek";
                        short p = 0;
                        t_fourcc type = 0;
                        const t_fourcc folder = TYPE_FOLDER;
                        // The list is valid and only the count is wrong, which separates this rule
                        // from the missing list in the next case.
                        return locatefile_extended(name, &p, &type, &folder, -1);
                    },
                    "a negative number of types"},
        breach_case{{"locate_without_a_type_list"}, "locatefile_extended",
                    [](short) {
                        char name[MAX_PATH_CHARS] = "seek";
                        short p = 0;
                        t_fourcc type = 0;
                        // A null list is a breach only because the count is 1: with a count of 0
                        // it means any type and is allowed.
                        return locatefile_extended(name, &p, &type, nullptr, 1);
                    },
                    "no type list given"},
        breach_case{{"typelist_without_a_list"}, "typelist_make",
                    [](short) -> short {
                        short count = 77;
                        typelist_make(nullptr, TYPELIST_EXTERNALS, &count);
                        // With no result to return, the cleared count is the sign of failure: it
                        // starts at 77, and only 0 is reported as a failed call.
                        return count == 0 ? 1 : 0;
                    },
                    "no type list to fill"},
        breach_case{{"typelist_without_a_count"}, "typelist_make",
                    [](short) -> short {
                        // Only the first entry is set to 77 and the rest are zero, so that entry
                        // shows whether the list was cleared even though there was no count to
                        // fill.
                        t_fourcc types[TYPELIST_SIZE] = {77};
                        typelist_make(types, TYPELIST_EXTERNALS, nullptr);
                        return types[0] == 0 ? 1 : 0;
                    },
                    "no type count to fill"},
        breach_case{{"getpath_of_a_stranger_id"}, "path_getpath",
                    [](short) {
                        short folder = 77;
                        return path_getpath(-3, "docs", &folder);
                    },
                    stranger_id},
        breach_case{{"getpath_of_id_0"}, "path_getpath",
                    [](short) {
                        short folder = 77;
                        // 0 is what failed calls write as an id. Refusing it catches a caller that
                        // passes on an id without checking the result, even with the empty name
                        // that would otherwise give the folder itself.
                        return path_getpath(0, "", &folder);
                    },
                    "path id 0 was not made by the host"},
        breach_case{{"getpath_without_a_name"}, "path_getpath",
                    [](short root_id) {
                        short folder = 77;
                        return path_getpath(root_id, nullptr, &folder);
                    },
                    "no name given"},
        breach_case{{"getpath_without_a_folder_id"}, "path_getpath",
                    [](short root_id) { return path_getpath(root_id, "docs", nullptr); }, "no path id to fill"},
        breach_case{{"nameconform_without_a_source"}, "path_nameconform",
                    [](short) {
                        char dst[MAX_PATH_CHARS] = "junk";
                        const short result = path_nameconform(nullptr, dst, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
                        // Even a call that breaks a rule must leave its outputs in the failed
                        // state, here an empty text instead of "junk".
                        EXPECT_STREQ(dst, "");
                        return result;
                    },
                    "no path given"},
        breach_case{{"nameconform_without_a_destination"}, "path_nameconform",
                    [](short) { return path_nameconform("/x", nullptr, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE); },
                    "no text to fill"},
        breach_case{{"frompathname_without_a_path"}, "path_frompathname",
                    [](short) {
                        short id = 77;
                        char filename[MAX_PATH_CHARS] = "junk";
                        return path_frompathname(nullptr, &id, filename);
                    },
                    "no path given"},
        breach_case{{"frompathname_without_an_id"}, "path_frompathname",
                    [](short) {
                        char filename[MAX_PATH_CHARS] = "junk";
                        return path_frompathname("/", nullptr, filename);
                    },
                    "no path id to fill"},
        breach_case{{"frompathname_without_a_filename"}, "path_frompathname",
                    [](short) {
                        short id = 77;
                        return path_frompathname("/", &id, nullptr);
                    },
                    "no filename to fill"},
        breach_case{{"createfolder_in_a_stranger_id"}, "path_createfolder",
                    [](short) {
                        short folder = 77;
                        return path_createfolder(-3, "x", &folder);
                    },
                    stranger_id},
        breach_case{{"createfolder_without_a_name"}, "path_createfolder",
                    [](short root_id) {
                        short folder = 77;
                        return path_createfolder(root_id, nullptr, &folder);
                    },
                    "no folder name given"},
        breach_case{{"createfolder_without_an_id"}, "path_createfolder",
                    [](short root_id) { return path_createfolder(root_id, "x", nullptr); }, "no path id to fill"},
        breach_case{{"filemoddate_in_a_stranger_id"}, "path_getfilemoddate",
                    [](short) {
                        t_file_date date = 77;
                        const short result = path_getfilemoddate("notes", -3, &date);
                        EXPECT_EQ(date, 0u);
                        return result;
                    },
                    stranger_id},
        breach_case{{"filemoddate_without_a_filename"}, "path_getfilemoddate",
                    [](short root_id) {
                        t_file_date date = 77;
                        return path_getfilemoddate(nullptr, root_id, &date);
                    },
                    "no filename given"},
        breach_case{{"filemoddate_without_a_date"}, "path_getfilemoddate",
                    [](short root_id) { return path_getfilemoddate("notes", root_id, nullptr); }, "no date to fill"},
        breach_case{{"moddate_of_a_stranger_id"}, "path_getmoddate",
                    [](short) {
                        t_file_date date = 77;
                        return path_getmoddate(-3, &date);
                    },
                    stranger_id},
        breach_case{{"moddate_without_a_date"}, "path_getmoddate",
                    [](short root_id) { return path_getmoddate(root_id, nullptr); }, "no date to fill"},
        breach_case{{"absolute_path_of_a_stranger_id"}, "path_toabsolutesystempath",
                    [](short) {
                        char out[MAX_PATH_CHARS] = "junk";
                        const short result = path_toabsolutesystempath(-3, "notes", out);
                        EXPECT_STREQ(out, "");
                        return result;
                    },
                    stranger_id},
        breach_case{{"absolute_path_without_a_filename"}, "path_toabsolutesystempath",
                    [](short root_id) {
                        char out[MAX_PATH_CHARS] = "junk";
                        return path_toabsolutesystempath(root_id, nullptr, out);
                    },
                    "no filename given"},
        breach_case{{"absolute_path_without_an_out"}, "path_toabsolutesystempath",
                    [](short root_id) { return path_toabsolutesystempath(root_id, "notes", nullptr); },
                    "no text to fill"}),
    case_name());

INSTANTIATE_TEST_SUITE_P(
    cases, broken_rules_threads,
    testing::Values(
        breach_case{{"moddate_off_the_main_thread"}, "path_getmoddate",
                    [](short root_id) {
                        short result = 0;
                        t_file_date date = 77;
                        // The thread is joined before result and date are read, so there is no
                        // race and the captured references stay valid. result starts at 0, which
                        // means success, so the check passes only if the call itself returned a
                        // failure. The date must be cleared on this path too.
                        std::thread([&] { result = path_getmoddate(root_id, &date); }).join();
                        EXPECT_EQ(date, 0u);
                        return result;
                    },
                    "called off the main thread"}),
    case_name());

}  // namespace
