#pragma once

#include <filesystem>

namespace brisquel::burnkit {

// The folder a DVD-video image is made of: the one that holds VIDEO_TS. The job panel asks
// for the VIDEO_TS folder itself, while job files written before name the folder above it;
// both are taken. A given folder named VIDEO_TS (in any case, trailing separators ignored)
// stands for its parent; any other folder is taken as it is.
std::filesystem::path DvdVideoRoot(const std::filesystem::path& given);

}  // namespace brisquel::burnkit
