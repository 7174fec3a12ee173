#include "platform/burnkit/FilledFifoSource.h"

#include <cstdint>

#include <libisofs/libisofs.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/WrappedSource.h"

namespace brisquel::burnkit {

namespace {

constexpr auto kPause = std::chrono::microseconds(500);
// The longest a read waits for the fifo to fill, in pauses: a slow writer is not held up for more.
constexpr int kMostPauses = 20;

int Read(burn_source* source, unsigned char* buffer, int size) {
    burn_source* inner = WrappedData(source).inner;
    for (int pause = 0; pause < kMostPauses; ++pause) {
        std::size_t total = 0, free = 0;
        constexpr int kActive = 1;
        if (iso_ring_buffer_get_status(inner, &total, &free) != kActive || free <= total / 2) break;
        std::this_thread::sleep_for(kPause);
    }
    return ReadInner(inner, buffer, size);
}

}  // namespace

burn_source* FilledFifoSource(burn_source* inner) {
    auto data = std::make_unique<WrappedSourceData>();
    data->inner = inner;
    return WrapSource(std::move(data), Read);
}

}  // namespace brisquel::burnkit
