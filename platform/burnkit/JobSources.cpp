#include "platform/burnkit/JobSources.h"

#include <cerrno>
#include <cstring>

namespace brisquel::burnkit {

std::string ChangedSinceTheJobStarted(std::string_view what, std::string_view path) {
    return "The source (" + std::string(what) + ") changed since the job started: " + std::string(path);
}

std::string NotARegularFile(std::string_view path) {
    return std::string(path) + " is not a regular file";
}

std::string JobSources::Take(const std::string& path, const SourceStamp& stamp,
                             std::optional<std::uint64_t> audioBytes) {
    std::lock_guard lock(mutex_);
    const auto [found, added] = index_.try_emplace(path, taken_.size());
    if (added) {
        taken_.push_back({path, stamp, audioBytes});
        return {};
    }
    const Taken& first = taken_[found->second];
    if (const std::string change = SourceChange(first.stamp, stamp); !change.empty())
        return ChangedSinceTheJobStarted(change, path);
    if (audioBytes && first.audioBytes && *audioBytes != *first.audioBytes)
        return ChangedSinceTheJobStarted("its samples: " + std::to_string(*first.audioBytes) +
                                             " bytes, now " + std::to_string(*audioBytes),
                                         path);
    return {};
}

std::string JobSources::Recheck() const {
    std::lock_guard lock(mutex_);
    for (const Taken& taken : taken_) {
        struct stat now {};
        if (::stat(taken.path.c_str(), &now) != 0)
            return ChangedSinceTheJobStarted(std::string("it cannot be found: ") + std::strerror(errno),
                                             taken.path);
        if (!S_ISREG(now.st_mode)) return ChangedSinceTheJobStarted("it is not a regular file", taken.path);
        if (const std::string change = SourceChange(taken.stamp, now); !change.empty())
            return ChangedSinceTheJobStarted(change, taken.path);
    }
    return {};
}

std::size_t JobSources::Count() const {
    std::lock_guard lock(mutex_);
    return taken_.size();
}

}  // namespace brisquel::burnkit
