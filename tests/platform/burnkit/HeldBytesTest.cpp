// Every disc of a run holds the bytes its first disc read: each kind of source (a data tree's
// small and large file, an image file, an audio track, a DVD-video file read by the image
// maker, one whose name the image shortens) burned twice with one record of the run's sources,
// the second time after a write through a shared mapping that moves no stat field, or after
// none. And the first disc's read is one version of the file: a write during it fails that disc.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/burnkit/FirstRead.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/SourceCheck.h"
#include "platform/burnkit/SourceDigest.h"
#include "platform/burnkit/SourceIdentity.h"
#include "platform/burnkit/StdioMedia.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/support/CdWav.h"
#include "tests/support/SharedMappingWriter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

namespace fs = std::filesystem;

using brisquel::test::WriteCdWav;

enum class Burned { AsTreeFile, AsTrack, InDvdVideoImage };

struct Kind {
    const char* name;
    const char* media;  // the stdio drive's medium ("cd-r" for audio), or none
    std::uint64_t at;   // the byte written through the mapping
    // Makes the source: `file`, or (a DVD-video) the VIDEO_TS folder `file`'s folder holds,
    // `file` one of its files.
    void (*make)(const fs::path& file);
    Burned burned;
    const char* file = "source";  // the source, below the folder it is made in
};

const Kind kKinds[] = {
    {"small data file", nullptr, 100,
     [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(5000, 's'); },
     Burned::AsTreeFile},
    {"large data file", nullptr, 700 * 1024,
     [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string((1u << 20) + 3, 'l'); },
     Burned::AsTreeFile},
    {"image file", nullptr, 30 * 2048,
     [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(64 * 2048, 'i'); },
     Burned::AsTrack},
    {"audio track", "cd-r", 44 + 100 * 1024, [](const fs::path& file) { WriteCdWav(file, 4 * 44100); },
     Burned::AsTrack},
    {"DVD-video file", nullptr, 100 * 2048,
     [](const fs::path& file) { test::MakeVideoTsFolder(file.parent_path().parent_path(), 300); },
     Burned::InDvdVideoImage, "VIDEO_TS/VTS_01_1.VOB"},
    // ISO 9660 names it BONUS_EX.DAT: found by the name its UDF records keep.
    {"DVD-video file the image renames", nullptr, 9000,
     [](const fs::path& file) {
         test::MakeVideoTsFolder(file.parent_path().parent_path(), 30);
         std::ofstream(file, std::ios::binary) << std::string(20000, 'b');
     },
     Burned::InDvdVideoImage, "VIDEO_TS/Bonus_extra_long_name.dat"},
};

// Where the source of `kind` is made in `folder`.
fs::path SourceIn(const Kind& kind, const fs::path& folder) {
    return folder / kind.file;
}

class HeldBytes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.Start()); }

    // One disc of the run: the source burned into a new pseudo-drive's disc in `folder`. `during`,
    // when given, is called while the disc's read of the source is under way: for a data tree
    // after each of the reads of its file (with the bytes read so far), for a DVD-video once the
    // image maker has read the files, before the burn reads its image.
    std::int32_t Burn(const Kind& kind, const fs::path& source, const fs::path& folder, KitError& error,
                      const std::function<void(std::size_t)>& during = {}) {
        fs::create_directories(folder);
        if (kind.media) std::ofstream(folder / kStdioMediaFile) << kind.media << "\n";
        std::unique_ptr<KitDrive> drive;
        if (const auto created =
                kit.CreateDrive("stdio:" + (folder / "disc.img").string(), 4, nullptr, nullptr, drive, error))
            return created;
        drive->TakeSourcesInto(sources);
        if (kind.burned == Burned::InDvdVideoImage) {
            std::unique_ptr<KitTree> image;
            DvdVideoSource video{source.parent_path().string(), "HELD", "", "", sources, nullptr};
            if (const auto made = kit.CreateDvdVideo(video, image, error)) return made;
            if (during) during(0);
            return drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *image, false, false, 0, 1, 5, error);
        }
        if (kind.burned == Burned::AsTrack) {
            const WriteEntry entry{source.string(), nullptr};
            return drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1,
                                             5, error);
        }
        std::unique_ptr<KitTree> tree;
        if (const auto created = kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error)) return created;
        tree->TakeSourcesInto(sources);
        if (during) {
            auto read = std::make_shared<std::size_t>(0);
            dynamic_cast<IsoTree&>(*tree).SetFileReader(
                [during, read](int fd, void* buffer, std::size_t bytes) {
                    const ssize_t got = ::read(fd, buffer, bytes);
                    if (got > 0) during(*read += static_cast<std::size_t>(got));
                    return got;
                });
        }
        if (const auto added = tree->Add(source.c_str(), "source.bin", 0, nullptr, error)) return added;
        if (const auto built = tree->BuildImage(0, 2, false, "HELD", "", "", error)) return built;
        return drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error);
    }

    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    std::shared_ptr<JobSources> sources;
};

