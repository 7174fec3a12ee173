// The xmcd record parser and its value unescaping on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devicectl/cddb/CddbReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    brisquel::cddb::CddbRecord record;
    if (brisquel::cddb::ParseXmcd(text, &record)) {
        // Indexes count from 0, so a highest index of 99 would allow 100 titles.
        if (record.trackTitles.size() > brisquel::cddb::kMaxXmcdTrackIndex + 1) __builtin_trap();
        if (record.trackTitles.size() != record.extendedTrackData.size()) __builtin_trap();
    }
    // This runs on the raw input even when ParseXmcd rejects it; unescaping may shorten the text
    // but must not lengthen it.
    if (brisquel::cddb::UnescapeXmcdValue(text).size() > size) __builtin_trap();
    return 0;
}
