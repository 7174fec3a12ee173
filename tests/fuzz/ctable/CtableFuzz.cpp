// Feeds arbitrary bytes to the colour-table block reader as a colour-data file would, and
// looks up every key of the core's ranges with the table sizes the core asks for.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/core/Color_Table_Block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brisquel::core::Color_Table_Block;
    const auto block = Color_Table_Block::Parse(std::span<const uint8_t>(data, size));
    if (!block) return 0;
    static constexpr size_t kSizes[4] = {256, 3 * 4913, 4 * 4913, 6 * 4913};
    unsigned sum = 0;
    for (int64_t ink = 0; ink < 5; ++ink)
        for (int64_t media = 0; media < 7; ++media)
            for (int64_t format = 0; format < 3; ++format)
                for (int64_t quality = -1; quality < 5; ++quality)
                    for (int64_t table = 0; table < 3; ++table) {
                        const auto t = block->Lookup({ink, media, format, quality, table}, kSizes[ink % 4]);
                        if (t && !t->empty()) sum += (*t)[0] + t->back();
                    }
    return static_cast<int>(sum & 0);
}
