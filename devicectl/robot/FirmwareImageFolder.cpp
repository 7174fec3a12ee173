/*
 * Reads a numbered firmware image from one folder, giving back the whole file or nothing; a
 * missing, oversized, unopenable or short-read file ends as nullopt.
 */
#include "devicectl/robot/FirmwareImageFolder.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "common/Paths.h"

namespace rondelinectrl {

FirmwareImageFolder::FirmwareImageFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path FirmwareImageFolder::DefaultFolder() {
    return brisquel::paths::InstalledDataFolder() / "robot";
}

std::string FirmwareImageFolder::FileName(std::uint32_t id) {
    return "robot" + std::to_string(id) + ".img";
}

std::optional<std::vector<std::uint8_t>> FirmwareImageFolder::Load(std::uint32_t id) {
    const auto path = folder_ / FileName(id);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before memory is taken for it; exactly 16777216 bytes still passes.
    if (error || size > kMaxImageBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that shrank after it was measured. An empty file gives an empty vector, not
    // nullopt.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

}  // namespace rondelinectrl
