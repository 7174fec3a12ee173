#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "devicectl/exports/CallbackRecord.h"
#include "jobmanager/jobs/JobRecord.h"
#include "tools/unit-job/AnswerScript.h"

class CRondelineDLL;

namespace brisquel::unitjob {

// The caller's side of a burn-and-print job, without windows: the device library's robot and
// disc events answered as the job manager's run core answers them (start-up codes, the label
// of each disc through dllSendPrint, the data tree of a data project, the burner results),
// with the questions a person would answer taken from the answer script. Every event is one
// line of the log; a line that reports a fault begins with "ERROR".
class UnitJobCaller {
public:
    UnitJobCaller(CRondelineDLL& dll, jobmanager::JobRecord job, std::filesystem::path dataFolder,
                  AnswerScript script, std::FILE* log);

    RobotCallbackRecord Robot();
    DiscCallbackRecord Disc();
    std::uintptr_t Context() const { return reinterpret_cast<std::uintptr_t>(&job_); }

    // The queue the labels go to (dllGetNextPrinter's name of the unit).
    void SetPrinter(std::string name);
    // A line of the log (the caller's own steps); `error` marks it as a fault.
    void Log(const std::string& text, bool error = false);
    // Lines begin with the seconds since the caller was made ("+12.345 "), for timing runs.
    void SetTimestamps(bool on) { timestamps_ = on; }

    std::uint32_t DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                             std::uintptr_t context);
    std::uint32_t DoDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                 std::uint32_t code, std::uint32_t value, std::uintptr_t context);

    // Failed discs of the job's end (kind 89), -1 when it did not come.
    int FailedDiscs() const { return failedDiscs_.load(); }
    int ErrorLines() const { return errors_.load(); }
    int LabelsSent() const { return labels_.load(); }
    const jobmanager::JobRecord& Job() const { return job_; }
    AnswerScript& Script() { return script_; }

private:
    std::uint32_t HandOverLabel(std::int32_t device, std::uint32_t code);
    std::uint32_t BuildDataImage(std::int32_t device, std::int32_t burner, std::uint32_t code);
    std::uint32_t ImageTrackList(std::int32_t device, std::int32_t burner);

    CRondelineDLL& dll_;
    jobmanager::JobRecord job_;
    std::filesystem::path dataFolder_;
    AnswerScript script_;
    std::FILE* log_;
    std::mutex logMutex_;
    std::mutex printerMutex_;
    std::string printer_;
    std::atomic<int> failedDiscs_{-1};
    std::atomic<int> errors_{0};
    std::atomic<int> labels_{0};
    bool timestamps_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace brisquel::unitjob
