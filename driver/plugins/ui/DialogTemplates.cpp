/*
 * Keeps the layout of the popup dialogs as one table and finds a row by dialog id. The table is
 * built on first use and never changed afterwards; the lookups walk it in order and give out
 * copies. Button texts are stored untranslated, marked under the context "PopupDialog", so the
 * code that shows them has to translate them in that context.
 */
#include "driver/plugins/ui/DialogTemplates.h"

#include <QCoreApplication>

namespace brisquel::driver::ui {
namespace {

const std::vector<DialogButton> kOkCancel = {{kIdOk, nullptr, kResultOk},
                                             {kIdCancel, nullptr, kResultCancel}};

const std::vector<DialogTemplate>& Templates() {
    // A row reads: dialog id, banner control, banner string ids, bitmap, picture control, buttons.
    // The paper jam dialog thus puts strings 46 and 47 in control 1095 and bitmap 254 in control
    // 1098, with one button that ends it with kResultCancel.
    static const std::vector<DialogTemplate> templates = {
        {kCancelPrintDialog, 1089, {48}, 254, 1098, kOkCancel},
        {kPaperJamDialog,
         1095,
         {46, 47},
         254,
         1098,
         {{kIdCancel, QT_TRANSLATE_NOOP("PopupDialog", "Cancel Printing"), kResultCancel}}},
        {kPaperOutDialog, 1094, {44, 45}, 256, 1099, kOkCancel},
        {kPaperOut2Dialog, 1094, {75, 45}, 262, 1101, kOkCancel},
        {kPrintingFailureDialog,
         1109,
         {84},
         254,
         1098,
         {{kIdCancel, QT_TRANSLATE_NOOP("PopupDialog", "Close"), kResultCancel}}},
        {kPrinterNotAttachedDialog,
         1110,
         {85, 86},
         269,
         1111,
         {{kIdCancel, QT_TRANSLATE_NOOP("PopupDialog", "Close"), kResultCancel}}},
        {kCoverOpenDialog, 1108, {83}, 265, 1107, kOkCancel},
        {kCommNotAvailDialog,
         1112,
         {87, 88},
         269,
         1113,
         {{kIdOk, QT_TRANSLATE_NOOP("PopupDialog", "Continue >"), kResultOk},
          {kIdCancel, QT_TRANSLATE_NOOP("PopupDialog", "Cancel Printing"), kResultCancel}}},
        {kManualFeedDialog, 1078, {34, 35}, 0, 0, kOkCancel},
        {kBannerPromptDialog, 1079, {36, 37}, 0, 0, kOkCancel},
        {kCartridgeSetupDialog, 1075, {29, 30, 31}, 0, 0, kOkCancel},
        {kInkLowDialog,
         1100,
         {},
         0,
         0,
         {{kIdOk, nullptr, kResultOk},
          {kIdOrderSupplies, QT_TRANSLATE_NOOP("PopupDialog", "&Order Supplies"), kResultOrderSupplies}}},
        {kMediaCalibrationDialog, 0, {}, 0, 0, kOkCancel},
        {kAutoAlignDialog, 1097, {53, 54}, 258, 1096, kOkCancel},
    };
    return templates;
}

}  // namespace

std::optional<DialogTemplate> FindDialogTemplate(int dialogId) {
    for (const DialogTemplate& candidate : Templates()) {
        // Returns a copy, so a caller may alter its template without changing the table. With a
        // repeated id the first row would win.
        if (candidate.id == dialogId) return candidate;
    }
    return std::nullopt;
}

std::vector<int> DialogTemplateIds() {
    std::vector<int> ids;
    for (const DialogTemplate& candidate : Templates()) ids.push_back(candidate.id);
    return ids;
}

}  // namespace brisquel::driver::ui
