#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/burnkit/SourceCheck.h"

namespace brisquel::burnkit {

// Every disc of a job holds the same bytes: the job's sources are taken once, by the first disc
// that reads them, and every later disc is held against that. A source is what identifies a
// file's content without reading it: its size, modification time (to the nanosecond), device
// and inode, and for an audio track the bytes of samples its data holds. A disc whose source
// differs is not made (its burn is refused with the file named); between discs Recheck looks
// at every source taken, so the run stops before a blank is used for a changed source.
//
// Shared by the burns of one run (any thread).
class JobSources {
public:
    // The file at `path` as the disc being made found it. The first look of the run at a path
    // is kept; a later one is compared with it. The change as the text of a refusal
    // (ChangedSinceTheJobStarted), empty when there is none.
    std::string Take(const std::string& path, const SourceStamp& stamp,
                     std::optional<std::uint64_t> audioBytes = std::nullopt);
    std::string Take(const std::string& path, const struct stat& info,
                     std::optional<std::uint64_t> audioBytes = std::nullopt) {
        return Take(path, SourceStamp::Of(info), audioBytes);
    }
    // Every source taken, looked at again (stat, links followed, nothing is opened or read):
    // the first that is gone, is no longer a regular file or differs, as the text of a refusal;
    // empty when all are as they were taken.
    std::string Recheck() const;
    std::size_t Count() const;

private:
    struct Taken {
        std::string path;
        SourceStamp stamp;
        std::optional<std::uint64_t> audioBytes;
    };
    mutable std::mutex mutex_;
    std::vector<Taken> taken_;  // in the order the run took them
    std::unordered_map<std::string, std::size_t> index_;
};

// "The source (<what>) changed since the job started: <path>".
std::string ChangedSinceTheJobStarted(std::string_view what, std::string_view path);

// The text of a source that is there but is not a regular file (a pipe, a device, a folder):
// "<path> is not a regular file".
std::string NotARegularFile(std::string_view path);

}  // namespace brisquel::burnkit
