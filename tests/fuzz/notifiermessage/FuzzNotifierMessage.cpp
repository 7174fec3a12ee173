// Messages as the monitor reads them from a user's notifier (and the notifier from the
// monitor): parsing must stay inside the message, and a parsed message must survive being
// written out and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/plugins/common/NotifierMessage.h"

using namespace brisquel::driver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = ParseNotifierMessage(std::span<const std::uint8_t>(data, size));
    if (!message) return 0;
    const auto encoded = EncodeNotifierMessage(*message);
    if (!encoded || encoded->size() != size) __builtin_trap();
    const auto again = ParseNotifierMessage(*encoded);
    if (!again || again->kind != message->kind || again->sequence != message->sequence ||
        again->dialogId != message->dialogId || again->jobId != message->jobId ||
        again->value != message->value || again->printerName != message->printerName) {
        __builtin_trap();
    }
    return 0;
}
