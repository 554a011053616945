// Patches drawn with cairo as the host's editor shows them, and their layout checked against the
// same geometry and the same font metrics.
#include "maxplayer/patch_drawing.h"

#include "standin/console.h"
#include "name_table.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace maxplayer {

namespace {

constexpr const char* font_family = "DejaVu Sans";  // fonts-dejavu-core: the same metrics on every machine
constexpr double box_padding = 4;      // between a framed box's left or right edge and its text
constexpr double comment_padding = 2;  // around a comment's text, which has no frame
constexpr double port_width = 7;
constexpr double port_height = 3;
constexpr double canvas_margin = 15;   // around the boxes of a patcher that saves no window

using std::numbers::pi;

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A context whose text is laid out without hinting, so that the pictures of every kind and the
// layout check measure the same widths.
context_ptr context_on(cairo_surface_t* surface) {
    context_ptr cr(cairo_create(surface), &cairo_destroy);
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(cairo_font_options_create(),
                                                                                       &cairo_font_options_destroy);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr.get(), options.get());
    cairo_select_font_face(cr.get(), font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return cr;
}

// A context for measuring text only.
class measure {
public:
    measure() : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), &cairo_surface_destroy),
                cr_(context_on(surface_.get())) {}
    cairo_t* get() const { return cr_.get(); }

private:
    surface_ptr surface_;
    context_ptr cr_;
};

double line_height(cairo_t* cr) {
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.height;
}

// Widths of text at one font size, measured a character at a time: a text's width is its
// characters' advances added from its start, as the drawing library adds them, so a line that
// grows by a word adds the word's advances to its width instead of being measured again.
class text_metrics {
public:
    explicit text_metrics(cairo_t* cr) : cr_(cr) {}

    // The size the text is measured and drawn at.
    void set_size(double px) {
        cairo_set_font_size(cr_, px);
        if (px != size_) {
            size_ = px;
            ascii_.fill(unmeasured);
            advances_.clear();
        }
    }
    // The width of a line that is before px wide with text after it.
    double width(std::string_view text, double before = 0) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min(text.size() - i, utf8_length(static_cast<unsigned char>(text[i])));
            before += advance(text.substr(i, n));
            i += n;
        }
        return before;
    }

private:
    static std::size_t utf8_length(unsigned char lead) {
        return lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    }
    double advance(std::string_view character) {
        if (const auto c = static_cast<unsigned char>(character[0]); c < ascii_.size()) {
            if (ascii_[c] == unmeasured)
                ascii_[c] = measured(std::string(character));
            return ascii_[c];
        }
        const auto [it, added] = advances_.try_emplace(std::string(character), 0.0);
        if (added)
            it->second = measured(it->first);
        return it->second;
    }
    double measured(const std::string& character) const {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, character.c_str(), &extents);
        return extents.x_advance;
    }

    static constexpr double unmeasured = -1;
    cairo_t* cr_;
    double size_ = -1;
    std::array<double, 128> ascii_{};                   // by character, at size_
    std::unordered_map<std::string, double> advances_;  // the others
};

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool is_comment(const patch_box& box) { return box.maxclass == "comment"; }

// A line of a box's text and its width.
struct text_line {
    std::string text;
    double width;
};

