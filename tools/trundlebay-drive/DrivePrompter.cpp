/*
 * Answers the job manager's prompts without a user and reports each one as a line. The queued
 * paths, the kept messages and the refused text share one mutex, which Say also takes to keep
 * report lines whole.
 */
#include "tools/trundlebay-drive/DrivePrompter.h"

namespace brisquel::drive {

std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

void DrivePrompter::RefuseQuestions(std::string text) {
    std::lock_guard lock(mutex_);
    refused_ = std::move(text);
}

void DrivePrompter::QueuePath(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
}

// Returns a copy, so the caller can search it while other threads add messages.
std::vector<std::string> DrivePrompter::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void DrivePrompter::Say(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fprintf(report_, "%s\n", line.c_str());
    // Flushed at each line, so a reader following the report sees it at once.
    std::fflush(report_);
}

ui::PromptAnswer DrivePrompter::Message(std::string_view text, std::string_view caption,
                                        ui::PromptButtons buttons, ui::PromptIcon) {
    ui::PromptAnswer answer = ui::PromptAnswer::Ok;
    {
        // The lock ends with this block because Say locks the same non-recursive mutex; calling it
        // inside would deadlock.
        std::lock_guard lock(mutex_);
        messages_.emplace_back(text);
        if (buttons == ui::PromptButtons::YesNo || buttons == ui::PromptButtons::YesNoCancel) {
            // The empty check matters: an empty text is found in every string and would refuse
            // every question.
            const bool refuse = !refused_.empty() && text.find(refused_) != std::string_view::npos;
            answer = refuse ? ui::PromptAnswer::No : ui::PromptAnswer::Yes;
        }
    }
    Say("message=" + OneLine(caption) + ": " + OneLine(text) + " -> " + ui::ToString(answer));
    return answer;
}

std::optional<std::string> DrivePrompter::OpenFile(const ui::FileRequest& request) {
    // With no path queued the result stays empty, which counts as a cancelled dialog.
    std::optional<std::string> path;
    {
        std::lock_guard lock(mutex_);
        if (!paths_.empty()) {
            path = std::move(paths_.front());
            paths_.pop_front();
        }
    }
    Say("open=" + OneLine(request.caption) + ": " + path.value_or("(cancelled)"));
    return path;
}

std::optional<std::string> DrivePrompter::SaveFile(const ui::FileRequest& request) {
    Say("save=" + OneLine(request.caption) + ": (cancelled)");
    return std::nullopt;
}

std::optional<std::string> DrivePrompter::PickFolder(std::string_view caption, std::string_view) {
    Say("folder=" + OneLine(caption) + ": (cancelled)");
    return std::nullopt;
}

}  // namespace brisquel::drive
