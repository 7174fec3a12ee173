/*
 * Turns the language monitor's requests and replies into datagram bytes and back. The encoder and
 * the parser of requests each switch on the code and go through the fields in the same order, so a
 * layout change has to be made in both. Numbers go through PutU32 and GetU32, names through the
 * UTF-16 helpers, and raw data fills whatever is left at the end. The functions share no state,
 * and malformed input gives nullopt.
 */
#include "driver/plugins/common/MonitorPipeMessage.h"

#include "platform/archive/TextCodec.h"

namespace brisquel::driver {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The caller has to make sure that at + 4 bytes exist. Each byte is widened before its shift,
// since a plain byte would become a signed int and overflow at << 24. Example: EB 03 00 00 gives
// 0x3EB, which is 1003.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Reads a NUL-terminated UTF-16LE name at `at`; moves `at` past the NUL. False when there is
// no NUL unit before the end.
bool TakeName(std::span<const std::uint8_t> bytes, std::size_t& at, std::string& name) {
    // Steps in whole units from `at`, so two zero bytes that belong to different units are not
    // taken for the NUL. With `at` 4 and the bytes 41 00 00 00 there, the NUL is found at 6, the
    // name is "A" and `at` becomes 8. An odd last byte is not looked at.
    for (std::size_t i = at; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            name = DecodeUtf16(bytes.subspan(at, i - at));
            at = i + 2;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> EncodeUtf16Name(std::string_view s) {
    std::vector<std::uint8_t> out;
    // A NUL inside the text would make TakeName stop early and read the rest as the next field.
    // Without one, find gives npos and substr keeps the whole string.
    for (char16_t unit : archive::Utf8ToUtf16(s.substr(0, s.find('\0'))))
        PutUnit(out, unit);  // a NUL ends the name
    PutUnit(out, 0);
    return out;
}

std::string DecodeUtf16(std::span<const std::uint8_t> bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return archive::Utf16ToUtf8(units);
}

std::optional<std::vector<std::uint8_t>> EncodePipeRequest(const PipeRequest& request) {
    std::vector<std::uint8_t> out;
    // Only an estimate to save reallocations: a UTF-8 byte becomes at most one UTF-16 unit, hence
    // two bytes for each.
    out.reserve(64 + 2 * (request.printerName.size() + request.path.size()) + request.data.size());
    PutU32(out, request.code);
    auto putName = [&out](const std::string& name) {
        const auto units = EncodeUtf16Name(name);
        out.insert(out.end(), units.begin(), units.end());
    };
    switch (request.code) {
        case kPipeWriteNow:
            // A bare request stays at four bytes, the length by which ParsePipeRequest recognises
            // it.
            if (request.bare) break;
            putName(request.printerName);
            out.insert(out.end(), request.data.begin(), request.data.end());
            break;
        case kPipePrintFile:
            if (request.bare) break;
            putName(request.printerName);
            putName(request.path);
            break;
        case kPipeTransaction:
        case kPipeJobTransaction:
            // The numbers come before the name, so they sit at fixed offsets: size at 4, job id at
            // 8, and the name at 8 or 12 depending on the code.
            PutU32(out, request.size);
            if (request.code == kPipeJobTransaction) PutU32(out, request.jobId);
            putName(request.printerName);
            out.insert(out.end(), request.data.begin(), request.data.end());
            break;
        case kPipeRead:
            PutU32(out, request.size);
            break;
        case kPipeAskUser:
            PutU32(out, request.dialogId);
            PutU32(out, request.jobId);
            putName(request.printerName);
            break;
        case kPipeCloseDialogs:
            PutU32(out, request.size);
            putName(request.printerName);
            break;
        case kPipePrintCheck:
            putName(request.printerName);
            break;
        default:
            return std::nullopt;
    }
    // Checked at the end because the length of the names is known only after conversion. The
    // parser applies the same limit.
    if (out.size() > kMaxPipeMessageBytes) return std::nullopt;
    return out;
}

std::optional<PipeRequest> ParsePipeRequest(std::span<const std::uint8_t> bytes) {
    // The lower bound covers the code word; each case below checks the length again before it
    // reads further words.
    if (bytes.size() < 4 || bytes.size() > kMaxPipeMessageBytes) return std::nullopt;
    PipeRequest request;
    request.code = GetU32(bytes, 0);
    std::size_t at = 4;
    switch (request.code) {
        case kPipeWriteNow:
        case kPipePrintFile:
            if (bytes.size() == 4) {
                request.bare = true;
                return request;
            }
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            if (request.code == kPipePrintFile) {
                if (!TakeName(bytes, at, request.path)) return std::nullopt;
            } else {
                // No length is sent for the data: it is all that follows the name's NUL, and it
                // may be empty.
                request.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
            }
            return request;
        case kPipeTransaction:
        case kPipeJobTransaction:
            // Here `at` is both the least length of the message and the start of the name, so it
            // is set before the size test.
            at = request.code == kPipeJobTransaction ? 12 : 8;
            if (bytes.size() < at) return std::nullopt;
            request.size = GetU32(bytes, 4);
            if (request.code == kPipeJobTransaction) request.jobId = GetU32(bytes, 8);
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            request.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
            return request;
        case kPipeRead:
            if (bytes.size() < 8) return std::nullopt;
            request.size = GetU32(bytes, 4);
            return request;
        case kPipeAskUser:
            if (bytes.size() < 12) return std::nullopt;
            request.dialogId = GetU32(bytes, 4);
            request.jobId = GetU32(bytes, 8);
            at = 12;
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            return request;
        case kPipeCloseDialogs:
            if (bytes.size() < 8) return std::nullopt;
            request.size = GetU32(bytes, 4);
            if (request.size != kCloseDialogsClose && request.size != kCloseDialogsCancel)
                return std::nullopt;
            at = 8;
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            return request;
        case kPipePrintCheck:
            // There are no words besides the code, so the name starts at 4, where `at` still
            // stands.
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            return request;
        default:
            return std::nullopt;
    }
}

std::vector<std::uint8_t> EncodePipeReply(const PipeReply& reply) {
    std::vector<std::uint8_t> out;
    out.reserve(8 + reply.data.size());
    PutU32(out, reply.result);
    // The form depends on the data, not on the result. A 1006 reply without data carries `value`,
    // which is how a user's answer travels: value 1 gives EE 03 00 00 01 00 00 00. With data
    // present, `value` is not sent.
    if (reply.data.empty()) {
        PutU32(out, reply.value);
    } else {
        out.insert(out.end(), reply.data.begin(), reply.data.end());
    }
    return out;
}

std::optional<PipeReply> ParsePipeReply(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    PipeReply reply;
    reply.result = GetU32(bytes, 0);
    // In a 1006 reply bytes 4 to 7 land in both `value` and `data`, so the caller picks the view
    // that fits its request. A reply of 4 to 7 bytes leaves `value` at 0.
    if (bytes.size() >= 8) reply.value = GetU32(bytes, 4);
    if (reply.result == kPipeReplyData) reply.data.assign(bytes.begin() + 4, bytes.end());
    return reply;
}

}  // namespace brisquel::driver
