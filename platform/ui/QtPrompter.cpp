/*
 * Asks through Qt widgets, each question packed into a lambda that the bridge runs while the
 * caller waits. Both message calls meet in Ask; open and save share RunFileDialog, which
 * configures its dialog through ApplyFileRequest, while the folder question uses Qt's static
 * helper. Text enters as UTF-8 and paths leave as UTF-8. Along with each lambda the bridge gets a
 * fallback: the cautious answer for a message, no path for the others.
 */
#include "platform/ui/QtPrompter.h"

#include <QFileDialog>
#include <QMessageBox>

#include "platform/ui/ConvertFilter.h"

namespace brisquel::ui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Serves both as the bridge's fallback in Ask and as FromQt's result for an unknown button.
// OkCancel and YesNoCancel share the default case because both offer Cancel; YesNo has no Cancel,
// so it gets No.
PromptAnswer CautiousAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
            return PromptAnswer::No;
        default:
            return PromptAnswer::Cancel;
    }
}

QMessageBox::Icon ToQt(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return QMessageBox::Ok;
        case PromptButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ToQt(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Ok:
            return QMessageBox::Ok;
        case PromptAnswer::Cancel:
            return QMessageBox::Cancel;
        case PromptAnswer::Yes:
            return QMessageBox::Yes;
        case PromptAnswer::No:
            return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

PromptAnswer FromQt(int button, PromptButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        case QMessageBox::Cancel:
            return PromptAnswer::Cancel;
        default:
            return CautiousAnswer(buttons);  // closed by the window manager
    }
}

// exec blocks in its own event loop until the dialog closes. A rejected dialog and an accepted one
// without a selection both give nullopt.
std::optional<std::string> RunFileDialog(QWidget* parent, const FileRequest& request, bool save) {
    QFileDialog dialog(parent);
    ApplyFileRequest(dialog, request, save);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request, bool save) {
    // Comes before the other settings, because Qt wants this option settled before the dialog is
    // configured or shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(FromUtf8(request.caption));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setViewMode(request.startupView == 2 ? QFileDialog::Detail : QFileDialog::List);
    QStringList filters;
    for (const std::string& line : ConvertFilter(request.filter)) filters << QString::fromStdString(line);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    std::string_view ext = request.defaultExtension;
    // Drops one leading dot, so ".txt" and "txt" both give the suffix "txt".
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    dialog.setDefaultSuffix(FromUtf8(ext));
    if (!request.folder.empty()) dialog.setDirectory(FromUtf8(request.folder));
    // Follows setDirectory, so that a bare file name is selected in the requested folder.
    if (!request.fileName.empty()) dialog.selectFile(FromUtf8(request.fileName));
    // Both sizes must be positive: 800 by 0 leaves the dialog's own size untouched.
    if (request.width > 0 && request.height > 0) dialog.resize(request.width, request.height);
}

// The bridge is held by reference and must outlive the prompter. The parent may go first, since
// its QPointer then becomes null.
QtPrompter::QtPrompter(GuiBridge& bridge, QWidget* parent) : bridge_(bridge), parent_(parent) {}

PromptAnswer QtPrompter::Message(std::string_view text, std::string_view caption, PromptButtons buttons,
                                 PromptIcon icon) {
    return Ask(text, caption, buttons, icon, std::nullopt);
}

PromptAnswer QtPrompter::MessageWithDefault(std::string_view text, std::string_view caption,
                                            PromptButtons buttons, PromptIcon icon,
                                            PromptAnswer defaultAnswer) {
    return Ask(text, caption, buttons, icon, defaultAnswer);
}

// An empty `defaultAnswer` leaves the choice of default button to Qt. The views are converted to
// QStrings up front, so the lambda owns its text and does not depend on the caller's buffers.
PromptAnswer QtPrompter::Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                             PromptIcon icon, std::optional<PromptAnswer> defaultAnswer) {
    // The programs' fixed texts keep their CR LF line ends; a label wants LF.
    const QString qtext = FromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString qcaption = FromUtf8(caption);
    // Copied as a QPointer, not a raw pointer: if the widget is destroyed before the lambda runs,
    // the box simply opens without a parent.
    QPointer<QWidget> parent = parent_;
    return bridge_.Call<PromptAnswer>(
        [parent, qtext, qcaption, buttons, icon, defaultAnswer] {
            QMessageBox box(ToQt(icon), qcaption, qtext, ToQt(buttons), parent.data());
            // Has no effect when the answer's button is not in the box, for example Cancel in a
            // YesNo question.
            if (defaultAnswer) box.setDefaultButton(ToQt(*defaultAnswer));
            // Questions often come from a worker while another window has the focus.
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            // The box must be visible before it can be raised and activated; exec below then waits
            // for the answer.
            box.show();
            box.raise();
            box.activateWindow();
            return FromQt(box.exec(), buttons);
        },
        CautiousAnswer(buttons));
}

std::optional<std::string> QtPrompter::OpenFile(const FileRequest& request) {
    QPointer<QWidget> parent = parent_;
    return bridge_.Call<std::optional<std::string>>(
        [parent, request] { return RunFileDialog(parent, request, false); }, std::nullopt);
}

std::optional<std::string> QtPrompter::SaveFile(const FileRequest& request) {
    QPointer<QWidget> parent = parent_;
    return bridge_.Call<std::optional<std::string>>(
        [parent, request] { return RunFileDialog(parent, request, true); }, std::nullopt);
}

// Does not pass through ApplyFileRequest, so the platform's native folder dialog may appear here.
// An empty string from Qt means the user cancelled and becomes nullopt.
std::optional<std::string> QtPrompter::PickFolder(std::string_view caption, std::string_view folder) {
    QPointer<QWidget> parent = parent_;
    const QString qcaption = FromUtf8(caption);
    const QString qfolder = FromUtf8(folder);
    return bridge_.Call<std::optional<std::string>>(
        [parent, qcaption, qfolder]() -> std::optional<std::string> {
            const QString chosen = QFileDialog::getExistingDirectory(parent, qcaption, qfolder);
            if (chosen.isEmpty()) return std::nullopt;
            return chosen.toStdString();
        },
        std::nullopt);
}

}  // namespace brisquel::ui
