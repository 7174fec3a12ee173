#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "jobmanager/shared/CMessageDlg.h"

namespace brisquel::ui {
class GuiBridge;
}

namespace brisquel::dialogs {

// The answer the unit dialogs give the library's link time-out event (kind 28): 0 gives the
// lost link up once more than ten seconds have passed (code 3 carries the milliseconds).
inline std::uint32_t LinkTimeoutAnswer(std::uint32_t code, std::uint32_t value) {
    return code == 3 && value / 1000.0 > 10.0 ? 0 : 1;
}

// The cover-open status windows of a dialog, one per device index (0 to 4): made when the
// unit's cover opens and removed when it closes. GUI thread only.
class CoverPrompts {
public:
    static constexpr const char* kCoverOpenText =
        "Unit Cover has Been Opened!\r\n\r\nPlease Close Unit Cover to Continue.";

    // A status window without buttons over `parent` for the device, replacing an earlier one.
    void Open(int device, QWidget* parent, const QString& caption);
    void Close(int device);
    bool IsOpen(int device) const;
    ~CoverPrompts();

    // From a library thread: opens (cover opened, kind 29) or closes (cover closed, kind 31) the
    // device's window on the GUI thread, unless the dialog (`alive`) is gone by then. False for
    // any other kind.
    bool PostCoverEvent(ui::GuiBridge& bridge, std::shared_ptr<bool> alive, QWidget* parent, QString caption,
                        int device, std::uint32_t kind);

private:
    std::array<QPointer<appshared::CMessageDlg>, 5> windows_{};
};

}  // namespace brisquel::dialogs
