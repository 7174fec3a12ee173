#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::designer {

// The one CD/DVD printer model whose print-to-file output needs the fix-up.
inline constexpr std::string_view kFixedPrintDevice = "Ve815 CD/DVD Printer";

// The command packet put after every mode-0 print-mode packet (1B 21 00 00 00 00 00 21):
// command 0x30, five fixed parameter bytes, checksum.
inline constexpr std::uint8_t kFixPacket[8] = {0x1B, 0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x31};

// The fixed-up command stream for `device`: the bytes unchanged for any other device;
// otherwise items are walked as every reader of the stream walks them (packet data and page
// headers are copied, never searched), the fix packet follows each mode-0 print-mode packet
// and fix packets already present are dropped, so a second run changes nothing. A packet
// or its data cut by the end of the file is copied as far as it goes.
std::vector<std::uint8_t> FixPrintBytes(std::span<const std::uint8_t> bytes, std::string_view device);

// The fix-up of a print-to-file output in place for `device`: the file is read whole and
// replaced atomically by its fixed bytes. False with the user's message in `message`
// ("Error Reading: %s", "Error Writing: %s") when it cannot; the file then stays as written.
bool FixPrintFile(const std::filesystem::path& path, std::string_view device, std::string* message);

}  // namespace brisquel::designer
