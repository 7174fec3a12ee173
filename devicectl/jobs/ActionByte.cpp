/*
 * Turns a robot action into its name and answers two separate questions about it: does the arm
 * enter burner 0's tray, and does the move use up a disc from an input basket. The three functions
 * are plain switches that keep no state. The two tests overlap, but neither contains the other:
 * SwapLeft is in both, BurnerToOutput just reaches into the tray, and PickLeftToPrinter just takes
 * a blank. A new action therefore needs a decision in both tests as well as a name.
 */
#include "devicectl/jobs/ActionByte.h"

namespace rondelinectrl {

const char* toString(ActionByte action) {
    switch (action) {
        case ActionByte::Print:
            return "Print";
        case ActionByte::PickLeftToPrinter:
            return "PickLeftToPrinter";
        case ActionByte::PickRightToPrinter:
            return "PickRightToPrinter";
        case ActionByte::PickLeftAndHold:
            return "PickLeftAndHold";
        case ActionByte::PickRightAndHold:
            return "PickRightAndHold";
        case ActionByte::HeldToBurner:
            return "HeldToBurner";
        case ActionByte::LeftToBurner:
            return "LeftToBurner";
        case ActionByte::RightToBurner:
            return "RightToBurner";
        case ActionByte::LeftToBurnerAfterSwap:
            return "LeftToBurnerAfterSwap";
        case ActionByte::RightToBurnerAfterSwap:
            return "RightToBurnerAfterSwap";
        case ActionByte::BurnerToPrinter:
            return "BurnerToPrinter";
        case ActionByte::BurnerToOutput:
            return "BurnerToOutput";
        case ActionByte::PrinterToEject:
            return "PrinterToEject";
        case ActionByte::EndOfRun:
            return "EndOfRun";
        case ActionByte::BetweenDiscs:
            return "BetweenDiscs";
        case ActionByte::PickFromBurner:
            return "PickFromBurner";
        case ActionByte::HeldToEject:
            return "HeldToEject";
        case ActionByte::SwapLeft:
            return "SwapLeft";
        case ActionByte::SwapRight:
            return "SwapRight";
        case ActionByte::PrintToOutputPrintOnly:
            return "PrintToOutputPrintOnly";
        case ActionByte::PrintToOutput:
            return "PrintToOutput";
        case ActionByte::ExternalPrintFeed:
            return "ExternalPrintFeed";
        case ActionByte::PowerOff:
            return "PowerOff";
        case ActionByte::DiscardPrint:
            return "DiscardPrint";
        case ActionByte::Clear:
            return "Clear";
    }
    // Reached by a byte that is no enumerator, such as 2. The switch has no default, so a compiler
    // that checks enum switches can report an action without a name.
    return "?";
}

// Covers moves in both directions, into the tray and out of it. An action that is not listed gives
// false, so a new tray move must be added here or it will not count as one.
bool ReachesIntoBurnerTray(ActionByte action) {
    switch (action) {
        case ActionByte::HeldToBurner:
        case ActionByte::LeftToBurner:
        case ActionByte::RightToBurner:
        case ActionByte::LeftToBurnerAfterSwap:
        case ActionByte::RightToBurnerAfterSwap:
        case ActionByte::BurnerToPrinter:
        case ActionByte::BurnerToOutput:
        case ActionByte::PickFromBurner:
        case ActionByte::SwapLeft:
        case ActionByte::SwapRight:
            return true;
        default:
            return false;
    }
}

// HeldToBurner is left out because its disc already left the basket with an earlier pick such as
// PickLeftAndHold; listing both would count one blank twice.
bool TakesABlank(ActionByte action) {
    switch (action) {
        case ActionByte::PickLeftToPrinter:
        case ActionByte::PickRightToPrinter:
        case ActionByte::PickLeftAndHold:
        case ActionByte::PickRightAndHold:
        case ActionByte::LeftToBurner:
        case ActionByte::RightToBurner:
        case ActionByte::LeftToBurnerAfterSwap:
        case ActionByte::RightToBurnerAfterSwap:
        case ActionByte::SwapLeft:
        case ActionByte::SwapRight:
            return true;
        default:
            return false;
    }
}

}  // namespace rondelinectrl
