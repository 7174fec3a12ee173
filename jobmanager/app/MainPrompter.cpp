/*
 * Hands message boxes and file choices to a Qt prompter that shares the bridge and parent, and
 * runs the folder picker itself. The picker is created, used and destroyed within one bridge call,
 * so its widget stays on the GUI thread whichever thread asks.
 */
#include "jobmanager/app/MainPrompter.h"

#include "jobmanager/dialogs/CFolderBrowser.h"

namespace brisquel::jobmanager {

MainPrompter::MainPrompter(ui::GuiBridge& bridge, QWidget* parent)
    : bridge_(bridge), parent_(parent), qt_(bridge, parent) {}

ui::PromptAnswer MainPrompter::Message(std::string_view text, std::string_view caption,
                                       ui::PromptButtons buttons, ui::PromptIcon icon) {
    return qt_.Message(text, caption, buttons, icon);
}

ui::PromptAnswer MainPrompter::MessageWithDefault(std::string_view text, std::string_view caption,
                                                  ui::PromptButtons buttons, ui::PromptIcon icon,
                                                  ui::PromptAnswer defaultAnswer) {
    return qt_.MessageWithDefault(text, caption, buttons, icon, defaultAnswer);
}

std::optional<std::string> MainPrompter::OpenFile(const ui::FileRequest& request) {
    return qt_.OpenFile(request);
}

std::optional<std::string> MainPrompter::SaveFile(const ui::FileRequest& request) {
    return qt_.SaveFile(request);
}

std::optional<std::string> MainPrompter::PickFolder(std::string_view caption, std::string_view folder) {
    // A QPointer turns null when the parent is destroyed before the call runs, where a plain
    // pointer would dangle.
    QPointer<QWidget> parent = parent_;
    // A cancelled choice gives nothing, and so does the bridge's fallback; callers cannot tell the
    // two apart.
    return bridge_.Call<std::optional<std::string>>(
        [parent, title = std::string(caption), start = std::string(folder)]() -> std::optional<std::string> {
            dialogs::CFolderBrowser browser(parent, title);
            if (!browser.Browse(start)) return std::nullopt;
            return browser.GetFolderPath();
        },
        std::nullopt);
}

}  // namespace brisquel::jobmanager
