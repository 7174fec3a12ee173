#pragma once

#include <cstdint>
#include <string_view>

namespace rondelinectrl {

// Results of the burner object's operations beyond the few a job tells apart
// (CallbackProtocol.h's BurnerResult). Shared with the library's callers, as the values
// of the event log and of a run's end.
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

// The refusals a burn can meet for a reason that may hold for every further blank of the
// run: more data than the medium holds, a source that cannot be read, a medium of the wrong
// kind. The burner judges each one by what it is about (RefusalScope.h); the end of a run
// (DiscEventKind::JobCompleted) names only one of these.
constexpr bool CanRefuseEveryDisc(std::uint32_t result) {
    switch (result) {
        case BurnerCode::CapacityTooSmall:
        case BurnerCode::ReadFilesFailed:
        case BurnerCode::DvdNotSupported:
        case BurnerCode::ExpectedCd:
        case BurnerCode::ExpectedDvd:
        case BurnerCode::ExpectedDvdDl:
        case BurnerCode::ExpectedHdDvd:
        case BurnerCode::ExpectedBluRay:
            return true;
        default:
            return false;
    }
}

// The event-log text of a finished worker's result; empty for success, a failed kit call
// and any value without a text. Inline, so that the callers of the library can name a result.
constexpr std::string_view BurnerResultText(std::uint32_t result) {
    switch (result) {
        case BurnerCode::NoDisc:
            return "No disc in drive.";
        case BurnerCode::LoadFailed:
            return "Drive failed to load tray.";
        case BurnerCode::EjectFailed:
            return "Drive failed to eject tray.";
        case BurnerCode::MountFailed:
            return "Drive failed to mount disc.";
        case BurnerCode::DiscInfoFailed:
            return "Failed to read disc information.";
        case BurnerCode::TrackInfoFailed:
            return "Failed to read track information.";
        case BurnerCode::DvdNotSupported:
            return "DVD discs are not supported in this mode.";
        case BurnerCode::DiscBlank:
            return "Disc is blank.";
        case BurnerCode::NoTracks:
            return "Disc has no tracks.";
        case BurnerCode::DiscNotBlank:
            return "Disc is not blank.";
        case BurnerCode::ReadFilesFailed:
            return "Failed to read files.";
        case BurnerCode::VerifyFailed:
            return "Verify failed.";
        case BurnerCode::NotCreated:
            return "CDBG not create.";
        case BurnerCode::ModeNotSupported:
            return "Drive does not support mode.";
        case BurnerCode::CloseFailed:
            return "Failed to close session/disc.";
        case BurnerCode::TocFailed:
            return "Failed to read TOC information.";
        case BurnerCode::CapacityTooSmall:
            return "Disc capacity is smaller than the size of data to burn.";
        case BurnerCode::ExpectedCd:
            return "Incorrect media type.  Expected CD-R/RW.";
        case BurnerCode::ExpectedDvd:
            return "Incorrect media type.  Expected DVD+-R.";
        case BurnerCode::ExpectedDvdDl:
            return "Incorrect media type.  Expected DVD+-R DL.";
        case BurnerCode::ExpectedHdDvd:
            return "Incorrect media type.  Expected HD-DVD.";
        case BurnerCode::ExpectedBluRay:
            return "Incorrect media type.  Expected BluRay.";
        case BurnerCode::Cancelled:
            return "Disc canceled by user or timeout.";
        default:
            return {};
    }
}

}  // namespace rondelinectrl
