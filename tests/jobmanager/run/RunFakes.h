#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobmanager/run/EventSink.h"
#include "jobmanager/run/RunSettings.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/UnitQueue.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"

namespace brisquel::jobmanager::test {

// A queue of rows in memory, with the running-row rules of the real list.
class FakeQueue final : public UnitQueue {
public:
    struct Row {
        bool checked = true;
        std::unique_ptr<JobRecord> record;  // null: a row without a record
        std::map<int, std::string> cells;
        bool progress = false;
        int progressShown = 0;
    };

    // Appends a row (for building a queue in a test).
    JobRecord* Append(const JobRecord& job, bool checked = true);
    void AppendWithoutRecord(bool checked = true);
    // Inserts a row with a new default record, as the window adds one during a run.
    void Insert(int row);
    Row& At(int row) { return rows_.at(static_cast<std::size_t>(row)); }
    // Quantities of the rows, top to bottom (a short way to see the order).
    std::vector<int> Quantities() const;

    int RowCount() const override { return static_cast<int>(rows_.size()); }
    bool GetCheck(int row) const override;
    void SetCheck(int row, bool ticked) override;
    JobRecord* GetRowData(int row) override;
    void SetCell(int row, int column, std::string_view text, std::uint32_t textColour,
                 std::uint32_t backColour) override;
    void SetProgress(int row) override;
    void RemoveProgress(int row) override;
    bool MoveRow(int from, int to) override;
    void SetRunningRecord(const JobRecord* record) override { running_ = record; }
    // Index of the row holding the running record, -1 when none.
    int RunningRow() const;

private:
    bool Valid(int row) const { return row >= 0 && row < RowCount(); }
    std::vector<Row> rows_;
    const JobRecord* running_ = nullptr;
};

// Records what the run shows; answers questions as told.
class FakeUi final : public RunUi {
public:
    int activeUnit = 0;
    bool answerYes = true;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> buttonTexts;  // every text set, in order
    std::string buttonText = "GO";
    GoPicture picture = GoPicture::kGo;
    bool buttonEnabled = true;
    int commits = 0;
    std::function<void()> onCommit;                    // what the panel's commit does to the rows
    std::map<int, std::function<void()>> stopPrompts;  // open prompts by unit
    std::vector<std::string> stopPromptTexts;
    int waitMessagesShown = 0;
    bool waitMessageOpen = false;

    int ActiveUnit() const override { return activeUnit; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    bool AskYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return answerYes;
    }
    std::string GoButtonText() const override { return buttonText; }
    void SetGoButtonText(std::string_view text) override {
        buttonText = text;
        buttonTexts.emplace_back(text);
    }
    void SetGoButtonPicture(GoPicture p) override { picture = p; }
    void EnableGoButton(bool enabled) override { buttonEnabled = enabled; }
    void CommitPanel() override {
        ++commits;
        if (onCommit) onCommit();
    }
    void OpenStopPrompt(int unit, std::string_view text, std::function<void()> cancelPressed) override {
        stopPrompts[unit] = std::move(cancelPressed);
        stopPromptTexts.emplace_back(text);
    }
    void CloseStopPrompt(int unit) override { stopPrompts.erase(unit); }
    void OpenWaitMessage(std::string_view) override {
        ++waitMessagesShown;
        waitMessageOpen = true;
    }
    void CloseWaitMessage() override { waitMessageOpen = false; }
    std::map<int, std::string> unitNames;
    std::map<int, std::string> driveNames;
    std::string UnitName(int unit) const override {
        const auto found = unitNames.find(unit);
        return found == unitNames.end() ? std::string() : found->second;
    }
    std::string SourceDriveName(std::int32_t drive) const override {
        const auto found = driveNames.find(drive);
        return found == driveNames.end() ? std::string() : found->second;
    }
};

class MapSettings final : public RunSettings {
public:
    std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const override;
    void WriteInt(std::string_view name, std::int32_t value) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::int32_t, std::less<>> values_;
};

// Tasks posted by workers wait here until the test pumps them on its own thread, which
// plays the GUI thread.
class PumpedSink final : public EventSink {
public:
    ~PumpedSink() override;
    void Post(std::function<void()> task) override;
    // Runs posted tasks until done() holds; false when it did not within the limit.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// The fake library's script and log, reached through the copy the binding loaded. Keeps the
// library loaded while the test looks at the log.
class FakeControl {
public:
    FakeControl();
    ~FakeControl();
    FakeControl(const FakeControl&) = delete;
    FakeControl& operator=(const FakeControl&) = delete;
    fakedevicelib::FakeDeviceControl* operator->() const { return control_; }
    explicit operator bool() const { return control_ != nullptr; }

private:
    void* handle_;
    fakedevicelib::FakeDeviceControl* control_ = nullptr;
};

// Integer argument n of a logged call, whatever its signedness.
std::int64_t IntArg(const fakedevicelib::FakeCall& call, std::size_t n);

}  // namespace brisquel::jobmanager::test
