#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/VersionInfo.h"
#include "jobmanager/shared/UpdateSignature.h"
#include "platform/settings/Key.h"
#include "platform/ui/Prompter.h"

namespace brisquel::appshared {

// Starting a downloaded installer when the program ends.
//
// Profile values (integers in the program's "Settings" key): `Update` is 1 after a complete
// download and cleared when the installer is started; `UpdateRestart` is 1 when the user
// chose to install at once and is cleared with it.
struct InstallerStartOptions {
    std::filesystem::path folder;  // where the download lies (CAutoUpdater::Options::folder)
    VersionInfo running;
    std::optional<UpdatePublicKey> publicKey;
    std::string caption = "Trundlebay Update";  // of the failure message
};

// When `Update` is 1: clears it and starts "update.exe" of the folder without waiting, in a
// session of its own, with "-restart" as its argument when `UpdateRestart` was 1 (cleared).
// The installer is opened once; its signature is checked on that descriptor and that same
// descriptor is executed, so the file cannot be swapped in between; the version it was
// signed for must be newer than the running one. No shell. Anything else shows
// "Error starting Update.exe" and starts nothing.
// Returns the installer's process id, or nothing when none was started.
std::optional<pid_t> StartDownloadedInstaller(settings::Key profile, const InstallerStartOptions& options,
                                              ui::Prompter& prompter);

}  // namespace brisquel::appshared
