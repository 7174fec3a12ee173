#pragma once

#include <QWidget>

#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/MaintenanceDialogs.h"
#include "driver/plugins/ui/PropertiesWindow.h"

class QLabel;
class QPushButton;

namespace brisquel::ui {
class PictureView;
}

namespace brisquel::driver::ui {

inline constexpr int kMaintenancePage = 201;
inline constexpr int kIdInstallCartridge = 1002;
inline constexpr int kIdAlignCartridges = 1003;
inline constexpr int kIdCheckNozzles = 1005;

// The "Cartridge Maintenance" page of the Properties window: the ink left in both cartridges
// (pictures 1069 and 1070 under the names 1066 and 1068) and the page's actions, each a
// button named by its id: 1002 "&Install/Change Cartridge", 1003 "A&lign Cartridges",
// 1004 "&Order Supplies", 1005 "&Check Print Nozzles". With bidi each printer action asks the
// printer first, with the user's help when it cannot answer. The ink pictures are drawn
// again after every action, and a message closes it: the nozzle check sent, the cartridges
// aligned, or the action cancelled (also when the user stopped waiting for the printer).
class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    explicit MaintenancePage(MaintenanceAccess access, QWidget* parent = nullptr);

    // Builds the page for the Properties window from a queue of the scheduler `server`
    // (empty: the user's); a queue that cannot be read gets a page with a notice.
    static PropertiesWindow::MaintenancePageFactory Factory(std::string server = {});

    const MaintenanceAccess& access() const { return access_; }
    // The bitmap each ink picture shows (left, right).
    int pictureBitmap(bool right) const { return bitmaps_[right ? 1 : 0]; }

public slots:
    void InstallCartridge();
    void CheckNozzles();
    void AlignCartridges();
    // Reads the cartridges and counters again and redraws the ink pictures.
    void Refresh();

private:
    QPushButton* AddButton(int id, const QString& text);
    // After a nozzle check or alignment asked the printer: true when the wizard was shown
    // instead because an alignment is due.
    bool WizardFirst(const BidiPacket& reply);
    // The cartridge wizard with what follows it, closed with its message.
    void RunWizard();
    // Every action ends with one message saying what was done, unless a message or dialog of
    // the action has said already why it ended.
    void SayAlignmentEnded(MaintenanceEnd end);
    void Say(const QString& text);

    MaintenanceAccess access_;
    // An action is running: the printer wait keeps events flowing, and a second click then
    // must not start another action on the same printer.
    bool running_ = false;
    QLabel* names_[2] = {};
    brisquel::ui::PictureView* pictures_[2] = {};
    int bitmaps_[2] = {};
};

}  // namespace brisquel::driver::ui
