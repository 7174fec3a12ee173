#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/SourceIdentity.h"

struct burn_source;

namespace brisquel::burnkit {

// A disc counts good only with the bytes its sources held. Every source file is looked at
// (fstat) when it is opened for the write and when its last byte has been read, and compared
// with what was taken of it when the write was prepared: a size, modification time, change
// time or identity (device and inode) that differs, a read that ends before the size, or a
// read error fails the write with the file named. Nothing else stands in for a file's bytes.
// With the run's record of its sources (JobSources), the bytes read are digested as they pass
// and held to what the run's first disc read of the file: bytes that differ (a write into a
// page kept dirty through a shared mapping moves none of the stamps) fail the write as well,
// before the file's last bytes go out; the first disc's read itself is held to a second digest
// of the file as it is at the read's end (FirstRead.h).

// The text of a write that failed because a source changed: "The source (<what>) changed
// while it was burned: <path>".
std::string ChangedWhileBurned(std::string_view what, std::string_view path);

// The first source of a write found changed. The readers of the sources note it (from any
// thread); the write asks for it while and after it runs.
class SourceFault {
public:
    // Keeps the first message only.
    void Note(std::string message);
    bool Found() const { return found_.load(std::memory_order_acquire); }
    std::string Message() const;
    // Sets the error (kExceptionSourceChanged) when a change was found; else returns `result`.
    std::int32_t Outcome(std::int32_t result, KitError& error) const;

private:
    mutable std::mutex mutex_;
    std::string message_;
    std::atomic<bool> found_{false};
};

// A burn source that hands on inner's bytes until a source of the write is found changed,
// then fails every read (-1): bytes read after the change (the image library fills a file it
// could not read with zeros) never reach the disc. Takes over the caller's reference to inner;
// null when memory runs out (inner is then still the caller's).
burn_source* StopsOnSourceFault(burn_source* inner, std::shared_ptr<SourceFault> fault);

class JobSources;

// A piece of a file the kit made (a DVD-video image) that holds a source file's bytes whole.
struct ImagePiece {
    std::string path;  // the source file's
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};
// The pieces of such a file whose bytes are held, each by its source's path, to the run's
// first disc's read of that source (JobSources::HoldBytes), in the order of their offsets.
struct HeldPieces {
    std::vector<ImagePiece> pieces;
    std::shared_ptr<JobSources> record;
};

// A burn source of `bytes` bytes of a file from `offset` on (the whole file from its start when
// `bytes` is negative), checked as it is read: the file is opened (without blocking: a pipe put
// in its place cannot hang the writer) and stamped now, and a read that ends early, fails, or
// finds the file changed at its end notes the fault and fails (-1). With the run's record of
// its sources (which must outlive the source), the stamp (and the bytes taken) is held against
// what an earlier disc took, and the bytes read, before the last of them go out, against the
// first disc's digest of them (JobSources::HoldBytes). With `pieces`, each piece's bytes are
// held so instead, before its last bytes go out, and a piece that differs is named.
// Null with the error filled when the file cannot be opened, is not a regular file, differs
// from the record, or holds fewer than offset + bytes bytes.
burn_source* CheckedFileSource(const std::string& path, std::uint64_t offset, std::int64_t bytes,
                               std::shared_ptr<SourceFault> fault, KitError& error,
                               JobSources* jobSources = nullptr, const HeldPieces* pieces = nullptr);

}  // namespace brisquel::burnkit
