// The layout check inside Pd (layoutcheck) on small patches that each break one of its rules
// (tests/pd/layout/), measured by the rects Pd itself gives their boxes.
#include "pd_process.h"
#include "test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct layout_case {
    std::string name;  // of the patch in tests/pd/layout/
    std::string what;  // words of its one finding; "" when the patch passes
};

std::ostream& operator<<(std::ostream& out, const layout_case& c) { return out << c.name; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class pd_layout : public testing::TestWithParam<layout_case> {};

TEST_P(pd_layout, finds_the_one_broken_rule_by_pds_own_rects_and_exits_1) {
    const auto& c = GetParam();
    const std::string file = (fs::path(test_paths::source_dir) / "tests" / "pd" / "layout" / (c.name + ".pd")).string();
    const auto run = run_pd_with(new_work_folder("layout_" + c.name),
                                 {"-path", pd_test_paths::test_externals_dir, "-lib", "layoutcheck", "-send",
                                  "layoutcheck check " + file});
    const auto findings = lines_of(run.out);
    if (c.what.empty()) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(findings, std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(run.exit_code, 1) << run.err;
    ASSERT_EQ(findings.size(), 1u) << run.out;
    EXPECT_THAT(findings[0], HasSubstr(file + ": " + c.what));
}

INSTANTIATE_TEST_SUITE_P(
    rules, pd_layout,
    testing::Values(
        // A cord beside the box it passes, a comment wrapped at Pd's sixty characters beside the
        // boxes, numbers Pd shows in six digits that read back as themselves, and a subpatcher.
        layout_case{"clean", ""},
        // The comment is one line in the file and two in Pd, whose second line covers the box.
        layout_case{"overlap", "top patcher: boxes 0 [a comment long enough to...] and 1 [bang] overlap by 32 x 5 px"},
        layout_case{"overlap_in_a_subpatch", "tab inner: boxes 0 [bang] and 1 [stop] overlap by 12 x 11 px"},
        layout_case{"outside", "top patcher: box 0 [startframe 1] reaches past the 200 x 150 px window: its right edge by 38 px"},
        layout_case{"number_shown_otherwise", "top patcher: the text of 0 [max 1.67772e+07] shows the number 16777216 as 1.67772e+07"},
        layout_case{"cord_through", "top patcher: the cord from outlet 0 of 0 [bang] to inlet 0 of 2 [print end] passes "
                                    "through 1 [print in-the-way]"},
        layout_case{"not_made", "top patcher: the object 0 [no-such-object-here] could not be made"},
        layout_case{"missing", "cannot be opened"}),
    [](const testing::TestParamInfo<layout_case>& param) { return param.param.name; });

// Sixteen boxes at one place, every pair of them overlapping, and a subpatcher of its own two: a
// window shows its first findings in order, then how many more it has, and the window after it
// shows its own.
TEST(pd_layout_findings, of_a_window_show_the_first_in_order_then_count_the_rest) {
    const std::string file = (fs::path(test_paths::source_dir) / "tests" / "pd" / "layout" / "many_overlaps.pd").string();
    const auto run = run_pd_with(new_work_folder("layout_many_overlaps"),
                                 {"-path", pd_test_paths::test_externals_dir, "-lib", "layoutcheck", "-send",
                                  "layoutcheck check " + file});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const auto findings = lines_of(run.out);
    ASSERT_EQ(findings.size(), 102u) << run.out;
    EXPECT_THAT(findings[0], HasSubstr(file + ": top patcher: boxes 0 [bang] and 1 [bang] overlap by "));
    EXPECT_THAT(findings[99], HasSubstr(file + ": top patcher: boxes 9 [bang] and 10 [bang] overlap by "));
    EXPECT_EQ(findings[100], file + ": top patcher: ... and 20 more findings in this tab");
    EXPECT_THAT(findings[101], HasSubstr(file + ": tab inner: boxes 0 [bang] and 1 [stop] overlap by "));
}

}  // namespace
