#pragma once

#include <memory>

struct burn_source;

namespace brisquel::burnkit {

// What a burn source that wraps another keeps: the inner source (the wrapper holds the
// caller's reference to it) and whatever the wrapper's own reads need.
struct WrappedSourceData {
    burn_source* inner = nullptr;
    virtual ~WrappedSourceData() = default;
};

// A burn source that reads through `read` and hands size, resizing and cancelling on to the
// inner source; libburn's burn_source_free() frees the inner source and `data`. Null when
// memory runs out (the inner source is then still the caller's).
burn_source* WrapSource(std::unique_ptr<WrappedSourceData> data,
                        int (*read)(burn_source*, unsigned char*, int));

// The data a source made by WrapSource was given.
WrappedSourceData& WrappedData(burn_source* source);

// Reads from an inner source by whichever read call it offers.
int ReadInner(burn_source* inner, unsigned char* buffer, int size);

}  // namespace brisquel::burnkit
