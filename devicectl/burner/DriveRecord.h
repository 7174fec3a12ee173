#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rondelinectrl {

// One optical drive of the start-up drive list, filled by the burner object's device query.
struct DriveRecord {
    std::string path;        // root path; its first character is the drive letter
    std::string deviceName;  // what the kit opens (a leading "\\?\" is dropped on the way)
    std::string vendor;
    std::string product;
    std::string revision;
    std::uint32_t bufferSize = 0;
    std::array<std::uint8_t, 42> mediaFormats{};
    // Write-mode flags in the kit's order: track-at-once (not consulted), session-at-once,
    // disc-at-once PQ, disc-at-once raw.
    std::array<std::uint8_t, 4> writeModes{};
    // The fourth is consulted by the raw session-at-once step; nothing sets it.
    std::array<std::uint8_t, 6> furtherFlags{};
    std::array<std::uint8_t, 2> underrunProtection{};  // supported, enabled
    std::array<std::uint32_t, 4> speeds{};
};

}  // namespace rondelinectrl
