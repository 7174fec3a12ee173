/*
 * Decides whether a slot's ink has entered a band that has not been recorded yet, and passes a due
 * warning on to a dialog hook. CheckInkLow turns counters into a percent, the percent into a band
 * and the band into a mask bit, then stores bit and warning through a single Update of the
 * settings key. InkLowWarningDialog runs that check and calls the hook, which may be the one built
 * by AskInkLowDialogThroughMonitor. The state that lasts between calls is in the settings key.
 */
#include "driver/plugins/common/InkLowCheck.h"

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PipeClient.h"

namespace brisquel::driver {
namespace {

constexpr std::uint32_t kInkLowDialogId = 260;

// Reads a number stored as exactly four bytes, lowest byte first: 03 00 00 00 gives 3. A missing
// name, another value type or another length gives nullopt, so callers can tell that from a stored
// 0.
std::optional<std::uint32_t> Bin4Value(const settings::Values& values, std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&it->second);
    if (bytes == nullptr || bytes->size() != 4) return std::nullopt;
    return static_cast<std::uint32_t>((*bytes)[0]) | static_cast<std::uint32_t>((*bytes)[1]) << 8 |
           static_cast<std::uint32_t>((*bytes)[2]) << 16 | static_cast<std::uint32_t>((*bytes)[3]) << 24;
}

// Unlike Bin4Value, a missing or wrongly typed value reads as 0, so an absent counter means no ink
// used and an absent mask means no band warned about.
std::uint32_t DwordValue(const settings::Values& values, std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return 0;
    const auto* value = std::get_if<std::uint32_t>(&it->second);
    return value != nullptr ? *value : 0;
}

std::uint32_t UsedInk(const settings::Values& values, std::uint32_t cartridgeType) {
    std::uint32_t used = 0;
    for (std::size_t index : InkCounterIndexes(cartridgeType))
        used = std::max(used, DwordValue(values, kInkCounterNames[index]));
    return used;
}

}  // namespace

std::optional<std::int64_t> InkPercentLeft(std::uint32_t capacity, std::uint32_t used) {
    if (capacity == 0) return std::nullopt;
    // Truncation is toward zero: 380 used of 398 leaves 1800 / 398 = 4 percent. A counter less
    // than one percent over the capacity also gives 0, not a negative number, and so still falls
    // into the 5 % band.
    return (static_cast<std::int64_t>(capacity) - static_cast<std::int64_t>(used)) * 100 /
           static_cast<std::int64_t>(capacity);
}

std::uint32_t InkLowBand(std::int64_t percent) {
    // The cast turns -1 into 4294967295, which fails the three comparisons below and gives band 0.
    const auto unsignedPercent = static_cast<std::uint32_t>(percent);
    if (unsignedPercent <= 5) return kInkLowBand5;
    if (unsignedPercent <= 15) return kInkLowBand15;
    if (unsignedPercent <= 25) return kInkLowBand25;
    return 0;
}

// Each kind has its own byte of the mask: black the lowest, colour the next, photo the third. Type
// 3 in the 15 % band gives 2 << 8 = 0x200. Band 0 stays 0 for whatever type, which CheckInkLow
// relies on to skip a slot with enough ink.
std::uint32_t InkLowMaskBit(std::uint32_t cartridgeType, std::uint32_t band) {
    switch (cartridgeType) {
        case 1:
        case 4:
        case 6:
            return band;
        case 3:
        case 5:
        case 7:
            return band << 8;
        case 2:
            return band << 16;
        default:
            return 0;
    }
}

std::uint32_t InkLowCartOf(std::uint32_t cartridgeType) {
    // Band 1 serves as a probe: the byte it lands in tells the kind, so the grouping of types is
    // kept in InkLowMaskBit alone.
    switch (InkLowMaskBit(cartridgeType, 1)) {
        case 1:
            return kInkLowCartBlack;
        case 1u << 8:
            return kInkLowCartColor;
        case 1u << 16:
            return kInkLowCartPhoto;
        default:
            return 0;
    }
}

