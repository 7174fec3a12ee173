/*
 * Records what callbacks do to the dialog by turning window calls into text lines that a test can
 * compare. Work from other threads enters through Post or Invoke, waits in the queue and runs
 * inside Pump, where its window calls reach Note and land in log; Take pumps and hands the lines
 * over. The mutex guards only the task queue, so log, prompts, waits and answers rely on being
 * touched from the GUI thread.
 */
#include "tests/jobmanager/callbacks/RecordingUi.h"

#include <future>

namespace brisquel::jobmanager::test {
namespace {

const char* OwnerName(WaitOwner owner) {
    return owner == WaitOwner::kRobot ? "robot" : "drive";
}

std::string Where(int unit, PromptSlot slot) {
    return std::to_string(unit) + "/" + std::to_string(static_cast<int>(slot));
}

}  // namespace

// A call from the wrong thread is still logged and only raises the flag, so one look at the flag
// after a run covers the calls before it.
void RecordingUi::Note(std::string line) {
    if (!OnGui()) offGuiThread = true;
    log.push_back(std::move(line));
}

void RecordingUi::Pump() {
    for (;;) {
        std::function<void()> task;
        {
            // The lock ends before the task runs, because the task may Post again and one thread
            // can't lock a std::mutex twice.
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

std::size_t RecordingUi::Pending() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::vector<std::string> RecordingUi::Take() {
    Pump();
    std::vector<std::string> taken;
    // The swap leaves log empty, so each line is handed out once.
    taken.swap(log);
    return taken;
}

void RecordingUi::Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
}

bool RecordingUi::Invoke(std::function<void()> task) {
    // Queuing from the GUI thread would block forever, as the thread that waits is the one that
    // has to pump.
    if (OnGui()) {
        task();
        return true;
    }
    // std::function needs a copyable target and a promise can only be moved, hence the shared
    // pointer.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    Post([task = std::move(task), done] {
        task();
        // Set after the task, so the caller wakes only when its effects are complete.
        done->set_value();
    });
    future.wait();
    return true;
}

ui::PromptAnswer RecordingUi::Ask(std::string_view text, ui::PromptButtons buttons) {
    Note("ask " + std::string(ui::ToString(buttons)) + " " + std::string(text));
    if (answers.empty())
        return buttons == ui::PromptButtons::YesNo ? ui::PromptAnswer::Yes : ui::PromptAnswer::Ok;
    const ui::PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingUi::OpenPrompt(int unit, PromptSlot slot, const PromptSpec& spec,
                             std::shared_ptr<PromptPresses> presses) {
    Note("prompt.open " + Where(unit, slot) + " " + (spec.showContinue ? "C" : "-") +
         (spec.showCancel ? "X" : "-") + " " + spec.text);
    prompts[{unit, static_cast<int>(slot)}] = std::move(presses);
}

void RecordingUi::SetPromptText(int unit, PromptSlot slot, std::string_view text) {
    Note("prompt.text " + Where(unit, slot) + " " + std::string(text));
}

void RecordingUi::ClosePrompt(int unit, PromptSlot slot) {
    Note("prompt.close " + Where(unit, slot));
    prompts.erase({unit, static_cast<int>(slot)});
}

void RecordingUi::ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds) {
    Note(std::string("balloon ") + (icon == BalloonIcon::kWarning ? "W " : "I ") + std::string(title) + " " +
         std::to_string(seconds) + " " + std::string(text));
}

void RecordingUi::OpenWaitWindow(WaitOwner owner, int index, std::string_view action, std::string_view text,
                                 std::shared_ptr<std::atomic<bool>> cancelled) {
    Note(std::string("wait.open ") + OwnerName(owner) + "/" + std::to_string(index) + " " +
         std::string(action) + "|" + std::string(text));
    // The owner is part of the key, so robot 1 and drive 1 keep separate cancel flags.
    waits[{static_cast<int>(owner), index}] = std::move(cancelled);
}

void RecordingUi::SetWaitTime(WaitOwner owner, int index, unsigned seconds) {
    Note(std::string("wait.time ") + OwnerName(owner) + "/" + std::to_string(index) + " " +
         std::to_string(seconds));
}

void RecordingUi::CloseWaitWindow(WaitOwner owner, int index) {
    Note(std::string("wait.close ") + OwnerName(owner) + "/" + std::to_string(index));
    waits.erase({static_cast<int>(owner), index});
}

void RecordingUi::SetRunningRowStatus(int unit, std::string_view text, std::optional<int> percent) {
    std::string line = "status ";
    line.append(std::to_string(unit)).append(" ").append(text);
    // Without a percent the line ends after the text, as in "status 2 Burning" against "status 2
    // Burning 62".
    if (percent) line.append(" ").append(std::to_string(*percent));
    Note(std::move(line));
}

void RecordingUi::SetDriveProgressPos(int burner, int percent) {
    Note("drive.pos " + std::to_string(burner) + " " + std::to_string(percent));
}

void RecordingUi::SetDriveProgressText(int burner, std::string_view text) {
    Note("drive.text " + std::to_string(burner) + " " + std::string(text));
}

std::string RecordingUi::UnitPrinterName(int unit) {
    Note("printer-name " + std::to_string(unit));
    // For a unit that isn't listed, operator[] adds an empty name and returns it.
    return printerNames[unit];
}

}  // namespace brisquel::jobmanager::test
