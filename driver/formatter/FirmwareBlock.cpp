/*
 * Checks, builds and finds the firmware block that a job start sends. The checker and the
 * placeholder builder share one layout, two 8-byte packets, the payload, then twenty pings, so a
 * change to the layout must be made in both. Loading reads a file and passes it on only after the
 * check. The path comes from a mutex-guarded override, then a machine setting, then the installed
 * default, and is worked out afresh on each call.
 */
#include "driver/formatter/FirmwareBlock.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "common/Paths.h"
#include "driver/formatter/Packets.h"
#include "platform/settings/Key.h"

namespace brisquel::formatter {
namespace {

// 16 + 65452 = 65468; twenty 10-byte pings then end the block at 65668.
constexpr size_t kPingOffset = 16 + kFirmwarePayloadSize;
constexpr uint8_t kPing[10] = {0xA5, 0x00, 0x07, 0x40, 0x03, 0x04, 'p', 'i', 'n', 'g'};

// Needs eight bytes: the checksum in byte 7 is computed from the command in byte 1 and the
// arguments from byte 2.
bool IsPacket(std::span<const uint8_t> p) {
    return p[0] == 0x1B && p[7] == PacketChecksum(p[1], &p[2]);
}

uint8_t Sum(std::span<const uint8_t> bytes) {
    unsigned s = 0;
    for (uint8_t b : bytes) s += b;
    return static_cast<uint8_t>(s);
}

}  // namespace

bool IsValidFirmwareBlock(std::span<const uint8_t> block) {
    if (block.size() != kFirmwareBlockSize) return false;
    auto id = block.subspan(0, 8);
    auto payloadPacket = block.subspan(8, 8);
    if (!IsPacket(id) || id[1] != 0x72 || id[6] != 0) return false;
    if (!IsPacket(payloadPacket) || payloadPacket[1] != 0x70) return false;
    // Bytes 2 and 3 are the payload size, high byte first: 0xFFAC is 65452.
    if (payloadPacket[2] != 0xFF || payloadPacket[3] != 0xAC || payloadPacket[4] != 0 ||
        payloadPacket[5] != 0)
        return false;
    if (payloadPacket[6] != Sum(block.subspan(16, kFirmwarePayloadSize))) return false;
    for (size_t i = 0; i < 20; ++i) {
        auto ping = block.subspan(kPingOffset + i * 10, 10);
        if (!std::equal(ping.begin(), ping.end(), std::begin(kPing))) return false;
    }
    return true;
}

std::vector<uint8_t> MakePlaceholderFirmwareBlock() {
    std::vector<uint8_t> block;
    block.reserve(kFirmwareBlockSize);
    std::vector<uint8_t> payload(kFirmwarePayloadSize);
    // Filler the printer would reject as code: a repeating marker, no program.
    const char marker[] = "PLACEHOLDER-FIRMWARE-PAYLOAD ";
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(marker[i % (sizeof marker - 1)]);
    // The maker's payload sums to FA, so its packet reads 1B 70 FF AC 00 00 FA 15, which
    // printer-file replays recognise; the placeholder's last byte makes the same sum.
    payload.back() = 0;
    // The last byte is zeroed first so that Sum covers only the others. Arithmetic wraps at 256:
    // if they sum to FC, FA - FC gives FE, and FC + FE is 1FA, which keeps FA.
    payload.back() = static_cast<uint8_t>(0xFA - Sum(payload));
    auto id = MakePacket(Command::FirmwareId, 0x50, 0x48, 0x00, 0x01, 0x00);
    auto pp = MakePacket(Command::FirmwarePayload, 0xFF, 0xAC, 0, 0, Sum(payload));
    block.insert(block.end(), id.begin(), id.end());
    block.insert(block.end(), pp.begin(), pp.end());
    block.insert(block.end(), payload.begin(), payload.end());
    for (int i = 0; i < 20; ++i) block.insert(block.end(), std::begin(kPing), std::end(kPing));
    return block;
}

std::filesystem::path DefaultFirmwareBlockPath() {
    return brisquel::paths::InstalledDataFolder() / "formatter" / "firmware.blk";
}

std::optional<std::vector<uint8_t>> LoadFirmwareBlock(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes;
    // One byte more than a block, so a longer file fills it and fails the size check instead of
    // passing cut short.
    bytes.resize(kFirmwareBlockSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (!IsValidFirmwareBlock(bytes)) return std::nullopt;
    return bytes;
}

namespace {
std::mutex gPathMutex;
std::string gFirmwarePath;  // empty: the shipped block
}  // namespace

void SetFirmwareBlockPath(const char* path) {
    std::lock_guard lock(gPathMutex);
    gFirmwarePath = path ? path : "";
}

std::filesystem::path CurrentFirmwareBlockPath() {
    {
        // The lock covers only the copy of the path; the setting is read outside it.
        std::lock_guard lock(gPathMutex);
        if (!gFirmwarePath.empty()) return gFirmwarePath;
    }
    // The real block is the maker's file, named by a machine setting; the shipped
    // placeholder is used when the setting is absent or empty.
    const brisquel::settings::Key key(brisquel::settings::Hive::Machine, kFirmwareSettingKey);
    if (auto path = key.GetString(kFirmwareSettingValue); path && !path->empty()) return *path;
    return DefaultFirmwareBlockPath();
}

}  // namespace brisquel::formatter
