#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/Cartridges.h"

// The status packets the driver sends, byte for byte as the printer expects them.
namespace brisquel::driver {

// Item keys the driver reads or writes.
namespace items {
inline constexpr std::uint16_t kPrinterState = 0x0011;  // 3 asleep, 4 cover open
inline constexpr std::uint16_t kAlertStatus = 0x0012;
inline constexpr std::uint16_t kDeviceIdentifier = 0x0013;
inline constexpr std::uint16_t kSyncRequest = 0x0014;
inline constexpr std::uint16_t kDeclaredLeft = 0x0100;
inline constexpr std::uint16_t kDetectedFirst = 0x0101;
inline constexpr std::uint16_t kNewLeft = 0x0102;
inline constexpr std::uint16_t kDeclaredRight = 0x0200;
inline constexpr std::uint16_t kDetectedSecond = 0x0201;
inline constexpr std::uint16_t kNewRight = 0x0202;
inline constexpr std::uint16_t kInkBlack = 0x0400;
inline constexpr std::uint16_t kInkColour = 0x0401;  // C, M, Y: 0x0401..0x0403
inline constexpr std::uint16_t kInkPhoto = 0x0404;   // 0x0404..0x0406
inline constexpr std::uint16_t kInkAlt = 0x0407;     // 0x0407..0x0409
inline constexpr std::uint16_t kDeviceId = 0x0500;
inline constexpr std::uint16_t kMediaSensed = 0x0502;
inline constexpr std::uint16_t kInputTray = 0x0504;
}  // namespace items

// Wake: A5 00 05 50 E0 83 00 01 for a pipe transaction, flags 40 in a job stream.
BidiPacket WakePacket(bool replyWanted);
// Status reporting on (A5 00 06 50 E0 73 01 01 10) or off (A5 00 06 40 E0 73 01 01 00).
BidiPacket StatusReportingPacket(bool on);
// Job start 05 00 / job end 05 01: flags 50 for an exchange, 40 in a job stream.
BidiPacket JobStartPacket(bool replyWanted);
BidiPacket JobEndPacket(bool replyWanted);
// A5 00 08 50 05 02 00 00 00 00 01.
BidiPacket JobStatusQueryPacket();
// The five bytes the printer expects after 03 04 in the session-end packet. The value is the
// printer's to define; every side (the monitor, the virtual printer) takes it from here.
inline constexpr std::array<std::uint8_t, 5> kSessionEndPayload = {0x00, 0x00, 0x00, 0x00, 0x00};
// Session end: A5 00 08 50 03 04 followed by kSessionEndPayload.
BidiPacket SessionEndPacket();
// A5 00 07 50 E0 81 00 02 kh kl.
BidiPacket GetItemPacket(std::uint16_t key);
// A5 00 05 50 E0 81 00 FF.
BidiPacket GetAllItemsPacket();
// A set-items packet (flags 40, E0 81 00 01) with the items that fit in 63 bytes; `complete`
// tells whether all of them did.
BidiPacket SetItemsPacket(std::span<const BidiItem> items, bool* complete = nullptr);

// Whether `bytes` is exactly one of the driver's item gets (GetItemPacket, GetAllItemsPacket).
bool IsItemGet(std::span<const std::uint8_t> bytes);
// Whether `bytes` is exactly one of the packets the driver itself sends through a pipe
// transaction, as its builders make them: an item get (one item or all), an item set, the
// wake and the job start. Anything else (other kinds, trailing bytes, a packet our builders
// would encode differently) is not.
bool IsDriverTransaction(std::span<const std::uint8_t> bytes);

// The job status replies the monitor looks for (the flags byte and bytes 10-11 are not
// compared): job done (26 bytes) and job still active (9 bytes).
bool IsJobDoneReply(std::span<const std::uint8_t> packet);
bool IsJobActiveReply(std::span<const std::uint8_t> packet);

// Maintenance packets.
// Declared cartridges for the bidi channel: 0x0100, 0x0200 := codes, 0x0102, 0x0202 := 0.
BidiPacket SetCartridgesPacket(std::uint32_t left, std::uint32_t right);
// The 26-byte packet for a RAW job: items 0x0100, 0x0102, 0x0200, 0x0202.
BidiPacket SetCartridgesRawPacket(std::uint32_t left, std::uint32_t right);
// Zeroed ink counters of a CartridgeType (1, 4, 6: black; 2: photo; 8: alternate; others: colour).
BidiPacket ZeroInkCountersPacket(std::uint32_t cartridgeType);
// Alignment values of a class for the bidi channel: one size-1 item per key of the class with
// the value's low byte (K: 0x0304 and 0x0302; CMY: 0x0305 and 0x0303; CMYK: 0x0300, 0x0301,
// 0x0304, 0x0305 plus 0x0302 and 0x0303; CMYKcm: 0x0320..; AltCMYK: 0x0324..). An empty packet
// for the invalid class.
BidiPacket AlignmentPacket(std::uint32_t cartridgeClass, std::span<const std::uint32_t> values);
// Alignment values for a RAW job: A5, length 4n + 7, 40 E0 81 00 01, u16 n, then size-1
// items (0x0300 + i for CMYK, 0x0320 + i for CMYKcm, 0x0324 + i for AltCMYK; the single
// value of K and CMY goes to 0x0304 and 0x0305 as on the bidi channel).
BidiPacket AlignmentRawPacket(std::uint32_t cartridgeClass, std::span<const std::uint32_t> values);

}  // namespace brisquel::driver
