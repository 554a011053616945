// layoutcheck: a Pd library of the tests that checks the layout of patches by the rects Pd itself
// gives their boxes. Loaded with -lib layoutcheck, it takes "check <file>..." sent to layoutcheck
// (pd -nogui -batch -send "layoutcheck check help/a.pd"): it opens each file, shows each window
// (the top patcher and every subpatcher that is not a graph) as Pd would on a screen, so that
// every box is measured with Pd's own font metrics, and prints one line per finding on standard
// output (a window's first 100, then how many more it has). Then it quits Pd, with 0 when every file opened and passed, else 1.
//
// The rules are those of the layout check of maxhost, on Pd's geometry: no two boxes overlap;
// every box lies inside its window as the patch saves it; every box shows its text as written,
// which in Pd, where each box is as large as its text, means each number in it shows as itself
// (Pd shows numbers with six digits, 16777216 as 1.67772e+07); and no cord, a straight line from
// its outlet to its inlet, passes through another box. A box whose object could not be made is
// a finding too, since its inlets and outlets, and so its cords, are not the patch's.
#include "maxplayer/layout_rules.h"

#include <m_pd.h>
#include <g_canvas.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using maxplayer::layout_box;
using maxplayer::layout_cord;
using maxplayer::layout_finding;
using maxplayer::layout_tally;

// A box's text as Pd shows it, each run of white space (a line break after a semicolon) one space.
std::string text_of(t_gobj* g) {
    const t_object* object = pd_checkobject(&g->g_pd);
    if (!object)
        return {};
    char* buffer = nullptr;
    int length = 0;
    binbuf_gettext(object->te_binbuf, &buffer, &length);
    std::string text;
    for (int i = 0; i < length; ++i) {
        const bool space = buffer[i] == ' ' || buffer[i] == '\n' || buffer[i] == '\t';
        if (!space)
            text += buffer[i];
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    freebytes(buffer, static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Each number of the box's text that Pd shows as another number.
void numbers_shown_as_written(t_gobj* g, const layout_box& box, layout_tally& tally) {
    const t_object* object = pd_checkobject(&g->g_pd);
    if (!object)
        return;
    const int count = binbuf_getnatom(object->te_binbuf);
    const t_atom* atoms = binbuf_getvec(object->te_binbuf);
    for (int i = 0; i < count; ++i) {
        if (atoms[i].a_type != A_FLOAT)
            continue;
        char shown[MAXPDSTRING];
        atom_string(&atoms[i], shown, sizeof shown);
        const t_float value = atom_getfloat(&atoms[i]);
        if (std::strtof(shown, nullptr) == value)
            continue;
        char written[64];
        std::snprintf(written, sizeof written, "%.9g", static_cast<double>(value));
        tally.add({box.id}, "the text of " + box.label + " shows the number " + written + " as " + shown);
    }
}

// Shows the window as Pd does on a screen, which makes and measures the text of each box.
void show(t_canvas* canvas) {
    canvas_vis(canvas, 1);
    pd_vmess(&canvas->gl_pd, gensym("map"), "f", 1.0);
}

void check_window(t_canvas* canvas, const std::string& file, const std::string& tab, std::vector<layout_finding>& findings) {
    show(canvas);
    layout_tally tally([&](std::vector<std::string> boxes, std::string what) {
        findings.push_back({file, tab, std::move(boxes), std::move(what)});
    });
    std::vector<t_gobj*> gobjs;
    std::map<const t_gobj*, std::size_t> index;
    std::vector<layout_box> boxes;
    for (t_gobj* g = canvas->gl_list; g; g = g->g_next) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        gobj_getrect(g, canvas, &x1, &y1, &x2, &y2);
        const std::string id = std::to_string(gobjs.size());
        index[g] = gobjs.size();
        gobjs.push_back(g);
        boxes.push_back({id, maxplayer::layout_label(id, text_of(g), class_getname(pd_class(&g->g_pd))),
                         {double(x1), double(y1), double(x2 - x1), double(y2 - y1)}});
    }
    maxplayer::layout_grid grid(boxes);
    maxplayer::check_overlaps(boxes, grid, tally);
    const double width = canvas->gl_screenx2 - canvas->gl_screenx1, height = canvas->gl_screeny2 - canvas->gl_screeny1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        maxplayer::check_inside(boxes[i], width, height, tally);
        const t_object* object = pd_checkobject(&gobjs[i]->g_pd);
        if (object && object->te_type == T_OBJECT && std::strcmp(class_getname(pd_class(&gobjs[i]->g_pd)), "text") == 0)
            tally.add({boxes[i].id}, "the object " + boxes[i].label + " could not be made: its inlets and outlets are not known");
        numbers_shown_as_written(gobjs[i], boxes[i], tally);
    }
    std::vector<layout_cord> cords;
    t_linetraverser t;
    linetraverser_start(&t, canvas);
    while (linetraverser_next(&t))
        cords.push_back({index.at(&t.tr_ob->te_g), t.tr_outno, index.at(&t.tr_ob2->te_g), t.tr_inno,
                         {double(t.tr_lx1), double(t.tr_ly1)}, {double(t.tr_lx2), double(t.tr_ly2)}});
    maxplayer::check_cords(boxes, cords, grid, tally);
    tally.close();

    for (t_gobj* g : gobjs)
        if (pd_class(&g->g_pd) == canvas_class) {
            auto* sub = reinterpret_cast<t_canvas*>(g);
            if (!sub->gl_isgraph)
                check_window(sub, file, (tab.empty() ? "" : tab + "/") + sub->gl_name->s_name, findings);
        }
}

std::vector<t_canvas*> open_canvases() {
    std::vector<t_canvas*> open;
    for (t_canvas* c = pd_getcanvaslist(); c; c = c->gl_next)
        open.push_back(c);
    return open;
}

// Opens the file as Pd's "open" message does: its top patcher, or NULL when it did not open.
t_canvas* open_patch(const std::string& file) {
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::vector<t_canvas*> before = open_canvases();
    pd_vmess(gensym("pd")->s_thing, gensym("open"), "ss", gensym(name.c_str()), gensym(folder.c_str()));
    for (t_canvas* c : open_canvases())
        if (std::find(before.begin(), before.end(), c) == before.end())
            return c;
    return nullptr;
}

struct checker {
    t_pd header;
};

t_class* checker_class = nullptr;

void checker_check(checker*, t_symbol*, int argc, t_atom* argv) {
    int status = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string file = atom_getsymbol(&argv[i])->s_name;
        t_canvas* canvas = open_patch(file);
        if (!canvas) {
            std::printf("%s: cannot be opened\n", file.c_str());
            status = 1;
            continue;
        }
        std::vector<layout_finding> findings;
        check_window(canvas, file, "", findings);
        for (const auto& finding : findings)
            std::printf("%s\n", finding.describe().c_str());
        if (!findings.empty())
            status = 1;
    }
    std::fflush(stdout);
    pd_vmess(gensym("pd")->s_thing, gensym("quit"), "f", static_cast<t_float>(status));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void layoutcheck_setup(void) {
    checker_class = class_new(gensym("layoutcheck"), nullptr, nullptr, sizeof(checker), CLASS_PD, A_NULL);
    class_addmethod(checker_class, reinterpret_cast<t_method>(&checker_check), gensym("check"), A_GIMME, A_NULL);
    pd_bind(pd_new(checker_class), gensym("layoutcheck"));
}
