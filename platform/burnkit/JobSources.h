#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/burnkit/SourceIdentity.h"

namespace brisquel::burnkit {

// Every disc of a job holds the same bytes: the job's sources are taken once, by the first disc
// that reads them, and every later disc is held against that. A source is what identifies a
// file's content without reading it: its size, modification and change times (to the
// nanosecond), device and inode (SourceStamp), and for an audio track the bytes of samples its
// data holds. A disc whose source
// differs is not made (its burn is refused with the file named); between discs Recheck looks
// at every source taken, so the run stops before a blank is used for a changed source.
//
// The stamps show no write into a page that was already dirty (a program holding the file
// mapped shared): until the kernel writes the page back, size and times stay. So the bytes
// are held too: each read of a file for a disc is digested as it streams (HoldBytes), the
// first disc's digest is kept, and a later disc whose bytes differ fails its write; Recheck
// and Check then name the file as well. The first disc's read is held to the file itself: once
// it ends, the file is digested again (FirstRead.h), and a read that took bytes of two versions
// fails that disc (RefuseBytes), so the digest kept is always of one version.
//
// The job manager keeps its record of a job's sources at GO in one of these as well
// (SourcesAtGo), so both sides name a change in the same words.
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
    // Take for a file a data tree puts on its disc with its attributes: with no change, info's
    // access time becomes the one the run's first look found. Every disc carries that one; a
    // disc's read of the file moves it, and the stamps do not hold it.
    std::string TakeWithAccessTime(const std::string& path, struct stat& info);
    // Every source taken, looked at again without opening it (LookAtSourceWithoutOpening):
    // the first that is gone, is no longer a regular file, cannot be opened for reading
    // (CannotBeRead) or differs, as the text of a refusal; empty when all are as they were
    // taken.
    std::string Recheck() const;
    // The file at `path` held against its record as Recheck holds it; a path with no record is
    // refused too ("not among the job's files at its start").
    std::string Check(const std::string& path) const;
    // The digest (64-bit XXH3) of `bytes` bytes of the file at `path` from `offset` on, as a
    // disc's write has just read them: the first read of that piece in the run is kept, a later
    // one is compared with it. False when they differ; from then on Recheck and Check refuse
    // the file ("its bytes differ from the first disc's"), so no further blank is taken for it.
    bool HoldBytes(const std::string& path, std::uint64_t offset, std::uint64_t bytes, std::uint64_t digest);
    // Whether a digest of that piece is kept: false until the run's first read of it is held.
    bool HasBytes(const std::string& path, std::uint64_t offset, std::uint64_t bytes) const;
    // The file's bytes were found otherwise than a disc read them (`what`, in the words of a
    // change): from now on Recheck and Check refuse the file so. The first such file is kept.
    void RefuseBytes(const std::string& path, std::string_view what);
    // The file refused for its bytes (HoldBytes, RefuseBytes), with how in the words of a
    // change; an empty path while none is.
    struct RefusedBytes {
        std::string path;
        std::string what;
    };
    RefusedBytes BytesRefused() const;
    // The first file taken whose path has the tag (PathTag); empty when none has.
    std::string PathTagged(std::uint32_t tag) const;
    bool Has(const std::string& path) const;
    std::size_t Count() const;

private:
    struct Taken {
        std::string path;
        SourceStamp stamp;
        std::optional<std::uint64_t> audioBytes;
        std::optional<timespec> accessTime;  // a data tree's file's, as first found
    };
    struct Piece {
        std::string path;
        std::uint64_t offset = 0;
        std::uint64_t bytes = 0;
        bool operator==(const Piece&) const = default;
    };
    struct PieceHash {
        std::size_t operator()(const Piece& piece) const noexcept;
    };
    static std::string Compare(const Taken& taken);
    mutable std::mutex mutex_;
    std::vector<Taken> taken_;  // in the order the run took them
    std::unordered_map<std::string, std::size_t> index_;
    std::unordered_map<Piece, std::uint64_t, PieceHash> digests_;  // as the first read found them
    std::string otherBytes_;                                       // the first file found otherwise
    std::string otherBytesWhy_;                                    // and how
};

}  // namespace brisquel::burnkit
