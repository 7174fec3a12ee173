/*
 * Converts notifier messages between NotifierMessage and a single datagram, a header of six
 * little-endian words followed by the printer name, and gives the path of the socket they travel
 * on. The parser tests length, kind and name before it fills a message, so a caller gets a
 * complete message or nullopt.
 */
#include "driver/plugins/common/NotifierMessage.h"

#include <algorithm>

#include "common/Paths.h"

namespace brisquel::driver {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool KnownKind(std::uint32_t kind) {
    // Relies on the kinds being numbered without gaps from Register to Answer; a kind added after
    // Answer needs this bound moved.
    return kind >= static_cast<std::uint32_t>(NotifierKind::Register) &&
           kind <= static_cast<std::uint32_t>(NotifierKind::Answer);
}

}  // namespace

std::filesystem::path NotifierSocketPath() {
    return paths::RuntimeFolder() / "qova" / "notify";
}

std::optional<std::vector<std::uint8_t>> EncodeNotifierMessage(const NotifierMessage& message) {
    const std::string& name = message.printerName;
    // The longest name is 4096 - 24 = 4072 bytes. Subtracting the constants avoids a sum with
    // name.size() that could wrap.
    if (name.size() > kMaxNotifierMessageBytes - kNotifierHeaderBytes) return std::nullopt;
    if (name.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(kNotifierHeaderBytes + name.size());
    // The parser reads these words at offsets 0, 4, 8, 12, 16 and 20, so their order is part of
    // the format.
    PutU32(out, static_cast<std::uint32_t>(message.kind));
    PutU32(out, message.sequence);
    PutU32(out, message.dialogId);
    PutU32(out, message.jobId);
    // A negative value travels as its two's complement: -1 is FF FF FF FF, and the parser's cast
    // restores it.
    PutU32(out, static_cast<std::uint32_t>(message.value));
    PutU32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

std::optional<NotifierMessage> ParseNotifierMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kNotifierHeaderBytes || bytes.size() > kMaxNotifierMessageBytes) return std::nullopt;
    const std::uint32_t kind = GetU32(bytes, 0);
    if (!KnownKind(kind)) return std::nullopt;
    const std::uint32_t nameBytes = GetU32(bytes, 20);
    // Must match exactly, so cut-off and overlong messages are both refused: a 30-byte datagram
    // has to declare 6. The header check above keeps the subtraction from wrapping.
    if (nameBytes != bytes.size() - kNotifierHeaderBytes) return std::nullopt;
    const auto name = bytes.subspan(kNotifierHeaderBytes);
    if (std::find(name.begin(), name.end(), 0) != name.end()) return std::nullopt;
    NotifierMessage message;
    message.kind = static_cast<NotifierKind>(kind);
    message.sequence = GetU32(bytes, 4);
    message.dialogId = GetU32(bytes, 8);
    message.jobId = GetU32(bytes, 12);
    message.value = static_cast<std::int32_t>(GetU32(bytes, 16));
    message.printerName.assign(name.begin(), name.end());
    return message;
}

}  // namespace brisquel::driver
