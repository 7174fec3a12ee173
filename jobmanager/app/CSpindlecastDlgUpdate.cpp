// The update check of the main dialog: started once the units are there, waited for when the
// dialog closes, and the downloaded installer started on the way out.
#include <QTimer>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/ProfileSettings.h"
#include "jobmanager/shared/CDownload.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/InstallerStart.h"
#include "jobmanager/shared/UpdateCheck.h"
#include "jobmanager/shared/UpdateServerSettings.h"
#include "platform/ui/GuiBridge.h"

namespace brisquel::jobmanager {
namespace {

constexpr const char* kCheckingText = "Checking for updates.\r\nPlease Wait...";
constexpr const char* kDownloadingText = "Downloading updates.\r\nPlease Wait...";
constexpr int kUpdatePollMs = 100;

}  // namespace

void CSpindlecastDlg::StartUpdateCheck() {
    if (app_.Profile().ReadInt("CheckUpdates", 1) == 0) return;
    const appshared::UpdateServerSettings server = appshared::UpdateServerSettings::FromMachineHive();
    appshared::UpdateCheck::Config config;
    config.updater.host = server.host;
    config.updater.folder = app_.DataFolder();
    config.updater.running = app_.Version();
    config.updater.publicKey = server.publicKey;
    config.channel = app_.GetBranding().UpdateChannel;
    updateCheck_ = std::make_unique<appshared::UpdateCheck>(Prompter(), ProfileSection("Settings"), config);
    // The download shows its progress window, whose Cancel stops the transfer.
    auto makeProgress = [bridge = bridge_.get()]() -> std::unique_ptr<appshared::DownloadProgress> {
        return std::make_unique<appshared::CDownloadProgress>(*bridge);
    };
    updateCheck_->Start(makeProgress, [bridge = bridge_.get(), this, alive = std::weak_ptr<int>(alive_)] {
        // The user chose to install now: the program closes (the installer starts at its end).
        bridge->Post([this, alive] {
            if (alive.lock()) BeginClose();
        });
    });
}

void CSpindlecastDlg::WaitForUpdateCheck(std::function<void()> then) {
    if (!updateCheck_ || !updateCheck_->Running()) {
        then();
        return;
    }
    // The update thread then asks nothing more; the dialog waits for it without blocking.
    updateCheck_->SetClosing();
    updatePrompt_ = std::make_unique<appshared::CMessageDlg>(this, "Trundlebay");
    updatePrompt_->showCancel = 1;
    updatePrompt_->informs = true;
    updatePrompt_->message =
        updateCheck_->GetPhase() == appshared::UpdateCheck::kDownloading ? kDownloadingText : kCheckingText;
    updatePrompt_->Create();
    updatePrompt_->show();
    afterUpdate_ = std::move(then);
    auto* poll = new QTimer(updatePrompt_.get());
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (updateCheck_->GetPhase() == appshared::UpdateCheck::kDownloading)
            updatePrompt_->SetMessage(kDownloadingText);
        if (updatePrompt_->CancelPressed()) updateCheck_->Abandon();
        if (updateCheck_->Running()) return;
        poll->stop();
        updateCheck_->Join();
        // The prompt owns this timer: it goes once the timer's signal has returned.
        QTimer::singleShot(0, this, [this] {
            updatePrompt_.reset();
            auto next = std::move(afterUpdate_);
            if (next) next();
        });
    });
    poll->start(kUpdatePollMs);
}

bool CSpindlecastDlg::UpdateCheckRunning() const {
    return updateCheck_ && updateCheck_->Running();
}

void CSpindlecastDlg::StartInstaller() {
    appshared::InstallerStartOptions options;
    options.folder = app_.DataFolder();
    options.running = app_.Version();
    options.publicKey = appshared::UpdateServerSettings::FromMachineHive().publicKey;
    appshared::StartDownloadedInstaller(ProfileSection("Settings"), options, Prompter());
}

}  // namespace brisquel::jobmanager
