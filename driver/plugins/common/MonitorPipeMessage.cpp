#include "driver/plugins/common/MonitorPipeMessage.h"

namespace brisquel::driver {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads a NUL-terminated UTF-16LE name at `at`; moves `at` past the NUL. False when there is
// no NUL unit before the end.
bool TakeName(std::span<const std::uint8_t> bytes, std::size_t& at, std::string& name) {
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
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            bool ok = i + n <= s.size();
            std::uint32_t v = c & (0x7F >> n);
            for (std::size_t k = 1; ok && k < n; ++k) {
                const auto cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[n] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
            } else {
                n = 1;
            }
        }
        if (cp == 0) break;  // a NUL ends the name
        if (cp >= 0x10000) {
            cp -= 0x10000;
            PutUnit(out, 0xD800 | (cp >> 10));
            PutUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            PutUnit(out, cp);
        }
        i += n;
    }
    PutUnit(out, 0);
    return out;
}

std::string DecodeUtf16(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                PutUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        PutUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> EncodePipeRequest(const PipeRequest& request) {
    std::vector<std::uint8_t> out;
    out.reserve(64 + 2 * (request.printerName.size() + request.path.size()) + request.data.size());
    PutU32(out, request.code);
    auto putName = [&out](const std::string& name) {
        const auto units = EncodeUtf16Name(name);
        out.insert(out.end(), units.begin(), units.end());
    };
    switch (request.code) {
        case kPipeWriteNow:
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
            PutU32(out, request.size);
            putName(request.printerName);
            out.insert(out.end(), request.data.begin(), request.data.end());
            break;
        case kPipeRead:
            PutU32(out, request.size);
            break;
        default:
            return std::nullopt;
    }
    if (out.size() > kMaxPipeMessageBytes) return std::nullopt;
    return out;
}

std::optional<PipeRequest> ParsePipeRequest(std::span<const std::uint8_t> bytes) {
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
                request.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
            }
            return request;
        case kPipeTransaction:
            if (bytes.size() < 8) return std::nullopt;
            request.size = GetU32(bytes, 4);
            at = 8;
            if (!TakeName(bytes, at, request.printerName)) return std::nullopt;
            request.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
            return request;
        case kPipeRead:
            if (bytes.size() < 8) return std::nullopt;
            request.size = GetU32(bytes, 4);
            return request;
        default:
            return std::nullopt;
    }
}

std::vector<std::uint8_t> EncodePipeReply(const PipeReply& reply) {
    std::vector<std::uint8_t> out;
    out.reserve(8 + reply.data.size());
    PutU32(out, reply.result);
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
    if (bytes.size() >= 8) reply.value = GetU32(bytes, 4);
    if (reply.result == kPipeReplyData) reply.data.assign(bytes.begin() + 4, bytes.end());
    return reply;
}

}  // namespace brisquel::driver
