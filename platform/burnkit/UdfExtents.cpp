/*
 * Finds where each file of a UDF image lies by reading the file system's structures straight from
 * the image. ReadUdfExtents goes from the anchor to the volume descriptors, takes the partition's
 * start and the file set's block from them, and hands the root folder to Walk. Walk's Folder and
 * ReadEntry then call on each other down the tree and fill one shared map. Block numbers below the
 * volume level count from the partition's start, so it is added before each multiplication by the
 * sector size. A structure that does not fit ends its own branch, and what was found before stays
 * in the map.
 */
#include "platform/burnkit/UdfExtents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/burnkit/ReadAt.h"

namespace brisquel::burnkit {

namespace {

constexpr std::uint64_t kSector = 2048;
// The anchor of the volume descriptors lies at sector 256 of every UDF volume.
constexpr std::uint64_t kAnchor = 256;
// No image maker nests a DVD-video's folders deeper, nor makes a folder or a sequence this large.
constexpr int kDeepest = 8;
constexpr std::uint64_t kLargestFolder = 1 << 20;
constexpr std::uint32_t kMostDescriptors = 64;

// Descriptor tags (ECMA-167).
constexpr std::uint16_t kAnchorTag = 2, kPartitionTag = 5, kLogicalVolumeTag = 6, kTerminatorTag = 8,
                        kFileSetTag = 256, kFileIdTag = 257, kFileEntryTag = 261, kExtendedFileEntryTag = 266;

// Assembled byte by byte, so the result does not depend on the host's byte order or on alignment.
std::uint16_t Le16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t Le32(const unsigned char* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

std::uint64_t Le64(const unsigned char* at) {
    return std::uint64_t{Le32(at)} | (std::uint64_t{Le32(at + 4)} << 32);
}

// A file identifier (OSTA compressed unicode): 8 bits a character, or 16 (big-endian) kept to
// the characters below 256, as a DVD-video's names are.
std::string Name(const unsigned char* at, std::size_t length) {
    // A first byte other than 8 or 16 leaves the name empty, which Folder takes as a reason to
    // skip the entry.
    std::string name;
    if (length == 0) return name;
    if (at[0] == 8) {
        name.assign(reinterpret_cast<const char*>(at + 1), length - 1);
    } else if (at[0] == 16) {
        // Starts behind the encoding byte and takes pairs: the bytes 16, 0, 'A', 0, 'B' give "AB".
        // A high byte other than 0 drops the whole name instead of shortening it.
        for (std::size_t i = 1; i + 1 < length; i += 2) {
            if (at[i] != 0) return {};
            name += static_cast<char>(at[i + 1]);
        }
    }
    return name;
}

// A file entry's data: its length and where its recorded extents lie, in bytes of the image.
struct Entry {
    bool folder = false;
    std::uint64_t bytes = 0;
    std::vector<IsoExtent> extents;
};

// Borrows the descriptor and the map, so both must outlive it. One Walk serves a whole image,
// because seen_ has to cover every folder visited.
class Walk {
public:
    Walk(int fd, std::uint64_t partition, std::map<std::string, IsoExtent>& out)
        : fd_(fd), partition_(partition), out_(out) {}

    // Reads the one sector that holds a file entry and collects its extents as byte offsets in the
    // image. On false, the entry may be partly filled and must not be used.
    bool ReadEntry(std::uint32_t block, Entry& entry) {
        std::vector<unsigned char> data(kSector);
        if (!ReadAt(fd_, (partition_ + block) * kSector, data)) return false;
        const std::uint16_t tag = Le16(data.data());
        // The extended entry has the same fields up to the length at byte 56, but its attribute
        // and descriptor areas begin 40 bytes later. The two lengths stand next to each other in
        // both forms.
        std::size_t eaAt = 168, adAt = 176;
        if (tag == kExtendedFileEntryTag) {
            eaAt = 208;
            adAt = 216;
        } else if (tag != kFileEntryTag) {
            return false;
        }
        entry.folder = data[27] == 4;
        entry.bytes = Le64(data.data() + 56);
        const std::uint32_t eaLength = Le32(data.data() + eaAt), adLength = Le32(data.data() + eaAt + 4);
        const std::size_t from = adAt + eaLength;
        // Both lengths come from the image, so their end is checked against the sector before a
        // descriptor is read.
        if (from + adLength > data.size()) return false;
        const unsigned adType = Le16(data.data() + 34) & 7;
        // Short descriptors take 8 bytes and long ones 16; both begin with the length and the
        // block, which is all that is read here.
        const std::size_t size = adType == 0 ? 8 : adType == 1 ? 16 : 0;
        if (size == 0) return false;  // data held in the entry itself: no extent of its own
        for (std::size_t at = from; at + size <= from + adLength; at += size) {
            // The low 30 bits are the length and the top two the kind: 0x40000800 gives 2048 bytes
            // of kind 1, which is refused below. A zero length ends the list before its kind is
            // looked at.
            const std::uint32_t length = Le32(data.data() + at) & 0x3FFFFFFF;
            if (length == 0) break;
            if ((Le32(data.data() + at) >> 30) != 0) return false;  // not recorded
            entry.extents.push_back({(partition_ + Le32(data.data() + at + 4)) * kSector, length});
        }
        return true;
    }

    // Adds the files of one folder and of those below it to the map, with prefix either empty or
    // ending in a slash.
    void Folder(std::uint32_t block, const std::string& prefix, int depth) {
        Entry entry;
        // Recording the block before it is read stops a folder that leads back to itself or to an
        // ancestor; a second visit returns here. The root has depth 0, so folders up to eight
        // levels below it are read.
        if (depth > kDeepest || !seen_.insert(block).second || !ReadEntry(block, entry) || !entry.folder ||
            entry.bytes > kLargestFolder)
            return;
        std::vector<unsigned char> data;
        for (const IsoExtent& extent : entry.extents) {
            std::vector<unsigned char> part(extent.bytes);
            if (!ReadAt(fd_, extent.offset, part)) return;
            data.insert(data.end(), part.begin(), part.end());
        }
        // Extents may reach past the folder's stated size; the excess is cut off so that it is not
        // parsed as entries.
        data.resize(std::min<std::uint64_t>(data.size(), entry.bytes));
        for (std::size_t at = 0; at + 38 <= data.size();) {
            const unsigned char* id = data.data() + at;
            if (Le16(id) != kFileIdTag) break;
            const std::uint8_t traits = id[18], nameLength = id[19];
            const std::uint16_t useLength = Le16(id + 36);
            // Records are padded to a multiple of 4: with no extra field and a 13-byte name, 38 +
            // 13 = 51 becomes 52.
            const std::size_t length = (38 + useLength + nameLength + 3) & ~std::size_t{3};
            if (at + 38 + useLength + nameLength > data.size()) break;
            const std::uint32_t child = Le32(id + 24);
            const std::string name = Name(id + 38 + useLength, nameLength);
            // Moves on before the checks below, so each continue already stands at the next
            // record.
            at += length;
            if ((traits & 0x0C) != 0 || name.empty()) continue;  // the parent, or deleted
            const std::string path = prefix + name;
            if (traits & 0x02) {
                Folder(child, path + "/", depth + 1);
                continue;
            }
            Entry file;
            // The extent may be longer than the file, so the file's own size is what gets stored.
            // An empty file without an extent is left out as well.
            if (ReadEntry(child, file) && !file.folder && file.extents.size() == 1 &&
                file.extents.front().bytes >= file.bytes)
                out_[path] = {file.extents.front().offset, file.bytes};
        }
    }

private:
    int fd_;
    std::uint64_t partition_;
    std::map<std::string, IsoExtent>& out_;
    std::set<std::uint32_t> seen_;
};

}  // namespace

std::map<std::string, IsoExtent> ReadUdfExtents(const std::filesystem::path& image) {
    std::map<std::string, IsoExtent> extents;
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return extents;
    std::vector<unsigned char> sector(kSector);
    std::optional<std::uint64_t> partition;
    std::optional<std::uint32_t> fileSet;
    if (ReadAt(fd, kAnchor * kSector, sector) && Le16(sector.data()) == kAnchorTag) {
        const std::uint32_t sequence = Le32(sector.data() + 20);
        // The anchor gives the sequence's length in bytes: 32768 makes 16 sectors.
        const std::uint32_t count =
            std::min(Le32(sector.data() + 16) / static_cast<std::uint32_t>(kSector), kMostDescriptors);
        for (std::uint32_t i = 0; i < count && ReadAt(fd, (sequence + i) * kSector, sector); ++i) {
            const std::uint16_t tag = Le16(sector.data());
            if (tag == kTerminatorTag) break;
            // The first descriptor of each kind counts; later ones are ignored. A logical volume
            // with blocks of another size is passed over, since the offsets here assume 2048
            // bytes.
            if (tag == kPartitionTag && !partition) partition = Le32(sector.data() + 188);
            if (tag == kLogicalVolumeTag && !fileSet && Le32(sector.data() + 212) == kSector)
                fileSet = Le32(sector.data() + 252);
        }
    }
    // The file set's block counts from the partition's start, so both values are needed, whichever
    // came first in the sequence.
    if (partition && fileSet && ReadAt(fd, (*partition + *fileSet) * kSector, sector) &&
        Le16(sector.data()) == kFileSetTag)
        Walk(fd, *partition, extents).Folder(Le32(sector.data() + 404), "", 0);
    ::close(fd);
    return extents;
}

}  // namespace brisquel::burnkit