TEST_F(HeldBytes, ALaterDiscWhoseBytesDifferFailsWithTheFileNamed) {
    for (const Kind& kind : kKinds) {
        for (const bool written : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (written ? ", written" : ", as it was"));
            const fs::path folder = root / kind.name / (written ? "written" : "same");
            fs::create_directories(folder);
            const fs::path source = SourceIn(kind, folder);
            kind.make(source);
            sources = std::make_shared<JobSources>();
            // Another program holds the source mapped, its page dirty before the first disc.
            test::SharedMappingWriter writer;
            ASSERT_TRUE(writer.Start(source, kind.at, 1));
            KitError error;
            ASSERT_EQ(Burn(kind, source, folder / "disc-1", error), kExceptionNone) << error.text;
            if (written) {
                struct stat before {};
                struct stat after {};
                ASSERT_EQ(::stat(source.c_str(), &before), 0);
                ASSERT_TRUE(writer.Write(kind.at, "Z"));
                ASSERT_EQ(::stat(source.c_str(), &after), 0);
                ASSERT_TRUE(test::SameStatFields(before, after))
                    << "the kernel wrote the page back meanwhile";
            }
            const std::int32_t second = Burn(kind, source, folder / "disc-2", error);
            if (!written) {
                EXPECT_EQ(second, kExceptionNone) << error.text;
                EXPECT_EQ(sources->Recheck(), "");
                continue;
            }
            EXPECT_EQ(second, kExceptionSourceChanged);
            EXPECT_EQ(error.text,
                      "The source (its bytes differ from the first disc's) changed while it was burned: " +
                          source.string());
            // The run's look before its next blank refuses it as well.
            EXPECT_EQ(sources->Recheck(),
                      "The source (its bytes differ from the first disc's) changed since the job started: " +
                          source.string());
        }
    }
}

constexpr const char* kChangedAsRead = "its bytes changed while the first disc read them";

// A write through a shared mapping while the first disc reads the source, into a page already
// read and one not yet read (a data tree's large file), or after the read (a small file read
// whole, the image maker's read of a DVD-video file): the disc would hold bytes of two versions
// or of none the run keeps, so it fails with the file named, and the run's look before its
// next blank refuses the file in the same words. Nothing moved a stat field.
TEST_F(HeldBytes, AWriteDuringTheFirstDiscsReadFailsThatDisc) {
    struct Row {
        std::size_t kind;   // in kKinds
        std::size_t after;  // the write comes once this many bytes were read
        std::uint64_t read, unread;
    };
    const std::uint64_t large = (1u << 20) + 3;
    const Row rows[] = {
        {0, 5000, 100, 4000},
        {1, 256 * 1024, 100, large - 1},
        {4, 0, 100 * 2048, 200 * 2048},
        {5, 0, 100, 19000},
    };
    for (const Row& row : rows) {
        const Kind& kind = kKinds[row.kind];
        SCOPED_TRACE(kind.name);
        const fs::path folder = root / "during" / kind.name;
        fs::create_directories(folder);
        const fs::path source = SourceIn(kind, folder);
        kind.make(source);
        sources = std::make_shared<JobSources>();
        test::SharedMappingWriter writer;
        ASSERT_TRUE(writer.Start(source, 0, static_cast<std::size_t>(fs::file_size(source))));
        struct stat before {};
        ASSERT_EQ(::stat(source.c_str(), &before), 0);
        bool written = false;
        KitError error;
        const std::int32_t burned = Burn(kind, source, folder / "disc-1", error, [&](std::size_t read) {
            if (written || read < row.after) return;
            written = writer.Write(row.read, "Z") && writer.Write(row.unread, "Y");
        });
        ASSERT_TRUE(written);
        struct stat after {};
        ASSERT_EQ(::stat(source.c_str(), &after), 0);
        ASSERT_TRUE(test::SameStatFields(before, after)) << "the kernel wrote the page back meanwhile";
        EXPECT_EQ(burned, kExceptionSourceChanged);
        EXPECT_EQ(error.text, "The source (" + std::string(kChangedAsRead) +
                                  ") changed while it was burned: " + source.string());
        EXPECT_EQ(sources->Recheck(), "The source (" + std::string(kChangedAsRead) +
                                          ") changed since the job started: " + source.string());
    }
}