std::uint32_t InkLowBandPercent(std::uint32_t band) {
    switch (band) {
        case kInkLowBand5:
            return 5;
        case kInkLowBand15:
            return 15;
        case kInkLowBand25:
            return 25;
        default:
            return 0;
    }
}

InkLowCheckResult CheckInkLow(const PrinterSettings& settings) {
    InkLowCheckResult result;
    // The key must exist with both cartridges; the locked update below reads them again.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    if (!settings.ReadCartridges(&left, &right)) return result;
    auto key = settings.OpenSettingsKey();
    if (!key) return result;

    bool cartridgesRead = false;
    const bool updated = key->Update([&](settings::Values& values) {
        const std::array<std::optional<std::uint32_t>, 2> slots = {Bin4Value(values, "CartLeft"),
                                                                   Bin4Value(values, "CartRight")};
        // Leaving here keeps cartridgesRead false, so the caller sees an unreadable result
        // although the first read succeeded.
        if (!slots[0] || !slots[1]) return;
        cartridgesRead = true;
        const std::uint32_t mask = DwordValue(values, kInkLowWarningMask);
        for (int slot = 0; slot < kCartridgeSlots && slot < static_cast<int>(slots.size()); ++slot) {
            const std::uint32_t type = *slots[static_cast<std::size_t>(slot)];
            const auto percent = InkPercentLeft(CartridgeCapacity(type), UsedInk(values, type));
            // Types with a capacity of 0 have no percent and are passed over; the other slot is
            // still checked.
            if (!percent) continue;
            const std::uint32_t band = InkLowBand(*percent);
            const std::uint32_t bit = InkLowMaskBit(type, band);
            // The bit belongs to the kind and band, not to the slot, so two cartridges of one kind
            // share it. Bits of other bands do not count: a black cartridge warned at 25 % (4) is
            // due again at 15 % (2).
            if (bit == 0 || (mask & bit) != 0) continue;
            // The bit is stored even while an alignment is pending, so the band counts as handled
            // although no warning is set.
            values[std::string(kInkLowWarningMask)] = mask | bit;
            // A missing AlignNeed counts as none pending, as on a key from before it existed.
            if (Bin4Value(values, "AlignNeed").value_or(0) == 0) {
                const InkLowWarning warning{InkLowCartOf(type), InkLowBandPercent(band)};
                values[std::string(kInkLowWarningPercent)] = warning.percent;
                values[std::string(kInkLowWarningCart)] = warning.cartridge;
                result.warning = warning;
            }
            // One new band per call: if the second slot is low as well, a later call finds the
            // first slot's bit set and goes on to it.
            return;
        }
    });
    result.readable = updated && cartridgesRead;
    // The lambda may have set a warning before the update failed; it is dropped so that no dialog
    // is asked for when its values were not stored.
    if (!result.readable) result.warning.reset();
    return result;
}

int InkLowWarningDialog(std::string_view printerName,
                        const std::function<void(const InkLowWarning&)>& showDialog) {
    return InkLowWarningDialog(PrinterSettings(std::string(printerName)), showDialog);
}

int InkLowWarningDialog(const PrinterSettings& settings,
                        const std::function<void(const InkLowWarning&)>& showDialog) {
    const InkLowCheckResult result = CheckInkLow(settings);
    if (!result.readable) return 0;
    if (result.warning && showDialog) showDialog(*result.warning);
    // The result tells that the settings were readable, not that a dialog was shown.
    return 1;
}

std::function<void(const InkLowWarning&)> AskInkLowDialogThroughMonitor(std::string portName,
                                                                        std::string printerName,
                                                                        std::uint32_t jobId) {
    return
        [portName = std::move(portName), printerName = std::move(printerName), jobId](const InkLowWarning&) {
            // Detached: nothing waits for the answer, and the dialog reads the warning itself.
            std::thread([portName, printerName, jobId] {
                PipeClient(portName).AskUser(printerName, kInkLowDialogId, jobId);
            }).detach();
        };
}

}  // namespace brisquel::driver
