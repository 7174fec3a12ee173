/*
 * Turns a dialog text's number into its translated text by a binary search in a constant table.
 * The table holds only the untranslated literals, marked for extraction under the context
 * "DialogStrings"; the translation itself happens in each lookup, so a translator installed later
 * affects the next call and not texts already handed out. Some entries carry printf-style marks
 * such as %s or %d%%, which come back unreplaced for the caller to fill in. The table is constant
 * and nothing is cached, so calls need no particular order.
 */
#include "driver/plugins/ui/DialogStrings.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>

namespace brisquel::driver::ui {
namespace {

// The ids have gaps (8 is followed by 11), so an id can't serve as an array index. Some callers
// compute ids: the ink-low dialog adds a cartridge number from 1 to 3 to 65 and to 69, so 66 to 68
// and 70 to 72 must both keep the order black, color, photo.
struct StringEntry {
    int id;
    // Points at a string literal, so it stays valid for the whole run and nobody frees it. The
    // literal is also the key of its translation: rewording it loses the translated text until the
    // translation files are updated.
    const char* text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {6, QT_TRANSLATE_NOOP("DialogStrings", "Error cleaning print nozzles")},
    {8, QT_TRANSLATE_NOOP("DialogStrings", "Error aligning cartridges")},
    {11, QT_TRANSLATE_NOOP("DialogStrings", "Color Cartridge (QV-C41)")},
    {12, QT_TRANSLATE_NOOP("DialogStrings", "Color Cartridge, second type")},
    {13, QT_TRANSLATE_NOOP("DialogStrings", "Black Cartridge (QV-K40)")},
    {14, QT_TRANSLATE_NOOP("DialogStrings", "Black Cartridge, second type")},
    {15, QT_TRANSLATE_NOOP("DialogStrings", "Photo Cartridge")},
    {18, QT_TRANSLATE_NOOP("DialogStrings", "Install/Change Print Cartridge")},
    {19, QT_TRANSLATE_NOOP("DialogStrings", "Choose the print cartridge in each carrier slot")},
    {20, QT_TRANSLATE_NOOP("DialogStrings", "and tell whether it is new.")},
    {23, QT_TRANSLATE_NOOP("DialogStrings", "No Cartridge")},
    {26, QT_TRANSLATE_NOOP("DialogStrings", "Prepare for Alignment")},
    {27, QT_TRANSLATE_NOOP("DialogStrings", "The alignment process will optimize your print quality.")},
    {29, QT_TRANSLATE_NOOP("DialogStrings", "Print Cartridge Setup")},
    {30, QT_TRANSLATE_NOOP("DialogStrings", "This process will help identify the print cartridges")},
    {31, QT_TRANSLATE_NOOP("DialogStrings", "and optimize print quality.")},
    {34, QT_TRANSLATE_NOOP("DialogStrings", "Manual Feed")},
    {35, QT_TRANSLATE_NOOP("DialogStrings", "Place the disc in the tray by hand, then click OK.")},
    {36, QT_TRANSLATE_NOOP("DialogStrings", "Banner Printing")},
    {37, QT_TRANSLATE_NOOP("DialogStrings", "Load the banner media by hand, then click OK.")},
    {38, QT_TRANSLATE_NOOP("DialogStrings", "Print Cartridge Identification")},
    {39,
     QT_TRANSLATE_NOOP("DialogStrings", "Choose the print cartridges that are installed in the printer.")},
    {40, QT_TRANSLATE_NOOP("DialogStrings", "Invalid Cartridge Combination")},
    {44, QT_TRANSLATE_NOOP("DialogStrings", "Tray Empty")},
    {45, QT_TRANSLATE_NOOP("DialogStrings", "Loading CD/DVD in printer.")},
    {46, QT_TRANSLATE_NOOP("DialogStrings", "Tray Jam Instructions")},
    {47, QT_TRANSLATE_NOOP("DialogStrings",
                           "The tray has jammed.  Please follow the instructions below to clear the jam.")},
    {48, QT_TRANSLATE_NOOP("DialogStrings", "Canceling Printing")},
    {52, QT_TRANSLATE_NOOP("DialogStrings", "This functionality is not available while printer is busy.")},
    {53, QT_TRANSLATE_NOOP("DialogStrings", "Automatic Alignment")},
    {54, QT_TRANSLATE_NOOP("DialogStrings", "The printer will now align the print cartridges on its own.")},
    {66, QT_TRANSLATE_NOOP("DialogStrings", "Black")},
    {67, QT_TRANSLATE_NOOP("DialogStrings", "Color")},
    {68, QT_TRANSLATE_NOOP("DialogStrings", "Photo")},
    {69, QT_TRANSLATE_NOOP("DialogStrings", "%s Ink Low")},
    {70, QT_TRANSLATE_NOOP("DialogStrings", "%d%% of the Black Ink remains")},
    {71, QT_TRANSLATE_NOOP("DialogStrings", "%d%% of the Color Ink remains")},
    {72, QT_TRANSLATE_NOOP("DialogStrings", "%d%% of the Photo Ink remains")},
    {73, QT_TRANSLATE_NOOP("DialogStrings", "Cartridge Alignment")},
    {74, QT_TRANSLATE_NOOP("DialogStrings",
                           "Aligning print cartridges after install will improve print quality.")},
    {75, QT_TRANSLATE_NOOP("DialogStrings", "Rear Tray Paper Out")},
    {77, QT_TRANSLATE_NOOP("DialogStrings", "Insert cartridge into carrier slot.")},
    {79, QT_TRANSLATE_NOOP("DialogStrings",
                           "Calibration of the Media Type Sensor is complete.  Media can now be loaded back "
                           "into the printer.")},
    {80, QT_TRANSLATE_NOOP("DialogStrings", "Calibrate Media Type Sensor")},
    {83, QT_TRANSLATE_NOOP("DialogStrings", "Ink Carrier Open")},
    {84, QT_TRANSLATE_NOOP("DialogStrings", "Printing  Failure")},
    {85, QT_TRANSLATE_NOOP("DialogStrings", "Printer Not Attached")},
    {86, QT_TRANSLATE_NOOP("DialogStrings", "Any print jobs in progress have been canceled.")},
    {87, QT_TRANSLATE_NOOP("DialogStrings", "Communication Not Available")},
    {88, QT_TRANSLATE_NOOP("DialogStrings", "The printer cannot communicate with the computer.")},
    {92, QT_TRANSLATE_NOOP("DialogStrings", "Color Cartridge (QV-C40)")},
    {93, QT_TRANSLATE_NOOP("DialogStrings", "Black Cartridge (QV-K41)")},
    {94, QT_TRANSLATE_NOOP("DialogStrings", "Alternate Color Cartridge")},
};

}  // namespace

QString LoadDialogString(int id) {
    // Finds the first entry whose id is not below the wanted one. This relies on ascending ids: an
    // entry added out of order can be missed without any error. Id 9, for example, stops at the
    // entry for 11, while id 95 runs to the end of the table.
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const StringEntry& entry, int wanted) { return entry.id < wanted; });
    // The end test must come first, because the end pointer may not be read. The second test
    // catches the gaps: for id 9 the search gave 11, so the result is an empty text instead of the
    // neighbour's.
    if (it == std::end(kStrings) || it->id != id) return {};
    // The context must be the same word as in the table's marks, or no translation is found.
    // Without a translation Qt gives back the English source text.
    return QCoreApplication::translate("DialogStrings", it->text);
}

}  // namespace brisquel::driver::ui
