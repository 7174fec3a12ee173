#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rondelinectrl {

// Questions and messages of the library go to the caller's handler; the library shows no
// window of its own. Without a handler a message is dropped and a question answered "no".
struct BurnerPrompter {
    std::function<void(std::string_view text)> message;
    std::function<bool(std::string_view text)> askYesNo;

    void Message(std::string_view text) const {
        if (message) message(text);
    }
    bool AskYesNo(std::string_view text) const { return askYesNo && askYesNo(text); }
};

// The auto-run policy of one drive, named by its path ("/dev/sr0", "stdio:<file>"): a word
// per drive under the user's kKey, the value named by the drive's path; 1 means auto-run is
// off for that drive. On Linux "off" means that the desktop neither mounts nor opens the
// discs of that drive while the unit works them: a udev rule file for the device sets
// UDISKS_IGNORE (written into paths::UdevRulesFolder() when the process may write there;
// when it may not, the message says so plainly). Paths outside /dev (virtual drives) need
// no rule.
class AutoRunPolicy {
public:
    static constexpr const char* kKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\NoDriveAutoRun";

    AutoRunPolicy(std::string_view drivePath, BurnerPrompter prompter);

    // Asks, then turns auto-run off. Nothing is asked when it is already off.
    void DisableAIN();
    // Turns auto-run on again without asking.
    void EnableAIN();
    // 1 when auto-run is off for the drive, else 0.
    int GetCurrentAIN();

    // The udev rule file of a drive and its text; nothing for a path that is not a device
    // node below /dev, or whose name holds characters a rule cannot carry as they are.
    static std::optional<std::filesystem::path> RuleFile(std::string_view drivePath);
    static std::optional<std::string> RuleText(std::string_view drivePath);

private:
    enum class Read { Ok, NoDrive, Unreadable };
    Read ReadOff(bool& off);
    bool WriteOff(bool off);
    // Writes or removes the drive's rule file; false with the reason in `error`.
    bool ApplyRule(bool off, std::string* error);
    void Report(bool off, bool written);

    std::string path_;
    BurnerPrompter prompter_;
};

}  // namespace rondelinectrl
