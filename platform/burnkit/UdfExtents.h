#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/burnkit/IsoExtents.h"

namespace brisquel::burnkit {

// Where the files of a finished image hold their bytes, as its UDF file system names them: a
// DVD-video image maker writes both file systems over the same extents, and UDF keeps each
// file's name as it was given, where ISO 9660 level 1 has to shorten a name longer than 8.3
// ("Bonus_extra_long_name.dat" becomes "BONUS_EX.DAT"). Keyed by the file's path below the
// image's root, its names as they are ("VIDEO_TS/Bonus_extra_long_name.dat"); a file not held
// in one extent of its own is left out. Empty when the image cannot be read or holds no UDF
// file system.
std::map<std::string, IsoExtent> ReadUdfExtents(const std::filesystem::path& image);

}  // namespace brisquel::burnkit
