#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisquel::ui {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptAnswer { Ok, Cancel, Yes, No };

const char* ToString(PromptButtons buttons);
const char* ToString(PromptAnswer answer);

// What a file or folder question shows. `filter` is in the pipe-separated form the programs
// keep for their file types ("Desc (*.a;*.b)|*.a;*.b|...|", see ConvertFilter.h).
struct FileRequest {
    std::string caption;
    std::string folder;            // start folder; empty: the dialog's choice
    std::string fileName;          // proposed name
    std::string defaultExtension;  // with or without the leading dot
    std::string filter;
    int startupView = 2;  // 2 the details view; any other value the list view
    // The dialog's size in pixels; 0: the dialog's own.
    int width = 0;
    int height = 0;
};

// The one way programs and libraries ask the user something. A library is handed a
// Prompter by its program; it never creates a window itself.
//
// Messages are shown topmost and brought to the foreground, since they often come from a
// worker while the user looks at another window. Every call blocks its caller until the user
// has answered. Implementations say on which threads they may be called.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual PromptAnswer Message(std::string_view text, std::string_view caption, PromptButtons buttons,
                                 PromptIcon icon) = 0;
    // The same question with `defaultAnswer` on the button that Return presses, for a
    // question whose safe answer is not the first button. A prompter without buttons of its
    // own answers it as Message.
    virtual PromptAnswer MessageWithDefault(std::string_view text, std::string_view caption,
                                            PromptButtons buttons, PromptIcon icon,
                                            PromptAnswer defaultAnswer) {
        (void)defaultAnswer;
        return Message(text, caption, buttons, icon);
    }
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(const FileRequest& request) = 0;
    // Asks before an existing file is overwritten.
    virtual std::optional<std::string> SaveFile(const FileRequest& request) = 0;
    virtual std::optional<std::string> PickFolder(std::string_view caption, std::string_view folder) = 0;

    void Ok(std::string_view text, std::string_view caption, PromptIcon icon = PromptIcon::Warning) {
        Message(text, caption, PromptButtons::Ok, icon);
    }
    bool OkCancel(std::string_view text, std::string_view caption, PromptIcon icon = PromptIcon::Question) {
        return Message(text, caption, PromptButtons::OkCancel, icon) == PromptAnswer::Ok;
    }
    bool YesNo(std::string_view text, std::string_view caption, PromptIcon icon = PromptIcon::Question) {
        return Message(text, caption, PromptButtons::YesNo, icon) == PromptAnswer::Yes;
    }
    // A Yes/No question whose Return answers No.
    bool YesNoDefaultNo(std::string_view text, std::string_view caption,
                        PromptIcon icon = PromptIcon::Question) {
        return MessageWithDefault(text, caption, PromptButtons::YesNo, icon, PromptAnswer::No) ==
               PromptAnswer::Yes;
    }
    PromptAnswer YesNoCancel(std::string_view text, std::string_view caption,
                             PromptIcon icon = PromptIcon::Question) {
        return Message(text, caption, PromptButtons::YesNoCancel, icon);
    }
};

}  // namespace brisquel::ui
