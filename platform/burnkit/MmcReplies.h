#pragma once

// Parsers of the replies an optical drive gives to the multimedia commands the kit sends.
// Pure functions over the bytes the drive returned: each checks the reply's own length fields
// against the bytes there and refuses (nullopt) a reply that is shorter than it claims or whose
// lengths point past the buffer, so a drive's bad answer never reads outside the reply.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit::mmc {

// Operation codes the kit sends.
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kGetConfiguration = 0x46;
inline constexpr std::uint8_t kReadTocPmaAtip = 0x43;
inline constexpr std::uint8_t kReadDiscInformation = 0x51;
inline constexpr std::uint8_t kReadTrackInformation = 0x52;
inline constexpr std::uint8_t kSendOpcInformation = 0x54;
inline constexpr std::uint8_t kModeSelect10 = 0x55;
inline constexpr std::uint8_t kModeSense10 = 0x5A;
inline constexpr std::uint8_t kReportKey = 0xA4;
inline constexpr std::uint8_t kGetPerformance = 0xAC;
inline constexpr std::uint8_t kReadDvdStructure = 0xAD;
inline constexpr std::uint8_t kSetCdSpeed = 0xBB;

// Mode pages.
inline constexpr std::uint8_t kWriteParametersPage = 0x05;
inline constexpr std::uint8_t kCapabilitiesPage = 0x2A;
inline constexpr std::size_t kModeHeaderBytes = 8;  // MODE SENSE(10) / MODE SELECT(10) header

// The media flags from a GET CONFIGURATION reply (all features): the profile list says which
// media the drive knows, the write features which of them it can write.
std::optional<std::array<std::uint8_t, kMediaFormatCount>> ParseConfiguration(
    std::span<const std::uint8_t> reply);

// The current profile of a GET CONFIGURATION reply header, as an inserted-disc type code.
std::optional<std::int32_t> ParseCurrentDiscType(std::span<const std::uint8_t> reply);
std::int32_t DiscTypeOfProfile(std::uint16_t profile);

// Highest read and write speeds (KB/s) of a GET PERFORMANCE reply of write speed descriptors.
struct SpeedRange {
    std::uint32_t maxRead = 0;
    std::uint32_t maxWrite = 0;
};
std::optional<SpeedRange> ParseWriteSpeeds(std::span<const std::uint8_t> reply);

// The capabilities page (0x2A) of a MODE SENSE(10) reply: speeds in KB/s.
std::optional<Speeds> ParseCapabilitiesPage(std::span<const std::uint8_t> reply);

// A mode page of a MODE SENSE(10) reply: the page's bytes (code byte first), checked against
// the expected page code and both length fields.
std::optional<std::span<const std::uint8_t>> FindModePage(std::span<const std::uint8_t> reply,
                                                          std::uint8_t page);

// Buffer-underrun protection bit (BUFE) of the write parameters page.
std::optional<bool> ParseBufferUnderrunFree(std::span<const std::uint8_t> reply);

std::optional<DiscInformation> ParseDiscInformation(std::span<const std::uint8_t> reply);
std::optional<TrackInformation> ParseTrackInformation(std::span<const std::uint8_t> reply);
// READ TOC format 0: tracks and their lengths up to the lead-out.
std::optional<TocInformation> ParseToc(std::span<const std::uint8_t> reply);
// REPORT KEY, RPC state: type code, vendor resets left, user changes left, region mask, scheme.
std::optional<std::array<std::uint8_t, 5>> ParseRpcState(std::span<const std::uint8_t> reply);

// Sense data (fixed or descriptor format) decoded.
struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};
std::optional<Sense> ParseSense(std::span<const std::uint8_t> sense);
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseDataProtect = 0x07;
// The kit's text for a failed command's sense: a name for the common conditions, then the
// sense key, ASC and ASCQ.
std::string SenseText(std::span<const std::uint8_t> sense);

}  // namespace brisquel::burnkit::mmc
