/*
 * Turns a job's quality, cartridge class, paper and media values into the imaging core's numeric
 * codes. Each function is a table lookup with a fallback code, so an unknown input still yields a
 * usable code and no caller has an error to handle. Only the two-argument quality overload looks
 * beyond its arguments: it asks for the model's 600 dpi feature and passes the answer on.
 */
#include "driver/plugins/render/RenderMappings.h"

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {

std::uint32_t QualityCode(int printQuality, const PrivateDevmode& devmode, bool max600) {
    const std::uint32_t presentation = max600 ? 4 : 3;
    switch (printQuality) {
        case kResolutionDraft:
        case kResolutionLow:
            return 1;
        case kResolutionMedium:
            return 2;
        case kResolutionHigh:
            return 4;
        default:
            break;
    }
    // The named levels are handled above, so a negative value here is an unknown level and prints
    // as Normal.
    if (printQuality < 0) return 2;
    if (printQuality <= 300) return 1;
    if (printQuality >= 1200) return 4;
    // Only 301 to 1199 dpi gets this far, where the private settings decide: 600 dpi with
    // dwQualityShown 1 and dwQualitySelection 0 gives 3, or 4 when max600 is set.
    if (devmode.dwQualityShown == 1) {
        if (devmode.dwQualitySelection == 0) return presentation;
        if (devmode.dwQualitySelection == 1 || devmode.dwQualitySelection == 2) return 2;
    } else if (devmode.dwQualityShown == 0) {
        if (devmode.dwQualityMode == 0) return presentation;
        if (devmode.dwQualityMode == 1) return 3;
        if (devmode.dwQualityMode == 2 || devmode.dwQualityMode == 3) return 2;
    }
    // Merged settings never get here; unmerged ones print at the normal quality.
    return 2;
}

std::uint32_t QualityCode(int printQuality, const PrivateDevmode& devmode) {
    return QualityCode(
        printQuality, devmode,
        IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_MAX_600_DPI)) == 1);
}

std::uint32_t InkSetCode(std::uint32_t cartridgeClass, bool monochrome) {
    switch (cartridgeClass) {
        case 1:
            return 1;
        case 2:
            // Monochrome matters for this class alone; classes 1 and 3 keep their colour ink set
            // even then.
            return monochrome ? 0 : 2;
        case 3:
            return 3;
        default:
            return 0;
    }
}

std::uint32_t PaperSizeCode(std::uint32_t paperMode) {
    if (paperMode == 257) return 33;
    if (paperMode == 258) return 32;
    return 29;
}

std::uint32_t MediaTypeCode(std::uint32_t mediaType) {
    switch (mediaType) {
        case 2:
            return 4;
        case 3:
            return 3;
        case 258:
            return 5;
        case 261:
            return 2;
        case 262:
            return 6;
        default:
            return 1;
    }
}

std::uint32_t MediaSourceCode(std::uint32_t source) {
    switch (source) {
        case kSourceLower:
            return 4;
        case kSourceManual:
            return 2;
        case kSourceAuto:
            return 1;
        default:
            return 3;
    }
}

}  // namespace brisquel::driver
