// The layout check on small patches that each break one of its rules (tests/layout/), and the
// pictures drawn of a patch with a subpatcher.
#include "standin/console.h"
#include "maxplayer/patch_drawing.h"

#include "host_fixture.h"
#include "scratch_files.h"
#include "test_paths.h"

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const fs::path layouts = fs::path(test_paths::source_dir) / "tests" / "layout";

maxplayer::patch read(const std::string& name) {
    auto read = maxplayer::read_patch((layouts / (name + ".maxpat")).string());
    if (const auto* error = std::get_if<maxplayer::patch_error>(&read))
        throw std::runtime_error(error->describe());
    return std::get<maxplayer::patch>(std::move(read));
}

struct layout_case : named_case {
    std::string tab;                 // of the one finding; unused when the patch passes
    std::vector<std::string> boxes;  // the boxes the finding names, none when the patch passes
    std::string what;                // words of what it says
};

class layout_check : public testing::TestWithParam<layout_case> {};

TEST_P(layout_check, finds_the_one_broken_rule_and_names_its_tab_and_boxes) {
    const auto& c = GetParam();
    const std::string file = "layout/" + c.name + ".maxpat";
    const auto findings = maxplayer::check_layout(read(c.name), file);
    if (c.what.empty()) {
        EXPECT_TRUE(findings.empty()) << findings.front().describe();
        return;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].tab, c.tab);
    EXPECT_EQ(findings[0].boxes, c.boxes);
    EXPECT_THAT(findings[0].describe(), HasSubstr(c.what));
    EXPECT_THAT(findings[0].describe(), HasSubstr(file + ": "));
    for (const auto& box : c.boxes)
        EXPECT_THAT(findings[0].describe(), HasSubstr(box));
}

TEST_P(layout_check, as_a_command_exits_1_with_its_findings_and_0_when_clean) {
    const auto& c = GetParam();
    std::ostringstream out, err;
    const int status = maxplayer::check_layout_command({(layouts / (c.name + ".maxpat")).string()}, out, err);
    EXPECT_EQ(status, c.what.empty() ? 0 : 1);
    EXPECT_EQ(out.str().empty(), c.what.empty()) << out.str();
    EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    rules, layout_check,
    testing::Values(
        // Boxes edge to edge, cords leaving a box's bottom edge beside another, a subpatcher's tab,
        // and toggle, button and number shapes with no text.
        layout_case{"clean", "", {}, ""},
        layout_case{"overlap", "", {"obj-1", "obj-2"}, "overlap by 20 x 12 px"},
        layout_case{"overlap_in_a_tab", "inner", {"obj-1", "obj-2"}, "tab inner: boxes obj-1"},
        layout_case{"outside", "", {"obj-1"}, "reaches past the 300 x 200 px window: its right edge by 20 px"},
        layout_case{"no_window", "", {}, "saves no window rect"},
        layout_case{"text_too_wide", "", {"obj-1"}, "its box is 110 px wide"},
        // The same box at the font size its file saves, 8, fits.
        layout_case{"small_font", "", {}, ""},
        layout_case{"comment_too_tall", "", {"obj-1"}, "wraps to 5 lines"},
        layout_case{"cord_through", "", {"obj-1", "obj-3", "obj-2"}, "passes through obj-2 [print c]"}),
    case_name{});

// Patches of many findings, each with the whole report it gives kept beside it: long comments
// wrapped at many widths and font sizes, and findings of every rule, from boxes of many sizes
// and cords across them, in their order, past the most a tab shows.
class layout_report : public testing::TestWithParam<std::string> {};

