#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brisquel::audio {

// What the audio queries need of the burning kit; the burner object implements it on its
// kit. Calls come from any thread that asks; implementations must allow that.
class KitAudioQuery {
public:
    virtual ~KitAudioQuery() = default;
    // True when the kit was started with the library.
    virtual bool IsStarted() const = 0;
    // True when the kit can burn the file as it is.
    virtual bool AcceptsAudioFile(const std::filesystem::path& path) const = 0;
    // Bytes the file occupies as CD audio; nullopt when the kit failed (it has logged why).
    virtual std::optional<std::uint64_t> AudioStreamSize(const std::filesystem::path& path) const = 0;
};

}  // namespace brisquel::audio