// The lines a box shows at the metrics' size: a comment's words, split at blanks, wrapped at its
// width (a line of its own from each line of its text), any other box's text on one line.
std::vector<text_line> lines_of(text_metrics& metrics, const patch_box& box) {
    if (!is_comment(box))
        return box.text.empty() ? std::vector<text_line>{} : std::vector<text_line>{{box.text, metrics.width(box.text)}};
    const double room = box.rect.width - 2 * comment_padding;
    std::vector<text_line> lines;
    std::string_view rest(box.text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, end);
        text_line line{{}, 0};
        for (std::size_t i = 0; i < paragraph.size();) {
            if (is_blank(paragraph[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < paragraph.size() && !is_blank(paragraph[j]))
                ++j;
            const std::string_view word = paragraph.substr(i, j - i);
            i = j;
            const double longer = line.text.empty() ? metrics.width(word) : metrics.width(word, metrics.width(" ", line.width));
            if (!line.text.empty() && longer > room) {
                lines.push_back(std::move(line));
                line = {std::string(word), metrics.width(word)};
            } else {
                line.text += line.text.empty() ? "" : " ";
                line.text += word;
                line.width = longer;
            }
        }
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

double text_padding(const patch_box& box) { return is_comment(box) ? comment_padding : box_padding; }

// Where a port stands: the first at the box's left edge, the last at its right, the others spread
// evenly between.
double port_left(const patch_box& box, long index, long count) {
    if (count < 2)
        return box.rect.x;
    return box.rect.x + static_cast<double>(index) * (box.rect.width - port_width) / static_cast<double>(count - 1);
}

using point = layout_point;

// A cord leaves the middle of its outlet at the box's bottom edge and enters the middle of its
// inlet at the top edge.
point outlet_point(const patch_box& box, long outlet) {
    return {port_left(box, outlet, box.outlets.value_or(0)) + port_width / 2, box.rect.y + box.rect.height};
}
point inlet_point(const patch_box& box, long inlet) {
    return {port_left(box, inlet, box.inlets.value_or(0)) + port_width / 2, box.rect.y};
}

// The indices of the boxes at the two ends of each cord, in the order of the patcher's cords, found
// by id in one look over its boxes.
struct cord_ends {
    std::size_t from;
    std::size_t to;
};
std::vector<cord_ends> ends_of_cords(const patch& p) {
    name_table by_id(p.boxes.size());
    for (std::size_t i = 0; i < p.boxes.size(); ++i)
        by_id.insert(p.boxes[i].id, i);
    std::vector<cord_ends> ends;
    ends.reserve(p.cords.size());
    for (const auto& cord : p.cords)
        ends.push_back({by_id.find(cord.from).value(), by_id.find(cord.to).value()});
    return ends;
}

void add_tabs(const patch& p, const std::string& name, std::vector<patch_tab>& tabs) {
    tabs.push_back({name, &p});
    for (const auto& box : p.boxes)
        if (box.subpatch)
            add_tabs(*box.subpatch, (name.empty() ? "" : name + "/") + subpatcher_name(box), tabs);
}

// ---------------------------------------------------------------- the check

// The sizes a picture can be drawn at, checked as numbers before any becomes a pixel count or
// reaches the drawing library: a window from 1 px to 32767 px a side (a surface's limit) and of
// 64 Mpx at most (256 MB of pixels, a window of 8192 x 8192), and a font from above 0 to 1000 px.
// NaN and the infinities are neither.
constexpr double most_canvas_px = 32767;
constexpr double most_canvas_area = 1 << 26;
constexpr double most_font_px = 1000;
bool drawable_extent(double px) { return px > 0 && px <= most_canvas_px; }
bool drawable_canvas(double width, double height) {
    return drawable_extent(width) && drawable_extent(height) && std::ceil(width) * std::ceil(height) <= most_canvas_area;
}
bool drawable_font(double px) { return px > 0 && px <= most_font_px; }

// A box as a finding names it: its id, then its text or its kind.
std::string label(const patch_box& box) { return layout_label(box.id, box.text, box.maxclass); }

// The rules of the shared header on the tab's rects and cord ends, and the player's own: each box's
// text, measured with the pictures' font, fits its box. The tally keeps the tab's first findings
// and counts the rest.
class tab_check {
public:
    tab_check(const std::string& file, const patch_tab& tab, std::vector<layout_finding>& findings)
        : tally_([&findings, &file, &tab](std::vector<std::string> boxes, std::string what) {
              findings.push_back({file, tab.name, std::move(boxes), std::move(what)});
          }),
          tab_(tab), metrics_(measure_.get()) {}

    void run() {
        const patch& p = *tab_.patcher;
        std::vector<layout_box> boxes;
        boxes.reserve(p.boxes.size());
        for (const auto& box : p.boxes)
            boxes.push_back({box.id, label(box), box.rect});
        layout_grid grid(boxes);
        check_overlaps(boxes, grid, tally_);
        if (!p.window)
            tally_.add({}, "the patcher saves no window rect");
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (p.window)
                check_inside(boxes[i], p.window->width, p.window->height, tally_);
            const patch_box& box = p.boxes[i];
            if (drawable_font(box.fontsize))
                text_fits(box);
            else
                tally_.add({box.id}, "the text of " + label(box) + " has a font size of " + layout_px(box.fontsize) +
                                         " px: a box shows sizes above 0 up to " + layout_px(most_font_px) + " px");
        }
        std::vector<layout_cord> cords;
        cords.reserve(p.cords.size());
        const auto ends = ends_of_cords(p);
        for (std::size_t c = 0; c < ends.size(); ++c) {
            const patch_cord& cord = p.cords[c];
            const patch_box &from = p.boxes[ends[c].from], &to = p.boxes[ends[c].to];
            cords.push_back({ends[c].from, cord.outlet, ends[c].to, cord.inlet, outlet_point(from, cord.outlet),
                             inlet_point(to, cord.inlet)});
        }
        check_cords(boxes, cords, grid, tally_);
        tally_.close();
    }

private:
    void text_fits(const patch_box& box) {
        metrics_.set_size(box.fontsize);
        const auto lines = lines_of(metrics_, box);
        const double padding = text_padding(box);
        double widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, line.width);
        if (widest + 2 * padding > box.rect.width)
            tally_.add({box.id}, "the text of " + label(box) + " needs " + layout_px(widest + 2 * padding) +
                                     " px, its box is " + layout_px(box.rect.width) + " px wide");
        const double tall = static_cast<double>(lines.size()) * line_height(measure_.get()) + 2 * padding;
        if (is_comment(box) && tall > box.rect.height)
            tally_.add({box.id}, "comment " + label(box) + " wraps to " + std::to_string(lines.size()) + " lines, " +
                                     layout_px(tall) + " px, its box is " + layout_px(box.rect.height) + " px high");
    }

    layout_tally tally_;
    const patch_tab& tab_;
    measure measure_;
    text_metrics metrics_;
};

// ---------------------------------------------------------------- the pictures

struct shade {
    double r, g, b;
};
constexpr shade canvas_colour{0.96, 0.96, 0.95};
constexpr shade ink{0.12, 0.12, 0.12};
constexpr shade frame_colour{0.35, 0.35, 0.38};
constexpr shade box_fill{0.99, 0.99, 0.99};
constexpr shade message_top{0.90, 0.90, 0.92};
constexpr shade message_bottom{0.74, 0.74, 0.78};
constexpr shade port_colour{0.25, 0.25, 0.28};
constexpr shade cord_colour{0.20, 0.20, 0.22};
constexpr shade faint{0.55, 0.55, 0.55};

void set(cairo_t* cr, shade s) { cairo_set_source_rgb(cr, s.r, s.g, s.b); }

// The rect's outline on the middle of its edge pixels, so that a 1 px line is sharp.
void outline(cairo_t* cr, const patch_rect& r) { cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1); }

