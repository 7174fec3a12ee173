#pragma once

#include <QFileDialog>
#include <QString>
#include <cstdint>

namespace brisquel::appshared {

// The programs' file open and save dialog: Qt's own file dialog (the view set here holds in
// it, not in a desktop portal's) starting in a chosen view of the file list: 2 the details
// view; 0, 1, 3, 4 (and anything else) the list view. An open dialog has no read-only box
// and picks one existing file; a save dialog asks before it overwrites a file. The filter is
// in the programs' form "Desc (*.a;*.b)|*.a;*.b|...|" (ConvertFilter). `flags` keep the
// programs' values: 0x200 (several files) is the one that changes the dialog.
// Run it with exec() and read selectedFiles(), as any QFileDialog.
class CFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    static constexpr std::uint32_t kAllowMultiSelect = 0x200;

    CFileDialogEx(int startupView, bool open, const QString& defaultExtension = {},
                  const QString& fileName = {}, std::uint32_t flags = 0, const QString& filter = {},
                  QWidget* parent = nullptr);

    int StartupView() const { return startupView_; }

private:
    int startupView_;
};

}  // namespace brisquel::appshared
