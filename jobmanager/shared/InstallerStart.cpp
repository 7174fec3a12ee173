/*
 * Turns the profile's `Update` flag into a running installer process at program exit. The public
 * function consumes the flags and passes the restart choice on; the helper then works through its
 * checks in order and spawns only after the last one passes. One descriptor, opened at the start,
 * serves the signature check and the execution. A failure at any step ends as an empty result,
 * which the public function turns into a single message.
 */
#include "jobmanager/shared/InstallerStart.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

#include "common/ReadFileBytes.h"
#include "jobmanager/shared/CAutoUpdater.h"
#include "jobmanager/shared/UpdateVersion.h"
#include "platform/ipc/UniqueFd.h"

extern char** environ;

namespace brisquel::appshared {
namespace {

// Releases the spawn object on each of the early returns that follow its construction.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Needs a parsed public key, otherwise the folder is not even looked at. O_NOFOLLOW makes the open
// fail when the installer's name is itself a symbolic link.
std::optional<pid_t> VerifyAndStart(const InstallerStartOptions& options, bool restart) {
    if (!options.publicKey) return std::nullopt;
    const std::filesystem::path installer = options.folder / CAutoUpdater::kInstallerFile;
    ipc::UniqueFd fd(::open(installer.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return std::nullopt;
    std::string version;
    std::string signatureBytes;
    if (!ReadFileBytes(options.folder / CAutoUpdater::kVersionFile, &version, nullptr, 4096) ||
        !ReadFileBytes(options.folder / CAutoUpdater::kSignatureFile, &signatureBytes, nullptr, 4096))
        return std::nullopt;
    const std::optional<UpdateSignatureBytes> signature = ParseSignatureFile(
        std::span(reinterpret_cast<const std::uint8_t*>(signatureBytes.data()), signatureBytes.size()));
    // Only the result 1 (strictly newer) passes: an equal version gives 0, an older one -1, and
    // malformed text -21 or -22.
    if (!signature || CompareVersions(version, FormatVersion(options.running)) != 1) return std::nullopt;
    if (!VerifyInstaller(fd.get(), version, *signature, *options.publicKey)) return std::nullopt;

    // The verified descriptor is executed through /proc: it reaches the child under a fixed
    // number without close-on-exec (a script's interpreter reopens it by that name too).
    const int childFd = fd.get() == 200 ? 201 : 200;
    SpawnActions actions;
    // dup2 gives the copy a clear close-on-exec flag, but onto the same number it changes nothing,
    // which is why a descriptor already numbered 200 is copied to 201.
    if (posix_spawn_file_actions_adddup2(&actions.actions, fd.get(), childFd) != 0) return std::nullopt;
    SpawnAttributes attributes;
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSID);
    // The path is resolved in the child, after the file actions have run, so "self" is the child
    // and the copied number exists there.
    const std::string program = "/proc/self/fd/" + std::to_string(childFd);
    // argv needs writable character pointers, so these strings are locals that must stay alive and
    // unchanged until posix_spawn returns.
    std::string name = installer.string();
    std::string restartArgument = "-restart";
    std::vector<char*> argv{name.data()};
    if (restart) argv.push_back(restartArgument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ) !=
        0)
        return std::nullopt;
    return pid;
}

}  // namespace

std::optional<pid_t> StartDownloadedInstaller(settings::Key profile, const InstallerStartOptions& options,
                                              ui::Prompter& prompter) {
    if (profile.GetDword("Update").value_or(0) != 1) return std::nullopt;
    // Cleared before the attempt: a start that fails is reported once and is not repeated at the
    // next exit.
    profile.SetDword("Update", 0);
    const bool restart = profile.GetDword("UpdateRestart").value_or(0) == 1;
    if (restart) profile.SetDword("UpdateRestart", 0);
    const std::optional<pid_t> pid = VerifyAndStart(options, restart);
    if (!pid)
        prompter.Message("Error starting Update.exe", options.caption, ui::PromptButtons::Ok,
                         ui::PromptIcon::Error);
    return pid;
}

}  // namespace brisquel::appshared
