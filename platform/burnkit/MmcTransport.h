#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// The one way a drive's multimedia commands reach it. The Linux kit sends them with SG_IO on
// the drive's channel; tests answer them from recorded replies.
class MmcTransport {
public:
    virtual ~MmcTransport() = default;
    // Sends one command block. On success returns kExceptionNone and sets `transferred` to the
    // bytes that really moved (a reply can be shorter than the buffer). On failure fills the
    // error: a system error, or a command failure whose record holds the command and the
    // sense data and whose text names the condition the sense data reports.
    virtual std::int32_t Execute(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                 DataDirection direction, std::size_t& transferred, KitError& error) = 0;
};

// Fills a command failure from the drive's sense data (text decoded from it).
std::int32_t SetSenseFailure(KitError& error, std::span<const std::uint8_t> command,
                             std::span<const std::uint8_t> sense);
// The sense key of a command failure's record, or -1 when the record holds no sense data.
int FailureSenseKey(const KitError& error);

// SG_IO on an open device descriptor, which stays the caller's.
std::unique_ptr<MmcTransport> MakeSgTransport(int fd);

}  // namespace brisquel::burnkit
