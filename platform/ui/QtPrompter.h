#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

class QFileDialog;

namespace brisquel::ui {

// The programs' Prompter: Qt message boxes and file dialogs, owned by `parent` (may be null).
// Safe to call from any thread: a worker's question is handed to the GUI thread through the
// bridge and answered there; when the bridge shuts down the worker gets the cautious answer
// (Cancel, No for Yes/No, Ok for an OK box; no path).
class QtPrompter final : public Prompter {
public:
    QtPrompter(GuiBridge& bridge, QWidget* parent = nullptr);

    PromptAnswer Message(std::string_view text, std::string_view caption, PromptButtons buttons,
                         PromptIcon icon) override;
    PromptAnswer MessageWithDefault(std::string_view text, std::string_view caption, PromptButtons buttons,
                                    PromptIcon icon, PromptAnswer defaultAnswer) override;
    std::optional<std::string> OpenFile(const FileRequest& request) override;
    std::optional<std::string> SaveFile(const FileRequest& request) override;
    std::optional<std::string> PickFolder(std::string_view caption, std::string_view folder) override;

private:
    PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons, PromptIcon icon,
                     std::optional<PromptAnswer> defaultAnswer);

    GuiBridge& bridge_;
    QPointer<QWidget> parent_;
};

// Sets up a Qt file dialog from a request: Qt's own dialog (so the start-up view holds:
// 2 the details view, any other the list view), the converted name filters, the default
// suffix, start folder and name. An open dialog picks one existing file; a save dialog asks
// before an existing file is overwritten.
void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request, bool save);

}  // namespace brisquel::ui
