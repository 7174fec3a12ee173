/*
 * Keeps at most one cover window per device slot and carries cover events from a library thread to
 * the GUI thread, where the windows are opened and closed. A device index outside the array is
 * ignored.
 */
#include "jobmanager/dialogs/CoverPrompts.h"

#include "platform/ui/GuiBridge.h"

namespace brisquel::dialogs {

void CoverPrompts::Open(int device, QWidget* parent, const QString& caption) {
    if (device < 0 || device >= static_cast<int>(windows_.size())) return;
    Close(device);
    auto* window = new appshared::CMessageDlg(parent, caption);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->message = QString::fromLatin1(kCoverOpenText);
    window->Create();
    window->show();
    windows_[static_cast<std::size_t>(device)] = window;
}

void CoverPrompts::Close(int device) {
    if (device < 0 || device >= static_cast<int>(windows_.size())) return;
    if (auto& window = windows_[static_cast<std::size_t>(device)]) {
        // Ending the dialog hides it at once, while deleteLater leaves its destruction to the
        // event loop. Clearing the slot makes IsOpen false immediately.
        window->done(0);
        window->deleteLater();
        window = nullptr;
    }
}

bool CoverPrompts::IsOpen(int device) const {
    return device >= 0 && device < static_cast<int>(windows_.size()) &&
           windows_[static_cast<std::size_t>(device)];
}

CoverPrompts::~CoverPrompts() {
    for (int device = 0; device < static_cast<int>(windows_.size()); ++device) Close(device);
}

bool CoverPrompts::PostCoverEvent(ui::GuiBridge& bridge, std::shared_ptr<bool> alive, QWidget* parent,
                                  QString caption, int device, std::uint32_t kind) {
    if (kind != 29 && kind != 31) return false;
    bridge.Post([this, alive = std::move(alive), parent, caption = std::move(caption), device, kind] {
        // The flag is tested before Open or Close because this object may be a member of the
        // dialog and gone with it.
        if (!*alive) return;
        if (kind == 29) {
            Open(device, parent, caption);
        } else {
            Close(device);
        }
    });
    return true;
}

}  // namespace brisquel::dialogs
