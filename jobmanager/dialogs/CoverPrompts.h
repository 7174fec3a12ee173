#pragma once

#include <QPointer>
#include <QString>
#include <array>

#include "jobmanager/shared/CMessageDlg.h"

namespace brisquel::dialogs {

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

private:
    std::array<QPointer<appshared::CMessageDlg>, 5> windows_{};
};

}  // namespace brisquel::dialogs