TEST_P(layout_report, is_the_one_kept_beside_the_patch) {
    const std::string name = GetParam();
    const std::string file = "tests/layout/" + name + ".maxpat";
    std::string report;
    for (const auto& finding : maxplayer::check_layout(read(name), file))
        report += standin::printable(finding.describe()) + "\n";
    EXPECT_EQ(report, read_file(layouts / (name + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(kept, layout_report, testing::Values("long_comments", "many_findings"),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// A pile of boxes at one place, every pair of them overlapping: a tab shows its first findings in
// order, then how many more it found, and the tab after it shows its own.
TEST(layout_findings, of_a_tab_show_the_first_in_order_then_count_the_rest) {
    const auto pile = [](long boxes) {
        std::string text;
        for (long i = 1; i <= boxes; ++i)
            text += (i > 1 ? ", " : "") + std::string(R"({"box": {"id": "obj-)") + std::to_string(i) +
                    R"(", "maxclass": "newobj", "text": "t b", "patching_rect": [10, 10, 40, 20]}})";
        return text;
    };
    const long piled = 1000;
    const std::string text = R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + pile(piled) +
                             R"(, {"box": {"id": "sub", "maxclass": "newobj", "text": "p inner", "patching_rect": [10, 100, 80, 20],
                                 "patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + pile(3) + "], \"lines\": []}}}], \"lines\": []}}";
    auto parsed = maxplayer::parse_patch(text, "pile.maxpat");
    ASSERT_TRUE(std::holds_alternative<maxplayer::patch>(parsed)) << std::get<maxplayer::patch_error>(parsed).describe();
    const auto findings = maxplayer::check_layout(std::get<maxplayer::patch>(parsed), "pile.maxpat");

    ASSERT_EQ(findings.size(), 101u + 3u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(findings[i].boxes, (std::vector<std::string>{"obj-1", "obj-" + std::to_string(i + 2)}));
    EXPECT_EQ(findings[100].describe(),
              "pile.maxpat: top patcher: ... and " + std::to_string(piled * (piled - 1) / 2 - 100) + " more findings in this tab");
    EXPECT_TRUE(findings[100].boxes.empty());
    const std::vector<std::vector<std::string>> inner{{"obj-1", "obj-2"}, {"obj-1", "obj-3"}, {"obj-2", "obj-3"}};
    for (std::size_t i = 0; i < inner.size(); ++i) {
        EXPECT_EQ(findings[101 + i].tab, "inner");
        EXPECT_EQ(findings[101 + i].boxes, inner[i]);
    }
}

TEST(layout_command, names_a_file_it_cannot_read) {
    std::ostringstream out, err;
    EXPECT_EQ(maxplayer::check_layout_command({(layouts / "missing.maxpat").string()}, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("missing.maxpat: cannot read the file"));
}

TEST(tabs, are_the_top_patcher_then_each_subpatcher_by_name) {
    const auto p = read("clean");
    const auto tabs = maxplayer::tabs_of(p);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].name, "");
    EXPECT_EQ(tabs[0].patcher, &p);
    EXPECT_EQ(tabs[1].name, "inner");
    EXPECT_EQ(tabs[1].patcher, p.boxes[4].subpatch.get());
}

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The share of the picture's pixels that differ from its top left one, the canvas.
double drawn_share(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Its colour, without the byte RGB24 leaves unused.
    const auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffffu;
    };
    long drawn = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            drawn += pixel(x, y) != pixel(0, 0);
    return static_cast<double>(drawn) / (width * height);
}

class drawing : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder = new_scratch_folder("patch_drawing");
};

