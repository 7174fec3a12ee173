#pragma once

#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/PopupDialog.h"

namespace brisquel::driver::ui {

inline constexpr int kAlignmentPromptDialog = 246;

// "Prepare for Alignment": "Continue >" (1, disabled while both slots are empty) ends it with
// 1 and the caller prints the alignment sheet; "Cancel Printing" (2), or closing the window,
// leaves the alignment (AlignNeed and UseDefaultValues 0, held jobs resumed) and ends it with 2.
class AlignmentPromptDialog : public PopupDialog {
    Q_OBJECT
public:
    explicit AlignmentPromptDialog(MaintenanceAccess access, QWidget* owner = nullptr);

    void done(int result) override;

private:
    MaintenanceAccess access_;
};

}  // namespace brisquel::driver::ui
