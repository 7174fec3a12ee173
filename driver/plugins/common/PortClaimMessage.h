#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "driver/plugins/common/PipeClient.h"

// The messages of a port's claim socket (<the port's pipe socket>.claim), between the device
// library that runs a job on the unit and the daemon that owns the unit's printer port. One
// connection holds the claim; the claim ends with a release message or when the connection
// closes. Each message and each reply is one datagram of two little-endian u32: a code and a
// value.
//   claim:    1, 0      -> result (kClaimTaken, kClaimRefused, kClaimHeldByAnother), 0
//   label:    2, job id -> kClaimOk, 1 when the job had been sent back to the spooler (it is
//                          released there again)
//   fed:      3, job id -> kClaimOk, 1 when a document of that job went to the printer
//   withdraw: 4, job id -> kClaimOk, 1 when a document of that job went to the printer
//   release:  5, 0      -> kClaimOk, 0
// Only the claim message may come on a connection that holds no claim.
namespace brisquel::driver {

enum class ClaimCode : std::uint32_t { Claim = 1, Label = 2, Fed = 3, Withdraw = 4, Release = 5 };

inline constexpr std::uint32_t kClaimOk = 0;
inline constexpr std::uint32_t kClaimTaken = 0;
inline constexpr std::uint32_t kClaimRefused = 1;        // the queue does not let the user print
inline constexpr std::uint32_t kClaimHeldByAnother = 2;  // another connection holds the claim
inline constexpr std::uint32_t kClaimFailed = 3;         // a message out of place

struct ClaimMessage {
    std::uint32_t code = 0;
    std::uint32_t value = 0;
};

inline std::filesystem::path ClaimSocketPath(std::string_view portName) {
    auto path = PipeClient::SocketPath(portName);
    path += ".claim";
    return path;
}

inline std::array<std::uint8_t, 8> EncodeClaimMessage(ClaimMessage message) {
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(message.code >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(message.value >> (8 * i));
    }
    return bytes;
}

// nullopt unless exactly 8 bytes.
inline std::optional<ClaimMessage> ParseClaimMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 8) return std::nullopt;
    ClaimMessage message;
    for (int i = 0; i < 4; ++i) {
        message.code |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        message.value |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
    }
    return message;
}

}  // namespace brisquel::driver
