#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace brisquel::burnkit {

// Where the files of a finished ISO 9660 image hold their bytes: an image maker copies each
// file whole into one extent, so whoever reads the image for a disc reads each file's bytes
// there, in order. Keyed by the file's path below the image's root as its ISO 9660 directory
// records name it, in upper case and without the version (";1") or a trailing dot
// ("VIDEO_TS/VTS_01_1.VOB"); a file in several extents (ISO level 3) is left out. Empty when
// the image cannot be read or holds no primary volume descriptor.
struct IsoExtent {
    std::uint64_t offset = 0;  // in bytes from the image's start
    std::uint64_t bytes = 0;
};
std::map<std::string, IsoExtent> ReadIsoExtents(const std::filesystem::path& image);

}  // namespace brisquel::burnkit
