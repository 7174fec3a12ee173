#pragma once

#include "platform/ui/Prompter.h"

namespace brisquel::designer {

// Print mode's prompter: it never shows anything. Messages are answered as if dismissed
// (Cancel, or No for a Yes/No question) and file questions get no path.
class SilentPrompter final : public ui::Prompter {
public:
    ui::PromptAnswer Message(std::string_view, std::string_view, ui::PromptButtons buttons,
                             ui::PromptIcon) override {
        if (buttons == ui::PromptButtons::Ok) return ui::PromptAnswer::Ok;
        return buttons == ui::PromptButtons::YesNo ? ui::PromptAnswer::No : ui::PromptAnswer::Cancel;
    }
    std::optional<std::string> OpenFile(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

}  // namespace brisquel::designer
