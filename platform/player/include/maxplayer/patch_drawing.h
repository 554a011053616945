// Patches seen as the host's editor shows them: each patcher and each subpatcher's tab drawn as a
// picture, and the layout check that keeps them readable, measuring text with the font the
// pictures are drawn in (DejaVu Sans at each box's font size).
#pragma once

#include "maxplayer/patch.h"

#include <iosfwd>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace maxplayer {

// One patcher of a patch as a tab of its own: the top patcher first, then each subpatcher after
// the box that holds it.
struct patch_tab {
    std::string name;      // "" for the top patcher; else the subpatcher's name ("basic"), after the
                           // names of the subpatchers it is in ("outer/inner"), or its box's id
    const patch* patcher;  // within the patch the tabs were taken from
};
std::vector<patch_tab> tabs_of(const patch& p);

// The layout rules, in every tab: no two boxes overlap; every box lies inside its patcher's window
// (which the patcher must save); every box's text fits its box, with the box's padding (a comment
// wraps at its width and must fit its height); no cord, a straight line from its outlet to its
// inlet, passes through a box other than its two ends. file names the patch in the findings. A
// tab gives its first 100 findings, then one of how many more it has (layout_tally).
std::vector<layout_finding> check_layout(const patch& p, const std::string& file);

// Draws every tab of the patch into folder (made when missing) as <name>.png and <name>.svg, the
// patcher's window as the canvas: name is the file's name without its folder and extension, then
// "-" and the tab's name for a subpatcher ("framepour-basic"), anything but letters, digits, '.',
// '_' and '-' made '_'. Each picture is written whole or not at all. taken holds the names the
// run has drawn so far, and gets this patch's: a tab whose name comes out as one taken, or as
// another tab's, refuses the patch before anything is drawn. The files written, or why not.
outcome<std::vector<std::string>> draw_patch(const patch& p, const std::string& file, const std::string& folder,
                                             std::set<std::string>& taken);

// maxhost --check-layout FILE...: the findings of every file on out; unreadable files on err.
// 0 when every file reads and passes, else 1.
int check_layout_command(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);
// maxhost --draw FILE... --out DIR: the pictures of every file, each file written named on out;
// what could not be read or written on err. 0 when every picture was written, else 1.
int draw_command(const std::vector<std::string>& files, const std::string& folder, std::ostream& out,
                 std::ostream& err);

}  // namespace maxplayer
