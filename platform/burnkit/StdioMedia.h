#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace brisquel::burnkit {

// The kind of disc a "stdio:" pseudo-drive holds. A file takes whatever is written to it, so
// by default it shows as a rewritable DVD; when the folder of its medium file holds a file
// named "media" whose text names a disc kind ("cd-r", "cd-rw", "dvd-r", "dvd+r", "dvd+rw"),
// its discs show as that kind, as the blanks a unit is stocked with would. The virtual unit's
// burners are given one where a run needs CD blanks (audio and mixed discs).
inline constexpr const char* kStdioMediaFile = "media";

// The disc type (DiscType) a media text names; nothing for a text that names none.
std::optional<std::int32_t> StdioMediaType(std::string_view text);

// The blocks a blank disc of the type holds, as a drive reports them: a CD-R or CD-RW of
// 80 minutes 360,000 (2048-byte data blocks or 2352-byte audio sectors alike), a single-layer
// DVD 2,295,104.
std::uint32_t StdioMediaBlocks(std::int32_t discType);

// The disc type of the pseudo-drive whose medium lies in `mediumFolder`: what its media file
// names, else a rewritable DVD.
std::int32_t ReadStdioMedia(const std::filesystem::path& mediumFolder);

}  // namespace brisquel::burnkit