void rounded(cairo_t* cr, const patch_rect& r, double radius) {
    const double left = r.x + 0.5, top = r.y + 0.5, right = r.x + r.width - 0.5, bottom = r.y + r.height - 0.5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -pi / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, pi / 2);
    cairo_arc(cr, left + radius, bottom - radius, radius, pi / 2, pi);
    cairo_arc(cr, left + radius, top + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void framed(cairo_t* cr, const patch_rect& r, shade fill) {
    outline(cr, r);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, frame_colour);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The box's lines of text from its top left, inside its padding, each line a line height below
// the last; a one-line box's text sits in its middle.
void write_lines(cairo_t* cr, const patch_box& box, const std::vector<text_line>& lines, shade colour) {
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double padding = text_padding(box);
    double baseline = is_comment(box) ? box.rect.y + padding + font.ascent
                                      : box.rect.y + (box.rect.height + font.ascent - font.descent) / 2;
    set(cr, colour);
    for (const auto& line : lines) {
        cairo_move_to(cr, box.rect.x + padding, baseline);
        cairo_show_text(cr, line.text.c_str());
        baseline += font.height;
    }
}

void draw_ports(cairo_t* cr, const patch_box& box) {
    set(cr, port_colour);
    const long inlets = box.inlets.value_or(0), outlets = box.outlets.value_or(0);
    for (long i = 0; i < inlets; ++i)
        cairo_rectangle(cr, port_left(box, i, inlets), box.rect.y, port_width, port_height);
    for (long i = 0; i < outlets; ++i)
        cairo_rectangle(cr, port_left(box, i, outlets), box.rect.y + box.rect.height - port_height, port_width,
                        port_height);
    cairo_fill(cr);
}

void draw_box(cairo_t* cr, text_metrics& metrics, const patch_box& box) {
    const patch_rect& r = box.rect;
    metrics.set_size(box.fontsize);
    const std::string& kind = box.maxclass;
    if (kind == "comment") {
        write_lines(cr, box, lines_of(metrics, box), ink);
        return;
    }
    if (kind == "message") {
        rounded(cr, r, std::min(5.0, r.height / 2));
        std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> gradient(
            cairo_pattern_create_linear(0, r.y, 0, r.y + r.height), &cairo_pattern_destroy);
        cairo_pattern_add_color_stop_rgb(gradient.get(), 0, message_top.r, message_top.g, message_top.b);
        cairo_pattern_add_color_stop_rgb(gradient.get(), 1, message_bottom.r, message_bottom.g, message_bottom.b);
        cairo_set_source(cr, gradient.get());
        cairo_fill_preserve(cr);
        set(cr, frame_colour);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        write_lines(cr, box, lines_of(metrics, box), ink);
    } else if (kind == "toggle" || kind == "button") {
        framed(cr, r, box_fill);
        const double inset = std::min(r.width, r.height) / 5;
        if (kind == "button") {
            cairo_arc(cr, r.x + r.width / 2, r.y + r.height / 2, std::min(r.width, r.height) / 2 - inset, 0, 2 * pi);
        } else {
            cairo_rectangle(cr, r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset);
        }
        set(cr, faint);
        cairo_stroke(cr);
    } else if (kind == "number" || kind == "flonum") {
        framed(cr, r, box_fill);
        const double middle = r.y + r.height / 2, size = std::min(4.0, r.height / 4);
        cairo_move_to(cr, r.x + 3, middle - size);
        cairo_line_to(cr, r.x + 3 + size * 1.5, middle);
        cairo_line_to(cr, r.x + 3, middle + size);
        cairo_close_path(cr);
        set(cr, faint);
        cairo_fill(cr);
        patch_box shown = box;
        shown.rect.x += 3 + size * 1.5;
        write_lines(cr, shown, {{kind == "number" ? "0" : "0.", 0}}, ink);
    } else if (kind == "newobj") {
        framed(cr, r, box_fill);
        write_lines(cr, box, lines_of(metrics, box), ink);
    } else {
        // inlet, outlet and kinds the player keeps and ignores: a frame with the kind's name.
        framed(cr, r, box_fill);
        write_lines(cr, box, {{kind, 0}}, faint);
    }
    draw_ports(cr, box);
}

void draw_cords(cairo_t* cr, const patch& p) {
    set(cr, cord_colour);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const auto ends = ends_of_cords(p);
    for (std::size_t c = 0; c < ends.size(); ++c) {
        const patch_cord& cord = p.cords[c];
        const point a = outlet_point(p.boxes[ends[c].from], cord.outlet);
        const point b = inlet_point(p.boxes[ends[c].to], cord.inlet);
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
    }
    cairo_stroke(cr);
}

// The canvas: the patcher's window, or the boxes with a margin when it saves none.
patch_rect canvas_of(const patch& p) {
    if (p.window)
        return {0, 0, p.window->width, p.window->height};
    patch_rect canvas{0, 0, 2 * canvas_margin, 2 * canvas_margin};
    for (const auto& box : p.boxes) {
        canvas.width = std::max(canvas.width, box.rect.x + box.rect.width + canvas_margin);
        canvas.height = std::max(canvas.height, box.rect.y + box.rect.height + canvas_margin);
    }
    return canvas;
}

// Cords over the boxes, so that one that crosses a box shows.
void draw_tab(cairo_t* cr, const patch& p, const patch_rect& canvas) {
    set(cr, canvas_colour);
    cairo_rectangle(cr, 0, 0, canvas.width, canvas.height);
    cairo_fill(cr);
    text_metrics metrics(cr);
    for (const auto& box : p.boxes)
        draw_box(cr, metrics, box);
    draw_cords(cr, p);
}

// Why a picture could not be written: the drawing library's status, and the system's reason when
// a file call failed.
std::string failed(const std::string& file, cairo_status_t status, int error) {
    std::string why = "cannot write " + file + ": " + cairo_status_to_string(status);
    if (error != 0)
        why += ": " + std::string(std::strerror(error));
    return why + "; the picture there is left as it was";
}

// Writes a picture whole or not at all: write(path) writes it to a partial file beside file, which
// then replaces file. Nothing when it was written, else why not.
// Rationale: a full disk or a read-only folder would otherwise leave a torn picture, or an empty
// one, in place of the old.
template <class Write>
std::optional<std::string> write_whole(const std::string& file, Write write) {
    const std::string partial = file + ".partial";
    std::remove(partial.c_str());  // one a killed run left; the drawing library follows links
    errno = 0;
    const cairo_status_t status = write(partial);
    int error = errno;
    if (status == CAIRO_STATUS_SUCCESS && std::rename(partial.c_str(), file.c_str()) == 0)
        return std::nullopt;
    if (status == CAIRO_STATUS_SUCCESS)
        error = errno;
    std::remove(partial.c_str());
    return failed(file, status == CAIRO_STATUS_SUCCESS ? CAIRO_STATUS_WRITE_ERROR : status, error);
}

// A file name from a tab name: anything but letters, digits, '.', '_' and '-' becomes '_'.
std::string file_safe(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return name;
}

// Reads each file and hands its patch to fn, which says whether it went well; a file that cannot
// be read is one line on err. 0 when every file went well, else 1.
template <class Fn>
int for_each_patch_file(const std::vector<std::string>& files, std::ostream& err, Fn&& fn) {
    int status = 0;
    for (const auto& file : files) {
        const auto read = read_patch(file);
        if (const auto* error = why_not(read)) {
            err << "maxhost: " << standin::printable(error->describe()) << "\n";
            status = 1;
        } else if (!fn(std::get<patch>(read), file)) {
            status = 1;
        }
    }
    return status;
}

}  // namespace

