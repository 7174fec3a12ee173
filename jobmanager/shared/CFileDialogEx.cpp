/*
 * Sets up a QFileDialog by packing the constructor's arguments into a FileRequest that
 * ApplyFileRequest applies.
 */
#include "jobmanager/shared/CFileDialogEx.h"

#include "platform/ui/QtPrompter.h"

namespace brisquel::appshared {

CFileDialogEx::CFileDialogEx(int startupView, bool open, const QString& defaultExtension,
                             const QString& fileName, std::uint32_t flags, const QString& filter,
                             QWidget* parent)
    : QFileDialog(parent), startupView_(startupView) {
    ui::FileRequest request;
    request.defaultExtension = defaultExtension.toStdString();
    request.fileName = fileName.toStdString();
    request.filter = filter.toStdString();
    request.startupView = startupView;
    ui::ApplyFileRequest(*this, request, !open);
    // Comes after ApplyFileRequest so that this file mode is the last one set; a save dialog
    // ignores the flag.
    if (open && (flags & kAllowMultiSelect)) setFileMode(QFileDialog::ExistingFiles);
}

}  // namespace brisquel::appshared
