// The job socket's messages as the daemon reads requests and the backend reads replies:
// parsing never reads past the message, and what parses survives being written out and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/plugins/monitor/JobMessage.h"

using namespace brisquel::monitor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto reply = ParseJobReply(bytes)) {
        if (ParseJobReply(EncodeJobReply(*reply)) != reply) __builtin_trap();
    }
    const auto request = ParseJobRequest(bytes);
    if (!request) return 0;
    const auto encoded = EncodeJobRequest(*request);
    if (!encoded || ParseJobRequest(*encoded) != request) __builtin_trap();
    return 0;
}
