/*
 * Turns the number a unit search returns into a decision and the words shown for it.
 * ClassifyStartupResult picks the outcome; StartupErrorMessage words a failure and NoUnitQuestion
 * a search that found nothing. The functions share no state and can be called in any order.
 */
#include "jobmanager/app/StartupResult.h"

#include <cstdio>

namespace brisquel::jobmanager {

StartupOutcome ClassifyStartupResult(std::int32_t result) {
    // Must come before the sign test: 0xFFF90000 is negative as a signed number and would count as
    // kFailed. Only the exact value matches, so 0xFFF90001 is a failure.
    if (static_cast<std::uint32_t>(result) == kFirmwareUpdateDeclined) return StartupOutcome::kDeclined;
    if (result < 0) return StartupOutcome::kFailed;
    if (result == 0) return StartupOutcome::kNoUnit;
    return StartupOutcome::kUnits;
}

std::string StartupErrorMessage(std::int32_t result, std::string_view unitModel) {
    const std::uint32_t code = static_cast<std::uint32_t>(result);
    std::string text;
    // The lower 16 bits do not affect the choice: -1 is 0xFFFFFFFF and lands in the 0xFFFF0000
    // case.
    switch (code & 0xFFFF0000u) {
        case 0xFFFF0000u:
            text = "User canceled startup.";
            break;
        case 0xFFFE0000u:
            text = "Fewer drives found than expected.";
            break;
        case 0xFFFD0000u:
            text = "More drives found than expected.";
            break;
        case 0xFFFC0000u:
            text = "CP210X bridge controller not found.";
            break;
        case 0xFFFB0000u:
            text = "Pre-Release firmware version. Contact customer service.";
            break;
        case 0xFFFA0000u:
            text = "Version mismatch.";
            break;
        case 0xFFF90000u:
            text = "Firmware Update Canceled.";
            break;
        case 0xFFF80000u: {
            char buffer[64];
            // The mask keeps bits 8 to 15 in place, so 0xFFF81200 prints 0x1200.
            std::snprintf(buffer, sizeof buffer, "Firmware Update Failed: Error 0x%X", code & 0xFF00u);
            text = buffer;
            break;
        }
        case 0xFFF70000u:
            text = "Optiarc DVD-RW drive not found.";
            break;
        case 0xFFF60000u:
            text = "Out of memory.";
            break;
        case 0xFFF50000u:
            text = "No printer drivers installed.";
            break;
        case 0xFFF40000u:
            text = std::string(unitModel) + " drivers not installed.";
            break;
        case 0xFFF30000u:
            text = "The " + std::string(unitModel) + " did not answer.";
            break;
        default:
            break;
    }
    // For an unknown code the text is empty and the message is the advice alone.
    return text + std::string(kStartupAdvice);
}

std::string NoUnitQuestion(std::string_view unitModel) {
    return "Unable to detect a " + std::string(unitModel) + " unit.\r\n" +
           "\r\nWould you like to work OFFLINE?";
}

}  // namespace brisquel::jobmanager
