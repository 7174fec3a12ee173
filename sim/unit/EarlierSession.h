#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::sim {

// The files of the session a disc holds from an earlier burn: an ISO 9660 image with Joliet
// and Rock Ridge names, volume label "EARLIER", made by genisoimage.
struct EarlierFile {
    std::string name;
    std::string text;
};
std::vector<EarlierFile> EarlierSessionFiles(int disc);

// Writes that session at the start of `medium` (replacing what it held); false with the
// reason in `error`. `scratch` is a folder to make the files in (emptied again after).
bool WriteEarlierSession(const std::filesystem::path& medium, int disc, const std::filesystem::path& scratch,
                         std::string* error = nullptr);

}  // namespace brisquel::sim
