/*
 * Keeps a drive's auto-run switch in two places: a per-user settings value named by the drive's
 * path, and a udev rule file that makes the desktop leave the device's discs alone. Switching
 * first reads the value and stops when it already has the wanted state. Otherwise the value is
 * written, and only after that succeeds is the rule written or removed; the prompter then gets one
 * message about the outcome. The rule is not read back, so the settings value alone decides what
 * the current state is.
 */
#include "devicectl/burner/AutoRunPolicy.h"

#include <cstdio>
#include <system_error>
#include <variant>

#include "common/Paths.h"
#include "common/SafeSave.h"
#include "platform/settings/Key.h"

namespace rondelinectrl {

namespace {

// The texts name the drive by its path where the original named a drive letter.
std::string Format(const char* pattern, const std::string& drive) {
    // snprintf cuts a longer text at 1023 characters and still terminates it. A pattern must
    // contain exactly one %s.
    char text[1024];
    std::snprintf(text, sizeof text, pattern, drive.c_str());
    return text;
}

// The device's name below /dev, when every character of it can stand in a rule as it is.
std::optional<std::string> DeviceName(std::string_view drivePath) {
    constexpr std::string_view kDev = "/dev/";
    if (!drivePath.starts_with(kDev) || drivePath.size() == kDev.size()) return std::nullopt;
    const std::string_view name = drivePath.substr(kDev.size());
    for (const char c : name) {
        // The set leaves out quotes, which would end the rule's string, and *, ? and [, which udev
        // reads as patterns that could match other devices.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '/';
        if (!plain) return std::nullopt;
    }
    // The name has at least one character here, because the bare prefix was turned away above, so
    // front() and back() are valid. "/dev//sr0" leaves "/sr0" and is refused.
    if (name.find("..") != std::string_view::npos || name.front() == '/' || name.back() == '/')
        return std::nullopt;
    return std::string(name);
}

}  // namespace

AutoRunPolicy::AutoRunPolicy(std::string_view drivePath, BurnerPrompter prompter)
    : path_(drivePath), prompter_(std::move(prompter)) {}

std::optional<std::filesystem::path> AutoRunPolicy::RuleFile(std::string_view drivePath) {
    const auto name = DeviceName(drivePath);
    if (!name) return std::nullopt;
    std::string file = "70-brisquel-noautorun-";
    // Slashes and colons become underscores so that the result is one file in the rules folder:
    // /dev/disk/by-id/x gives 70-brisquel-noautorun-disk_by-id_x.rules.
    for (const char c : *name) file += (c == '/' || c == ':') ? '_' : c;
    return brisquel::paths::UdevRulesFolder() / (file + ".rules");
}

std::optional<std::string> AutoRunPolicy::RuleText(std::string_view drivePath) {
    const auto name = DeviceName(drivePath);
    if (!name) return std::nullopt;
    // A kernel name (sr0) or one of the device's links (disk/by-id/...).
    const std::string match =
        name->find('/') == std::string::npos ? "KERNEL==\"" + *name + "\"" : "SYMLINK==\"" + *name + "\"";
    return "# Written by the disc publisher's device library: while the unit works this drive,\n"
           "# the desktop neither mounts nor opens its discs. Removed when auto-run is turned on.\n"
           "SUBSYSTEM==\"block\", " +
           match + ", ENV{UDISKS_IGNORE}=\"1\", ENV{UDISKS_AUTO}=\"0\"\n";
}

AutoRunPolicy::Read AutoRunPolicy::ReadOff(bool& off) {
    off = false;
    if (path_.empty()) {
        prompter_.Message("Drive volume not initialized properly");
        return Read::NoDrive;
    }
    const brisquel::settings::Key key(brisquel::settings::Hive::User, kKey);
    if (!key.Valid()) return Read::NoDrive;
    const auto value = key.Get(path_);
    // A drive without a value counts as auto-run on: the read succeeds and off stays false.
    if (!value) return Read::Ok;
    // Only a 32-bit word is understood, and any non-zero one means off. A value of another type is
    // reported and keeps both switches from writing.
    if (const auto* word = std::get_if<std::uint32_t>(&*value)) {
        off = *word != 0;
        return Read::Ok;
    }
    prompter_.Message(Format("Error reading drive %s: Auto Insert Notification settings", path_));
    return Read::Unreadable;
}

bool AutoRunPolicy::WriteOff(bool off) {
    brisquel::settings::Key key(brisquel::settings::Hive::User, kKey);
    return key.SetDword(path_, off ? 1u : 0u);
}

bool AutoRunPolicy::ApplyRule(bool off, std::string* error) {
    const auto file = RuleFile(path_);
    if (!file) {
        // A virtual drive is no device the desktop sees; a device whose name a rule cannot
        // carry gets none.
        if (!path_.starts_with("/dev/")) return true;
        *error = "its name cannot be written into a udev rule";
        return false;
    }
    std::error_code ec;
    if (!off) {
        // Removing a file that does not exist leaves ec clear, so turning auto-run on succeeds for
        // a drive that has no rule.
        std::filesystem::remove(*file, ec);
        if (ec) *error = "cannot remove " + file->string() + ": " + ec.message();
        return !ec;
    }
    std::filesystem::create_directories(file->parent_path(), ec);
    if (ec) {
        *error = "cannot write " + file->string() + ": " + ec.message();
        return false;
    }
    std::string reason;
    // RuleText() applies the same name check as RuleFile(), which has passed above, so the
    // optional holds a value.
    if (!brisquel::SaveFileAtomically(*file, *RuleText(path_), &reason)) {
        *error = reason;
        return false;
    }
    return true;
}

void AutoRunPolicy::Report(bool off, bool written) {
    if (!written) {
        prompter_.Message(Format(off ? "Error disabling drive %s: Auto Insert Notification settings"
                                     : "Error enabling drive %s: Auto Insert Notification settings",
                                 path_));
        return;
    }
    std::string error;
    // The settings value is already stored at this point; a failed rule changes the message but
    // does not undo the value.
    if (!ApplyRule(off, &error)) {
        prompter_.Message(
            Format(off ? "Auto Insert Notification is set off for drive %s, but the desktop may still "
                         "mount and open its discs: "
                       : "Auto Insert Notification is set on for drive %s, but the desktop may still "
                         "leave its discs alone: ",
                   path_) +
            error);
        return;
    }
    prompter_.Message(Format(off ? "Auto Insert Notification has been disabled on drive %s:\r\nFor settings "
                                   "to take effect you must reboot"
                                 : "Auto Insert Notification has been enabled on drive %s:\r\nFor settings "
                                   "to take effect you must reboot",
                             path_));
}

void AutoRunPolicy::DisableAIN() {
    bool off = false;
    if (ReadOff(off) != Read::Ok || off) return;
    // A "no", which is also the answer without a handler, leaves value and rule as they were and
    // sends no message.
    if (!prompter_.AskYesNo(Format("Disable Auto Insert Notification on drive %s: ?", path_))) return;
    Report(true, WriteOff(true));
}

void AutoRunPolicy::EnableAIN() {
    bool off = false;
    if (ReadOff(off) != Read::Ok || !off) return;
    Report(false, WriteOff(false));
}

int AutoRunPolicy::GetCurrentAIN() {
    bool off = false;
    // A failed read answers 0, the same as auto-run on, although ReadOff() may have sent a
    // message.
    if (ReadOff(off) != Read::Ok) return 0;
    return off ? 1 : 0;
}

}  // namespace rondelinectrl
