// The update check of the main window: started after start-up when "CheckUpdates" is set, and
// waited for behind a status box when the window closes.
#include <QCloseEvent>
#include <QTimer>

#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CTwinplateDlg.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/UpdateCheck.h"
#include "jobmanager/shared/UpdateServerSettings.h"

namespace brisquel::designer {
namespace {

constexpr const char* kCheckingText = "Checking for updates.\r\nPlease Wait...";
constexpr const char* kDownloadingText = "Downloading updates.\r\nPlease Wait...";
constexpr int kUpdatePollMs = 100;

}  // namespace

bool CTwinplateDlg::StartUpdateCheck() {
    if (CTwinplateApp::Profile().GetDword("CheckUpdates").value_or(1) == 0) return false;
    const appshared::UpdateServerSettings server = appshared::UpdateServerSettings::FromMachineHive();
    appshared::UpdateCheck::Config config;
    config.updater.host = server.host;
    config.updater.caption = "Glimmerpad Update";
    config.updater.folder = app_.DataFolder();
    config.updater.running = app_.Version();
    config.updater.publicKey = server.publicKey;
    config.serverFolder = "Updates_Glimmerpad";
    config.channel = app_.GetBranding().updateChannel;
    config.installQuestion = "A new update has been downloaded. Would you like to install it now?";
    updateCheck_ = std::make_unique<appshared::UpdateCheck>(prompter_, CTwinplateApp::Profile(), config);
    updateCheck_->Start({}, [this] {
        // Yes to installing now, on the update thread: the window closes as by Exit. A window
        // already gone drops the call with its queue.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    });
    return true;
}

bool CTwinplateDlg::UpdateCheckRunning() const {
    return updateCheck_ && updateCheck_->Running();
}

bool CTwinplateDlg::WaitForUpdateCheck() {
    if (!UpdateCheckRunning()) {
        if (updateCheck_) updateCheck_->Join();
        return false;
    }
    if (updateStatus_) return true;  // already waiting
    // The thread asks nothing more now; the window stays until it has ended.
    updateCheck_->SetClosing();
    updateStatus_ = std::make_unique<appshared::CMessageDlg>(this, "Glimmerpad Status");
    updateStatus_->showCancel = 1;
    updateStatus_->informs = true;
    updateStatus_->message =
        updateCheck_->GetPhase() == appshared::UpdateCheck::kDownloading ? kDownloadingText : kCheckingText;
    updateStatus_->Create();
    updateStatus_->show();
    auto* poll = new QTimer(updateStatus_.get());
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (updateCheck_->GetPhase() == appshared::UpdateCheck::kDownloading)
            updateStatus_->SetMessage(kDownloadingText);
        if (updateStatus_->CancelPressed()) updateCheck_->Abandon();
        if (updateCheck_->Running()) return;
        poll->stop();
        updateCheck_->Join();
        // The status box owns this timer: it goes once the timer's signal has returned.
        QTimer::singleShot(0, this, [this] {
            updateStatus_.reset();
            updateFinished_ = true;
            close();
        });
    });
    poll->start(kUpdatePollMs);
    return true;
}

}  // namespace brisquel::designer
