// The layout rules a patch keeps wherever it is shown, on the rects and cord ends that whatever
// shows it gives its boxes: no two boxes overlap, every box lies inside its window, and no cord
// passes through a box other than its two ends. The rule that a box's text is shown as written is
// each host's own, since each measures text its own way. The boxes are kept in cells by where they
// stand, so that a check compares only boxes near each other, and a window shows its first 100
// findings, then how many more it has. Standard C++ only: the player and the layout check that runs
// inside Pd both use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <limits>
#include <queue>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace maxplayer {

// A rectangle in pixels from the top left of its window.
struct layout_rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct layout_point {
    double x;
    double y;
};

// A box as the rules see it: its id, how a finding names it, and where it stands.
struct layout_box {
    std::string id;
    std::string label;  // "obj-4 [bang]", as layout_label makes it
    layout_rect rect;
};

// A cord as the rules see it: its two ends by their index in the boxes, and the points it leaves
// and enters them at.
struct layout_cord {
    std::size_t from;
    long outlet;
    std::size_t to;
    long inlet;
    layout_point start, end;
};

// A rule of the layout that one window of a patch breaks, and the boxes it concerns.
struct layout_finding {
    std::string file;
    std::string tab;                 // "" for the top patcher, else the subpatcher's name
    std::vector<std::string> boxes;  // their ids
    std::string what;                // "boxes obj-4 [bang] and obj-5 [startframe 1] overlap by 12 x 22 px"
    // "help/a.maxhelp: tab basic: " then what
    std::string describe() const {
        return file + ": " + (tab.empty() ? std::string("top patcher") : "tab " + tab) + ": " + what;
    }
};

// Takes one finding: the ids of the boxes it concerns and what it says.
using layout_report = std::function<void(std::vector<std::string>, std::string)>;

// The findings a window shows; the count of the rest follows them.
constexpr std::size_t layout_most_findings_shown = 100;

// The findings of one window on their way to a report: the first layout_most_findings_shown as
// they come, the rest only counted, and after them, when any were counted, one finding of no box:
// "... and N more findings in this tab".
class layout_tally {
public:
    explicit layout_tally(layout_report report) : report_(std::move(report)) {}

    void add(std::vector<std::string> boxes, std::string what) {
        if (shown_ == layout_most_findings_shown) {
            ++unshown_;
            return;
        }
        ++shown_;
        report_(std::move(boxes), std::move(what));
    }
    // How many more findings are shown.
    std::size_t room() const { return layout_most_findings_shown - shown_; }
    // Findings past the room, counted without being made.
    void unshown(std::size_t count) { unshown_ += count; }
    // The count of the findings not shown, once the window's are all in.
    void close() {
        if (unshown_ > 0)
            report_({}, "... and " + std::to_string(unshown_) + " more findings in this tab");
        unshown_ = 0;
    }

private:
    layout_report report_;
    std::size_t shown_ = 0, unshown_ = 0;
};

// A size in a finding: at most four digits, no trailing zeros.
inline std::string layout_px(double v) {
    std::ostringstream out;
    out << std::setprecision(4) << v;
    return out.str();
}

// A box as a finding names it: its id, then its text (the first 24 characters) or, with none, its kind.
inline std::string layout_label(const std::string& id, const std::string& text, const std::string& kind) {
    if (text.empty())
        return id + " (" + kind + ")";
    constexpr std::size_t shown = 24;
    return id + " [" + (text.size() > shown ? text.substr(0, shown) + "..." : text) + "]";
}

// The overlap of two rects as width and height, both above 0 when they overlap.
inline layout_rect overlap_of(const layout_rect& a, const layout_rect& b) {
    const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    return {left, top, std::min(a.x + a.width, b.x + b.width) - left, std::min(a.y + a.height, b.y + b.height) - top};
}

