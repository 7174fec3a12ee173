#pragma once

#include <filesystem>
#include <string>

namespace brisquel::test {

// Lays out below `root` the folders that the installed tree's tmpfiles.d entry
// (data/systemd/brisquel-tmpfiles.conf) makes on a real system, with their modes, and with
// their owners when the caller is root: a test root then looks to the spooler's filter user as
// an installed machine does. False, with the reason, when the entry cannot be read or applied.
bool LayOutInstalledFolders(const std::filesystem::path& root, std::string* error = nullptr);

}  // namespace brisquel::test
