// Deciding whether a class's reference page must be written, over the real file system: a small
// package holds the bundle of a class declared here, and each case sets its docs folder up first.
#include "bundle_shape.h"
#include "c74_min.h"
#include "standin/host.h"
#include "standin/paths.h"

#include "host_fixture.h"
#include "scratch_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace c74::min;

// The class whose page the cases below update. The expected page is rendered from these same
// declarations by new_page(), so changing a description here needs no change to the expectations;
// changing the class name does, because the messages and file names spell it out.
class pagetest : public object<pagetest> {
public:
    MIN_DESCRIPTION {"Tests the page."};
    MIN_TAGS {"testing"};
    MIN_AUTHOR {"Us"};
    MIN_RELATED {"tallyend"};

    inlet input {this, "(bang) Anything."};
    attribute<int> level {this, "level", 1, description {"A level."}};
    message<> bang {this, "bang", "Does nothing.", MIN_FUNCTION { return {}; }};
    message<> notify {this, "notify", MIN_FUNCTION { return {}; }};
};

// Only the flag matters here: the test hands this class straight to doc_generate, which must then
// write nothing although a docs folder stands ready.
class unpaged : public object<unpaged> {
public:
    MIN_DESCRIPTION {"Has no page."};
    MIN_TAGS {""};
    MIN_AUTHOR {""};
    MIN_RELATED {""};
    MIN_FLAGS {documentation_flags::do_not_generate};
};

// Expected on the output stream whenever an update sets about writing the page, including the
// cases where that write then fails and the old page stays.
const char* const announcement = "Updating Reference Page for class pagetest\n";
// Unlike anything the page writer produces, so reading the page back tells an untouched one from a
// rewritten one.
const char* const old_text = "an old page\n";

// The bundle's binary is dated external_date; pages are dated relative to it.
const timespec external_date {1'700'000'000, 500};

// Moves a date by less than a second, borrowing from the seconds when the nanoseconds fall below
// zero: {5, 0} shifted by -1 becomes {4, 999999999}. There is no carry upwards, so the sum must
// stay below 1'000'000'000; the offsets used here (-1, 0 and 1'000 on 500) give 499, 500 and
// 1'500.
timespec shifted(timespec t, long nanoseconds) {
    t.tv_nsec += nanoseconds;
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1'000'000'000;
        --t.tv_sec;
    }
    return t;
}

// Sets the access and the modification date alike. The ASSERT needs a void function and leaves
// only this one: after a failure the caller still runs on, with the test marked as failed.
void set_date(const fs::path& item, timespec date) {
    const timespec both[2] {date, date};
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), both, 0), 0) << item;
}

// What stands in the docs folder before the update. The three page states differ from the
// external's date by nanoseconds only; folder_at_page puts a directory under the page's own name,
// so that the page is due but cannot be written.
enum class docs_before { missing, empty, page_older, page_equal, page_newer, folder_at_page };
// Here absent means that no regular file is at the page's path; a directory may still be there.
enum class page_after { absent, old, rewritten };

struct update_case : named_case {
    docs_before before;
    bool announced;
    std::string error;  // after "DOC UPDATE ERROR: <page>: "; empty for none
    page_after page;
};

// A small package holding the bundle, with a docs folder of its own for each case.
class docs_folder : public host_test {
public:
    // Runs once for each suite built on this fixture, and each run puts a new folder in root. The
    // cases of a suite therefore share one package, and SetUp has to undo what the previous case
    // left in it.
    static void SetUpTestSuite() {
        root = new_scratch_folder("refpage_update");
        fs::create_directories(standin::bundle_folder((root / "externals").string(), "pagetest"));
        // Plain text is enough for the binary: pagetest is compiled into this test, and the cases
        // depend on the date of this file, not on its content.
        std::ofstream(standin::bundle_module((root / "externals").string(), "pagetest")) << "not a module";
        standin::add_search_path((root / "externals").string());
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

protected:
    // Removes the docs folder of the case before and dates the binary again, so that every case
    // starts from no docs folder and a known external date.
    void SetUp() override {
        host_test::SetUp();
        fs::remove_all(docs());
        set_date(standin::bundle_module((root / "externals").string(), "pagetest"), external_date);
    }
    // Clears planted path faults before the base class tears down, so that one a test did not use
    // up cannot strike a later test.
    void TearDown() override {
        standin::clear_path_faults();
        host_test::TearDown();
    }

    static fs::path docs() { return root / "docs"; }
    static fs::path page() { return docs() / "pagetest.maxref.xml"; }

    // Builds the starting state in the docs folder that SetUp removed. The date is set last,
    // because creating or writing the page would set it to the present; the unnamed stream is
    // closed at the end of its statement, so no later flush can change the date again.
    static void prepare(docs_before before) {
        if (before == docs_before::missing)
            return;
        fs::create_directory(docs());
        if (before == docs_before::empty)
            return;
        if (before == docs_before::folder_at_page)
            fs::create_directory(page());
        else
            std::ofstream(page()) << old_text;
        // With the external at 500 ns, an older page gets 499 ns, an equal one 500 and a newer one
        // 1'500, all within the same second. The folder case is dated as older too, so that the
        // update goes on to try the write.
        const long offset = before == docs_before::page_older ? -1 : before == docs_before::page_newer ? 1'000 : 0;
        set_date(page(), shifted(external_date, before == docs_before::folder_at_page ? -1 : offset));
    }

    // Runs the update as registration does, with what it printed.
    static std::pair<std::string, std::string> run_update() {
        // Takes no arguments, so that it can be handed as it is to with_files_cut_short. The pair
        // is the output stream's text first, then the error stream's.
        const pagetest prototype;
        std::ostringstream out, err;
        doc_update(prototype, "pagetest", "pagetest", out, err);
        return {out.str(), err.str()};
    }

    // The page as the writer gives it for a fresh pagetest. The tests here thus check when and how
    // a page is replaced; its wording is checked against literal text in the page_text tests.
    static std::string new_page() { return refpage::page_text(doc_items(pagetest {}, "pagetest")); }

    // Counts from the real clock, unlike external_date, which is fixed: the age of a partial file
    // is judged against the present, the page against the external.
    static timespec seconds_ago(long age) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec -= age;
        return now;
    }