// Whether the segment from a to b passes through the inside of the rect, not only along an edge or
// through a corner: the middle of the part of it within the rect lies inside.
inline bool passes_through(layout_point a, layout_point b, const layout_rect& r) {
    double enter = 0, leave = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Each side's test as p * t <= q, the clipping of Liang and Barsky.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x, r.x + r.width - a.x, a.y - r.y, r.y + r.height - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter >= leave)
        return false;
    const double middle = (enter + leave) / 2;
    const layout_point m{a.x + middle * dx, a.y + middle * dy};
    return m.x > r.x && m.x < r.x + r.width && m.y > r.y && m.y < r.y + r.height;
}

// The boxes of a window in square cells by where they stand, so that a search for the boxes that
// may touch a rect, or that a cord may pass through, looks at the boxes near it only; a level on
// which it would look in more cells than the level holds boxes is looked through box by box
// instead. The cells come in levels, each 8 times wider than the one below, the first as wide as
// the common box; a box is kept in the cells it touches on the lowest level whose cells are at
// least a quarter of its size, so that it is in 36 cells at most. Edges are clamped to +-2^53 px
// before they become cell numbers, and a box with an edge that is not a number is in no cell: it
// overlaps nothing.
// Rationale: one level of cells would put a box as large as the canvas into millions of cells, or,
// with cells as large as that box, hundreds of common boxes into each cell.
class layout_grid {
public:
    explicit layout_grid(const std::vector<layout_box>& boxes)
        : level_of_(boxes.size(), nowhere), seen_(boxes.size(), 0) {
        std::vector<double> sizes;
        for (const auto& box : boxes)
            if (const double size = extent(box.rect); size > 0)
                sizes.push_back(size);
        if (!sizes.empty()) {
            std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
            first_cell_ = std::max(1.0, sizes[sizes.size() / 2]);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const edges e = edges_of(boxes[i].rect);
            if (!e.placed())
                continue;
            std::size_t level = 0;
            while (extent(boxes[i].rect) > 4 * cell(level) && cell(level) < most_edge)
                ++level;
            if (levels_.size() <= level)
                levels_.resize(level + 1);
            levels_[level].boxes.push_back(i);
            level_of_[i] = level;
            for_cells(e, level, [&](std::int64_t x, std::int64_t y) { levels_[level].cells[{x, y}].push_back(i); });
        }
    }

    // Calls fn once with the index of each box that may touch rect r, and with no other, among
    // the boxes kept on the levels from first up.
    template <class Fn>
    void near(const layout_rect& r, std::size_t first, Fn&& fn) {
        const edges e = edges_of(r);
        if (!e.placed())
            return;
        search(first, fn, [&](std::size_t level, auto&& in_cell) {
            if (cell_count(e, level) > static_cast<double>(levels_[level].boxes.size()))
                return false;
            for_cells(e, level, in_cell);
            return true;
        });
    }

    // Calls fn once with the index of each box that the segment from a to b may pass through, and
    // with no other: the boxes in the cells it crosses, a column of cells after another.
    template <class Fn>
    void along(layout_point a, layout_point b, Fn&& fn) {
        a = {clamped(a.x), clamped(a.y)};
        b = {clamped(b.x), clamped(b.y)};
        if (a.x > b.x)
            std::swap(a, b);
        if (!(a.x == a.x && a.y == a.y && b.x == b.x && b.y == b.y))
            return;
        const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
        search(0, fn, [&](std::size_t level, auto&& in_cell) {
            const double c = cell(level);
            const double first_column = std::floor(a.x / c), last_column = std::floor(b.x / c);
            if (last_column - first_column + std::floor(bottom / c) - std::floor(top / c) + 1 >
                static_cast<double>(levels_[level].boxes.size()))
                return false;
            const double slope = first_column < last_column ? (b.y - a.y) / (b.x - a.x) : 0;
            const double slack = c * 1e-6;  // so that rounding cannot miss a cell the segment enters
            for (double column = first_column; column <= last_column; ++column) {
                double high = top, low = bottom;  // of the segment within the column
                if (first_column < last_column) {
                    const double from = std::max(a.x, column * c), to = std::min(b.x, (column + 1) * c);
                    const double y_from = a.y + (from - a.x) * slope, y_to = a.y + (to - a.x) * slope;
                    high = std::max(top, std::min(y_from, y_to) - slack);
                    low = std::min(bottom, std::max(y_from, y_to) + slack);
                }
                for (double row = std::floor(high / c); row <= std::floor(low / c); ++row)
                    in_cell(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row));
            }
            return true;
        });
    }

    // The level box i is kept on; past the last when it is in no cell.
    std::size_t level(std::size_t i) const { return level_of_[i]; }

