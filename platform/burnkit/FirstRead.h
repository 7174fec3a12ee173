#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::burnkit {

class JobSources;

// The run's first disc's read of a source is the version every later disc is held to
// (JobSources::HoldBytes), so that read must be of one version of the file. A write through a
// shared mapping moves no stamp, and one that lands while the read is under way, into a page
// already read and one not yet read, gives a read of bytes the file never held at once. So once
// the first read of a piece ends, the piece is digested again from the file (its pages still in
// the page cache: no device is read) and the read is held to that. The same digest: the read
// is one version, the one the file holds at its end. Another: that disc fails with the file
// named, and the record refuses the file from then on, so no further blank is taken for it.
// Only the first read pays for the second digest; later reads are held to the first's.
//
// What stays unseen: a change between the run's start and its first read that moves no stamp
// (every disc then holds that one version).

// Holds a disc's read of `bytes` bytes of the file at `path` (open as `fd`) from `offset` on,
// whose digest is `digest`: a later read to the first's digest, the first to a second digest of
// the file. The change in the words of one (kOtherBytes, kBytesChangedAsRead), empty when the
// read is held.
std::string_view HoldRead(JobSources& record, int fd, const std::string& path, std::uint64_t offset,
                          std::uint64_t bytes, std::uint64_t digest);
// The same for a read of the file that another program made (the image maker's): the file is
// opened by its path for the second digest.
std::string_view HoldRead(JobSources& record, const std::string& path, std::uint64_t offset,
                          std::uint64_t bytes, std::uint64_t digest);

}  // namespace brisquel::burnkit
