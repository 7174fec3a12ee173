/*
 * Maps the files of an ISO 9660 image to the byte ranges that hold them. The descriptors are
 * scanned from block 16 for the primary one, whose root record starts a recursive walk over the
 * directory records. The walk writes straight into the result map and takes a file back out once
 * its records show more than one extent. A folder that is too deep, too large or unreadable is
 * passed over without an error, so the map can be partial.
 */
#include "platform/burnkit/IsoExtents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "platform/burnkit/ReadAt.h"

namespace brisquel::burnkit {

namespace {

constexpr std::uint64_t kBlock = 2048;
// No image maker nests a DVD-video's folders deeper, nor makes a folder this large.
constexpr int kDeepest = 8;
constexpr std::uint32_t kLargestFolder = 1 << 20;

std::uint32_t Le32(const unsigned char* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// The version goes first, since it hides the dot before it: "readme.;1" becomes "readme.", then
// "readme", then "README".
std::string Key(std::string name) {
    if (const auto version = name.find(';'); version != std::string::npos) name.erase(version);
    if (!name.empty() && name.back() == '.') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

class Walk {
public:
    Walk(int fd, std::map<std::string, IsoExtent>& out) : fd_(fd), out_(out) {}

    void Folder(std::uint32_t block, std::uint32_t bytes, const std::string& prefix, int depth) {
        // A start block is entered once, so records that lead back to a parent cannot make the
        // walk loop. The size is checked before the buffer is allocated.
        if (depth > kDeepest || bytes > kLargestFolder || !seen_.insert(block).second) return;
        std::vector<unsigned char> data(bytes);
        if (!ReadAt(fd_, block * kBlock, data)) return;
        std::set<std::string> multiExtent;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t length = data[at];
            if (length == 0) {  // records do not cross a block: the rest of it is padding
                // A zero at 2010 moves on to 2048, and one at 2048 itself to 4096, so the loop
                // advances either way.
                at = (at / kBlock + 1) * kBlock;
                continue;
            }
            // The name starts at byte 33, so 34 is the shortest record. After a bad length the
            // next record cannot be found, and the rest of the folder is given up.
            if (length < 34 || at + length > data.size()) break;
            const unsigned char* record = data.data() + at;
            const std::size_t nameLength = record[32];
            at += length;
            if (33 + nameLength > length) continue;
            const std::string raw(reinterpret_cast<const char*>(record + 33), nameLength);
            if (raw == std::string(1, '\0') || raw == std::string(1, '\1')) continue;  // . and ..
            const std::uint8_t flags = record[25];
            const std::string path = prefix + Key(raw);
            if (flags & 0x02) {
                Folder(Le32(record + 2), Le32(record + 10), path + "/", depth + 1);
            } else if ((flags & 0x80) || multiExtent.contains(path)) {
                // The last record of a split file lacks the 0x80 flag that the earlier ones carry;
                // the set lets it be recognised by its path.
                multiExtent.insert(path);
                out_.erase(path);
            } else {
                out_[path] = {std::uint64_t{Le32(record + 2)} * kBlock, Le32(record + 10)};
            }
        }
    }

private:
    int fd_;
    std::map<std::string, IsoExtent>& out_;
    std::set<std::uint32_t> seen_;
};

}  // namespace

std::map<std::string, IsoExtent> ReadIsoExtents(const std::filesystem::path& image) {
    std::map<std::string, IsoExtent> extents;
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return extents;
    // The volume descriptors from block 16 on, up to the set's terminator.
    std::vector<unsigned char> descriptor(kBlock);
    for (std::uint64_t block = 16; block < 64 && ReadAt(fd, block * kBlock, descriptor); ++block) {
        if (descriptor[0] == 255 || std::string_view(reinterpret_cast<char*>(&descriptor[1]), 5) != "CD001")
            break;
        if (descriptor[0] != 1) continue;
        const unsigned char* root = descriptor.data() + 156;
        Walk(fd, extents).Folder(Le32(root + 2), Le32(root + 10), "", 0);
        break;
    }
    ::close(fd);
    return extents;
}

}  // namespace brisquel::burnkit
