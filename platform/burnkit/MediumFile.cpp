/*
 * Reads a disc's data blocks from a plain file, a device or a raw CD image through one call.
 * ReadMedium picks the path; the CD image path maps block offsets to raw sector positions and
 * hands each piece to ReadFull. The reads use pread with explicit offsets, so the descriptor's
 * file position is neither used nor moved.
 */
#include "platform/burnkit/MediumFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/burnkit/CdImageFormat.h"

namespace brisquel::burnkit {

namespace {

// Data blocks of a CD image: block n is the user data of raw sector n.
bool ReadCdImageData(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        const std::uint64_t at = offset + got;
        const std::uint64_t within = at % kDataBlockBytes;
        // A piece stops at the end of its block, because the next user data lies behind another
        // sector's header. At offset 3000 the read begins 952 bytes into block 1 and takes at most
        // 1096.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kDataBlockBytes - within, buffer.size() - got));
        std::size_t read = 0;
        if (!ReadFull(fd, buffer.subspan(got, n), at / kDataBlockBytes * kRawSectorBytes + 16 + within, read))
            return false;
        got += read;
        if (read < n) break;
    }
    return true;
}

}  // namespace

std::int32_t SystemFailure(KitError& error, std::string_view what, int number) {
    return error.Set(kExceptionSystem, std::string(what) + ": " + std::strerror(number),
                     static_cast<std::uint32_t>(number));
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReadFull(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        const ssize_t n =
            ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadMedium(int fd, bool cdImage, std::span<std::uint8_t> buffer, std::uint64_t offset,
                std::size_t& got) {
    return cdImage ? ReadCdImageData(fd, buffer, offset, got) : ReadFull(fd, buffer, offset, got);
}

std::uint64_t RegularFileBytes(const std::string& path) {
    struct stat st {};
    // A device node such as /dev/sr0 gives 0 here, just as an empty file does.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace brisquel::burnkit
