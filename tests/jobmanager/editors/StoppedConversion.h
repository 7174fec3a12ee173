#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "devicectl/exports/CallbackRecord.h"
#include "jobmanager/editors/AudioTranscodeDlg.h"

namespace brisquel::editors {

// The library's end of a conversion that the dialog stops: it reports progress until the
// answer says stop (the dialog has stopped the run), then reports the conversion's end. The
// answer to the end.
inline std::uint32_t EndOnceStopped(const RobotCallbackRecord& record, std::uint64_t index) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (record.Call(0, AudioTranscodeDlg::kAudioProgress, 50, 0, index) != 0 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return record.Call(0, AudioTranscodeDlg::kAudioProgress, 100, 0, index);
}

}  // namespace brisquel::editors
