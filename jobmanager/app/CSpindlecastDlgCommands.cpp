// The main dialog's commands: the system commands, Tools › Properties, Help › About and
// Tools › View Log. Properties and About borrow the active unit from its watch thread for
// the time of their dialog, so that the library is never called by two threads for one unit.
#include <QTimer>
#include <array>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/dialogs/CAdvanced.h"
#include "jobmanager/dialogs/CLogView.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CAboutDlg.h"

namespace brisquel::jobmanager {
namespace {

// The library writes the device information into a buffer of this many bytes.
constexpr std::size_t kDeviceInfoCapacity = 1024;

}  // namespace

void CSpindlecastDlg::OnSysCommand(unsigned command) {
    Trace("CSpindlecastDlg::OnSysCommand");
    switch (command & ~0xFu) {
        case kScAbout:
            OnHelpAbout();
            break;
        case kScMaximize:
            lists::CSystemTray::RestoreFromTray(this);
            break;
        case kScMinimize:
            lists::CSystemTray::MinimizeToTray(this);
            break;
        default:
            break;
    }
}

void CSpindlecastDlg::OnToolsProperties() {
    Trace("CSpindlecastDlg::OnToolsProperties");
    if (!ready_ || closing_ || unitBorrowed_) return;
    if (supervisor_->Flags().busy[static_cast<std::size_t>(activeUnit_)].load() != 0) return;
    unitBorrowed_ = true;
    // The dialog runs from its own event, not inside the supervisor's hand-over.
    supervisor_->StopWorker(activeUnit_, [this, alive = std::weak_ptr<int>(alive_)] {
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock()) RunProperties();
        });
    });
}

void CSpindlecastDlg::RunProperties() {
    const int unit = activeUnit_;
    dialogs::CAdvanced dialog(*dll_, *bridge_, Prompter(), app_.Profile(),
                              QString::fromStdString(app_.GetBranding().UnitModel), this, &app_.Trace());
    dialog.unit = unit;
    dialog.unitType = supervisor_->UnitType(unit);
    // After a park the program ends as when the window is closed.
    connect(&dialog, &dialogs::CAdvanced::shutdownRequested, this, [this] { closeAfterDialog_ = true; });
    if (dialog.exec() == QDialog::Accepted) {
        ProfileSettings& profile = app_.Profile();
        runOptions_.kiosk = profile.ReadInt("Kiosk", 0);
        runOptions_.ejectBadDiscs = profile.ReadInt("EjectBadDiscs", 1);
        runOptions_.safeGrabbing = profile.ReadInt("EnableSafeGrabbing", 0);
        supervisor_->SetOptions(runOptions_);
    }
    GiveBackUnit(unit, supervisor_->UnitType(unit) != kOfflineUnit);
}

void CSpindlecastDlg::GiveBackUnit(int unit, bool rewatch) {
    unitBorrowed_ = false;
    if (closeAfterDialog_) {
        closeAfterDialog_ = false;
        BeginClose();
        return;
    }
    if (rewatch && !closing_) supervisor_->StartWatchThread(unit);
}

void CSpindlecastDlg::OnHelpAbout() {
    Trace("CSpindlecastDlg::OnHelpAbout");
    if (!ready_ || closing_ || unitBorrowed_) return;
    const auto index = static_cast<std::size_t>(activeUnit_);
    unitBorrowed_ = true;
    if (supervisor_->UnitType(activeUnit_) == kOfflineUnit ||
        supervisor_->Flags().runState[index].load() != kRunWatch) {
        ShowAbout(false);
        return;
    }
    supervisor_->StopWorker(activeUnit_, [this, alive = std::weak_ptr<int>(alive_)] {
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock()) ShowAbout(true);
        });
    });
}

void CSpindlecastDlg::ShowAbout(bool rewatch) {
    const int unit = activeUnit_;
    const Branding& branding = app_.GetBranding();
    appshared::CAboutDlg about(
        appshared::AboutBoxConfig::JobManager(
            QString::fromStdString(branding.VendorName), QString::fromStdString(branding.WebSite),
            QString::fromStdString(branding.SecondLink), app_.Version(), 192),
        this);
    if (supervisor_->UnitType(unit) == kOfflineUnit) {
        about.SetStatus("Status: OFFLINE");
    } else if (supervisor_->Flags().runState[static_cast<std::size_t>(unit)].load() == kRunGo) {
        about.SetStatus("Status: Running...");
    } else {
        std::array<char, kDeviceInfoCapacity> text{};
        dll_->dllGetDeviceInfo(unit, text.data(), static_cast<std::uint32_t>(text.size()));
        text.back() = '\0';
        about.SetStatus(QString("Status: %1").arg(QString::fromUtf8(text.data())));
    }
    about.exec();
    GiveBackUnit(unit, rewatch);
}

void CSpindlecastDlg::OnToolsLog() {
    Trace("CSpindlecastDlg::OnToolsLog");
    dialogs::CLogView view(app_.LibraryDataFolder(), Prompter(), this);
    view.exec();
}

}  // namespace brisquel::jobmanager
