#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Prompter.h"

namespace brisquel::ui {

// A Prompter for tests: answers come from queues filled in advance, and every question is
// logged in the order it was asked. With no answer queued a message gets its cautious answer
// (Ok for an OK box, No for Yes/No, Cancel otherwise) and a file question gets nothing.
// Thread-safe: workers may ask while the test reads the log.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Message, OpenFile, SaveFile, PickFolder };

    struct Question {
        Kind kind = Kind::Message;
        std::string text;  // message text, or the file request's caption
        std::string caption;
        PromptButtons buttons = PromptButtons::Ok;
        PromptIcon icon = PromptIcon::None;
        FileRequest file;  // file questions
    };

    void QueueAnswer(PromptAnswer answer);
    void QueuePath(std::optional<std::string> path);

    std::vector<Question> Log() const;
    // Texts of the messages asked so far, in order.
    std::vector<std::string> MessageTexts() const;

    PromptAnswer Message(std::string_view text, std::string_view caption, PromptButtons buttons,
                         PromptIcon icon) override;
    std::optional<std::string> OpenFile(const FileRequest& request) override;
    std::optional<std::string> SaveFile(const FileRequest& request) override;
    std::optional<std::string> PickFolder(std::string_view caption, std::string_view folder) override;

private:
    std::optional<std::string> NextPath(Question question);

    mutable std::mutex mutex_;
    std::deque<PromptAnswer> answers_;
    std::deque<std::optional<std::string>> paths_;
    std::vector<Question> log_;
};

}  // namespace brisquel::ui
