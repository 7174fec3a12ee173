/*
 * Runs one update round on a worker thread: check, download, then the install question. Its
 * results leave through the profile flags, which the installer start reads later, and through
 * atomics that other threads can poll. Destruction first raises the stop flag and then joins, so
 * the thread never outlives the members it uses.
 */
#include "jobmanager/shared/UpdateCheck.h"

#include "jobmanager/shared/UpdateServerSettings.h"

namespace brisquel::appshared {

UpdateCheck::UpdateCheck(ui::Prompter& prompter, settings::Key profile, Config config)
    : prompter_(prompter), profile_(std::move(profile)), config_(std::move(config)) {
    // The updater gets a pointer to this object's own flag, which is how Abandon reaches a
    // transfer on the other thread.
    config_.updater.stop = &stop_;
}

UpdateCheck::~UpdateCheck() {
    Abandon();
    Join();
}

void UpdateCheck::Join() {
    if (thread_.joinable()) thread_.join();
}

void UpdateCheck::Start(std::function<std::unique_ptr<DownloadProgress>()> makeProgress,
                        std::function<void()> closeProgram) {
    if (running_.load()) return;
    // A finished thread is still joinable, and assigning over a joinable std::thread ends the
    // program.
    Join();
    running_.store(true);
    thread_ = std::thread([this, makeProgress = std::move(makeProgress),
                           closeProgram = std::move(closeProgram)] { Run(makeProgress, closeProgram); });
}

void UpdateCheck::Run(const std::function<std::unique_ptr<DownloadProgress>()>& makeProgress,
                      const std::function<void()>& closeProgram) {
    {
        CAutoUpdater updater(prompter_, config_.updater);
        phase_.store(kChecking);
        const std::string base =
            UpdateBaseAddress(config_.updater.host, config_.serverFolder, config_.channel);
        bool downloaded = false;
        if (updater.CheckForUpdate(base) && !stop_.load()) {
            phase_.store(kDownloading);
            std::unique_ptr<DownloadProgress> progress = makeProgress ? makeProgress() : nullptr;
            downloaded = updater.DownloadInstaller(base, progress.get());
        }
        if (downloaded) {
            // Stored before the question, so a "no" or a closing program still leaves the
            // installer marked for the exit.
            profile_.SetDword("Update", 1);
            if (!closing_.load() && prompter_.YesNo(config_.installQuestion, config_.updater.caption)) {
                profile_.SetDword("UpdateRestart", 1);
                if (closeProgram) closeProgram();
            }
        }
    }
    // Reached after the inner block has destroyed the updater; the running flag falls last.
    phase_.store(kIdle);
    running_.store(false);
}

}  // namespace brisquel::appshared
