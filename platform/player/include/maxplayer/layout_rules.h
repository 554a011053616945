// The layout rules a patch keeps wherever it is shown, on the rects and cord ends that whatever
// shows it gives its boxes: no two boxes overlap, every box lies inside its window, and no cord
// passes through a box other than its two ends. The rule that a box's text is shown as written is
// each host's own, since each measures text its own way. Standard C++ only: the player and the
// layout check that runs inside Pd both use it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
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

// Every two boxes that overlap, in the order of the boxes.
inline void check_overlaps(const std::vector<layout_box>& boxes, const layout_report& report) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const layout_rect o = overlap_of(boxes[i].rect, boxes[j].rect);
            if (o.width > 0 && o.height > 0)
                report({boxes[i].id, boxes[j].id}, "boxes " + boxes[i].label + " and " + boxes[j].label +
                                                       " overlap by " + layout_px(o.width) + " x " +
                                                       layout_px(o.height) + " px");
        }
}

// The box when it reaches past a window of the given size, naming each edge it crosses.
inline void check_inside(const layout_box& box, double window_width, double window_height,
                         const layout_report& report) {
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
        report({box.id}, "box " + box.label + " reaches past the " + layout_px(window_width) + " x " +
                             layout_px(window_height) + " px window: its " + past);
}

// Every box that a cord, a straight line from start to end, passes through, but its two ends.
inline void check_cords(const std::vector<layout_box>& boxes, const std::vector<layout_cord>& cords,
                        const layout_report& report) {
    for (const auto& cord : cords)
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (i != cord.from && i != cord.to && passes_through(cord.start, cord.end, boxes[i].rect))
                report({boxes[cord.from].id, boxes[cord.to].id, boxes[i].id},
                       "the cord from outlet " + std::to_string(cord.outlet) + " of " + boxes[cord.from].label +
                           " to inlet " + std::to_string(cord.inlet) + " of " + boxes[cord.to].label +
                           " passes through " + boxes[i].label);
}

}  // namespace maxplayer
