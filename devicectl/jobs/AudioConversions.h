#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/CallbackRecord.h"

namespace rondelinectrl {

// The audio conversions that run on threads of their own. Each converts one file with a
// burner's converter and reports to the caller's robot record. The owner keeps every thread:
// finished ones are joined at the next start, and when the owner goes (the library is
// unloaded) each conversion still running is told to stop through its progress answer and
// joined, so no thread outlives the code it runs.
class AudioConversions {
public:
    AudioConversions() = default;
    ~AudioConversions();
    AudioConversions(const AudioConversions&) = delete;
    AudioConversions& operator=(const AudioConversions&) = delete;

    // Copies the request and returns at once; the burner must outlive this object.
    // Reports carry `device`, the unit the caller named.
    void Start(std::int32_t device, const CDVDBurnerGrabber& burner, std::filesystem::path file,
               int converterType, std::uintptr_t context, const RobotCallbackRecord& robot);

    // Conversions not yet joined (tests).
    std::size_t Count();

private:
    struct Request {
        std::int32_t device = 0;
        const CDVDBurnerGrabber* burner = nullptr;
        std::filesystem::path file;
        int converterType = 0;
        std::uintptr_t context = 0;
        RobotCallbackRecord caller;
        const std::atomic<bool>* stopping = nullptr;
        std::atomic<bool> done{false};
        std::thread thread;

        std::uint32_t OnProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                 std::uint32_t value, std::uintptr_t context);
        void Run();
    };

    void JoinFinished();

    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    std::list<Request> requests_;
};

}  // namespace rondelinectrl
