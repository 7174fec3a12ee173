#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/e2e/CdImageDisc.h"

namespace brisquel::test {

// The tree of an ISO 9660 image as libisofs reads it back (Joliet names when the image has
// them): every folder as "a/b/" with an empty text and every file as "a/b/name" with its
// bytes. Nothing, with the reason in `error`, when the image cannot be read. A session that
// starts further on the disc (the data session of a mixed CD) is read from `startBlock`.
std::optional<std::map<std::string, std::string>> ReadIsoFiles(const std::filesystem::path& image,
                                                               std::string* error = nullptr,
                                                               std::uint32_t startBlock = 0);

// The same view of a CD's data track (a mixed CD's data session): the track is written out as
// the disc's block space to `scratch` (WriteBlockSpace) and read from its first block.
std::optional<std::map<std::string, std::string>> ReadTrackFiles(const CdTrack& track,
                                                                 const std::filesystem::path& scratch,
                                                                 std::string* error = nullptr);

// The same view of a folder on disk (what a data project of the folder puts on the disc).
std::map<std::string, std::string> ReadFolderFiles(const std::filesystem::path& folder);

}  // namespace brisquel::test
