// The image the kit writes for a data tree holds the same bytes as the image the image
// library makes when it reads the files itself: the kit reads them its own way (large reads),
// takes the image stream in large pieces and pushes the written file on to its disk, and none
// of it may change a byte of the disc. A file that changes while the image is read fails the
// write with the file named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libisofs/libisofs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "tests/support/TempRoot.h"

// The image library stamps the volume and every new folder with the clock; both images are
// made at one fixed time so that they can be compared byte for byte. (This program holds no
// other tests but of the image.)
extern "C" time_t time(time_t* out) {
    constexpr time_t kFixed = 1'700'000'000;
    if (out) *out = kFixed;
    return kFixed;
}

namespace brisquel::burnkit {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string source;  // empty: a folder
    int folder = 0;      // index of the parent folder; 0 the root, n the n-th folder entry
};

std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image as the image library makes it alone: folders as they are added, each folder's
// files handed over in descending name order as the kit does, every file read by the library.
// The library takes each file's attributes when it is added. The tree (owned by the caller).
IsoImage* ReferenceTree(const std::vector<Entry>& entries) {
    IsoImage* image = nullptr;
    EXPECT_GE(iso_image_new("CDROM", &image), 0);
    iso_image_set_ignore_aclea(image, 1 | 2);
    iso_tree_set_follow_symlinks(image, 1);
    std::vector<IsoDir*> folders{iso_image_get_root(image)};
    for (const auto& e : entries) {
        if (!e.source.empty()) continue;
        IsoDir* dir = nullptr;
        EXPECT_GE(iso_tree_add_new_dir(folders[e.folder], e.name.c_str(), &dir), 0);
        folders.push_back(dir);
    }
    for (std::size_t f = 0; f < folders.size(); ++f) {
        std::vector<const Entry*> files;
        for (const auto& e : entries)
            if (!e.source.empty() && e.folder == static_cast<int>(f)) files.push_back(&e);
        std::sort(files.begin(), files.end(), [](auto* a, auto* b) { return a->name > b->name; });
        for (const auto* e : files)
            EXPECT_GE(iso_tree_add_new_node(image, folders[f], e->name.c_str(), e->source.c_str(), nullptr),
                      0);
    }
    return image;
}

// The stream of the reference tree, which it takes over (the stream is owned by the caller);
// the library starts reading the files at once.
burn_source* ReferenceImage(IsoImage* image) {
    iso_image_set_volume_id(image, "SAME");
    iso_image_set_publisher_id(image, "");
    iso_image_set_application_id(image, "");
    IsoWriteOpts* opts = nullptr;
    EXPECT_GE(iso_write_opts_new(&opts, 0), 0);
    iso_write_opts_set_iso_level(opts, 2);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_rrip_version_1_10(opts, 1);
    iso_write_opts_set_ms_block(opts, 0);
    burn_source* source = nullptr;
    EXPECT_GE(iso_image_create_burn_source(image, opts, &source), 0);
    iso_write_opts_free(opts);
    iso_image_unref(image);
    return source;
}

std::vector<char> ReadAll(burn_source* source) {
    std::vector<char> bytes;
    unsigned char block[2048];
    while (source && source->read_xt(source, block, sizeof block) == sizeof block)
        bytes.insert(bytes.end(), block, block + sizeof block);
    if (source) burn_source_free(source);
    return bytes;
}

