#include "jobmanager/dialogs/CoverPrompts.h"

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

}  // namespace brisquel::dialogs
