#pragma once

#include <cstdint>
#include <string>

#include "driver/plugins/common/PipeClient.h"

// The questions the filter asks the job's user. The filter has no display: its questions go
// through the language monitor to the notifier on the user's desktop.
namespace brisquel::driver {

// Dialogs the job start asks for.
inline constexpr std::uint32_t kCartridgeSetupDialog = 244;      // 1: set up the cartridges now
inline constexpr std::uint32_t kCartridgeWizardDialog = 249;     // cartridge identification wizard
inline constexpr std::uint32_t kCoverOpenDialog = 264;           // 1 retry, 2 cancel
inline constexpr std::uint32_t kPrinterNotAttachedDialog = 267;  // shown, then the job ends
inline constexpr std::uint32_t kCommNotAvailableDialog = 268;    // 1 retry, 2 cancel the job
inline constexpr std::uint32_t kManualFeedDialog = 247;          // 1 OK, 2 cancel the job

// The answer of a question that cancels the job.
inline constexpr std::int32_t kAnswerCancel = 2;

class JobPrompts {
public:
    virtual ~JobPrompts() = default;
    // Asks `dialogId` and waits for the answer; kNobodyToAsk when nobody can be asked.
    virtual std::int32_t Ask(std::uint32_t dialogId) = 0;
    // Opens `dialogId` and goes on without waiting for it.
    virtual bool Start(std::uint32_t dialogId) = 0;
};

// Asks through the port's monitor (request 1005) on behalf of one job.
class PipeJobPrompts final : public JobPrompts {
public:
    PipeJobPrompts(PipeClient& client, std::string printerName, std::uint32_t jobId)
        : client_(client), printerName_(std::move(printerName)), jobId_(jobId) {}

    std::int32_t Ask(std::uint32_t dialogId) override {
        return client_.AskUser(printerName_, dialogId, jobId_);
    }
    bool Start(std::uint32_t dialogId) override {
        return client_.PostAskUser(printerName_, dialogId, jobId_);
    }

private:
    PipeClient& client_;
    std::string printerName_;
    std::uint32_t jobId_;
};

}  // namespace brisquel::driver