// The fixture's files under root: sizes around a block and around and beyond the kit's read
// piece; a file under two names (stored once); a link to a file (followed); attributes the
// image carries; a folder of many small files, added in turn with files of other folders;
// folders in folders and an empty one.
std::vector<Entry> MakeEntries(const fs::path& root) {
    std::mt19937 random(11);
    auto makeFile = [&](const std::string& name, std::size_t bytes) {
        std::string data(bytes, '\0');
        for (auto& c : data) c = static_cast<char>(random());
        const auto path = root / name;
        std::ofstream(path, std::ios::binary) << data;
        return path.string();
    };
    std::vector<Entry> entries;
    const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 300'000, (3u << 20) + 3, 262'143, 262'144, 262'145};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".bin";
        entries.push_back({name, makeFile(name, sizes[i]), 0});
    }
    entries.push_back({"inner", "", 0});
    entries.push_back({"again.bin", entries[5].source, 1});
    entries.push_back({"deep.bin", makeFile("deep.bin", 70'000), 1});
    const auto link = root / "link";
    fs::create_symlink(entries[3].source, link);
    entries.push_back({"link.bin", link.string(), 1});
    fs::create_directory(root / "small");
    entries.push_back({"many", "", 0});
    for (int i = 0; i < 400; ++i) {
        const std::string name = "s" + std::to_string(i) + ".txt";
        entries.push_back({name, makeFile("small/" + name, random() % 6000), 2});
        if (i % 100 == 0) entries.push_back({name, makeFile("r" + name, 3000), 1});
    }
    entries.push_back({"deeper", "", 1});
    entries.push_back({"d.txt", makeFile("d.txt", 10), 3});
    entries.push_back({"empty", "", 0});
    entries.push_back({"last", "", 3});
    ::chmod(entries[2].source.c_str(), 0640);
    const timespec times[2] = {{1'000'000'000, 0}, {1'200'000'000, 0}};
    ::utimensat(AT_FDCWD, entries[4].source.c_str(), times, 0);
    return entries;
}

// A kit tree of the entries, with the run's record of its sources when given.
std::unique_ptr<KitTree> KitTreeOf(LinuxBurnKit& kit, const std::vector<Entry>& entries,
                                   std::shared_ptr<JobSources> sources = nullptr) {
    std::unique_ptr<KitTree> tree;
    KitError error;
    EXPECT_EQ(kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error), kExceptionNone);
    if (!tree) return nullptr;
    if (sources) tree->TakeSourcesInto(std::move(sources));
    std::vector<std::uintptr_t> folders{0};
    for (const auto& e : entries) {
        std::uintptr_t node = 0;
        EXPECT_EQ(
            tree->Add(e.source.empty() ? nullptr : e.source.c_str(), e.name, folders[e.folder], &node, error),
            kExceptionNone)
            << error.text;
        if (e.source.empty()) folders.push_back(node);
    }
    return tree;
}

// The tree's image written on a disc behind a pseudo-drive and verified: the disc's bytes.
std::vector<char> WrittenDisc(LinuxBurnKit& kit, KitTree& tree, const fs::path& disc) {
    KitError error;
    EXPECT_EQ(tree.BuildImage(0, 2, false, "SAME", "", "", error), kExceptionNone) << error.text;
    std::unique_ptr<KitDrive> drive;
    EXPECT_EQ(kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error), kExceptionNone);
    if (!drive) return {};
    EXPECT_EQ(drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, tree, false, false, 0, 1, 5, error),
              kExceptionNone)
        << error.text;
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyTree(tree, 0, last, 1, error), kExceptionNone) << error.text;
    return Bytes(disc);
}

TEST(TreeImageTest, KitsImageHoldsTheImageLibrarysOwnBytes) {
    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    ASSERT_TRUE(kit.Start());
    const std::vector<Entry> entries = MakeEntries(root.path());
    // Both trees take the files' attributes before either reads them: a read moves the access
    // time, and the image the kit builds starts reading its files at once. Both take them when
    // their files are added.
    auto tree = KitTreeOf(kit, entries);
    ASSERT_NE(tree, nullptr);
    IsoImage* referenceTree = ReferenceTree(entries);
    ASSERT_NE(referenceTree, nullptr);
    const auto reference = ReadAll(ReferenceImage(referenceTree));
    const auto ours = WrittenDisc(kit, *tree, root / "disc.iso");
    ASSERT_GT(reference.size(), 3u << 20);
    ASSERT_EQ(ours.size(), reference.size());
    const auto differ = std::mismatch(ours.begin(), ours.end(), reference.begin());
    EXPECT_TRUE(differ.first == ours.end()) << "first difference at byte " << (differ.first - ours.begin());
}

// Every disc of a job is made of a tree of its own, filled the same way with the run's record
// of its sources: each holds the same bytes, though the trees' folders lie elsewhere in memory
// and the first disc's read moved the files' access times (a file's was older than its
// modification time).
TEST(TreeImageTest, EveryDiscOfARunHoldsTheSameBytes) {
    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    ASSERT_TRUE(kit.Start());
    const std::vector<Entry> entries = MakeEntries(root.path());
    const auto sources = std::make_shared<JobSources>();
    std::vector<char> first;
    for (int disc = 0; disc < 3; ++disc) {
        SCOPED_TRACE(disc);
        std::vector<std::unique_ptr<char[]>> between;
        for (int i = 0; i < 50 * disc; ++i) between.push_back(std::make_unique<char[]>(40 + i % 200));
        auto tree = KitTreeOf(kit, entries, sources);
        ASSERT_NE(tree, nullptr);
        const auto bytes = WrittenDisc(kit, *tree, root / ("disc" + std::to_string(disc) + ".iso"));
        ASSERT_GT(bytes.size(), 3u << 20);
        if (disc == 0) {
            first = bytes;
            continue;
        }
        ASSERT_EQ(bytes.size(), first.size());
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), first.begin());
        EXPECT_TRUE(differ.first == bytes.end())
            << "first difference at byte " << (differ.first - bytes.begin());
    }
}

