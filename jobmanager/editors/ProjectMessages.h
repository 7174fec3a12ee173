#pragma once

namespace brisquel::editors {

// What the project tree and list tell their editor. In the editors these arrive as the
// views' ProjectSelect and ProjectChanged signals; the numbers name them in traces.
constexpr int UWM_PROJECT_SELECT = 0x83FD;   // a selection changed (1: something selected)
constexpr int UWM_PROJECT_CHANGED = 0x83FE;  // files added, an item deleted, renamed, a folder made

// Commands of the project views' context menus (180 for the tree, 181 for the list).
enum ProjectCommand : int {
    kCmdNewFolder = 32791,
    kCmdRename = 32792,
    kCmdPaste = 57637,
    kCmdRemove = 32771,
};
constexpr int kTreeMenu = 180;
constexpr int kListMenu = 181;

// The picture behind the empty project tree.
constexpr int kDropHintBitmap = 153;

}  // namespace brisquel::editors
