/*
 * Builds a read-only property sheet for one path. A single stat call at construction decides which
 * rows exist; they are gathered in rows_ first and then turned into labels, so the dialog does not
 * follow later changes to the file.
 */
#include "jobmanager/controls/ShellPropertiesDialog.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>

#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/ShellIcons.h"

namespace brisquel::controls {

// Pairs the nine permission bits, owner first, with the letter at the same position: 0754 gives
// "rwxr-xr--". Other mode bits, such as the file type, are ignored.
QString ShellPropertiesDialog::PermissionText(unsigned mode) {
    static constexpr unsigned kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                         S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    static constexpr char kLetters[] = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i) text.append((mode & kBits[i]) ? QChar(kLetters[i]) : QChar('-'));
    return text;
}

ShellPropertiesDialog::ShellPropertiesDialog(const std::string& path, QWidget* parent) : QDialog(parent) {
    const std::filesystem::path item(path);
    struct stat info {};
    // stat follows symbolic links, so the values are those of the target. When it fails, the size,
    // time and permission rows are left out and the type is looked up as for a file.
    const bool known = ::stat(path.c_str(), &info) == 0;
    const bool folder = known && S_ISDIR(info.st_mode);
    const QString name = QString::fromStdString(item.filename().string());
    setWindowTitle(QStringLiteral("%1 Properties").arg(name));
    rows_.emplace_back(QStringLiteral("Name:"), name);
    rows_.emplace_back(QStringLiteral("Location:"), QString::fromStdString(item.parent_path().string()));
    rows_.emplace_back(QStringLiteral("Type:"),
                       QString::fromStdString(ShellIcons::Get().TypeOf(item, folder).comment));
    if (known && !folder) {
        std::string bytes = std::to_string(info.st_size);
        // Groups the digits in place, which is why the number is a named string.
        FormatThousands(bytes, CLocaleInfo::GetLocale().Symbols());
        rows_.emplace_back(QStringLiteral("Size:"),
                           QStringLiteral("%1 bytes").arg(QString::fromStdString(bytes)));
    }
    if (known) {
        rows_.emplace_back(QStringLiteral("Modified:"),
                           QString::fromStdString(CLocaleInfo::GetLocale().FormatFileTime(
                               static_cast<std::int64_t>(info.st_mtime))));
        rows_.emplace_back(QStringLiteral("Permissions:"), PermissionText(info.st_mode));
    }
    auto* form = new QFormLayout;
    for (const auto& [label, value] : rows_) {
        auto* text = new QLabel(value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // Adding the form to the dialog's layout gives the parentless labels the dialog as their
    // parent, which then deletes them.
    layout->addLayout(form);
    layout->addWidget(buttons);
}

}  // namespace brisquel::controls
