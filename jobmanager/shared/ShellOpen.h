#pragma once

#include <filesystem>
#include <string_view>

namespace brisquel::appshared {

// Opens a web address or a document with the desktop's opener (never a shell). Only
// http and https addresses and existing files below the installed data folder are opened:
// the targets come from branding settings, and a setting must not be able to start a
// program. Returns false for anything else, or when the desktop cannot open it.
bool ShellOpen(std::string_view target);

// The rule ShellOpen applies, for a given installed data folder: true when `target` is an
// http or https address with a host, or names an existing regular file inside `dataFolder`
// (a path or a file: address; links resolved before the check).
bool ShellOpenAllowed(std::string_view target, const std::filesystem::path& dataFolder);

}  // namespace brisquel::appshared
