/*
 * Reads a data file whole into memory, within a size limit, and then tests its structure with the
 * parser or check that belongs to its format. Each step that fails yields the end of a sentence,
 * which Sentence completes with the file's kind and path. An empty optional means that no fault
 * was found.
 */
#include "driver/plugins/render/CoreDataFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/UserFile.h"
#include "driver/core/Color_Table_Block.h"
#include "driver/formatter/FirmwareBlock.h"

namespace brisquel::driver {

namespace {

// As the core reads a colour-data file: anything larger is refused.
constexpr std::size_t kMaxColorTableBytes = std::size_t{256} << 20;

// The file's bytes, at most `limit` + 1 of them; or why it cannot be read, as the end of a
// sentence that names it.
std::optional<std::string> ReadBounded(const std::filesystem::path& path, std::size_t limit,
                                       std::vector<std::uint8_t>& bytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way the open returns and
    // the file type check below refuses it.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return "is missing";
        return std::string("cannot be opened (") + std::strerror(errno) + ")";
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    // A directory opens read-only without an error, so it is caught here, with the text a read of
    // it would give.
    if (S_ISDIR(st.st_mode)) return std::string("cannot be read (") + std::strerror(EISDIR) + ")";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > limit) return "is too large";
    // One byte more than the size: a file of 100 bytes gets room for 101, so the loop ends on a
    // read of 0, and a file that grew meanwhile shows as 101 bytes.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the spare byte, and the unread tail if the file shrank after fstat.
    bytes.resize(got);
    return std::nullopt;
}

std::string Sentence(const char* what, const std::filesystem::path& path, const std::string& fault) {
    return std::string("The ") + what + " " + path.string() + " " + fault + ".";
}

}  // namespace

std::optional<std::string> ColorTableFault(const std::filesystem::path& path) {
    constexpr const char* kWhat = "colour table";
    if (path.empty()) return std::string("The colour table is not known.");
    std::vector<std::uint8_t> bytes;
    if (auto fault = ReadBounded(path, kMaxColorTableBytes, bytes)) return Sentence(kWhat, path, *fault);
    if (bytes.empty() || !core::Color_Table_Block::Parse(bytes))
        return Sentence(kWhat, path, "is damaged (its directory does not fit the file)");
    return std::nullopt;
}

std::optional<std::string> FirmwareBlockFault(const std::filesystem::path& path) {
    constexpr const char* kWhat = "firmware block";
    std::vector<std::uint8_t> bytes;
    // The limit is the block's own size, so a longer file is reported as too large and a shorter
    // one as damaged.
    if (auto fault = ReadBounded(path, formatter::kFirmwareBlockSize, bytes))
        return Sentence(kWhat, path, *fault);
    if (!formatter::IsValidFirmwareBlock(bytes))
        return Sentence(kWhat, path, "is damaged (not a framed block of 65,668 bytes)");
    return std::nullopt;
}

std::filesystem::path FormatterFirmwareBlockPath() {
    return formatter::CurrentFirmwareBlockPath();
}

}  // namespace brisquel::driver
