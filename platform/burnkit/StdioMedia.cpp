/*
 * Turns the short text of a medium folder's media file into a disc type, and a disc type into the
 * block count of its blank.
 */
#include "platform/burnkit/StdioMedia.h"

#include <fstream>
#include <string>
#include <utility>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

std::optional<std::int32_t> StdioMediaType(std::string_view text) {
    // Line ends and spaces after the name do not matter: "cd-r\r\n" is cut to "cd-r". Leading
    // spaces and capitals stay and match no kind.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    static constexpr std::pair<std::string_view, std::int32_t> kKinds[] = {
        {"cd-r", DiscType::CdR},       {"cd-rw", DiscType::CdRw},       {"dvd-r", DiscType::DvdR},
        {"dvd+r", DiscType::DvdPlusR}, {"dvd+rw", DiscType::DvdPlusRw},
    };
    for (const auto& [name, type] : kKinds)
        if (text == name) return type;
    return std::nullopt;
}

std::uint32_t StdioMediaBlocks(std::int32_t discType) {
    constexpr std::uint32_t kCd80Minutes = 80 * 60 * 75;
    constexpr std::uint32_t kDvdSingleLayer = 2295104;
    return discType == DiscType::CdR || discType == DiscType::CdRw ? kCd80Minutes : kDvdSingleLayer;
}

std::int32_t ReadStdioMedia(const std::filesystem::path& mediumFolder) {
    std::ifstream in(mediumFolder / kStdioMediaFile, std::ios::binary);
    // A missing file gives zero bytes, so the text ends up empty and the default applies. The
    // longest name has 6 characters, which leaves room for a line end.
    std::string text(16, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return StdioMediaType(text).value_or(DiscType::DvdPlusRw);
}

}  // namespace brisquel::burnkit