private:
    static constexpr double most_edge = 9007199254740992.0;  // 2^53
    static constexpr std::size_t nowhere = std::numeric_limits<std::size_t>::max();

    // A search of the levels from first up: walk(level, in_cell) calls in_cell(x, y) with each
    // cell to look in, or says false when it would look in more cells than the level holds boxes,
    // and then the level is looked through box by box.
    template <class Fn, class Walk>
    void search(std::size_t first, Fn& fn, Walk&& walk) {
        ++search_;
        const auto once = [&](std::size_t j) {
            if (seen_[j] != search_) {
                seen_[j] = search_;
                fn(j);
            }
        };
        for (std::size_t level = first; level < levels_.size(); ++level) {
            const auto& l = levels_[level];
            const auto in_cell = [&](std::int64_t x, std::int64_t y) {
                if (const auto found = l.cells.find({x, y}); found != l.cells.end())
                    for (const std::size_t j : found->second)
                        once(j);
            };
            if (!walk(level, in_cell))
                for (const std::size_t j : l.boxes)
                    once(j);
        }
    }

    struct edges {
        double left, top, right, bottom;
        bool placed() const { return left == left && top == top && right == right && bottom == bottom; }
    };
    static double clamped(double v) { return v != v ? v : std::clamp(v, -most_edge, most_edge); }
    static edges edges_of(const layout_rect& r) {
        return {clamped(r.x), clamped(r.y), clamped(r.x + r.width), clamped(r.y + r.height)};
    }
    static double extent(const layout_rect& r) {
        const edges e = edges_of(r);
        return e.placed() ? std::max(e.right - e.left, e.bottom - e.top) : 0;
    }
    double cell(std::size_t level) const { return first_cell_ * std::pow(8.0, static_cast<double>(level)); }
    double cell_count(const edges& e, std::size_t level) const {
        const double c = cell(level);
        return (std::floor(e.right / c) - std::floor(e.left / c) + 1) * (std::floor(e.bottom / c) - std::floor(e.top / c) + 1);
    }
    template <class Fn>
    void for_cells(const edges& e, std::size_t level, Fn&& fn) const {
        const double c = cell(level);
        const auto first_x = static_cast<std::int64_t>(std::floor(e.left / c));
        const auto last_x = static_cast<std::int64_t>(std::floor(e.right / c));
        const auto first_y = static_cast<std::int64_t>(std::floor(e.top / c));
        const auto last_y = static_cast<std::int64_t>(std::floor(e.bottom / c));
        for (std::int64_t x = first_x; x <= last_x; ++x)
            for (std::int64_t y = first_y; y <= last_y; ++y)
                fn(x, y);
    }

    struct cell_key {
        std::int64_t x, y;
        bool operator==(const cell_key&) const = default;
    };
    struct cell_hash {
        std::size_t operator()(const cell_key& k) const {
            return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.x) * 0x9e3779b97f4a7c15u ^
                                              static_cast<std::uint64_t>(k.y));
        }
    };
    struct grid_level {
        std::vector<std::size_t> boxes;  // in the order of the boxes
        std::unordered_map<cell_key, std::vector<std::size_t>, cell_hash> cells;
    };

    double first_cell_ = 1;
    std::vector<grid_level> levels_;
    std::vector<std::size_t> level_of_;
    std::vector<unsigned> seen_;  // the search that last found each box
    unsigned search_ = 0;
};

