#include "devicectl/burner/AutoRunPolicy.h"

#include <cstdio>
#include <variant>

#include "platform/settings/Key.h"

namespace rondelinectrl {

namespace {

std::string Format(const char* pattern, char letter) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, letter);
    return text;
}

}  // namespace

AutoRunPolicy::AutoRunPolicy(std::string_view drivePath, BurnerPrompter prompter)
    : path_(drivePath), prompter_(std::move(prompter)) {}

std::uint32_t AutoRunPolicy::DriveBit(char letter) {
    const int shift = ((static_cast<unsigned char>(letter) - 'A') % 32 + 32) % 32;
    return 1u << shift;
}

AutoRunPolicy::Read AutoRunPolicy::ReadBits(std::uint32_t& bits) {
    bits = 0;
    if (path_.empty()) {
        prompter_.Message("Drive volume not initialized properly");
        return Read::NoDrive;
    }
    const brisquel::settings::Key key(brisquel::settings::Hive::User, kKey);
    if (!key.Valid()) return Read::NoDrive;
    const auto value = key.Get(kValue);
    if (!value) return Read::Ok;
    if (const auto* word = std::get_if<std::uint32_t>(&*value)) {
        bits = *word;
        return Read::Ok;
    }
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*value); bytes && bytes->size() <= 4) {
        for (std::size_t i = 0; i < bytes->size(); ++i) bits |= std::uint32_t{(*bytes)[i]} << (8 * i);
        return Read::Ok;
    }
    prompter_.Message(Format("Error reading drive %c: Auto Insert Notification settings", path_[0]));
    return Read::Unreadable;
}

bool AutoRunPolicy::WriteBit(bool set) {
    const std::uint32_t bit = DriveBit(path_[0]);
    brisquel::settings::Key key(brisquel::settings::Hive::User, kKey);
    // One locked read-modify-write, keeping the value's type (binary stays binary).
    return key.Update([&](brisquel::settings::Values& values) {
        auto it = values.find(kValue);
        if (it != values.end()) {
            if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&it->second)) {
                bytes->resize(4, 0);
                std::uint32_t bits = 0;
                for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{(*bytes)[i]} << (8 * i);
                bits = set ? bits | bit : bits & ~bit;
                for (std::size_t i = 0; i < 4; ++i) (*bytes)[i] = static_cast<std::uint8_t>(bits >> (8 * i));
                return;
            }
            if (auto* word = std::get_if<std::uint32_t>(&it->second)) {
                *word = set ? *word | bit : *word & ~bit;
                return;
            }
        }
        values[kValue] = set ? bit : 0u;
    });
}

void AutoRunPolicy::DisableAIN() {
    std::uint32_t bits = 0;
    if (ReadBits(bits) != Read::Ok || (bits & DriveBit(path_[0]))) return;
    const char letter = path_[0];
    if (!prompter_.AskYesNo(Format("Disable Auto Insert Notification on drive %c: ?", letter))) return;
    prompter_.Message(WriteBit(true)
                          ? Format("Auto Insert Notification has been disabled on drive %c:\r\nFor settings "
                                   "to take effect you must "
                                   "reboot",
                                   letter)
                          : Format("Error disabling drive %c: Auto Insert Notification settings", letter));
}

void AutoRunPolicy::EnableAIN() {
    std::uint32_t bits = 0;
    if (ReadBits(bits) != Read::Ok || !(bits & DriveBit(path_[0]))) return;
    const char letter = path_[0];
    prompter_.Message(WriteBit(false)
                          ? Format("Auto Insert Notification has been enabled on drive %c:\r\nFor settings "
                                   "to take effect you must "
                                   "reboot",
                                   letter)
                          : Format("Error enabling drive %c: Auto Insert Notification settings", letter));
}

int AutoRunPolicy::GetCurrentAIN() {
    std::uint32_t bits = 0;
    if (ReadBits(bits) != Read::Ok) return 0;
    return (bits & DriveBit(path_[0])) ? 1 : 0;
}

}  // namespace rondelinectrl
