#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "jobmanager/process/ProcessNotify.h"
#include "jobmanager/run/RunFlags.h"

namespace brisquel::jobmanager {

// The running external command of each device: the id of its runner, 0 when none. The
// runners report their end here, and only the end of a device's own runner clears its
// marker, so the end of another child (the label designer, another unit's command) never
// ends a command's wait. Thread-safe.
class CommandRunners final : public ProcessNotify {
public:
    void Start(int device, std::uint64_t runner) { running_[device].store(runner); }
    void Clear(int device) { running_[device].store(0); }
    bool Running(int device, std::uint64_t runner) const { return running_[device].load() == runner; }

    void OnHandle(pid_t, std::uint64_t) override {}
    // The command's output is not used.
    void OnLine(std::string_view, std::uint64_t) override {}
    void OnFinished(int error, int exitCode, std::uint64_t runner) override;

private:
    std::array<std::atomic<std::uint64_t>, kCancelSlots> running_{};
};

}  // namespace brisquel::jobmanager
