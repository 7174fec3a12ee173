/*
 * Computes the disc identifier and writes the request lines that carry it. The same position list
 * feeds ComputeDiscId and QueryRequest: track starts in order, lead-out last. The query and read
 * builders put the script path and the finished hello into the line unchanged, so the path has to
 * pass IsUsableScriptPath and the hello should come from HelloCommand beforehand.
 */
#include "devicectl/cddb/CddbRequest.h"

#include <cstdio>

namespace brisquel::cddb {
namespace {

// Frames are dropped, not rounded; the identifier depends on these whole seconds.
std::int32_t SecondsOf(const CCDDBTrackPosition& position) {
    return position.minutes * 60 + position.seconds;
}

std::uint32_t DigitSum(std::int32_t value) {
    std::uint32_t sum = 0;
    // Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing.
    for (auto v = static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int64_t>(value) : value); v > 0;
         v /= 10) {
        sum += v % 10;
    }
    return sum;
}

std::string Hex8(std::uint32_t value) {
    // Eight digits and the terminating zero; leading zeros are kept.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::int32_t FramesOf(const CCDDBTrackPosition& position) {
    // One minute is 60 * 75 = 4500 frames.
    return position.minutes * 4500 + position.seconds * 75 + position.frames;
}

CCDDBTrackPosition PositionOfFrames(std::int32_t frames) {
    // The inverse of FramesOf for counts from 0 up: 15150 gives 3 minutes, 202 % 60 = 22 seconds
    // and 0 frames.
    return CCDDBTrackPosition{frames / 4500, frames / 75 % 60, frames % 75};
}

std::uint32_t ComputeDiscId(std::span<const CCDDBTrackPosition> positions) {
    if (positions.size() < 2) return 0;
    const std::size_t trackCount = positions.size() - 1;
    std::uint32_t digitSum = 0;
    for (std::size_t i = 0; i < trackCount; ++i) digitSum += DigitSum(SecondsOf(positions[i]));
    const auto length =
        static_cast<std::uint32_t>(SecondsOf(positions[trackCount]) - SecondsOf(positions[0]));
    // Digit sum in the top byte, length in the middle 16 bits, track count in the lowest byte.
    // Starts at 0:02:00 and 3:20:00 with the lead-out at 7:00:00 are 2, 200 and 420 seconds: digit
    // sum 2 + 2 = 4, length 418 (0x1a2), 2 tracks, so 0x0401a202.
    return ((digitSum % 255) << 24) | (length << 8) | static_cast<std::uint32_t>(trackCount);
}

std::string HelloWord(std::string_view text) {
    if (text.empty()) return "Unknown";
    std::string word(text);
    for (char& c : word) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!keep) c = '_';
    }
    return word;
}

// Client and version are inserted unchanged, so they must hold no separators or spaces.
std::string HelloCommand(std::string_view user, std::string_view host, std::string_view client,
                         std::string_view version, int protocolLevel) {
    return "hello=" + HelloWord(user) + "+" + HelloWord(host) + "+" + std::string(client) + "+" +
           std::string(version) + "&proto=" + std::to_string(protocolLevel);
}

std::string UrlWord(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would give a negative index into kHex below.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string QueryRequest(std::string_view scriptPath, std::uint32_t discId,
                         std::span<const CCDDBTrackPosition> positions, std::string_view hello) {
    const std::size_t trackCount = positions.empty() ? 0 : positions.size() - 1;
    std::string offsets;
    for (std::size_t i = 0; i < trackCount; ++i) {
        if (i > 0) offsets += '+';
        offsets += std::to_string(FramesOf(positions[i]));
    }
    // Offsets go out in frames but the lead-out in whole seconds from the disc's start, not the
    // length used in the identifier. The disc traced in ComputeDiscId sends
    // "0401a202+2+150+15000+420".
    const std::int32_t leadOutSeconds = trackCount == 0 ? 0 : SecondsOf(positions[trackCount]);
    return "GET " + std::string(scriptPath) + "?cmd=cddb+query+" + Hex8(discId) + "+" +
           std::to_string(trackCount) + "+" + offsets + "+" + std::to_string(leadOutSeconds) + "&" +
           std::string(hello) + " HTTP/1.0\r\n\r\n";
}

std::string ReadRequest(std::string_view scriptPath, std::string_view category, std::uint32_t discId,
                        std::string_view hello) {
    return "GET " + std::string(scriptPath) + "?cmd=cddb+read+" + UrlWord(category) + "+" + Hex8(discId) +
           "&" + std::string(hello) + " HTTP/1.0\r\n\r\n";
}

bool IsUsableScriptPath(std::string_view scriptPath) {
    if (scriptPath.empty() || scriptPath.front() != '/') return false;
    for (const char c : scriptPath) {
        const auto byte = static_cast<unsigned char>(c);
        // Line ends fall in this range too; they would end the request line early. Bytes above
        // 0x7F pass.
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace brisquel::cddb