// A file changed while the image streams, as the image library reads it for the disc (each
// change made from inside the stream's file reader): the write fails and names the file and
// what changed. The same reader with nothing changed gives the image library's own bytes.
TEST(TreeImageTest, FileChangedWhileTheImageStreamsFailsTheWrite) {
    enum class Change { None, Cut, Grown, SmallGrownAfterItsRead, Renamed, ReadError };
    struct Case {
        const char* name;
        Change change;
        const char* said;
    };
    const Case cases[] = {
        {"unchanged", Change::None, ""},
        {"cut", Change::Cut, "it ended after "},
        {"grown", Change::Grown, "size 1048579 bytes, now 1053579"},
        // Its read ends at its size, and no read looks past it: the look after the read sees it.
        {"small file grown right after its read", Change::SmallGrownAfterItsRead,
         "size 5000 bytes, now 5010"},
        {"replaced by rename", Change::Renamed, "another file by its name"},
        {"read error", Change::ReadError, "read error: Input/output error"},
    };
    LinuxBurnKit kit;
    ASSERT_TRUE(kit.Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brisquel::test::TempRoot root;
        std::mt19937 random(7);
        auto makeFile = [&](const std::string& name, std::size_t bytes) {
            std::string data(bytes, '\0');
            for (auto& ch : data) ch = static_cast<char>(random() | 1);  // no zero byte
            const auto path = root / name;
            std::ofstream(path, std::ios::binary) << data;
            return path.string();
        };
        // A small file (read whole at its open), one larger than the reader's piece and one
        // between; the large one is read in pieces.
        const std::vector<Entry> entries{{"small.txt", makeFile("small.txt", 5000), 0},
                                         {"middle.bin", makeFile("middle.bin", 300'000), 0},
                                         {"large.bin", makeFile("large.bin", (1u << 20) + 3), 0}};
        // The large file is changed as it is read (the small one just after); a file is replaced
        // by rename when the first file is read, before the image library reached it.
        std::string target = entries[c.change == Change::SmallGrownAfterItsRead ? 0 : 2].source;
        struct stat targetInfo {};
        ASSERT_EQ(::stat(target.c_str(), &targetInfo), 0);
        std::unique_ptr<KitTree> tree;
        KitError error;
        ASSERT_EQ(kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error), kExceptionNone);
        for (const auto& e : entries)
            ASSERT_EQ(tree->Add(e.source.c_str(), e.name, 0, nullptr, error), kExceptionNone) << error.text;
        bool changed = false;
        int targetReads = 0;
        dynamic_cast<IsoTree&>(*tree).SetFileReader([&](int fd, void* buffer, std::size_t bytes) -> ssize_t {
            struct stat info {};
            ::fstat(fd, &info);
            const bool ofTarget = info.st_ino == targetInfo.st_ino;
            if (ofTarget) ++targetReads;
            if (!changed && c.change == Change::Cut && ofTarget) {
                changed = true;
                EXPECT_EQ(::truncate(target.c_str(), 100'000), 0);
            } else if (!changed && c.change == Change::Grown && ofTarget) {
                changed = true;
                std::ofstream(target, std::ios::binary | std::ios::app) << std::string(5000, 'g');
            } else if (!changed && c.change == Change::SmallGrownAfterItsRead && ofTarget) {
                changed = true;
                const ssize_t got = ::read(fd, buffer, bytes);
                std::ofstream(target, std::ios::binary | std::ios::app) << std::string(10, 'g');
                return got;
            } else if (!changed && c.change == Change::Renamed) {
                changed = true;
                for (const auto& e : entries) {
                    struct stat other {};
                    if (::stat(e.source.c_str(), &other) == 0 && other.st_ino != info.st_ino) {
                        target = e.source;
                        targetInfo = other;
                        break;
                    }
                }
                const std::string replacement = (root / "replacement").string();
                std::ofstream(replacement, std::ios::binary) << std::string(targetInfo.st_size, 'r');
                EXPECT_EQ(::rename(replacement.c_str(), target.c_str()), 0);
            } else if (c.change == Change::ReadError && ofTarget && targetReads == 2) {
                changed = true;
                errno = EIO;
                return -1;
            }
            return ::read(fd, buffer, bytes);
        });
        IsoImage* referenceTree = c.change == Change::None ? ReferenceTree(entries) : nullptr;
        ASSERT_EQ(tree->BuildImage(0, 2, false, "SAME", "", "", error), kExceptionNone) << error.text;
        const auto disc = root / "disc.iso";
        std::unique_ptr<KitDrive> drive;
        ASSERT_EQ(kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error),
                  kExceptionNone);
        const auto written =
            drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error);
        if (c.change == Change::None) {
            ASSERT_EQ(written, kExceptionNone) << error.text;
            const auto ours = Bytes(disc);
            const auto reference = ReadAll(ReferenceImage(referenceTree));
            ASSERT_GT(reference.size(), 1u << 20);
            EXPECT_TRUE(ours == reference) << "the image differs from the image library's own";
            continue;
        }
        EXPECT_TRUE(changed) << "the change was not made";
        EXPECT_EQ(written, kExceptionSourceChanged) << error.text;
        EXPECT_THAT(error.text, ::testing::EndsWith("changed while it was burned: " + target));
        EXPECT_THAT(error.text, ::testing::HasSubstr(c.said));
    }
}

}  // namespace
}  // namespace brisquel::burnkit
