#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// The block sent after the job-start packet: an identification packet, the payload packet,
// the 65,452-byte payload for the printer's processor and twenty 10-byte "ping" status packets.
namespace brisquel::formatter {

inline constexpr size_t kFirmwareBlockSize = 65668;
inline constexpr size_t kFirmwarePayloadSize = 65452;

// True when the bytes have the block's framing: sizes, packet checksums, payload sum, pings.
bool IsValidFirmwareBlock(std::span<const uint8_t> block);

// A correctly framed block whose payload is filler, for tests and the demo.
std::vector<uint8_t> MakePlaceholderFirmwareBlock();

// "formatter/firmware.blk" in the installed data folder.
std::filesystem::path DefaultFirmwareBlockPath();

// Reads and checks a block file; nothing when it is missing or badly framed.
std::optional<std::vector<uint8_t>> LoadFirmwareBlock(const std::filesystem::path& path);

// Machine setting naming the firmware block file: key and string value.
inline constexpr const char* kFirmwareSettingKey = "Software\\Torvane\\qovafcic";
inline constexpr const char* kFirmwareSettingValue = "FirmwareBlockFile";
// The block file the next job start reads: the path set through the export, else the
// machine setting, else the shipped placeholder.
void SetFirmwareBlockPath(const char* path);
std::filesystem::path CurrentFirmwareBlockPath();

}  // namespace brisquel::formatter