TEST_F(drawing, writes_a_png_and_an_svg_of_each_patcher_and_tab_at_its_window_size) {
    std::set<std::string> taken;
    const auto drawn = maxplayer::draw_patch(read("clean"), "layout/clean.maxpat", (folder / "pictures").string(), taken);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(drawn)) << std::get<std::string>(drawn);
    const auto& written = std::get<std::vector<std::string>>(drawn);
    const std::string base = (folder / "pictures").string() + "/";
    EXPECT_EQ(written, (std::vector<std::string>{base + "clean.png", base + "clean.svg", base + "clean-inner.png",
                                                 base + "clean-inner.svg"}));
    struct picture {
        std::string name;
        int width, height;
    };
    for (const auto& [name, width, height] : {picture{"clean", 300, 200}, picture{"clean-inner", 200, 120}}) {
        SCOPED_TRACE(name);
        surface_ptr png(cairo_image_surface_create_from_png((base + name + ".png").c_str()), &cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png.get()), width);
        EXPECT_EQ(cairo_image_surface_get_height(png.get()), height);
        // Boxes, text and cords cover more than a few pixels, and not the whole canvas.
        const double share = drawn_share(png.get());
        EXPECT_GT(share, 0.01);
        EXPECT_LT(share, 0.5);
        const std::string size = "width=\"" + std::to_string(width) + "px\" height=\"" + std::to_string(height) + "px\"";
        EXPECT_THAT(read_file(base + name + ".svg"), HasSubstr(size));
    }
}

TEST_F(drawing, says_which_file_it_cannot_write) {
    std::ofstream(folder / "taken") << "a file where the folder would go";
    std::ostringstream out, err;
    EXPECT_EQ(maxplayer::draw_command({(layouts / "clean.maxpat").string()}, (folder / "taken").string(), out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("taken"));
    EXPECT_EQ(out.str(), "");
}

// A patch of two subpatcher boxes, whose tabs are named first and second.
std::string two_tabs(const std::string& first, const std::string& second) {
    const auto tab = [](const std::string& id, const std::string& name) {
        return R"({"box": {"id": ")" + id + R"(", "maxclass": "newobj", "text": "p )" + name +
               R"(", "numinlets": 0, "numoutlets": 0, "patching_rect": [20, )" + (id == "obj-1" ? "20" : "60") +
               R"(, 80, 22], "patcher": {"rect": [0, 0, 100, 80], "boxes": [], "lines": []}}})";
    };
    return R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)" + tab("obj-1", first) + ", " + tab("obj-2", second) +
           R"(], "lines": []}})";
}

// Every tab gets a picture of its own, or the run is refused before one is drawn over another.
struct collision_case : named_case {
    std::vector<std::pair<std::string, std::string>> files;  // folder under the scratch folder, then text
    std::string refused;                                     // words of the refusal
};

class picture_names : public drawing, public testing::WithParamInterface<collision_case> {};

