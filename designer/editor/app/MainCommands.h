#pragma once

namespace brisquel::designer {

// Command ids of the main window's menus, buttons and shortcuts (the view's own commands are
// in CNetworkView.h).
enum MainCommand : int {
    kCommandNew = 57600,
    kCommandOpen = 57601,
    kCommandSave = 57603,
    kCommandSaveAs = 32832,
    kCommandSaveAsImage = 32812,
    kCommandPrint = 57607,
    kCommandPrinterSetup = 32806,
    kCommandPrinterAlignment = 32807,
    kCommandRecentFile = 57616,
    kCommandExit = 2,
    kCommandUndo = 57643,
    kCommandRedo = 57644,
    kCommandSelectAll = 32809,
    kCommandMetric = 32813,
    kCommandStandard = 32814,
    kCommandMoveToFront = 32775,
    kCommandMoveForward = 32776,
    kCommandMoveToBack = 32777,
    kCommandMoveBackward = 32778,
    kCommandQuickstart = 32818,
    kCommandManual = 32817,
    kCommandFaq = 32816,
    kCommandOnlineSupport = 32815,
    kCommandCheckUpdates = 32819,
    kCommandAbout = 32774,
    kCommandZoomIn = 32829,
    kCommandZoomOut = 32830,
    kCommandZoomFull = 1080,
    kCommandGrid = 1084,
};

// A drawing tool's command: its id, the shape it selects, button caption, tool tip, menu
// text and shortcut.
struct ToolCommand {
    int id;
    int shape;
    const char* caption;
    const char* tip;
    const char* menuText;
    const char* shortcut;
};

// The fourteen tools in the order of the tool-button columns (left, right per row).
inline constexpr ToolCommand kToolCommands[] = {
    {32808, 12, "Selection", "Selection Tool", "&Selection", "Alt+1"},
    {31846, 11, "Text", "Text Tool", "&Text", "Alt+A"},
    {1062, 8, "Scribble", "Freehand Tool", "&Polyline", "Alt+2"},
    {32834, 14, "Picture", "Clipart Tool", "Cli&p Art", "Alt+B"},
    {1061, 6, "Curve", "Open Curve Tool", "&Curve", "Alt+3"},
    {1059, 7, "Closed Curve", "Closed Curve Tool", "Close&d Curve", "Alt+C"},
    {32772, 0, "Rectangle", "Rectangle Tool", "&Rectangle", "Alt+4"},
    {32785, 5, "Polygon", "Polygon Tool", "Poly&gon", "Alt+D"},
    {32773, 1, "RoundRect", "Rounded Rectangle Tool", "R&ound Rectangle", "Alt+5"},
    {32764, 2, "Ellipse", "Ellipse Tool", "&Ellipse", "Alt+E"},
    {32831, 4, "Halo", "Halo Tool", "&Halo", "Alt+6"},
    {1054, 3, "Arc", "Arc Tool", "&Arc", "Alt+F"},
    {32798, 10, "Arrow", "Arrow Tool", "Arro&w", "Alt+7"},
    {32771, 9, "Line", "Line Tool", "&Line", "Alt+G"},
};

// The Tools menu lists the tools in its own order.
inline constexpr int kToolsMenuOrder[] = {32808, 1062,  1061, 32772, 32773, 32831, 32798,
                                          31846, 32834, 1059, 32785, 32764, 1054,  32771};

}  // namespace brisquel::designer
