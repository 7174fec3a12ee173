#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "jobmanager/shared/CAutoUpdater.h"
#include "platform/settings/Key.h"
#include "platform/ui/Prompter.h"

namespace brisquel::appshared {

// The update thread that both programs start after their main window is up: check, download,
// then the question whether to install now. The main window reads the phase and running
// flag while it closes and sets the closing flag, so a download that ends during closing
// asks nothing (the installer then starts at this exit, InstallerStart.h).
//
// Thread safety: Start, SetClosing, Abandon and the destructor belong to the GUI thread;
// Running, GetPhase and Closing may be read from any thread.
class UpdateCheck {
public:
    enum Phase : int { kIdle = 0, kChecking = 1, kDownloading = 2 };

    struct Config {
        CAutoUpdater::Options updater;  // host, caption, folder, running version, key
        // The server folder: "Updates_Trundlebay" (job manager), "Updates_Glimmerpad" (designer).
        std::string serverFolder = "Updates_Trundlebay";
        std::string channel;  // `UpdateChannel`
        std::string installQuestion =
            "A new update has been downloaded.\r\nWould you like to install it now?\r\n\r\nNOTE: This will "
            "cancel any active jobs";
    };

    // `prompter` must answer from the update thread (QtPrompter does, through its bridge).
    // `profile` is the program's "Settings" key, where `Update` and `UpdateRestart` live.
    UpdateCheck(ui::Prompter& prompter, settings::Key profile, Config config);
    // Abandons a running transfer and joins the thread.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts the thread (running is set before it starts). `makeProgress` makes the download's
    // progress window (may give null); `closeProgram` runs on the update thread after the user
    // chose to install now (it should hand the close to the GUI thread). A second Start while
    // the thread runs does nothing.
    void Start(std::function<std::unique_ptr<DownloadProgress>()> makeProgress,
               std::function<void()> closeProgram);

    bool Running() const { return running_.load(); }
    Phase GetPhase() const { return static_cast<Phase>(phase_.load()); }
    void SetClosing() { closing_.store(true); }
    bool Closing() const { return closing_.load(); }
    // Stops a transfer in progress at once (the user gave up waiting for it).
    void Abandon() { stop_.store(true); }
    // Waits for the thread to end.
    void Join();

private:
    void Run(const std::function<std::unique_ptr<DownloadProgress>()>& makeProgress,
             const std::function<void()>& closeProgram);

    ui::Prompter& prompter_;
    settings::Key profile_;
    Config config_;
    std::atomic<bool> running_{false};
    std::atomic<int> phase_{kIdle};
    std::atomic<bool> closing_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brisquel::appshared