    static inline fs::path root;
};

class update : public docs_folder, public testing::WithParamInterface<update_case> {};

TEST_P(update, writes_the_page_only_when_it_is_missing_or_older_than_the_external) {
    const auto& c = GetParam();
    prepare(c.before);
    const auto [out, err] = run_update();
    EXPECT_EQ(out, c.announced ? announcement : "");
    EXPECT_EQ(err, c.error.empty() ? "" : "DOC UPDATE ERROR: " + page().string() + ": " + c.error + "\n");
    switch (c.page) {
    case page_after::absent:
        // Not fs::exists: in the case that expects this, the directory put at the page's path is
        // still allowed to be there.
        EXPECT_FALSE(fs::is_regular_file(page()));
        break;
    case page_after::old:
        EXPECT_EQ(read_file(page()), old_text);
        break;
    case page_after::rewritten:
        EXPECT_EQ(read_file(page()), new_page());
        break;
    }
    // Checked after failures as well as successes: neither may leave a partial file in the docs
    // folder.
    EXPECT_THAT(left_beside(docs(), page()), testing::IsEmpty());
}

// The boundary lies at equality: a page dated exactly as the external is current, and one
// nanosecond less makes it stale. A comparison in whole seconds would fail the first of these
// rows, since both dates have the same seconds.
INSTANTIATE_TEST_SUITE_P(
    refpage, update,
    testing::Values(
        update_case{"no_docs_folder_is_created_then_written", docs_before::missing, true, "", page_after::rewritten},
        update_case{"no_page", docs_before::empty, true, "", page_after::rewritten},
        update_case{"page_one_nanosecond_older", docs_before::page_older, true, "", page_after::rewritten},
        update_case{"page_dated_as_the_external", docs_before::page_equal, false, "", page_after::old},
        update_case{"page_newer", docs_before::page_newer, false, "", page_after::old},
        update_case{"folder_where_the_page_should_be", docs_before::folder_at_page, true,
                    "cannot open it for writing: Is a directory", page_after::absent}),
    case_name{});

// A TEST_F on a parameterized fixture works as long as it does not call GetParam, which has no
// value here. The old page must survive because the new text goes to a partial file first and only
// a complete one takes the page's place.
TEST_F(update, a_write_cut_short_keeps_the_old_page_and_leaves_no_partial_file) {
    prepare(docs_before::page_older);
    const auto [out, err] = with_files_cut_short(run_update);

    EXPECT_EQ(out, announcement);
    EXPECT_EQ(err, "DOC UPDATE ERROR: " + page().string() +
                       ": cannot write its new text, so it is left as it was: File too large\n");
    EXPECT_EQ(read_file(page()), old_text);
    struct stat st {};
    ASSERT_EQ(::stat(page().c_str(), &st), 0);
    // The page must still be older than the external, or the next update would take the old text
    // for current and not try again. Whole nanoseconds since 1970 are about 1.7e18 here, which
    // fits a long long.
    EXPECT_LT(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
              external_date.tv_sec * 1'000'000'000LL + external_date.tv_nsec);
    EXPECT_THAT(left_beside(docs(), page()), testing::IsEmpty());
}

// A file in the docs folder before an update that rewrites the page, and whether it stays.
struct beside_case : named_case {
    std::string file;  // in the docs folder
    bool folder;
    long age_seconds;  // how long before the update it was last written
    bool kept;
};

class beside_the_page : public docs_folder, public testing::WithParamInterface<beside_case> {};

// An item goes only if it has this page's partial name, is a file and has been left for long
// enough. The rows fix the age limit only loosely: five seconds old stays, an hour old goes.
TEST_P(beside_the_page, a_rewrite_removes_only_its_own_abandoned_partial_files) {
    const auto& c = GetParam();
    prepare(docs_before::page_older);
    const fs::path item = docs() / c.file;
    if (c.folder)
        fs::create_directory(item);
    else
        std::ofstream(item) << "<?xml version='1.0'";
    // Dated after it is created, since creating it sets the present date.
    set_date(item, seconds_ago(c.age_seconds));

    const auto [out, err] = run_update();
    EXPECT_EQ(out, announcement);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(page()), new_page());
    EXPECT_EQ(fs::exists(item), c.kept);
    // A kept item may itself be listed here, so the list need not be empty; anything else in it
    // would come from this rewrite.
    for (const auto& left : left_beside(docs(), page()))
        EXPECT_EQ(left, item) << "the rewrite left its own partial file";
}

