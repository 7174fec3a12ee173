#include "jobmanager/controls/TextShortening.h"

#include <vector>

namespace brisquel::controls {

std::string ShortenText(std::string_view text, int width, int margin, const TextExtent& extent) {
    if (extent(text) + margin <= width) return std::string(text);
    // Ends of the prefixes made of whole characters: 1, 2, ... characters.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    if (ends.empty()) return {};
    const int dots = extent("...");
    // The shortened text keeps at most all characters but the last.
    std::size_t low = 0;
    std::size_t high = ends.size() >= 2 ? ends.size() - 2 : 0;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (extent(text.substr(0, ends[mid])) + dots + margin <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return std::string(text.substr(0, ends[low])) + "...";
}

}  // namespace brisquel::controls
