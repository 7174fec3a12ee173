#include "platform/burnkit/FirstRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/ReadAt.h"
#include "platform/burnkit/SourceDigest.h"
#include "platform/burnkit/SourceIdentity.h"

namespace brisquel::burnkit {

namespace {

// The size of the reads of the second digest: a file up to it is digested in one go, and the
// buffer stays in the core's cache.
constexpr std::size_t kChunk = 256 * 1024;

bool ReadAll(int fd, std::byte* into, std::size_t bytes, std::uint64_t offset) {
    return ReadAt(fd, offset, {reinterpret_cast<unsigned char*>(into), bytes});
}

// The piece's bytes as the file holds them now, digested as a read of them is; nothing when
// they cannot all be read.
std::optional<std::uint64_t> DigestAgain(int fd, std::uint64_t offset, std::uint64_t bytes) {
    // One buffer a thread: the first reads of a data tree's files come one after another.
    thread_local const std::unique_ptr<std::byte[]> buffer = std::make_unique<std::byte[]>(kChunk);
    if (bytes <= kChunk) {
        if (!ReadAll(fd, buffer.get(), static_cast<std::size_t>(bytes), offset)) return std::nullopt;
        return SourceDigest::Of(buffer.get(), static_cast<std::size_t>(bytes));
    }
    SourceDigest digest;
    for (std::uint64_t done = 0; done < bytes;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bytes - done));
        if (!ReadAll(fd, buffer.get(), chunk, offset + done)) return std::nullopt;
        digest.Add(buffer.get(), chunk);
        done += chunk;
    }
    return digest.Value();
}

// `again` gives the second digest (nothing: the bytes could not all be read again).
template <class Again>
std::string_view Hold(JobSources& record, const std::string& path, std::uint64_t offset, std::uint64_t bytes,
                      std::uint64_t digest, Again again) {
    // Two discs may end their first reads together: each then digests again, and the later
    // one is held to the first one's as any later read is. A file whose first read was refused
    // keeps no digest, and no other disc's read of it becomes the run's.
    if (!record.HasBytes(path, offset, bytes)) {
        if (const JobSources::RefusedBytes refused = record.BytesRefused(); refused.path == path)
            return BytesRefusalWords(BytesRefusalCode(refused.what));
    }
    if (!record.HasBytes(path, offset, bytes) && again() != std::optional(digest)) {
        record.RefuseBytes(path, kBytesChangedAsRead);
        return kBytesChangedAsRead;
    }
    if (!record.HoldBytes(path, offset, bytes, digest)) return kOtherBytes;
    return {};
}

}  // namespace

std::string_view HoldRead(JobSources& record, int fd, const std::string& path, std::uint64_t offset,
                          std::uint64_t bytes, std::uint64_t digest) {
    return Hold(record, path, offset, bytes, digest, [&] { return DigestAgain(fd, offset, bytes); });
}

std::string_view HoldRead(JobSources& record, const std::string& path, std::uint64_t offset,
                          std::uint64_t bytes, std::uint64_t digest) {
    return Hold(record, path, offset, bytes, digest, [&]() -> std::optional<std::uint64_t> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        struct stat info {};
        std::optional<std::uint64_t> again;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) again = DigestAgain(fd, offset, bytes);
        ::close(fd);
        return again;
    });
}

}  // namespace brisquel::burnkit