INSTANTIATE_TEST_SUITE_P(
    refpage, beside_the_page,
    testing::Values(
        beside_case {"own_partial_file_of_a_killed_writer", "pagetest.maxref.xml.partial-2", false, 3600, false},
        beside_case {"own_partial_file_in_the_last_slot", "pagetest.maxref.xml.partial-8", false, 3600, false},
        beside_case {"own_partial_file_being_written", "pagetest.maxref.xml.partial-1", false, 0, true},
        beside_case {"own_partial_file_written_a_few_seconds_ago", "pagetest.maxref.xml.partial-3", false, 5, true},
        beside_case {"folder_named_as_a_partial_file", "pagetest.maxref.xml.partial-4", true, 3600, true},
        beside_case {"partial_file_of_another_class", "other.maxref.xml.partial-2", false, 3600, true},
        beside_case {"page_of_another_class", "other.maxref.xml", false, 3600, true},
        beside_case {"another_file", "notes.txt", false, 3600, true}),
    case_name {});

// The partial files have just been written and so count as in use, which leaves no slot to write
// to. Slots are numbered from 1 up to and including partial_slots; the expected message spells out
// 8, so changing that constant means changing the text here.
TEST_F(update, with_every_partial_file_in_use_the_page_is_left_as_it_was) {
    prepare(docs_before::page_older);
    std::vector<fs::path> in_use;
    for (int slot = 1; slot <= refpage::partial_slots; ++slot) {
        in_use.push_back(refpage::partial_path(page().string(), slot));
        std::ofstream(in_use.back()) << "<?xml";
    }
    const auto [out, err] = run_update();
    EXPECT_EQ(out, announcement);
    EXPECT_EQ(err, "DOC UPDATE ERROR: " + page().string() +
                       ": cannot create its new text beside it: all 8 of its partial files exist\n");
    EXPECT_EQ(read_file(page()), old_text);
    // Content is compared, not just existence: a writer that opened a slot already taken would
    // have cut it short or replaced it.
    for (const auto& partial : in_use)
        EXPECT_EQ(read_file(partial), "<?xml") << partial;
}

// The page's partial slots before a rewrite: each free, stale (left an hour ago by a writer killed
// before its move) or young (a writer at work).
enum class slot { free, stale, young };

struct slots_case : named_case {
    std::vector<slot> slots;  // slot 1 first
    bool rewritten;
};

class partial_slots : public docs_folder, public testing::WithParamInterface<slots_case> {};

// Afterwards only the young slots may exist: stale ones are deleted, and the slot used for the new
// text is gone once it has become the page. With seven stale and one young, clearing frees seven
// slots, so the rewrite succeeds; with eight young there is nothing to clear and the old page
// stays.
TEST_P(partial_slots, a_rewrite_clears_the_stale_ones_first_and_never_a_young_one) {
    const auto& c = GetParam();
    prepare(docs_before::page_older);
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        if (c.slots[i] == slot::free)
            continue;
        const fs::path partial = refpage::partial_path(page().string(), static_cast<int>(i) + 1);
        std::ofstream(partial) << "<?xml";
        set_date(partial, seconds_ago(c.slots[i] == slot::stale ? 3600 : 0));
    }

    const auto [out, err] = run_update();
    EXPECT_EQ(out, announcement);
    EXPECT_EQ(err, c.rewritten ? "" : "DOC UPDATE ERROR: " + page().string() +
                                          ": cannot create its new text beside it: all 8 of its partial files exist\n");
    EXPECT_EQ(read_file(page()), c.rewritten ? new_page() : old_text);
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        const fs::path partial = refpage::partial_path(page().string(), static_cast<int>(i) + 1);
        EXPECT_EQ(fs::exists(partial), c.slots[i] == slot::young) << partial;
    }
    // The helper file used to learn the present date must be gone too, whether or not the page was
    // rewritten.
    EXPECT_FALSE(fs::exists(page().string() + ".partial-now"));
}

