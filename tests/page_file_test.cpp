// The page writer's file operations on the machine's file system, as each target has them: a page
// is written byte for byte and replaces the one there whole, its partial file is claimed by one
// writer only, names are UTF-8, and paths split at the target's separators.
#include "file_system.h"
#include "page_file.h"

#include "host_fixture.h"
#include "scratch_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// Names as the host's path API gives them, and back.
fs::path from_utf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A page's lines, with the line feeds that a text-mode write would turn into two bytes.
const std::string new_text = "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n\n\n<c74object name='x'>\n\t<digest>Zo\xC3\xAB</digest>\n</c74object>\n";
const std::string old_text = "an old page, longer than the new one, with a line end of two bytes\r\n" + std::string(200, '.') + "\n";

// A new folder of the test's own, removed after it.
class scratch : public testing::Test {
protected:
    void SetUp() override { folder = new_scratch_folder("page_file"); }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

enum class before { none, page, page_held_open };

struct write_case : named_case {
    std::string docs;  // the folder's name, UTF-8
    before there;
    std::string error;  // what the write raises; empty for none
};

class write_whole : public scratch, public testing::WithParamInterface<write_case> {};

TEST_P(write_whole, writes_the_page_byte_for_byte_in_place_of_the_old_one) {
    const auto& c = GetParam();
    const fs::path docs = folder / from_utf8(c.docs);
    fs::create_directory(docs);
    const fs::path file = docs / "x.maxref.xml";
    if (c.there != before::none)
        std::ofstream(file, std::ios::binary) << old_text;
    // A reader that holds the page open, as another program's handle would: on Windows it shares
    // neither writing nor deletion.
    std::ifstream reader;
    if (c.there == before::page_held_open)
        reader.open(file, std::ios::binary);

    std::string raised;
    try {
        refpage::write_whole_file(utf8(file), new_text);
    } catch (const std::runtime_error& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, c.error);
    reader.close();

    EXPECT_EQ(read_file(file), c.error.empty() ? new_text : old_text);
    EXPECT_THAT(left_beside(docs, file), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    file, write_whole,
    testing::Values(write_case{"new_page", "docs", before::none, ""},
                    write_case{"existing_page", "docs", before::page, ""},
                    write_case{"folder_named_in_utf8", "Zo\xC3\xAB \xE6\x96\x87\xE6\x9B\xB8", before::page, ""},
                    write_case{"page_held_open_by_a_reader", "docs", before::page_held_open,
                               windows ? "cannot move its new text into place, so it is left as it was: Permission denied" : ""}),
    case_name{});

TEST_F(scratch, a_new_file_is_made_by_one_call_only) {
    const std::string made = utf8(folder / "x.partial-1");
    std::FILE* first = refpage::files::create_new(made);
    ASSERT_NE(first, nullptr);
    errno = 0;
    EXPECT_EQ(refpage::files::create_new(made), nullptr);
    EXPECT_EQ(errno, EEXIST);
    std::fclose(first);
    EXPECT_EQ(refpage::files::create_new(made), nullptr) << "a file another writer closed is still its own";
    EXPECT_TRUE(refpage::files::remove(made));
    EXPECT_FALSE(refpage::files::remove(made));
}

struct parent_case : named_case {
    std::string path;
    std::string parent;  // empty for none
};

class parent_folder : public testing::TestWithParam<parent_case> {};

TEST_P(parent_folder, splits_at_the_last_separator_and_keeps_the_root) {
    EXPECT_EQ(refpage::files::parent_folder(GetParam().path), GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(
    path, parent_folder,
    testing::Values(parent_case{"nested", "/a/b/c.mxo", "/a/b"}, parent_case{"under_the_root", "/a", "/"},
                    parent_case{"no_separator", "a", ""},
                    // A backslash is a character of a name on POSIX, a separator on Windows.
                    parent_case{"backslash", "/a\\b", windows ? "/a" : "/"},
                    parent_case{"drive_nested", "C:\\pkg\\externals", windows ? "C:\\pkg" : ""},
                    parent_case{"drive_root", "C:\\pkg", windows ? "C:\\" : ""},
                    parent_case{"drive_mixed_separators", "C:/pkg\\externals/x.mxe64", "C:/pkg\\externals"},
                    parent_case{"drive_relative", "C:pkg", ""}),
    case_name{});

}  // namespace
