/*
 * Gathers small writes into larger blocks for the caller's callback: Append and Flush work on the
 * buffer, WriteDirect goes round it, and they all end in Send, which alone calls the callback.
 */
#include "driver/formatter/OutputBuffer.h"

#include <cstring>

namespace brisquel::formatter {

OutputBuffer::OutputBuffer() : buffer_(kCapacity) {}

void OutputBuffer::SetTarget(void* context, FCOutputFunction callback) {
    context_ = context;
    callback_ = callback;
}

void OutputBuffer::Append(std::span<const uint8_t> bytes) {
    if (count_ + bytes.size() > kCapacity) Flush();
    // The buffer is empty by now, so an oversized block still goes out in order.
    if (bytes.size() > kCapacity) {
        Send(bytes.data(), bytes.size());
        return;
    }
    std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
    count_ += bytes.size();
}

void OutputBuffer::Flush() {
    if (count_ == 0) return;
    Send(buffer_.data(), count_);
    // Reset even when Send failed, so later appends still fit.
    count_ = 0;
}

void OutputBuffer::WriteDirect(std::span<const uint8_t> bytes) {
    Send(bytes.data(), bytes.size());
}

void OutputBuffer::Send(const uint8_t* bytes, size_t length) {
    if (failed_ || length == 0) return;
    if (callback_ == nullptr) {
        failed_ = true;
        return;
    }
    uint32_t taken = callback_(context_, bytes, static_cast<uint32_t>(length));
    if (taken < length) failed_ = true;
}

}  // namespace brisquel::formatter
