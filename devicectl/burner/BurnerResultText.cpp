/*
 * Maps a burner result code to the fixed English line meant for the event log. The whole value has
 * to match, so a code combined with further bits finds no text. The views point at string
 * literals: they stay valid as long as the program runs, and the caller has nothing to free.
 */
#include "devicectl/burner/BurnerResultText.h"

namespace rondelinectrl {

std::string_view BurnerResultText(std::uint32_t result) {
    // Two codes with the same number would be duplicate case labels and not compile, so a value
    // has at most one text.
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
        // Success (0) and KitCallFailed (0x20000) have no case and end here together with unknown
        // values. Callers take the empty view as "nothing to log", so a new code stays silent
        // until it gets its own case.
        default:
            return {};
    }
}

}  // namespace rondelinectrl
