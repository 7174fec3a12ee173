#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::burnkit {

// What identifies a source file's content without reading it, the one definition both the job
// manager (its record at GO) and the device library (its burns) hold a source against: its
// size, modification time and change time to the nanosecond, device and inode (stat, links
// followed, as a burn opens the file). The modification time can be set back (touch -r, cp -p,
// rsync -t), so a rewrite in place that keeps the size would go unseen by it; the change time
// cannot be set by anyone and moves with every write. No Qt and no burning library: the job
// manager links this alone.
struct SourceStamp {
    off_t size = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    std::int64_t ctimeSeconds = 0;
    long ctimeNanoseconds = 0;
    dev_t device = 0;
    ino_t inode = 0;

    static SourceStamp Of(const struct stat& info);
};

// What differs between the stamp and the file as it is now, in words; empty when nothing does:
// "another file by its name", "size <n> bytes, now <m>", "its modification time", or "its change
// time" (written to with the modification time put back, or its mode, owner, links or extended
// attributes changed, its access time restored by touch -a, tar --atime-preserve or a backup
// tool, or, on overlayfs, opened for writing: its copy-up).
std::string SourceChange(const SourceStamp& taken, const SourceStamp& now);
inline std::string SourceChange(const SourceStamp& taken, const struct stat& now) {
    return SourceChange(taken, SourceStamp::Of(now));
}

// What a source whose bytes are not those the job's first disc read is said to be, in the
// words of a change ("The source (its bytes differ from the first disc's) changed ...").
inline constexpr std::string_view kOtherBytes = "its bytes differ from the first disc's";
// What a source is said to be whose bytes changed while the run's first disc read them: the
// disc would hold bytes of two versions, a file that never was.
inline constexpr std::string_view kBytesChangedAsRead = "its bytes changed while the first disc read them";
// The two as numbers, as the device library tells its caller why a run ended at a source's
// bytes (DiscEventKind::SourceBytesRefused): 1 kOtherBytes, 2 kBytesChangedAsRead, 0 for any
// other words; and back (empty for any other number).
std::uint32_t BytesRefusalCode(std::string_view what);
std::string_view BytesRefusalWords(std::uint32_t code);
// A source's path as a number, by which the caller finds the file among its own record's: the
// 32-bit FNV-1a hash of the path's bytes.
std::uint32_t PathTag(std::string_view path);

// "The source (<what>) changed since the job started: <path>".
std::string ChangedSinceTheJobStarted(std::string_view what, std::string_view path);

// The text of a source that is there but is not a regular file (a pipe, a device, a folder):
// "<path> is not a regular file".
std::string NotARegularFile(std::string_view path);

// The text of a source the burning process cannot open or read: "<path> cannot be read: <why>".
std::string CannotBeRead(std::string_view path, int error);

// A source looked at as a burn takes it: stat (links followed) first, so that nothing but a
// regular file is opened (a device's open may act on it), then an open for reading that never
// blocks, and the stamp from the open file. With readFirstByte, its first byte is read as well
// (a file whose open succeeds but whose reads fail cannot be burned either; one that gives no
// byte where its size says there are is unreadable with ENODATA). Every look at a source
// before its burn goes through here: GO's record, the DVD-video listing.
struct SourceLook {
    enum class Outcome { kUsable, kMissing, kNotRegular, kUnreadable };
    Outcome outcome = Outcome::kMissing;
    int error = 0;      // errno of kMissing and kUnreadable
    SourceStamp stamp;  // kUsable only

    bool Usable() const { return outcome == Outcome::kUsable; }
    // The text of a refusal of the source at `path`: empty when it is usable; "... cannot be
    // read: ...", "... is not a regular file", or for a missing one "<path> cannot be found: ...".
    std::string Refusal(std::string_view path) const;
};
SourceLook LookAtSource(const std::string& path, bool readFirstByte);
// The same look without opening the file, for the looks between discs at every file of a job:
// stat (links followed) and whether this process may read it (its effective ids, as the open
// would be judged); the stamp is the stat's.
SourceLook LookAtSourceWithoutOpening(const std::string& path);

}  // namespace brisquel::burnkit
