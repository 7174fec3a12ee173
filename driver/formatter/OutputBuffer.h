#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/formatter/DvDataRec.h"

namespace brisquel::formatter {

// The writer's 70,000-byte output buffer in front of the record's output callback. Appends
// that would not fit flush first, so the byte stream is the same as with an unbounded buffer.
// The first failed write is latched: from then on nothing is sent and Failed() stays true.
class OutputBuffer {
public:
    static constexpr size_t kCapacity = 70000;

    OutputBuffer();

    void SetTarget(void* context, FCOutputFunction callback);
    void Append(std::span<const uint8_t> bytes);
    // Sends the buffered bytes in one call when there are any.
    void Flush();
    // Sends bytes in a call of their own, bypassing (and ahead of) whatever is buffered.
    void WriteDirect(std::span<const uint8_t> bytes);
    size_t Count() const { return count_; }
    bool Failed() const { return failed_; }
    void MarkFailed() { failed_ = true; }

private:
    void Send(const uint8_t* bytes, size_t length);

    std::vector<uint8_t> buffer_;
    size_t count_ = 0;
    void* context_ = nullptr;
    FCOutputFunction callback_ = nullptr;
    bool failed_ = false;
};

}  // namespace brisquel::formatter
