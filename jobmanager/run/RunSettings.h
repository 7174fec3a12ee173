#pragma once

#include <cstdint>
#include <string_view>

namespace brisquel::jobmanager {

// The integer values of the profile section "Settings" that the run reads and writes:
// "Queue", "Advanced", "BufferSize", "CDRead", "CDWrite", "AudioCDRead", "AudioCDWrite",
// "DVDRead", "DVDWrite". The program implements it over its profile.
//
// Thread-safe: the go thread reads values between jobs while the GUI thread may write.
class RunSettings {
public:
    virtual ~RunSettings() = default;
    virtual std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const = 0;
    virtual void WriteInt(std::string_view name, std::int32_t value) = 0;
};

}  // namespace brisquel::jobmanager
