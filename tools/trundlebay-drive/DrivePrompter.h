#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Prompter.h"

namespace brisquel::drive {

// The user at the keyboard, as far as the job manager's message boxes and file dialogs go:
// every message is written to the report as a "message=" line and answered the way a user who
// wants the job done answers it (OK, Yes, or No to a question named with RefuseQuestions);
// File › Open is given the next queued path. Thread safe: the run's workers ask through the
// dialog.
class DrivePrompter final : public ui::Prompter {
public:
    explicit DrivePrompter(std::FILE* report) : report_(report) {}

    void QueuePath(std::string path);
    // Yes/No questions whose text holds `text` are answered No.
    void RefuseQuestions(std::string text);
    std::vector<std::string> Messages() const;
    // Writes one line to the report.
    void Say(const std::string& line);

    ui::PromptAnswer Message(std::string_view text, std::string_view caption, ui::PromptButtons buttons,
                             ui::PromptIcon icon) override;
    std::optional<std::string> OpenFile(const ui::FileRequest& request) override;
    std::optional<std::string> SaveFile(const ui::FileRequest& request) override;
    std::optional<std::string> PickFolder(std::string_view caption, std::string_view folder) override;

private:
    std::FILE* report_;
    mutable std::mutex mutex_;
    std::deque<std::string> paths_;
    std::vector<std::string> messages_;
    std::string refused_;
};

// A text on one report line: line breaks become "\n".
std::string OneLine(std::string_view text);

}  // namespace brisquel::drive
