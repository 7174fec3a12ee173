// Burns with the Linux kit on libburn pseudo-drives ("stdio:" files).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "common/Clock.h"
#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioMedia.h"
#include "tests/support/CdWav.h"
#include "tests/support/SharedMappingWriter.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

namespace fs = std::filesystem;

class RealBurnTest : public ::testing::Test {
protected:
    RealBurnTest() : frame(unitLock, 0, 0) {
        EXPECT_TRUE(kit.Start());
        BurnerEnvironment environment;
        environment.kit = &kit;
        environment.log = [this](int, std::string_view text) {
            std::lock_guard lock(logMutex);
            log.emplace_back(text);
        };
        burner = std::make_unique<CDVDBurnerGrabber>(environment, frame);
        burner->InitHandler(0, 0);
        frame.Install(MakeDiscCallback<&RealBurnTest::OnDisc>(*this), 0);
    }

    std::uint32_t OnDisc(std::int32_t, std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t,
                         std::uintptr_t) {
        if (kind == DiscEventKind::FillDataTree) return FillTree(code);
        if (kind == DiscEventKind::WriteProgress) ++writeProgress;
        // The write's last report comes once its data is on the disc, before the check.
        if (kind == DiscEventKind::WriteProgress && code == 100 && flipOffset && !flipped) Flip();
        return 1;
    }

    // Nested folders of tiny files, a name only Joliet keeps, and one duplicate name.
    std::uint32_t FillTree(std::uint32_t start) {
        std::uintptr_t top = 0;
        if (!burner->TreeAdd(nullptr, "Data", 0, &top)) return 0;
        for (int f = 0; f < kFolders; ++f) {
            std::uintptr_t folder = 0;
            if (!burner->TreeAdd(nullptr, "Folder " + std::to_string(f), top, &folder)) return 0;
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const auto source = SourceFile(i % 50).string();
                if (!burner->TreeAdd(source.c_str(), "A rather long file name " + std::to_string(i) + ".txt",
                                     folder, nullptr)) {
                    return 0;
                }
            }
        }
        const auto readme = (sources / "f0.txt").string();
        if (!burner->TreeAdd(readme.c_str(), "readme.txt", 0, nullptr)) return 0;
        if (!burner->TreeAdd(readme.c_str(), "readme.txt", 0, nullptr)) return 0;
        return burner->TreeBuildImage("BURNTEST", "Brisquel", "Tests", start) ? 1 : 0;
    }

    std::filesystem::path SourceFile(int i) const {
        std::string name = "f";
        name.append(std::to_string(i)).append(".txt");
        return sources / name;
    }

    void Flip() {
        std::fstream f(root / "disc.iso", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(flipOffset));
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(c ^ 0x5A);
        f.seekp(static_cast<std::streamoff>(flipOffset));
        f.write(&c, 1);
        flipped = true;
    }

    void SetUp() override {
        std::filesystem::create_directories(sources);
        for (int i = 0; i < 50; ++i) {
            std::ofstream(SourceFile(i))
                << "file " << i << std::string(static_cast<std::size_t>(i) * 37, 'z');
        }
    }

    bool Logged(std::string_view prefix) const {
        std::lock_guard lock(logMutex);
        for (const auto& line : log) {
            if (line.starts_with(prefix)) return true;
        }
        return false;
    }

    bool CreateOn(const std::string& device) {
        record.deviceName = device;
        burner->SetDriveRecord(0, &record);
        return burner->Create(4, 0);
    }

    static constexpr int kFolders = 20;
    static constexpr int kFilesPerFolder = 100;

    brisquel::test::TempRoot root;
    std::filesystem::path sources = root / "sources";
    std::recursive_mutex unitLock;
    DiscWorkerFrame frame;
    brisquel::burnkit::LinuxBurnKit kit;
    DriveRecord record;
    mutable std::mutex logMutex;
    std::vector<std::string> log;
    int writeProgress = 0;
    std::uint64_t flipOffset = 0;
    bool flipped = false;
    std::unique_ptr<CDVDBurnerGrabber> burner;
};

