#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::jobmanager {

class ProjectAtGo;

// The largest file the disc's file system holds: ISO 9660 at levels 1 and 2 (the levels a
// data tree is built at) stores a file in one extent of at most 4 GiB less one byte.
inline constexpr std::uint64_t kLargestDiscFileBytes = 0xFFFFFFFFull;

// What GO can know of a project's sources before a blank moves, each with the file named: a
// source that is there but is not a regular file (a pipe or a device: nothing to burn, and its
// reader would wait on it); a data file larger than kLargestDiscFileBytes; a WAV track whose
// samples are fewer or more than its header gives. The data files first, then the tracks, in
// the project as GO read it; a source that is not there is left to the check of missing files
// (FirstMissingSource). Nothing when every source passes. queueMode picks the "One of the
// selected jobs" wording.
std::optional<std::string> UnusableSource(const ProjectAtGo& project, bool queueMode);

// The refusal of a DVD-video job whose folders hold entries that cannot be burned (as
// SourcesAtGo::TakeFolder names them), each on a line of its own; nothing when there are none.
std::optional<std::string> DvdVideoRefusal(const std::vector<std::string>& refused, bool queueMode);

// The samples of a WAV file against its header: the bytes its data chunk gives, the bytes of
// them the file holds, and the bytes after the data chunk that form no whole chunk (samples
// appended without the header being written again). Nothing for a file that is no WAV file
// or cannot be read; opened without blocking.
struct WavSamples {
    std::uint64_t headerBytes = 0;
    std::uint64_t heldBytes = 0;
    std::uint64_t trailingBytes = 0;
};
std::optional<WavSamples> ReadWavSamples(const std::string& path);

}  // namespace brisquel::jobmanager
