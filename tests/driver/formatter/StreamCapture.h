#pragma once

#include <cstdint>
#include <vector>

#include "driver/formatter/DvDataRec.h"

// Collects what the formatter writes through the record's callback.
struct StreamCapture {
    std::vector<uint8_t> bytes;
    std::vector<size_t> calls;
    uint32_t failAfter = UINT32_MAX;  // calls accepted before writes start failing

    static uint32_t Write(void* context, const uint8_t* data, uint32_t length) {
        auto* self = static_cast<StreamCapture*>(context);
        self->calls.push_back(length);
        if (self->calls.size() > self->failAfter) return 0;
        self->bytes.insert(self->bytes.end(), data, data + length);
        return length;
    }
    void Attach(DVDATAREC& r) {
        r.pfnOutput = &StreamCapture::Write;
        r.pOutputWriter = this;
    }
};