TEST_F(RealBurnTest, TreeIsWrittenReadBackAndVerified) {
    const auto disc = root / "disc.iso";
    ASSERT_TRUE(CreateOn("stdio:" + disc.string()));
    burner->InitTree(0, 1, 1, 0);
    EXPECT_EQ(burner->BurnFromTree(false, false, false, true, false, 1, 5), 0u);
    EXPECT_TRUE(Logged("Finished VerifyTree"));
    EXPECT_GT(writeProgress, 0);
    // Files of one source share their data on the disc; the directories hold 2000 names.
    EXPECT_GT(std::filesystem::file_size(disc), 200u * 2048);

    DiscInfo info;
    burner->GetDiscInfo(info);
    EXPECT_EQ(info.hasData, 1);
    EXPECT_EQ(info.label, "BURNTEST");
    EXPECT_EQ(info.sizeBytes % 2048, 0u);
    EXPECT_LE(info.sizeBytes, std::filesystem::file_size(disc));
    EXPECT_EQ(info.trackCount, 1);

    // The renamed duplicate is on the disc under its Joliet name.
    std::ifstream in(disc, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string wide = u"readme_";
    std::string utf16be;
    for (const char16_t c : wide) {
        utf16be.push_back(static_cast<char>(c >> 8));
        utf16be.push_back(static_cast<char>(c & 0xFF));
    }
    EXPECT_NE(bytes.find(utf16be), std::string::npos);
}

TEST_F(RealBurnTest, FlippedByteFailsVerificationWithTheLastBlock) {
    const auto disc = root / "disc.iso";
    ASSERT_TRUE(CreateOn("stdio:" + disc.string()));
    burner->InitTree(0, 1, 1, 0);
    // The byte flips between the write and the verification.
    flipOffset = 40 * 2048 + 7;
    EXPECT_EQ(burner->BurnFromTree(false, false, false, true, false, 1, 5), 0xF0000u);
    EXPECT_TRUE(flipped);
    EXPECT_TRUE(Logged("Last LBA read: 31"));
    EXPECT_FALSE(Logged("Finished VerifyTree"));
}

TEST_F(RealBurnTest, SecondTreeIsAppendedAndVerifiedAsTheLastTrack) {
    const auto disc = root / "multi.iso";
    ASSERT_TRUE(CreateOn("stdio:" + disc.string()));
    burner->InitTree(0, 1, 1, 0);
    ASSERT_EQ(burner->BurnFromTree(false, false, true, true, false, 1, 5), 0u);
    const auto firstSize = fs::file_size(disc);
    log.clear();
    ASSERT_EQ(burner->BurnFromTree(false, false, true, true, false, 1, 5), 0u);
    EXPECT_TRUE(Logged("Finished VerifyTree"));
    EXPECT_GT(fs::file_size(disc), firstSize);
    DiscInfo info;
    burner->GetDiscInfo(info);
    EXPECT_EQ(info.trackCount, 2);
    EXPECT_EQ(info.label, "BURNTEST");
}

TEST_F(RealBurnTest, FileTracksAreWrittenAndVerified) {
    const auto disc = root / "files.img";
    ASSERT_TRUE(CreateOn("stdio:" + disc.string()));
    const auto first = SourceFile(10), second = SourceFile(40);
    burner->Tracks().SetTrackInfo(first.string(), 1, 1, 1, static_cast<std::uint32_t>(fs::file_size(first)),
                                  0);
    burner->Tracks().SetTrackInfo(second.string(), 1, 1, 2, static_cast<std::uint32_t>(fs::file_size(second)),
                                  0);
    EXPECT_EQ(burner->BurnFromFile(false, false, true, false, 0, 1, 5), 0u);
    EXPECT_TRUE(Logged("Finished TrackAtOnceFromFile"));
    EXPECT_TRUE(Logged("Finished VerifyFiles"));
    std::ifstream in(disc, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "file ");
}

using brisquel::test::WriteCdWav;

// The track table's files are taken as the run starts: an audio track or an image file changed
// before the first disc opens it is refused on that disc too, with the file named, instead of
// going onto every disc as it is now. A file the table no longer names when the run burns (a
// caller that fills the table for each disc) is held against nothing.
TEST_F(RealBurnTest, TrackFilesAreTakenAsTheRunStarts) {
    struct Kind {
        const char* name;
        const char* media;  // the blanks (audio goes onto a CD only); none: a rewritable DVD
        int mode;
        void (*make)(const fs::path& file);
    };
    const Kind kinds[] = {
        {"audio track", "cd-r", 0, [](const fs::path& file) { WriteCdWav(file, 4 * 44100); }},
        {"image file", nullptr, 1,
         [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(64 * 2048, 'i'); }},
    };
    enum class After { Nothing, SourceChanged, TableRefilled };
    const auto rewrite = [](const fs::path& file) {
        std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).seekp(100).put('X');
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    };
    for (const Kind& kind : kinds) {
        for (const After after : {After::Nothing, After::SourceChanged, After::TableRefilled}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(static_cast<int>(after)));
            const auto folder = root / kind.name / std::to_string(static_cast<int>(after));
            fs::create_directories(folder);
            if (kind.media) std::ofstream(folder / brisquel::burnkit::kStdioMediaFile) << kind.media << "\n";
            const auto source = folder / "source", other = folder / "other";
            kind.make(source);
            kind.make(other);
            const auto size = static_cast<std::uint32_t>(fs::file_size(source));
            record.writeModes[brisquel::burnkit::WriteMode::DiscAtOnceRaw] = 1;  // as the drive list shows
            ASSERT_TRUE(CreateOn("stdio:" + (folder / "disc.img").string()));    // a new run
            burner->Tracks().SetTrackInfo(source.string(), 1, kind.mode, 1, size, 0);
            burner->Tracks().SetTrackInfo("", 0, 0, 2, 0, 0);
            burner->TakeProjectSources();
            if (after == After::TableRefilled)
                burner->Tracks().SetTrackInfo(other.string(), 1, kind.mode, 1, size, 0);
            if (after != After::Nothing) rewrite(source);
            const std::uint32_t burned = burner->BurnFromFile(false, false, false, false, 0, 1, 5);
            const std::string changed =
                "The source (its modification time) changed since the job started: " + source.string();
            if (after == After::SourceChanged) {
                EXPECT_EQ(burned, BurnerCode::ReadFilesFailed);
                EXPECT_TRUE(Logged(changed));
            } else {
                EXPECT_EQ(burned, 0u);
                EXPECT_EQ(burner->SourcesChanged(), "");
            }
        }
    }
}

