/*
 * Presents one CDVDBurnerGrabber to the job engine as a JobBurner. Set-up, starts and results go
 * to the burner, while waiting goes to its worker frame, so the two must belong together or a wait
 * would watch the wrong worker. A job creates the drive object, sets up the work, starts it,
 * waits, and only then reads the results.
 */
#pragma once

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/DiscWorkerFrame.h"
#include "devicectl/jobs/JobDevices.h"

namespace rondelinectrl {

// The job engine's view of one burner object of a unit.
class GrabberJobBurner final : public JobBurner {
public:
    // Both objects are held by reference and not owned, so they have to outlive this view.
    GrabberJobBurner(CDVDBurnerGrabber& burner, DiscWorkerFrame& frame) : burner_(burner), frame_(frame) {}

    // The burner's second argument is fixed at 0, here and in Destroy; the engine has no say in
    // it.
    bool Create(std::uint32_t bufferSize) override { return burner_.Create(bufferSize, 0); }
    void Destroy() override { burner_.Destroy(0); }
    std::uint32_t TrayStatus() override;
    void InitBurn(int ejectAfter, int testWrite, int leaveOpen, int verifyAfter, int verifyOnly,
                  int checkCapacity, int discAtOnceOption, int safeReadingFixed) override {
        burner_.InitBurn(ejectAfter, testWrite, leaveOpen, verifyAfter, verifyOnly, checkCapacity,
                         discAtOnceOption, safeReadingFixed);
    }
    void InitTree(int xa, int value1, int value2, int value3) override {
        burner_.InitTree(xa, value1, value2, value3);
    }
    void InitDVDVideo(const std::string& folder, const std::string& label, const std::string& publisher,
                      const std::string& application) override {
        burner_.InitDVDVideo(folder, label, publisher, application);
    }
    // This and the next override replace base versions that do nothing; without them no source
    // files would be taken at the start of a job.
    void TakeDvdVideoSources(const std::string& folder) override { burner_.TakeDvdVideoSources(folder); }
    void TakeProjectSources() override { burner_.TakeProjectSources(); }
    void InitRip(const std::string& folder, int safeReadingFixed) override {
        burner_.InitRip(folder, safeReadingFixed);
    }
    WorkerStart Start(const DiscCallbackRecord& record, std::uintptr_t context, BurnerWork work) override;
    std::uint32_t LastResult() const override { return burner_.GetLastRetVal(); }
    // The base versions of this and the next two report that nothing was refused or changed, so
    // the burner's findings reach the engine only through these overrides.
    std::uint32_t EveryDiscRefusal() const override { return burner_.EveryDiscRefusal(); }
    std::string SourcesChanged() const override { return burner_.SourcesChanged(); }
    std::pair<std::string, std::uint32_t> BytesRefused() const override { return burner_.BytesRefused(); }
    void WaitForWorker() override { frame_.WaitForWorker(); }
    // The base version waits without a limit and returns true; this one can give up on a drive
    // that is stuck.
    bool WaitForWorkerFor(std::chrono::milliseconds limit) override { return frame_.WaitForWorkerFor(limit); }

private:
    CDVDBurnerGrabber& burner_;
    DiscWorkerFrame& frame_;
};

}  // namespace rondelinectrl
