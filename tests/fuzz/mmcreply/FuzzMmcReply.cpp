// Feeds arbitrary bytes to every parser of a drive's replies, as though one drive had sent them
// to each command. Whatever the length fields say, the parsers must stay inside the bytes, and
// what they accept must be consistent with what was there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/burnkit/MmcReplies.h"

using namespace brisquel::burnkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);
    if (const auto flags = mmc::ParseConfiguration(reply)) {
        for (auto f : *flags)
            if (f > 1) std::abort();
    }
    mmc::ParseCurrentDiscType(reply);
    mmc::ParseWriteSpeeds(reply);
    mmc::ParseCapabilitiesPage(reply);
    mmc::ParseBufferUnderrunFree(reply);
    if (const auto page = mmc::FindModePage(reply, size ? data[0] & 0x3F : 0)) {
        if (page->data() < data || page->data() + page->size() > data + size) std::abort();
    }
    if (const auto disc = mmc::ParseDiscInformation(reply)) {
        if (disc->discStatus > 3) std::abort();
    }
    mmc::ParseTrackInformation(reply);
    if (const auto toc = mmc::ParseToc(reply)) {
        if (toc->tracks.size() > size / 8) std::abort();
    }
    mmc::ParseRpcState(reply);
    mmc::SenseText(reply);
    return 0;
}
