// Requests as the language monitor reads them from its socket, and replies as the client reads
// them: parsing must never read past the message, and a parsed request must survive being
// written out and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/plugins/common/MonitorPipeMessage.h"

using namespace brisquel::driver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)ParsePipeReply(bytes);
    const auto request = ParsePipeRequest(bytes);
    if (!request) return 0;
    const auto encoded = EncodePipeRequest(*request);
    if (!encoded) __builtin_trap();
    const auto again = ParsePipeRequest(*encoded);
    if (!again || again->code != request->code || again->size != request->size ||
        again->printerName != request->printerName || again->path != request->path ||
        again->data != request->data || again->bare != request->bare ||
        again->dialogId != request->dialogId || again->jobId != request->jobId) {
        __builtin_trap();
    }
    return 0;
}
