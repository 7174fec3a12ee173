/*
 * Checks a project's sources against what a burn can take and words the first failure found.
 * UnusableSource walks the data tree and then the album; each file passes NotRegular first, then a
 * size test or a WAV parse. An empty result lets the source pass, and that includes a file that
 * cannot be examined or is no WAV file. DvdVideoRefusal only formats the list it is given.
 */
#include "jobmanager/run/SourceRefusals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "jobmanager/projects/ProjectAtGo.h"
#include "platform/burnkit/SourceIdentity.h"

namespace brisquel::jobmanager {
namespace {

// Puts the bytes together by value, lowest first, so neither the host's byte order nor alignment
// matters: 10 02 00 00 in hex gives 528.
std::uint32_t Le32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t bytes) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(fd, into + got, bytes - got, static_cast<off_t>(offset + got));
        // A signal can interrupt the read before any byte arrives; that is retried, not taken as a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file, so a file that shrinks while it is read gives false instead of
        // an endless loop.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Opening(bool queueMode, std::string_view what) {
    return std::string(queueMode ? "One of the selected jobs has " : "The job has ") + std::string(what);
}

// A source that is there and is not a regular file, or that the burning process cannot open
// and read; nothing for a usable one or one that is not there (left to the check of missing
// files). Looked at as the burn opens it (links followed).
std::optional<std::string> NotRegular(const std::string& path, bool queueMode) {
    if (path.empty()) return std::nullopt;
    const burnkit::SourceLook look = burnkit::LookAtSource(path, true);
    switch (look.outcome) {
        case burnkit::SourceLook::Outcome::kNotRegular:
            return Opening(queueMode,
                           "a source that is not a regular file (a pipe, a device or a folder):\r\n") +
                   look.Refusal(path);
        case burnkit::SourceLook::Outcome::kUnreadable:
            return Opening(queueMode, "a source that cannot be read:\r\n") + look.Refusal(path);
        default:
            return std::nullopt;
    }
}

std::optional<std::string> DataFileRefusal(const std::string& path, bool queueMode) {
    if (auto refused = NotRegular(path, queueMode)) return refused;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // A file of 4294967295 bytes passes; one byte more is refused.
    if (static_cast<std::uint64_t>(info.st_size) <= kLargestDiscFileBytes) return std::nullopt;
    return Opening(queueMode, "a file of ") + std::to_string(info.st_size) +
           " bytes, larger than the disc's file system holds (ISO 9660 at levels 1 and 2: at most " +
           std::to_string(kLargestDiscFileBytes) + " bytes, 4 GiB less one byte, a file):\r\n" + path;
}

std::optional<std::string> TrackRefusal(const std::string& path, bool queueMode) {
    // Comes before the WAV parse, which returns nothing for such a file and would let it pass
    // unnamed.
    if (auto refused = NotRegular(path, queueMode)) return refused;
    const std::optional<WavSamples> samples = ReadWavSamples(path);
    if (!samples) return std::nullopt;
    // At most one of the two tests can hold: when samples are missing, the end given by the header
    // lies past the file's end and trailingBytes is 0.
    if (samples->heldBytes < samples->headerBytes)
        return Opening(queueMode, "a track whose samples are fewer than its header gives (") +
               std::to_string(samples->headerBytes) + " bytes given, " + std::to_string(samples->heldBytes) +
               " in the file):\r\n" + path;
    if (samples->trailingBytes > 0)
        return Opening(queueMode, "a track with more samples than its header gives (") +
               std::to_string(samples->headerBytes) + " bytes given, " +
               std::to_string(samples->trailingBytes) + " more after them):\r\n" + path;
    return std::nullopt;
}

std::optional<std::string> FirstOf(const DataTree& tree, bool queueMode) {
    for (DataTree::ItemId id = 0; id < tree.ItemCount(); ++id) {
        // An id below ItemCount may have no item, so this is asked before the item is fetched.
        if (!tree.Exists(id)) continue;
        const DataTree::Item& item = tree.item(id);
        if (!item.isFile) continue;
        if (auto refused = DataFileRefusal(item.path, queueMode)) return refused;
    }
    return std::nullopt;
}

std::optional<std::string> FirstOf(const AudioAlbum& album, bool queueMode) {
    for (const TRACKINFO& track : album.Tracks()) {
        if (auto refused = TrackRefusal(track.path, queueMode)) return refused;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WavSamples> ReadWavSamples(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The fstat below then judges the very file that
    // was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on each of the returns that follow.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto fileBytes = static_cast<std::uint64_t>(info.st_size);
    std::array<std::uint8_t, 12> riff{};
    if (fileBytes < riff.size() || !ReadAt(fd, 0, riff.data(), riff.size()) ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::uint64_t at = riff.size();
    // A chunk is a 4-byte name and a 4-byte size, then its content. The position is 64 bits wide
    // and grows by at least 8 a turn, so a 32-bit size cannot wrap it and the loop ends.
    while (at + 8 <= fileBytes) {
        std::array<std::uint8_t, 8> head{};
        if (!ReadAt(fd, at, head.data(), head.size())) return std::nullopt;
        const std::uint64_t size = Le32(head.data() + 4);
        if (std::memcmp(head.data(), "data", 4) != 0) {
            // A 25-byte chunk at 36 puts the next one at 36 + 8 + 25 + 1 = 70.
            at += 8 + size + (size & 1);  // chunks are padded to even sizes
            continue;
        }
        WavSamples samples;
        const std::uint64_t offset = at + 8;
        samples.headerBytes = size;
        // The loop condition keeps offset within the file, so the subtraction cannot wrap. With
        // offset 44, a size of 1000 and a file of 844 bytes, 800 are held.
        samples.heldBytes = std::min(size, fileBytes - offset);
        // What follows the samples must be whole chunks (tags, cue points); anything else is
        // bytes the header does not count.
        std::uint64_t next = offset + size + (size & 1);
        // Take offset 44, size 1000 and a file of 1100 bytes: next starts at 1044. If a chunk of
        // 48 bytes is announced there, next reaches 1100 and nothing trails; if the size read
        // there runs past the file, the walk stops and all 56 bytes count as trailing.
        while (next + 8 <= fileBytes) {
            if (!ReadAt(fd, next, head.data(), head.size())) break;
            const std::uint64_t chunk = Le32(head.data() + 4);
            if (next + 8 + chunk > fileBytes) break;
            next += 8 + chunk + (chunk & 1);
        }
        // next can lie past the end when samples are short or the last padding byte is absent;
        // that gives 0, not a wrapped difference.
        samples.trailingBytes = next < fileBytes ? fileBytes - next : 0;
        return samples;
    }
    return std::nullopt;
}

std::optional<std::string> UnusableSource(const ProjectAtGo& project, bool queueMode) {
    if (auto refused = FirstOf(project.Tree(), queueMode)) return refused;
    return FirstOf(project.Album(), queueMode);
}

std::optional<std::string> DvdVideoRefusal(const std::vector<std::string>& refused, bool queueMode) {
    if (refused.empty()) return std::nullopt;
    // Every entry, so that one look at the folder mends them all; a long list is cut short.
    constexpr std::size_t kMostNamed = 10;
    std::string message = Opening(queueMode, "a DVD-video folder whose files cannot all be burned:");
    for (std::size_t i = 0; i < refused.size() && i < kMostNamed; ++i) message += "\r\n" + refused[i];
    // Twelve entries give ten lines and "and 2 more."; exactly ten give no such line.
    if (refused.size() > kMostNamed)
        message += "\r\nand " + std::to_string(refused.size() - kMostNamed) + " more.";
    return message;
}

}  // namespace brisquel::jobmanager
