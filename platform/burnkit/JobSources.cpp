/*
 * Keeps what a run first found of its source files and compares later looks and reads with it.
 * Take stores or compares a file's stamp, while HoldBytes does the same for digests of the bytes
 * read. A difference in bytes is remembered in otherBytes_, and Recheck and Check report it ahead
 * of a new look at the file. The public methods lock mutex_ themselves, so they must not call one
 * another with the lock held.
 */
#include "platform/burnkit/JobSources.h"

#include <cstring>

namespace brisquel::burnkit {

std::string JobSources::Take(const std::string& path, const SourceStamp& stamp,
                             std::optional<std::uint64_t> audioBytes) {
    std::lock_guard lock(mutex_);
    // The position is computed before the entry exists: with three files taken, a new path gets
    // index 3, which the push_back below then fills. Both steps need the same lock.
    const auto [found, added] = index_.try_emplace(path, taken_.size());
    if (added) {
        taken_.push_back({path, stamp, audioBytes, std::nullopt});
        return {};
    }
    const Taken& first = taken_[found->second];
    if (const std::string change = SourceChange(first.stamp, stamp); !change.empty())
        return ChangedSinceTheJobStarted(change, path);
    // Sample sizes are compared when both looks carry one, so a file taken first as data and later
    // as audio is held to its stamp alone.
    if (audioBytes && first.audioBytes && *audioBytes != *first.audioBytes)
        return ChangedSinceTheJobStarted("its samples: " + std::to_string(*first.audioBytes) +
                                             " bytes, now " + std::to_string(*audioBytes),
                                         path);
    return {};
}

std::string JobSources::TakeWithAccessTime(const std::string& path, struct stat& info) {
    std::string change = Take(path, info);
    if (!change.empty()) return change;
    // Take has released the mutex by now; locking before that call would deadlock, as std::mutex
    // is not recursive. The index lookup cannot fail, because Take has added the path and entries
    // are not removed.
    std::lock_guard lock(mutex_);
    Taken& first = taken_[index_.at(path)];
    if (!first.accessTime) first.accessTime = info.st_atim;
    info.st_atim = *first.accessTime;
    return {};
}

// Works on the record it is given and takes no lock, so Recheck and Check can call it while they
// hold theirs.
std::string JobSources::Compare(const Taken& taken) {
    const SourceLook now = LookAtSourceWithoutOpening(taken.path);
    switch (now.outcome) {
        case SourceLook::Outcome::kMissing:
            return ChangedSinceTheJobStarted(std::string("it cannot be found: ") + std::strerror(now.error),
                                             taken.path);
        case SourceLook::Outcome::kNotRegular:
            return ChangedSinceTheJobStarted("it is not a regular file", taken.path);
        case SourceLook::Outcome::kUnreadable:
            return CannotBeRead(taken.path, now.error);
        case SourceLook::Outcome::kUsable:
            break;
    }
    if (const std::string change = SourceChange(taken.stamp, now.stamp); !change.empty())
        return ChangedSinceTheJobStarted(change, taken.path);
    return {};
}

std::size_t JobSources::PieceHash::operator()(const Piece& piece) const noexcept {
    return std::hash<std::string>()(piece.path) ^ (std::hash<std::uint64_t>()(piece.offset) * 31) ^
           (std::hash<std::uint64_t>()(piece.bytes) * 131);
}

bool JobSources::HoldBytes(const std::string& path, std::uint64_t offset, std::uint64_t bytes,
                           std::uint64_t digest) {
    std::lock_guard lock(mutex_);
    // The piece is keyed by offset and length as well as path, so a read cut up differently is
    // stored as a new piece and not compared.
    const auto [found, added] = digests_.try_emplace(Piece{path, offset, bytes}, digest);
    if (added) return true;
    if (found->second == digest) return true;
    // The first file found different stays on record; later ones still return false but do not
    // replace it.
    if (otherBytes_.empty()) {
        otherBytes_ = path;
        otherBytesWhy_ = kOtherBytes;
    }
    return false;
}

bool JobSources::HasBytes(const std::string& path, std::uint64_t offset, std::uint64_t bytes) const {
    std::lock_guard lock(mutex_);
    return digests_.contains(Piece{path, offset, bytes});
}

void JobSources::RefuseBytes(const std::string& path, std::string_view what) {
    std::lock_guard lock(mutex_);
    if (!otherBytes_.empty()) return;
    otherBytes_ = path;
    otherBytesWhy_ = what;
}

std::string JobSources::Recheck() const {
    std::lock_guard lock(mutex_);
    if (!otherBytes_.empty()) return ChangedSinceTheJobStarted(otherBytesWhy_, otherBytes_);
    for (const Taken& taken : taken_) {
        if (std::string change = Compare(taken); !change.empty()) return change;
    }
    return {};
}

std::string JobSources::Check(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(path);
    if (found == index_.end())
        return ChangedSinceTheJobStarted("not among the job's files at its start", path);
    // This comes before the stamps because a file refused for its bytes can still have an
    // unchanged stamp.
    if (path == otherBytes_) return ChangedSinceTheJobStarted(otherBytesWhy_, path);
    return Compare(taken_[found->second]);
}

JobSources::RefusedBytes JobSources::BytesRefused() const {
    std::lock_guard lock(mutex_);
    return {otherBytes_, otherBytesWhy_};
}

// Two paths can share a 32-bit tag; the one taken first is then returned.
std::string JobSources::PathTagged(std::uint32_t tag) const {
    std::lock_guard lock(mutex_);
    for (const Taken& taken : taken_)
        if (PathTag(taken.path) == tag) return taken.path;
    return {};
}

bool JobSources::Has(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return index_.contains(path);
}

std::size_t JobSources::Count() const {
    std::lock_guard lock(mutex_);
    return taken_.size();
}

}  // namespace brisquel::burnkit
