#pragma once

#include <cstdint>

namespace rondelinectrl {

// The low byte of a robot action word: the moves and control steps the jobs ask of the
// robot. Bits 24 to 27 of the word carry the answers the action allows (ActionFlags).
enum class ActionByte : std::uint8_t {
    Print = 1,                    // print, the disc stays on the printer tray
    PickLeftToPrinter = 3,        // left input basket onto the printer tray
    PickRightToPrinter = 5,       // right input basket onto the printer tray
    PickLeftAndHold = 6,          // left input basket, held by the arm
    PickRightAndHold = 7,         // right input basket, held by the arm
    HeldToBurner = 8,             // the held disc into the open burner tray
    LeftToBurner = 9,             // left input basket into the open burner tray
    RightToBurner = 10,           // right input basket into the open burner tray
    LeftToBurnerAfterSwap = 11,   // left basket into the burner tray after a swap found its basket empty
    RightToBurnerAfterSwap = 12,  // right basket into the burner tray after a swap found its basket empty
    BurnerToPrinter = 13,         // burned disc onto the printer tray (last disc)
    BurnerToOutput = 15,          // burner tray to the right (output) basket
    PrinterToEject = 20,          // printer tray to the eject ramp
    EndOfRun = 22,                // end of run; first step of a reset
    BetweenDiscs = 24,            // after a printed disc has left
    PickFromBurner = 29,          // pick from the burner tray
    HeldToEject = 35,             // the held disc onto the eject ramp
    SwapLeft = 36,   // burned disc onto the printer tray, blank from the left basket into the burner
    SwapRight = 37,  // the same with a blank from the right basket
    PrintToOutputPrintOnly = 40,  // print, then to the right basket (print-only jobs)
    PrintToOutput = 41,           // print, then to the right basket (burn-and-print jobs)
    ExternalPrintFeed = 0x34,     // feed for an external print job
    PowerOff = 0xD8,
    DiscardPrint = 0xDE,
    Clear = 0xDF,  // sent before another pick after an empty pick
};

// "LeftToBurner" and so on; "?" for a byte outside the table.
const char* toString(ActionByte action);

// Whether the action's arm reaches into burner 0's tray (to put a disc in or take one out):
// such a move may go only while the tray reads open.
bool ReachesIntoBurnerTray(ActionByte action);

// Whether the action takes a new disc from an input basket (a run that was stopped takes none).
bool TakesABlank(ActionByte action);

// The answers an action allows, in bits 24 to 27 of the action word.
namespace ActionFlags {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Counted = 0x3000000;     // counted runs and most single steps
inline constexpr std::uint32_t Continuous = 0xC000000;  // continuous runs, kiosk prints, recovery pick
inline constexpr std::uint32_t ResetPick = 0xB000000;   // the burner-tray pick of a reset
}  // namespace ActionFlags

// The action word: the byte in bits 0 to 7 with the flags.
constexpr std::uint32_t ActionWord(ActionByte action, std::uint32_t flags) {
    return static_cast<std::uint32_t>(action) | flags;
}

}  // namespace rondelinectrl
