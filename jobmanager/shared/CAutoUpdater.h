#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/VersionInfo.h"
#include "jobmanager/shared/DownloadProgress.h"
#include "jobmanager/shared/UpdateSignature.h"
#include "platform/ui/Prompter.h"

namespace brisquel::appshared {

// Looks for a newer version of the program on the update server and downloads its
// installer (libcurl; agent "AutoUpdateAgent", the proxy of the environment, no caches).
// Below the update address (UpdateBaseAddress) the server keeps "update.txt" (the newest
// version: 1 to 4 dot-separated numbers, nothing else), "update.exe" (the installer) and
// "update.exe.sig" (its detached signature, UpdateSignature.h).
//
// Messages go through the prompter with the caption of the options ("Trundlebay Update",
// "Glimmerpad Update"). Runs on the update thread: the prompter must be safe there.
class CAutoUpdater {
public:
    static constexpr const char* kVersionFile = "update.txt";
    static constexpr const char* kInstallerFile = "update.exe";
    static constexpr const char* kSignatureFile = "update.exe.sig";

    struct Options {
        std::string host;  // as set; named in "Unable to connect to <host>!"
        std::string caption = "Trundlebay Update";
        std::filesystem::path folder;  // where the download goes (the user's data folder)
        VersionInfo running;           // the version of the running program
        std::optional<UpdatePublicKey> publicKey;
        // A download never grows beyond this, whatever the server says or does not say.
        std::uint64_t maxDownloadBytes = std::uint64_t{512} << 20;
        // Set by the owner to abandon a transfer at once (the program is closing).
        const std::atomic<bool>* stop = nullptr;
    };

    CAutoUpdater(ui::Prompter& prompter, Options options);
    ~CAutoUpdater();
    CAutoUpdater(const CAutoUpdater&) = delete;
    CAutoUpdater& operator=(const CAutoUpdater&) = delete;

    // The transfer library is ready and a server is set.
    bool InternetOkay() const;

    // True when the server offers a newer version than the running one and the user wants
    // it. Shows "Unable to connect to <host>!" when the version file cannot be fetched and
    // "Unable to check for updates!" when it is empty; a malformed, older or equal version
    // gives false silently.
    bool CheckForUpdate(const std::string& base);
    // The version text the last successful check received ("" before).
    const std::string& OfferedVersion() const { return offered_; }

    // Downloads base + name into the folder as `name`, replacing an older file, in blocks of
    // 4096 bytes with progress. A server that gives no size gets unknown progress; the size
    // limit bounds every download. Messages: "Unable to connect to <host>!" (not reachable),
    // "Insufficient disc space available!", "Download failed!" (transfer, write, cancel or
    // limit; the partial file is removed). True when the whole file was written.
    bool Download(const std::string& base, const std::string& name, DownloadProgress* progress);

    // The installer of the offered version: Download of "update.exe", then its signature,
    // which must verify against the public key over the offered version and the installer's
    // bytes. The version text and the signature are kept beside the installer for the start
    // at exit (InstallerStart.h). Anything that fails is removed with "Download failed!".
    bool DownloadInstaller(const std::string& base, DownloadProgress* progress);

private:
    void ShowConnectFailure();
    void ShowMessage(const std::string& text);
    void RemoveDownload();

    ui::Prompter& prompter_;
    Options options_;
    std::string offered_;
    bool curlReady_ = false;
};

}  // namespace brisquel::appshared