// An image file or a track read for the first disc: a write between its first bytes and its
// last fails the read's end, the bytes after the change never go out; read again with no
// write, the same bytes are the run's.
TEST_F(HeldBytes, AnImageWrittenBetweenItsFirstAndLastReadFailsTheFirstDisc) {
    const fs::path file = root / "image.iso";
    std::ofstream(file, std::ios::binary) << std::string(64 * 2048, 'i');
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "written" : "as it was");
        JobSources record;
        test::SharedMappingWriter writer;
        ASSERT_TRUE(writer.Start(file, 0, 64 * 2048));
        auto fault = std::make_shared<SourceFault>();
        KitError error;
        burn_source* source = CheckedFileSource(file.string(), 0, -1, fault, error, &record);
        ASSERT_NE(source, nullptr) << error.text;
        std::vector<unsigned char> buffer(32 * 2048);
        EXPECT_EQ(source->read(source, buffer.data(), static_cast<int>(buffer.size())), 32 * 2048);
        if (write) {
            ASSERT_TRUE(writer.Write(100, "Z"));
            ASSERT_TRUE(writer.Write(50 * 2048, "Y"));
        }
        const int last = source->read(source, buffer.data(), static_cast<int>(buffer.size()));
        burn_source_free(source);
        if (!write) {
            EXPECT_EQ(last, 32 * 2048);
            EXPECT_FALSE(fault->Found()) << fault->Message();
            EXPECT_TRUE(record.HasBytes(file.string(), 0, 64 * 2048));
            EXPECT_EQ(record.Recheck(), "");
            continue;
        }
        EXPECT_EQ(last, -1);
        EXPECT_EQ(fault->Message(), ChangedWhileBurned(kChangedAsRead, file.string()));
        EXPECT_FALSE(record.HasBytes(file.string(), 0, 64 * 2048)) << "no digest of two versions is kept";
        EXPECT_EQ(record.Recheck(), ChangedSinceTheJobStarted(kChangedAsRead, file.string()));
    }
}

// The hold of a read on its own: the first read of a piece is kept only when a second digest of
// the file agrees; one that does not is refused and keeps nothing; and once a file was refused
// so, no other disc's first read of it becomes the run's.
TEST(FirstRead, IsKeptOnlyWhenTheFileStillHoldsItsBytes) {
    brisquel::test::TempRoot root;
    const fs::path file = root / "a.bin";
    std::ofstream(file, std::ios::binary) << std::string(300 * 1024, 'a');  // read in two chunks
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string bytes(300 * 1024, 'a');
    const std::uint64_t digest = SourceDigest::Of(bytes.data(), bytes.size());
    const std::string path = file.string();

    JobSources kept;
    EXPECT_EQ(HoldRead(kept, fd, path, 0, bytes.size(), digest), "");
    EXPECT_TRUE(kept.HasBytes(path, 0, bytes.size()));
    EXPECT_EQ(HoldRead(kept, fd, path, 0, bytes.size(), digest ^ 1), kOtherBytes) << "a later disc's";

    JobSources torn;
    EXPECT_EQ(HoldRead(torn, fd, path, 0, bytes.size(), digest ^ 1), kBytesChangedAsRead);
    EXPECT_FALSE(torn.HasBytes(path, 0, bytes.size()));
    EXPECT_EQ(HoldRead(torn, fd, path, 0, bytes.size(), digest), kBytesChangedAsRead) << "another disc's";
    EXPECT_FALSE(torn.HasBytes(path, 0, bytes.size()));
    EXPECT_EQ(HoldRead(torn, path, 0, bytes.size(), digest), kBytesChangedAsRead) << "by its path";
    ::close(fd);
}

}  // namespace
}  // namespace brisquel::burnkit