constexpr slot free_ = slot::free, stale = slot::stale, young = slot::young;

INSTANTIATE_TEST_SUITE_P(
    refpage, partial_slots,
    testing::Values(
        slots_case {{"all_free"}, {free_, free_, free_, free_, free_, free_, free_, free_}, true},
        slots_case {{"some_stale"}, {stale, free_, stale, free_, free_, free_, free_, free_}, true},
        // Kills at the wrong moments, or files made by hand: no slot is free until the stale go.
        slots_case {{"all_stale"}, {stale, stale, stale, stale, stale, stale, stale, stale}, true},
        slots_case {{"all_taken_one_young"}, {stale, stale, stale, young, stale, stale, stale, stale}, true},
        slots_case {{"all_young"}, {young, young, young, young, young, young, young, young}, false}),
    case_name {});

// The file that gives the date for now is made anew: a link left in its place writes nothing.
TEST_F(update, recovering_its_partial_slots_writes_through_no_link) {
    // All slots are made stale, so the update has to clear some before it can write, and for that
    // it needs the file that gives the present date. Opening that name through the link would
    // overwrite "keep".
    prepare(docs_before::page_older);
    for (int slot = 1; slot <= refpage::partial_slots; ++slot) {
        const std::string partial = refpage::partial_path(page().string(), slot);
        std::ofstream(partial) << "<?xml";
        set_date(partial, seconds_ago(3600));
    }
    const fs::path elsewhere = root / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    fs::create_symlink(elsewhere, page().string() + ".partial-now");

    const auto [out, err] = run_update();
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(page()), new_page());
    EXPECT_EQ(read_file(elsewhere), "keep");
    EXPECT_THAT(left_beside(docs(), page()), testing::IsEmpty());
    // This file lies in root, outside the docs folder that SetUp clears, so the test removes it
    // itself.
    fs::remove(elsewhere);
}

TEST_F(update, a_docs_folder_without_an_absolute_path_writes_nowhere) {
    prepare(docs_before::empty);
    // Makes the host's path conversion fail. If the empty folder name were used regardless, "" +
    // "/" + the page's name would point at the root of the file system, which is why that place is
    // checked below. The error comes without the announcement, and names the page without a
    // folder.
    ASSERT_TRUE(standin::fail_path_call("path_toabsolutesystempath", 2));
    const auto [out, err] = run_update();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "DOC UPDATE ERROR: pagetest.maxref.xml: the host gives no absolute path of the docs folder " +
                       docs().string() + "\n");
    EXPECT_FALSE(fs::exists(fs::path("/") / "pagetest.maxref.xml"));
    EXPECT_FALSE(fs::exists(page()));
}

// Holds the cost of the usual case, where the page is up to date, to exact counts, so one extra
// lookup fails the test. The counters are reset after prepare, to leave only the update's own
// calls.
TEST_F(update, a_current_page_costs_three_lookups_and_two_date_queries) {
    prepare(docs_before::page_equal);
    standin::reset_path_call_counts();
    const auto [out, err] = run_update();
    EXPECT_EQ(out + err, "");
    const auto counts = standin::path_call_counts();
    // A call that was not made has no entry in the map and counts as 0.
    const auto count = [&](const char* call) {
        const auto it = counts.find(call);
        return it == counts.end() ? 0 : it->second;
    };
    EXPECT_EQ(count("locatefile_extended"), 3);
    // The two date functions are added up: the total is fixed, not which of them is used for the
    // page and which for the external.
    EXPECT_EQ(count("path_getfilemoddate") + count("path_getmoddate"), 2);
    EXPECT_EQ(count("path_createfolder"), 0);
    EXPECT_EQ(read_file(page()), old_text);
}

// Calls doc_generate directly, without the date check of an update. The docs folder exists and is
// empty, so a page written in spite of the flag would show up in it.
TEST_F(update, a_class_that_asks_for_no_page_gets_none) {
    prepare(docs_before::empty);
    std::ostringstream out;
    doc_generate(unpaged {}, page().string(), "unpaged", out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(fs::is_empty(docs()));
}

// Asking to create something that may be a file must throw. Without an exception, ADD_FAILURE
// reports it; an exception not derived from std::runtime_error leaves the test body and fails it
// as well.
TEST(layer_path, creates_folders_only) {
    try {
        path {"/tmp/anything", path::filetype::any, true};
        ADD_FAILURE() << "a file was allowed to be created";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can only create folders, not files");
    }
}

}  // namespace
