#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

namespace brisquel::controls {

// The properties of one file or folder: name, location, type, size, modified and
// permissions, read when the dialog is made. Read-only.
class ShellPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShellPropertiesDialog(const std::string& path, QWidget* parent = nullptr);

    // The rows shown, label and value, in order.
    const std::vector<std::pair<QString, QString>>& Rows() const { return rows_; }
    // "rwxr-x---" of a mode's permission bits.
    static QString PermissionText(unsigned mode);

private:
    std::vector<std::pair<QString, QString>> rows_;
};

}  // namespace brisquel::controls
