#pragma once

#include <cstdint>
#include <string_view>

namespace rondelinectrl {

// Results of the burner object's operations beyond the few a job tells apart
// (CallbackProtocol.h's BurnerResult).
namespace BurnerCode {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t KitCallFailed = 0x20000;
inline constexpr std::uint32_t NoDisc = 0x30000;
inline constexpr std::uint32_t LoadFailed = 0x50000;
inline constexpr std::uint32_t EjectFailed = 0x60000;
inline constexpr std::uint32_t MountFailed = 0x70000;
inline constexpr std::uint32_t DiscInfoFailed = 0x80000;
inline constexpr std::uint32_t TrackInfoFailed = 0x90000;
inline constexpr std::uint32_t DvdNotSupported = 0xA0000;
inline constexpr std::uint32_t DiscBlank = 0xB0000;
inline constexpr std::uint32_t NoTracks = 0xC0000;
inline constexpr std::uint32_t DiscNotBlank = 0xD0000;
inline constexpr std::uint32_t ReadFilesFailed = 0xE0000;
inline constexpr std::uint32_t VerifyFailed = 0xF0000;
inline constexpr std::uint32_t NotCreated = 0x100000;
inline constexpr std::uint32_t ModeNotSupported = 0x110000;
inline constexpr std::uint32_t CloseFailed = 0x120000;
inline constexpr std::uint32_t TocFailed = 0x140000;
inline constexpr std::uint32_t CapacityTooSmall = 0x150000;
inline constexpr std::uint32_t ExpectedCd = 0x160000;
inline constexpr std::uint32_t ExpectedDvd = 0x170000;
inline constexpr std::uint32_t ExpectedDvdDl = 0x180000;
inline constexpr std::uint32_t ExpectedHdDvd = 0x190000;
inline constexpr std::uint32_t ExpectedBluRay = 0x210000;
inline constexpr std::uint32_t Cancelled = 0x40000000;
}  // namespace BurnerCode

// The event-log text of a finished worker's result; empty for success, a failed kit call
// and any value without a text.
std::string_view BurnerResultText(std::uint32_t result);

}  // namespace rondelinectrl