// A source written through a shared mapping after the run's first disc, no stat field moved:
// the next disc's burn reads other bytes than the first disc's and fails with the file named,
// as a source that cannot be read (every further blank's refusal), and the run's look before
// its next blank names the file as well. Without the write, the next disc is burned.
TEST_F(RealBurnTest, BytesOtherThanTheFirstDiscsFailTheDiscAndTheNextBlank) {
    struct Kind {
        const char* name;
        const char* media;
        std::uint64_t at;  // the byte written through the mapping
    };
    const Kind kinds[] = {
        {"data tree", nullptr, 3}, {"audio track", "cd-r", 44 + 8192}, {"image file", nullptr, 8192}};
    for (const Kind& kind : kinds) {
        for (const bool written : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (written ? ", written" : ", as it was"));
            const auto folder = root / kind.name / (written ? "written" : "same");
            fs::create_directories(folder);
            if (kind.media) std::ofstream(folder / brisquel::burnkit::kStdioMediaFile) << kind.media << "\n";
            const bool tree = kind.at == 3;
            fs::path source = folder / "source";
            if (tree)
                source = SourceFile(7);  // one of the tree's files
            else if (kind.media)
                WriteCdWav(source, 4 * 44100);
            else
                std::ofstream(source, std::ios::binary) << std::string(64 * 2048, 'i');
            const auto disc = folder / "disc.img";
            record.writeModes[brisquel::burnkit::WriteMode::DiscAtOnceRaw] = 1;  // as the drive list shows
            ASSERT_TRUE(CreateOn("stdio:" + disc.string()));                     // a new run
            const auto size = static_cast<std::uint32_t>(fs::file_size(source));
            burner->Tracks().SetTrackInfo(source.string(), 1, kind.media ? 0 : 1, 1, size, 0);
            burner->Tracks().SetTrackInfo("", 0, 0, 2, 0, 0);
            burner->InitTree(0, 1, 1, 0);
            const auto burn = [&] {
                return tree ? burner->BurnFromTree(false, false, false, false, false, 1, 5)
                            : burner->BurnFromFile(false, false, false, false, 0, 1, 5);
            };
            brisquel::test::SharedMappingWriter writer;
            ASSERT_TRUE(writer.Start(source, kind.at, 1));
            ASSERT_EQ(burn(), 0u);
            // The next blank, in the drive taken again as after a hold: the run goes on.
            fs::remove(disc);
            ASSERT_TRUE(burner->Create(4, 1));
            if (written) {
                struct stat before {};
                struct stat after {};
                ASSERT_EQ(::stat(source.c_str(), &before), 0);
                ASSERT_TRUE(writer.Write(kind.at, "Z"));
                ASSERT_EQ(::stat(source.c_str(), &after), 0);
                ASSERT_TRUE(brisquel::test::SameStatFields(before, after));
            }
            const std::uint32_t second = burn();
            if (!written) {
                EXPECT_EQ(second, 0u);
                EXPECT_EQ(burner->SourcesChanged(), "");
                continue;
            }
            EXPECT_EQ(second, BurnerCode::ReadFilesFailed);
            EXPECT_TRUE(
                Logged("The source (its bytes differ from the first disc's) changed while it was burned: " +
                       source.string()));
            EXPECT_EQ(burner->SourcesChanged(),
                      "The source (its bytes differ from the first disc's) changed since the job started: " +
                          source.string());
        }
    }
}

TEST_F(RealBurnTest, WritingToAFullDeviceLogsTheSystemError) {
    ASSERT_TRUE(CreateOn("stdio:/dev/full"));
    burner->InitTree(0, 1, 1, 0);
    EXPECT_EQ(burner->BurnFromTree(false, false, false, false, false, 1, 5), 0x20000u);
    EXPECT_TRUE(Logged("TrackAtOnce Failed."));
    EXPECT_TRUE(Logged("System Error(1c), No space left on device"));
}

}  // namespace
}  // namespace rondelinectrl::test