std::vector<patch_tab> tabs_of(const patch& p) {
    std::vector<patch_tab> tabs;
    add_tabs(p, "", tabs);
    return tabs;
}

std::vector<layout_finding> check_layout(const patch& p, const std::string& file) {
    std::vector<layout_finding> findings;
    for (const auto& tab : tabs_of(p))
        tab_check(file, tab, findings).run();
    return findings;
}

outcome<std::vector<std::string>> draw_patch(const patch& p, const std::string& file, const std::string& folder,
                                             std::set<std::string>& taken) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the folder " + folder + ": " + error.message();
    const std::string stem = std::filesystem::path(file).stem().string();
    const auto tabs = tabs_of(p);
    const auto where = [&file](const patch_tab& tab) {
        return file + ": " + (tab.name.empty() ? "the top patcher" : "tab " + tab.name) + ": ";
    };
    // Each tab gets a picture of its own: names that come out the same as a file name, or as
    // another picture of the run, are refused before anything is drawn.
    std::vector<std::string> bases;
    for (const auto& tab : tabs) {
        const std::string base =
            (std::filesystem::path(folder) / file_safe(tab.name.empty() ? stem : stem + "-" + tab.name)).string();
        if (!taken.insert(base).second)
            return where(tab) + "its picture " + base + ".png would replace another one of this run";
        bases.push_back(base);
    }
    std::vector<std::string> written;
    for (std::size_t t = 0; t < tabs.size(); ++t) {
        const auto& tab = tabs[t];
        const std::string& base = bases[t];
        const patch_rect canvas = canvas_of(*tab.patcher);
        if (!drawable_canvas(canvas.width, canvas.height))
            return where(tab) + "a window of " + layout_px(canvas.width) + " x " + layout_px(canvas.height) +
                   " px cannot be drawn: a picture is 1 to 32767 px a side and 67108864 px at most";
        for (const auto& box : tab.patcher->boxes)
            if (!drawable_font(box.fontsize))
                return where(tab) + "box " + label(box) + ": a font size of " + layout_px(box.fontsize) + " px cannot be drawn";
        const int width = static_cast<int>(std::ceil(canvas.width)), height = static_cast<int>(std::ceil(canvas.height));

        surface_ptr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
        draw_tab(context_on(image.get()).get(), *tab.patcher, canvas);
        if (auto why = write_whole(base + ".png", [&](const std::string& path) {
                return cairo_surface_write_to_png(image.get(), path.c_str());
            }))
            return *why;
        written.push_back(base + ".png");

        if (auto why = write_whole(base + ".svg", [&](const std::string& path) {
                surface_ptr svg(cairo_svg_surface_create(path.c_str(), canvas.width, canvas.height), &cairo_surface_destroy);
                cairo_svg_surface_set_document_unit(svg.get(), CAIRO_SVG_UNIT_PX);
                draw_tab(context_on(svg.get()).get(), *tab.patcher, canvas);
                cairo_surface_finish(svg.get());
                return cairo_surface_status(svg.get());
            }))
            return *why;
        written.push_back(base + ".svg");
    }
    return written;
}

int check_layout_command(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    return for_each_patch_file(files, err, [&](const patch& p, const std::string& file) {
        const auto findings = check_layout(p, file);
        for (const auto& finding : findings)
            out << standin::printable(finding.describe()) << "\n";
        return findings.empty();
    });
}

int draw_command(const std::vector<std::string>& files, const std::string& folder, std::ostream& out,
                 std::ostream& err) {
    std::set<std::string> taken;
    return for_each_patch_file(files, err, [&](const patch& p, const std::string& file) {
        const auto drawn = draw_patch(p, file, folder, taken);
        if (const auto* why = why_not(drawn)) {
            err << "maxhost: " << standin::printable(*why) << "\n";
            return false;
        }
        for (const auto& written : std::get<std::vector<std::string>>(drawn))
            out << standin::printable(written) << "\n";
        return true;
    });
}

}  // namespace maxplayer
