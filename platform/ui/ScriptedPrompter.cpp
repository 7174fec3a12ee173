/*
 * Plays the user from two independent queues, one of message answers and one of paths, and logs
 * what was asked. Message takes from the first; the three file and folder questions build a
 * Question and go through NextPath, which takes from the second. One mutex guards both queues and
 * the log.
 */
#include "platform/ui/ScriptedPrompter.h"

namespace brisquel::ui {

void ScriptedPrompter::QueueAnswer(PromptAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

// A queued nullopt plays a user who cancels, which lets a test place a cancellation between two
// chosen paths.
void ScriptedPrompter::QueuePath(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
}

std::vector<ScriptedPrompter::Question> ScriptedPrompter::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> ScriptedPrompter::MessageTexts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Question& q : log_)
        if (q.kind == Kind::Message) texts.push_back(q.text);
    return texts;
}

// A queued answer is returned without a check against `buttons`: a queued Yes for an OkCancel box
// comes back as Yes, which the OkCancel helper reads as false. MessageWithDefault also arrives
// here through the base class, so its default answer is not logged.
PromptAnswer ScriptedPrompter::Message(std::string_view text, std::string_view caption, PromptButtons buttons,
                                       PromptIcon icon) {
    std::lock_guard lock(mutex_);
    log_.push_back(Question{Kind::Message, std::string(text), std::string(caption), buttons, icon, {}});
    if (!answers_.empty()) {
        const PromptAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    switch (buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
            return PromptAnswer::No;
        default:
            return PromptAnswer::Cancel;
    }
}

// Logging and taking the path happen under one lock, so when several workers ask at once, the
// order of the log matches the order in which paths were handed out.
std::optional<std::string> ScriptedPrompter::NextPath(Question question) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(question));
    if (paths_.empty()) return std::nullopt;
    std::optional<std::string> path = std::move(paths_.front());
    paths_.pop_front();
    return path;
}

std::optional<std::string> ScriptedPrompter::OpenFile(const FileRequest& request) {
    return NextPath(Question{Kind::OpenFile, request.caption, request.caption, PromptButtons::OkCancel,
                             PromptIcon::None, request});
}

std::optional<std::string> ScriptedPrompter::SaveFile(const FileRequest& request) {
    return NextPath(Question{Kind::SaveFile, request.caption, request.caption, PromptButtons::OkCancel,
                             PromptIcon::None, request});
}

std::optional<std::string> ScriptedPrompter::PickFolder(std::string_view caption, std::string_view folder) {
    FileRequest request;
    request.caption = caption;
    request.folder = folder;
    return NextPath(Question{Kind::PickFolder, std::string(caption), std::string(caption),
                             PromptButtons::OkCancel, PromptIcon::None, request});
}

}  // namespace brisquel::ui
