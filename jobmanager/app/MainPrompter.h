#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/QtPrompter.h"

namespace brisquel::jobmanager {

// The main dialog's own prompter: Qt's message boxes and file dialogs, and the folder picker
// CFolderBrowser (the selected path shown as status text) for folder choices. Any thread, as
// QtPrompter: a worker's question is answered on the GUI thread.
class MainPrompter final : public ui::Prompter {
public:
    MainPrompter(ui::GuiBridge& bridge, QWidget* parent);

    ui::PromptAnswer Message(std::string_view text, std::string_view caption, ui::PromptButtons buttons,
                             ui::PromptIcon icon) override;
    ui::PromptAnswer MessageWithDefault(std::string_view text, std::string_view caption,
                                        ui::PromptButtons buttons, ui::PromptIcon icon,
                                        ui::PromptAnswer defaultAnswer) override;
    std::optional<std::string> OpenFile(const ui::FileRequest& request) override;
    std::optional<std::string> SaveFile(const ui::FileRequest& request) override;
    std::optional<std::string> PickFolder(std::string_view caption, std::string_view folder) override;

private:
    ui::GuiBridge& bridge_;
    QPointer<QWidget> parent_;
    ui::QtPrompter qt_;
};

}  // namespace brisquel::jobmanager
