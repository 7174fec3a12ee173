// Every disc of a run holds the bytes its first disc read: each kind of source (a data tree's
// small and large file, an image file, an audio track, a DVD-video file read by the image
// maker) burned twice with one record of the run's sources, the second time after a write through a shared
// mapping that moves no stat field, or after none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/LinuxBurnKit.h"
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
    // `file` its title set.
    void (*make)(const fs::path& file);
    Burned burned;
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
     Burned::InDvdVideoImage},
};

// Where the source of `kind` is made in `folder`.
fs::path SourceIn(const Kind& kind, const fs::path& folder) {
    return kind.burned == Burned::InDvdVideoImage ? folder / "VIDEO_TS" / "VTS_01_1.VOB" : folder / "source";
}

class HeldBytes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.Start()); }

    // One disc of the run: the source burned into a new pseudo-drive's disc in `folder`.
    std::int32_t Burn(const Kind& kind, const fs::path& source, const fs::path& folder, KitError& error) {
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

}  // namespace
}  // namespace brisquel::burnkit
