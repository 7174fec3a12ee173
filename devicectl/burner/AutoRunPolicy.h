#pragma once

#include <cstdint>
#include <functional>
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

// The auto-run policy of one drive: a bit per drive letter ((letter - 'A') modulo 32) in the
// user's "NoDriveAutoRun" value; a set bit means auto-run is off for that drive.
class AutoRunPolicy {
public:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
    static constexpr const char* kValue = "NoDriveAutoRun";

    AutoRunPolicy(std::string_view drivePath, BurnerPrompter prompter);

    // Asks, then sets the drive's bit. Nothing is asked when it is already set.
    void DisableAIN();
    // Clears the drive's bit without asking.
    void EnableAIN();
    // 1 when auto-run is off for the drive, else 0.
    int GetCurrentAIN();

    static std::uint32_t DriveBit(char letter);

private:
    enum class Read { Ok, NoDrive, Unreadable };
    Read ReadBits(std::uint32_t& bits);
    bool WriteBit(bool set);

    std::string path_;
    BurnerPrompter prompter_;
};

}  // namespace rondelinectrl