TEST_P(picture_names, that_would_overwrite_each_other_refuse_the_run) {
    const auto& c = GetParam();
    std::vector<std::string> files;
    for (const auto& [where, text] : c.files) {
        fs::create_directories(folder / where);
        files.push_back((folder / where / "same.maxpat").string());
        std::ofstream(files.back()) << text;
    }
    std::ostringstream out, err;
    EXPECT_EQ(maxplayer::draw_command(files, (folder / "pictures").string(), out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr(c.refused));
    // The refused file drew nothing: each picture written is listed once.
    std::set<std::string> listed;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(listed.insert(line).second) << line;
}

INSTANTIATE_TEST_SUITE_P(
    drawn, picture_names,
    testing::Values(
        collision_case{{"tabs_that_come_out_the_same"}, {{"one", two_tabs("a_b", "a/b")}},
                       "same.maxpat: tab a/b: its picture "},
        collision_case{{"two_tabs_of_one_name"}, {{"one", two_tabs("twice", "twice")}}, "same.maxpat: tab twice: its picture "},
        collision_case{{"two_files_of_one_name"}, {{"one", two_tabs("x", "y")}, {"two", two_tabs("x", "y")}},
                       "two/same.maxpat: the top patcher: its picture "}),
    case_name{});

// A picture that cannot be written whole leaves the old one as it was, and says why.
TEST_F(drawing, a_picture_cut_short_leaves_the_old_one_and_gives_the_reason) {
    const fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    std::ofstream(pictures / "clean.png") << "the old picture";
    std::set<std::string> taken;
    const auto drawn = with_files_cut_short(
        [&] { return maxplayer::draw_patch(read("clean"), "layout/clean.maxpat", pictures.string(), taken); });

    ASSERT_TRUE(std::holds_alternative<std::string>(drawn));
    EXPECT_THAT(std::get<std::string>(drawn), HasSubstr("cannot write " + (pictures / "clean.png").string()));
    EXPECT_THAT(std::get<std::string>(drawn), HasSubstr("File too large"));
    EXPECT_EQ(read_file(pictures / "clean.png"), "the old picture");
    EXPECT_FALSE(fs::exists(pictures / "clean.png.partial"));
}

// Sizes no picture holds, checked as numbers before any becomes a pixel count or reaches the
// drawing library: the drawing refuses the tab with the reason, and the layout check names a font
// size a box cannot show.
struct size_case : named_case {
    std::string window;    // the patcher's width and height
    std::string fontsize;  // of its one box
    std::string refused;   // words of the drawing's refusal
    bool font_finding;
};

class sizes : public drawing, public testing::WithParamInterface<size_case> {};

TEST_P(sizes, past_what_a_picture_holds_are_refused_with_the_reason) {
    const auto& c = GetParam();
    const fs::path file = folder / "sizes.maxpat";
    std::ofstream(file) << R"({"patcher": {"rect": [0, 0, )" << c.window
                        << R"(], "boxes": [{"box": {"id": "obj-1", "maxclass": "newobj", "text": "print a",
                           "numinlets": 1, "numoutlets": 0, "patching_rect": [20, 20, 110, 22], "fontsize": )"
                        << c.fontsize << "}}], \"lines\": []}}";
    auto read = maxplayer::read_patch(file.string());
    ASSERT_TRUE(std::holds_alternative<maxplayer::patch>(read)) << std::get<maxplayer::patch_error>(read).describe();
    const auto& p = std::get<maxplayer::patch>(read);

    std::set<std::string> taken;
    const auto drawn = maxplayer::draw_patch(p, "sizes.maxpat", (folder / "pictures").string(), taken);
    ASSERT_TRUE(std::holds_alternative<std::string>(drawn));
    EXPECT_THAT(std::get<std::string>(drawn), HasSubstr("sizes.maxpat: the top patcher: " + c.refused));
    bool font_named = false;
    for (const auto& finding : maxplayer::check_layout(p, "sizes.maxpat"))
        font_named = font_named || finding.describe().find("has a font size of " + c.fontsize) != std::string::npos;
    EXPECT_EQ(font_named, c.font_finding);
}

INSTANTIATE_TEST_SUITE_P(
    drawn, sizes,
    testing::Values(size_case{{"window_of_1e308"}, "1e308, 200", "12", "a window of 1e+308 x 200 px cannot be drawn", false},
                    size_case{{"window_of_minus_1e308"}, "300, -1e308", "12", "a window of 300 x -1e+308 px cannot be drawn", false},
                    // Within a surface's sides, but 4 GB of pixels from a patch of a few bytes.
                    size_case{{"window_of_the_widest_sides"}, "32767, 32767", "12",
                              "a window of 3.277e+04 x 3.277e+04 px cannot be drawn: a picture is 1 to 32767 px a side "
                              "and 67108864 px at most", false},
                    size_case{{"font_of_0"}, "300, 200", "0", "box obj-1 [print a]: a font size of 0 px cannot be drawn", true},
                    size_case{{"font_of_minus_12"}, "300, 200", "-12", "box obj-1 [print a]: a font size of -12 px cannot be drawn", true},
                    size_case{{"font_of_1e308"}, "300, 200", "1e+308", "box obj-1 [print a]: a font size of 1e+308 px cannot be drawn", true},
                    size_case{{"font_of_a_million"}, "300, 200", "1e+06", "box obj-1 [print a]: a font size of 1e+06 px cannot be drawn", true}),
    case_name{});

}  // namespace
