#pragma once

#include <cstdint>
#include <filesystem>

namespace brisquel::test {

// Writes a small, structurally valid VIDEO_TS folder below `parent` (parent/VIDEO_TS) and
// gives its path: a video manager (VIDEO_TS.IFO and .BUP: its information table and a title
// search table of one title) and one title set (VTS_01_0.IFO and .BUP, VTS_01_1.VOB of
// `vobSectors` 2048-byte sectors of patterned bytes), every sector count and start the
// tables give agreeing with the files, so that a DVD-video image maker lays them out. It
// plays nothing: there are no program chains.
std::filesystem::path MakeVideoTsFolder(const std::filesystem::path& parent, std::uint32_t vobSectors);

}  // namespace brisquel::test
