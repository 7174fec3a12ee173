/*
 * Builds the start-up and unit messages that carry a unit model or a number of seconds. Each
 * function depends on its arguments alone and returns a new string. The model arrives as a view
 * and is copied into a std::string so that + can join it to the literals.
 */
#include "jobmanager/callbacks/StartupTexts.h"

namespace brisquel::jobmanager {

// The tests are lower bounds, so lines add up: code 2 gives the printer line alone, 3 adds the
// port, 4 the burner too. A code above 4 gives the same three lines.
std::string FoundDeviceText(std::uint32_t startupCode, std::string_view unitModel) {
    const std::string model(unitModel);
    std::string text = "Found Device:" + model + " Printer";
    if (startupCode >= 3) text += "\nFound Device:" + model + " Comport";
    if (startupCode >= 4) text += "\nFound Device:" + model + " CD/DVD Burner";
    return text;
}

std::string FirmwareUpdateQuestion(std::string_view unitModel) {
    return "The firmware on the " + std::string(unitModel) + " needs to be updated.\r\nPress OK to continue.";
}

std::string CalibrateQuestion(std::string_view unitModel) {
    const std::string model(unitModel);
    return "1. Remove all CD/DVDs from\r\n    the " + model + " baskets. Do not\r\n    remove the " + model +
           " baskets.\r\n\r\n2. Place one CD/DVD in the burner\r\n    tray(Publisher only).\r\n\r\n    Press "
           "OK to "
           "continue.";
}

std::string UnitSilentText(std::string_view unitModel, std::uint32_t seconds) {
    return "The " + std::string(unitModel) + " does not answer (" + std::to_string(seconds) +
           " seconds).\nWaiting for it...";
}

std::string UnitSilentQuestion(std::string_view unitModel, std::uint32_t seconds) {
    return "The " + std::string(unitModel) + " has not answered for " + std::to_string(seconds) +
           " seconds.\r\n\r\nCheck that it is switched on and not held by anything.\r\nPress OK to wait "
           "for it, or Cancel to stop searching.";
}

}  // namespace brisquel::jobmanager
