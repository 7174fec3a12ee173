#pragma once

namespace brisquel::designer {

// The notification codes of the drop-down pickers. Each picker emits them, in order, through
// its `notify(message, value, controlId)` signal: highlight changes while its pop-up is open,
// the opening, the close-up just before the end, then the confirm or cancel.
inline constexpr int kWmUser = 0x400;

inline constexpr int UWM_COLOUR_SELCHANGE = kWmUser + 1001;
inline constexpr int UWM_COLOUR_DROPDOWN = kWmUser + 1002;
inline constexpr int UWM_COLOUR_CLOSEUP = kWmUser + 1003;
inline constexpr int UWM_COLOUR_SELENDOK = kWmUser + 1004;
inline constexpr int UWM_COLOUR_SELENDCANCEL = kWmUser + 1005;

inline constexpr int UWM_ARROW_SELCHANGE = kWmUser + 1011;
inline constexpr int UWM_ARROW_DROPDOWN = kWmUser + 1012;
inline constexpr int UWM_ARROW_CLOSEUP = kWmUser + 1013;
inline constexpr int UWM_ARROW_SELENDOK = kWmUser + 1014;
inline constexpr int UWM_ARROW_SELENDCANCEL = kWmUser + 1015;

inline constexpr int UWM_LINE_SELCHANGE = kWmUser + 1016;
inline constexpr int UWM_LINE_DROPDOWN = kWmUser + 1017;
inline constexpr int UWM_LINE_CLOSEUP = kWmUser + 1018;
inline constexpr int UWM_LINE_SELENDOK = kWmUser + 1019;
inline constexpr int UWM_LINE_SELENDCANCEL = kWmUser + 1020;

inline constexpr int UWM_HATCH_HIGHLIGHT = kWmUser + 1021;
inline constexpr int UWM_HATCH_CHOSEN = kWmUser + 1024;

// The five steps of one picker, offsets from its first code.
struct PickerCodes {
    int selChange, dropDown, closeUp, selEndOk, selEndCancel;
};
inline constexpr PickerCodes kColourCodes{UWM_COLOUR_SELCHANGE, UWM_COLOUR_DROPDOWN, UWM_COLOUR_CLOSEUP,
                                          UWM_COLOUR_SELENDOK, UWM_COLOUR_SELENDCANCEL};
inline constexpr PickerCodes kArrowCodes{UWM_ARROW_SELCHANGE, UWM_ARROW_DROPDOWN, UWM_ARROW_CLOSEUP,
                                         UWM_ARROW_SELENDOK, UWM_ARROW_SELENDCANCEL};
inline constexpr PickerCodes kLineCodes{UWM_LINE_SELCHANGE, UWM_LINE_DROPDOWN, UWM_LINE_CLOSEUP,
                                        UWM_LINE_SELENDOK, UWM_LINE_SELENDCANCEL};

// The system edge width the pickers' geometry counts in (one bevel of a sunken frame).
inline constexpr int kEdge = 2;
// The drop-down arrow square of the picker buttons: the larger of the scroll-bar thumb size
// and five edges.
inline constexpr int kArrowSide = 16 > 5 * kEdge ? 16 : 5 * kEdge;

}  // namespace brisquel::designer
