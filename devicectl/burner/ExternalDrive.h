#pragma once

#include <atomic>
#include <mutex>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/DiscWorkerFrame.h"

namespace rondelinectrl {

// The optical drive of the PC that belongs to no unit: one burner object whose events carry
// device 5 and burner 0, with its own lock and worker frame.
class ExternalDrive {
public:
    explicit ExternalDrive(BurnerEnvironment environment);
    ~ExternalDrive();
    ExternalDrive(const ExternalDrive&) = delete;
    ExternalDrive& operator=(const ExternalDrive&) = delete;

    CDVDBurnerGrabber& Burner() { return *burner_; }
    DiscWorkerFrame& Frame() { return frame_; }

    // 255 while a worker runs or the tray cannot be read; else bit 0 tray open, bit 1 disc.
    std::uint32_t Status();

    // The unit whose disc-to-disc job uses the drive (-1: none). The drive has one burner
    // object and one worker for every unit, so one job at a time may use it: Claim is true
    // when the drive is now `device`'s (also when it already was), Release gives it back when
    // `device` holds it.
    bool Claim(std::int32_t device);
    void Release(std::int32_t device);
    std::int32_t User() const { return user_.load(); }

private:
    std::recursive_mutex lock_;
    DiscWorkerFrame frame_;
    std::unique_ptr<CDVDBurnerGrabber> burner_;
    std::atomic<std::int32_t> user_{-1};
};

}  // namespace rondelinectrl
