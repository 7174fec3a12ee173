#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/burnkit/CdImageFormat.h"

// A cue sheet beside a disc image may come from anywhere: whatever it says, every track gets
// a session from 1 to 99.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view cue(reinterpret_cast<const char*>(data), size);
    for (const int session : brisquel::burnkit::CueTrackSessions(cue)) {
        if (session < 1 || session > 99) __builtin_trap();
    }
    return 0;
}
