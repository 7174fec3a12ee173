/*
 * Picks the video attributes of a DVD folder from the title-set file whose program chain plays
 * longest. ParseIFO lists and sorts the files, reads each into memory and passes it to
 * ParseIfoBytes; the longest time so far travels along, so a later file must beat all earlier ones
 * to replace the attributes.
 */
#include "devicectl/burner/IfoParser.h"

#include "common/ReadFileBytes.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

namespace rondelinectrl {

namespace {

constexpr std::uint64_t kMaxIfoBytes = 16 * 1024 * 1024;

bool Word32(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint32_t& value) {
    if (at + 4 > bytes.size()) return false;
    value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
            (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The error_code form makes a folder that cannot be opened an empty range instead of an exception;
// the list then stays empty and ParseIFO returns false.
std::vector<std::filesystem::path> TitleSetFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_directory(ec) || Lower(entry.path().filename().string()) != "video_ts") continue;
        for (const auto& file : std::filesystem::directory_iterator(entry.path(), ec)) {
            const std::string name = Lower(file.path().filename().string());
            if (name.size() >= 7 && name.starts_with("vts") && name.ends_with(".ifo"))
                files.push_back(file.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool ParseIfoBytes(std::span<const std::uint8_t> file, std::uint32_t& longestTime,
                   DvdVideoAttributes& attributes) {
    std::uint32_t sector = 0;
    // The size test guarantees that the attribute bytes 0x200 and 0x201 can be read further down.
    if (!Word32(file, 0xCC, sector) || file.size() < 0x202) return false;
    const std::uint64_t table = std::uint64_t{sector} * 2048;
    if (table + 2 > file.size()) return false;
    const unsigned count = (unsigned{file[table]} << 8) | file[table + 1];
    // The maximum is kept in a local, so a damaged entry met halfway returns false with both
    // outputs untouched.
    std::uint32_t best = longestTime;
    bool found = false;
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t offset = 0;
        // Entries are 8 bytes long and start 8 bytes into the table, with the chain's offset in
        // their second word: entry 0 is read at table + 12, entry 1 at table + 20. The offset
        // counts from the table's start.
        if (!Word32(file, table + 12 + 8ull * i, offset)) return false;
        std::uint32_t time = 0;
        if (!Word32(file, table + offset + 4, time)) return false;
        time &= 0xFFFFFF3Fu;  // frames carry the frame rate in their top bits
        // Hours sit in the highest byte, so plain number order is time order: 1:59:59 (0x01595900)
        // is below 2:00:00 (0x02000000). An equal time does not win, so the earlier chain stays.
        if (time > best) {
            best = time;
            found = true;
        }
    }
    if (found) {
        const std::uint8_t a = file[0x200];
        const std::uint8_t b = file[0x201];
        // The values masked with 2 and 0x10 are not shifted down, so they come out as 0 or 2 and 0
        // or 16. A first byte of 0x4E gives 0, 2, 3, 0, 1.
        attributes = {a & 1u, a & 2u, (a >> 2) & 3u, (a >> 4) & 3u, (a >> 6) & 3u,
                      b & 1u, b & 2u, (b >> 2) & 3u, b & 0x10u};
        longestTime = best;
    }
    return true;
}

bool ParseIFO(const std::filesystem::path& folder, DvdVideoAttributes& attributes) {
    const auto files = TitleSetFiles(folder);
    if (files.empty()) return false;
    std::uint32_t longest = 0;
    for (const auto& path : files) {
        // At most the cap is read, whatever the file has become since the folder was listed;
        // only a regular file is opened, and without blocking.
        std::string text;
        if (!brisquel::ReadFileBytes(path, &text, nullptr, kMaxIfoBytes)) return false;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        if (!ParseIfoBytes(bytes, longest, attributes)) return false;
    }
    return true;
}

}  // namespace rondelinectrl
