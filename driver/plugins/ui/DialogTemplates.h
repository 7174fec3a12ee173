#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The look of each status and popup dialog: its banner control and lines, its picture and its
// buttons with the result each gives. Control ids become the controls' object names.
namespace brisquel::driver::ui {

enum PopupDialogId : int {
    kCartridgeSetupDialog = 244,
    kManualFeedDialog = 247,
    kBannerPromptDialog = 248,
    kCancelPrintDialog = 252,
    kPaperJamDialog = 253,
    kPaperOutDialog = 255,
    kAutoAlignDialog = 257,
    kInkLowDialog = 260,
    kPaperOut2Dialog = 261,
    kMediaCalibrationDialog = 263,
    kCoverOpenDialog = 264,
    kPrintingFailureDialog = 266,
    kPrinterNotAttachedDialog = 267,
    kCommNotAvailDialog = 268,
};

// Controls and results shared by every dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdOrderSupplies = 1004;
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultOrderSupplies = 1004;
// The cartridge set-up prompt's radio buttons: "identify now" (checked when it opens) and "skip".
inline constexpr int kIdSetupNow = 1080;
inline constexpr int kIdSetupLater = 1081;

struct DialogButton {
    int controlId = 0;
    const char* text = nullptr;  // nullptr: "OK" / "Cancel" by control id
    int result = 0;
};

struct DialogTemplate {
    int id = 0;
    int bannerControl = 0;
    std::vector<int> bannerStrings;  // empty: the dialog fills its banner itself
    int bitmapId = 0;                // 0: no picture
    int pictureControl = 0;
    std::vector<DialogButton> buttons;
};

// nullopt for an id that has no template.
std::optional<DialogTemplate> FindDialogTemplate(int dialogId);
// Every id that has one.
std::vector<int> DialogTemplateIds();

}  // namespace brisquel::driver::ui