inline bool layout_overlapping(const layout_rect& a, const layout_rect& b) {
    const layout_rect o = overlap_of(a, b);
    return o.width > 0 && o.height > 0;
}

// Every two boxes that overlap, in the order of the first box and then the second, grid holding
// the boxes: the first ones the tally has room for are kept as they are found, the last in that
// order on top, and the rest only counted.
inline void check_overlaps(const std::vector<layout_box>& boxes, layout_grid& grid, layout_tally& tally) {
    using pair = std::pair<std::size_t, std::size_t>;
    const std::size_t room = tally.room();
    std::priority_queue<pair> first;
    std::size_t found = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        grid.near(boxes[i].rect, grid.level(i), [&](std::size_t j) {
            // A pair on one level is found from both boxes, and kept from the first.
            if ((grid.level(j) == grid.level(i) && j <= i) || !layout_overlapping(boxes[i].rect, boxes[j].rect))
                return;
            ++found;
            const pair both = std::minmax(i, j);
            if (first.size() == room && (room == 0 || both > first.top()))
                return;
            first.push(both);
            if (first.size() > room)
                first.pop();
        });
    std::vector<pair> shown;
    for (; !first.empty(); first.pop())
        shown.push_back(first.top());
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const layout_box &a = boxes[it->first], &b = boxes[it->second];
        const layout_rect o = overlap_of(a.rect, b.rect);
        tally.add({a.id, b.id}, "boxes " + a.label + " and " + b.label + " overlap by " + layout_px(o.width) + " x " +
                                    layout_px(o.height) + " px");
    }
    tally.unshown(found - shown.size());
}

// The box when it reaches past a window of the given size, naming each edge it crosses.
inline void check_inside(const layout_box& box, double window_width, double window_height, layout_tally& tally) {
    const layout_rect& r = box.rect;
    std::string past;
    auto edge = [&past](double by, const char* name) {
        if (by > 0)
            past += (past.empty() ? "" : ", ") + std::string(name) + " edge by " + layout_px(by) + " px";
    };
    edge(-r.x, "left");
    edge(-r.y, "top");
    edge(r.x + r.width - window_width, "right");
    edge(r.y + r.height - window_height, "bottom");
    if (!past.empty())
        tally.add({box.id}, "box " + box.label + " reaches past the " + layout_px(window_width) + " x " +
                                layout_px(window_height) + " px window: its " + past);
}

// Every box that a cord, a straight line from start to end, passes through, but its two ends: a
// cord after another, each one's boxes in their order, grid holding the boxes; those past the
// tally's room only counted.
inline void check_cords(const std::vector<layout_box>& boxes, const std::vector<layout_cord>& cords, layout_grid& grid,
                        layout_tally& tally) {
    std::vector<std::size_t> crossed;
    for (const auto& cord : cords) {
        crossed.clear();
        grid.along(cord.start, cord.end, [&](std::size_t j) {
            if (j != cord.from && j != cord.to && passes_through(cord.start, cord.end, boxes[j].rect))
                crossed.push_back(j);
        });
        std::sort(crossed.begin(), crossed.end());
        for (std::size_t k = 0; k < crossed.size(); ++k) {
            if (tally.room() == 0) {
                tally.unshown(crossed.size() - k);
                break;
            }
            tally.add({boxes[cord.from].id, boxes[cord.to].id, boxes[crossed[k]].id},
                      "the cord from outlet " + std::to_string(cord.outlet) + " of " + boxes[cord.from].label +
                          " to inlet " + std::to_string(cord.inlet) + " of " + boxes[cord.to].label +
                          " passes through " + boxes[crossed[k]].label);
        }
    }
}

}  // namespace maxplayer
