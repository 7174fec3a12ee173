#pragma once

#include <cstdint>

extern "C" {

// The rendering plug-in's output writer: every byte of the printer command stream leaves
// the imaging core through Write(Context, bytes, length).
typedef struct Output_Writer {
    uint32_t (*Write)(void* context, const uint8_t* bytes, uint32_t length);
    void* Context;
} Output_Writer;
}
