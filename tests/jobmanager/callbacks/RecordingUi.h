#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jobmanager/callbacks/CallbackUi.h"

namespace brisquel::jobmanager::test {

// The main dialog as a log of what the callbacks did to it. The thread that makes it plays
// the GUI thread: posted tasks wait until it pumps them, Invoke from it runs at once, and
// Invoke from another thread waits until it pumps. Every window operation notes when it
// runs off that thread.
class RecordingUi : public CallbackUi {
public:
    RecordingUi() : gui_(std::this_thread::get_id()) {}

    std::atomic<bool> visible{true};
    std::atomic<int> active{0};
    std::atomic<bool> offGuiThread{false};
    // Answers of message boxes, in order; Ok (or Yes) when none is left.
    std::deque<ui::PromptAnswer> answers;
    std::map<int, std::string> printerNames;

    // The window operations in order: "ask <text>", "startup.text <text>", "prompt.open 2/0
    // C- <text>", "balloon W <text>", "wait.open robot/1 <action>|<text>", "status 2 <text>
    // 62", "drive.text 1 <text>", ...
    std::vector<std::string> log;
    // Open prompt windows and their buttons, by (unit, slot).
    std::map<std::pair<int, int>, std::shared_ptr<PromptPresses>> prompts;
    std::map<std::pair<int, int>, std::shared_ptr<std::atomic<bool>>> waits;

    // Runs posted tasks (also those posted while running) on the calling thread.
    void Pump();
    std::size_t Pending();
    // The log since the last call (pumps first).
    std::vector<std::string> Take();

    void Post(std::function<void()> task) override;
    bool Invoke(std::function<void()> task) override;
    bool MainWindowVisible() const override { return visible.load(); }
    int ActiveUnit() const override { return active.load(); }

    ui::PromptAnswer Ask(std::string_view text, ui::PromptButtons buttons) override;
    void ShowStartupWindow(bool shown) override { Note(shown ? "startup.show" : "startup.hide"); }
    void SetStartupText(std::string_view text) override { Note("startup.text " + std::string(text)); }
    void SetStartupProgress(int percent) override { Note("startup.progress " + std::to_string(percent)); }
    void OpenPrompt(int unit, PromptSlot slot, const PromptSpec& spec,
                    std::shared_ptr<PromptPresses> presses) override;
    void SetPromptText(int unit, PromptSlot slot, std::string_view text) override;
    void ClosePrompt(int unit, PromptSlot slot) override;
    void ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds) override;
    void OpenWaitWindow(WaitOwner owner, int index, std::string_view action, std::string_view text,
                        std::shared_ptr<std::atomic<bool>> cancelled) override;
    void SetWaitTime(WaitOwner owner, int index, unsigned seconds) override;
    void CloseWaitWindow(WaitOwner owner, int index) override;
    void SetRunningRowStatus(int unit, std::string_view text, std::optional<int> percent) override;
    void SetDriveProgressPos(int burner, int percent) override;
    void SetDriveProgressText(int burner, std::string_view text) override;
    std::string UnitPrinterName(int unit) override;
    void CloseMainWindow() override { Note("close-main"); }

protected:
    void Note(std::string line);
    bool OnGui() const { return std::this_thread::get_id() == gui_; }

private:
    std::thread::id gui_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace brisquel::jobmanager::test
