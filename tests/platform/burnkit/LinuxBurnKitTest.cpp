// The Linux kit on libburn pseudo-drives: the disc held in a file, writes, verification and
// the data tree's name clashes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/burnkit/DvdVideoFolder.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/LibburnWriter.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioMedia.h"
#include "platform/burnkit/StdioTray.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

struct Reports {
    std::vector<std::int32_t> numbers;
    std::uint32_t renames = 0;
    bool rename = true;
};

std::int32_t Record(std::int32_t number, void* context, void* first, void*) {
    auto* reports = static_cast<Reports*>(context);
    reports->numbers.push_back(number);
    if (number == KitCallbackNumber::NameClash && reports->rename) {
        auto* clash = static_cast<NameClashRecord*>(first);
        if (clash->joliet) {
            clash->SetJolietName(clash->JolietName() + u"-" +
                                 static_cast<char16_t>(u'0' + ++reports->renames));
        } else {
            clash->SetIsoName(clash->IsoName() + "_" + std::to_string(++reports->renames));
        }
        clash->action = NameClashRecord::kActionRenamed;
    }
    return 1;
}

// The start of a stand-in image tool's script: `out` is the argument after -o (the image to
// write), `last` the last argument (the folder to make it of).
constexpr const char* kFakeToolArguments =
    "#!/bin/sh\nout=\"\"\nprev=\"\"\nlast=\"\"\nfor a in \"$@\"; do\n"
    "  if [ \"$prev\" = \"-o\" ]; then out=\"$a\"; fi\n  prev=\"$a\"; last=\"$a\"\ndone\n";

class LinuxBurnKitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.Start()); }

    std::string MakeFile(const std::string& name, std::size_t bytes, char fill) {
        const auto path = root / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
        return path.string();
    }

    // A stand-in for the image tool: the shell script given, made executable.
    std::filesystem::path FakeImageTool(const std::string& script) {
        const auto program = root / "fake-genisoimage";
        std::ofstream(program) << script;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }

    std::unique_ptr<KitDrive> Drive(const std::string& name) {
        std::unique_ptr<KitDrive> drive;
        KitError error;
        EXPECT_EQ(kit.CreateDrive(name, 4, &Record, &reports, drive, error), kExceptionNone) << error.text;
        return drive;
    }

    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    Reports reports;
};

TEST_F(LinuxBurnKitTest, PseudoDriveDiscGrowsWithEachSession) {
    const auto disc = root / "disc.img";
    auto drive = Drive("stdio:" + disc.string());
    ASSERT_TRUE(drive);
    KitError error;
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscBlank);
    TrackInformation next;
    ASSERT_EQ(drive->GetTrackInformation(kNextWritableTrack, next, error), kExceptionNone);
    EXPECT_EQ(next.nextWritableAddress, 0u);
    EXPECT_GT(next.freeBlocks, 0u);

    const auto first = MakeFile("first.bin", 5000, 'a');
    const WriteEntry entry{first, nullptr};
    ASSERT_EQ(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone)
        << error.text;
    EXPECT_EQ(reports.numbers.front(), KitCallbackNumber::WriteStarted);
    EXPECT_EQ(reports.numbers.back(), KitCallbackNumber::WriteDone);

    const auto second = MakeFile("second.bin", 70000, 'b');
    ASSERT_EQ(drive->TrackAtOnceFromFile(second, false, false, true, 1, 5, error), kExceptionNone);
    ASSERT_EQ(drive->CloseSession(error), kExceptionNone) << error.text;

    TocInformation toc;
    ASSERT_EQ(drive->GetTOCInformation(toc, error), kExceptionNone);
    ASSERT_EQ(toc.tracks.size(), 2u);
    EXPECT_EQ(toc.tracks[0].startAddress, 0u);
    EXPECT_EQ(toc.tracks[1].startAddress, 16u);
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyFile(first, 0, last, 1, error), kExceptionNone) << error.text;
    EXPECT_EQ(drive->VerifyFile(second, 16, last, 1, error), kExceptionNone) << error.text;
    EXPECT_EQ(last, 16u + 34u);
    EXPECT_NE(drive->VerifyFile(second, 0, last, 1, error), kExceptionNone);
    EXPECT_EQ(last, 0u);

    std::array<std::uint8_t, 2048> block{};
    const std::uint8_t read10[10]{0x28, 0, 0, 0, 0, 16, 0, 0, 1};
    ASSERT_EQ(drive->ExecuteGeneric(read10, block, DataDirection::Read, error), kExceptionNone);
    EXPECT_EQ(block[0], 'b');
    // A block the disc does not hold is a read error, as a drive's: a copy gets no zeros for it.
    const std::uint8_t pastTheEnd[10]{0x28, 0, 0, 0, 0x10, 0, 0, 0, 1};
    EXPECT_EQ(drive->ExecuteGeneric(pastTheEnd, block, DataDirection::Read, error), kExceptionFailed);
    EXPECT_NE(error.text.find("Read failed at block"), std::string::npos) << error.text;
}

TEST(CdTextTest, TextsBecomeLatin1) {
    EXPECT_EQ(Latin1("Plain"), "Plain");
    EXPECT_EQ(Latin1("Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xB5!"), "Caf\xE9 ? ?!");
    EXPECT_EQ(Latin1("cut \xC3"), "cut ?");
}

TEST_F(LinuxBurnKitTest, WriteRightAfterAFailedOneIsWrittenNotReportedAsDone) {
    const auto file = MakeFile("data.bin", 100000, 'd');
    const WriteEntry entry{file, nullptr};
    KitError error;
    auto full = Drive("stdio:/dev/full");
    EXPECT_EQ(
        full->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionSystem);
    EXPECT_EQ(error.systemError, static_cast<std::uint32_t>(ENOSPC));
    // libburn still finishes the failed write in the background at this point.
    const auto disc = root / "after.img";
    auto drive = Drive("stdio:" + disc.string());
    ASSERT_EQ(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone)
        << error.text;
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyFile(file, 0, last, 1, error), kExceptionNone) << error.text;
}

TEST_F(LinuxBurnKitTest, TestWriteRunsWholeAndLeavesTheDiscBlank) {
    const auto medium = (root / "disc.iso").string();
    const auto file = MakeFile("track.bin", 300 * 1024, 'x');
    auto drive = Drive("stdio:" + medium);
    KitError error;
    ASSERT_EQ(drive->TrackAtOnceFromFile(file, false, true, false, 0, 0, error), kExceptionNone)
        << error.text;
    EXPECT_NE(std::find(reports.numbers.begin(), reports.numbers.end(), KitCallbackNumber::WriteDone),
              reports.numbers.end());
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscBlank);
    EXPECT_TRUE(!std::filesystem::exists(medium) || std::filesystem::file_size(medium) == 0);
    // Nothing was left waiting for the session's close either.
    ASSERT_EQ(drive->CloseSession(error), kExceptionNone);
    EXPECT_TRUE(!std::filesystem::exists(medium) || std::filesystem::file_size(medium) == 0);

    // The same test write on a disc too small for it fails as the real write would.
    kit.SetPseudoDriveCapacity(100);
    EXPECT_EQ(drive->TrackAtOnceFromFile(file, false, true, false, 0, 0, error), kExceptionFailed);
    EXPECT_EQ(error.text, "Not enough room on the disc: the session needs 150 blocks, 100 are free");
}

TEST_F(LinuxBurnKitTest, MissingFolderAndMissingFileAreRefused) {
    std::unique_ptr<KitDrive> drive;
    KitError error;
    EXPECT_NE(kit.CreateDrive("stdio:" + (root / "no/such/folder/disc").string(), 1, nullptr, nullptr, drive,
                              error),
              kExceptionNone);
    EXPECT_NE(kit.CreateDrive("/dev/no-such-drive", 1, nullptr, nullptr, drive, error), kExceptionNone);
    EXPECT_EQ(error.exception, kExceptionSystem);

    drive = Drive("stdio:" + (root / "disc.img").string());
    EXPECT_NE(drive->TrackAtOnceFromFile((root / "missing.wav").string(), false, false, false, 1, 5, error),
              kExceptionNone);
}

TEST_F(LinuxBurnKitTest, FileGoneBeforeTheImageIsBuiltIsNamedInTheError) {
    // The file itself removed, and the target of a link that was added.
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "link" : "file");
        std::unique_ptr<KitTree> tree;
        KitError error;
        ASSERT_EQ(kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error), kExceptionNone);
        const auto kept = MakeFile("kept.dat", 5000, 'k');
        const auto gone = MakeFile("gone.dat", 5000, 'g');
        const auto link = root / "link.dat";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(gone, link);
        ASSERT_EQ(tree->Add(kept.c_str(), "kept.dat", 0, nullptr, error), kExceptionNone);
        ASSERT_EQ(tree->Add(throughLink ? link.c_str() : gone.c_str(), "gone.dat", 0, nullptr, error),
                  kExceptionNone);
        std::filesystem::remove(gone);
        EXPECT_EQ(tree->BuildImage(0, tree->GetLevel(), false, "GONE", "", "", error), kExceptionFailed);
        EXPECT_NE(error.text.find("gone.dat"), std::string::npos) << error.text;
    }
}

// A pseudo-drive whose folder holds a tray file has a tray, as the virtual unit's burners do.
TEST_F(LinuxBurnKitTest, PseudoDriveWithATrayTakesDiscsThroughIt) {
    const auto folder = root / "burner";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(WriteStdioTray(folder, false));
    auto drive = Drive("stdio:" + (folder / "disc").string());
    ASSERT_TRUE(drive);
    KitError error;
    bool present = true, open = true;
    auto tray = [&] {
        EXPECT_EQ(drive->GetMediaTrayStatus(present, open, error), kExceptionNone) << error.text;
    };
    tray();
    EXPECT_FALSE(open);
    EXPECT_FALSE(present);
    EXPECT_NE(drive->TestUnitReady(error), kExceptionNone);
    EXPECT_NE(error.text.find("No disc"), std::string::npos) << error.text;
    EXPECT_EQ(drive->GetInsertedDiscType(), DiscType::None);

    ASSERT_EQ(drive->Eject(error), kExceptionNone) << error.text;
    EXPECT_EQ(ReadStdioTray(folder), true);
    tray();
    EXPECT_TRUE(open);
    std::ofstream(folder / "disc").close();  // the robot puts a blank into the open tray
    tray();
    EXPECT_FALSE(present);  // an open tray shows no disc
    ASSERT_EQ(drive->Load(error), kExceptionNone) << error.text;
    EXPECT_EQ(ReadStdioTray(folder), false);
    tray();
    EXPECT_FALSE(open);
    EXPECT_TRUE(present);
    EXPECT_EQ(drive->TestUnitReady(error), kExceptionNone) << error.text;
    EXPECT_EQ(drive->GetInsertedDiscType(), DiscType::DvdPlusRw);
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscBlank);

    const auto data = MakeFile("data.bin", 6000, 'd');
    const WriteEntry entry{data, nullptr};
    ASSERT_EQ(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone)
        << error.text;
    std::ifstream burned(folder / "disc", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(burned), {}};
    ASSERT_GE(bytes.size(), 6000u);
    EXPECT_EQ(bytes.substr(0, 6000), std::string(6000, 'd'));
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscComplete);

    // The burned disc leaves; a new blank comes in and reads as blank, not as the last disc.
    ASSERT_EQ(drive->Eject(error), kExceptionNone);
    std::filesystem::rename(folder / "disc", root / "burned.img");
    EXPECT_NE(drive->GetDiscInformation(info, error), kExceptionNone);
    std::ofstream(folder / "disc").close();
    ASSERT_EQ(drive->Load(error), kExceptionNone);
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscBlank);

    // A medium file without write permission is a write-protected disc, whoever runs the burn.
    std::filesystem::permissions(folder / "disc", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
    EXPECT_NE(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone);
    EXPECT_NE(error.text.find("write-protected"), std::string::npos) << error.text;
    EXPECT_EQ(std::filesystem::file_size(folder / "disc"), 0u);

    // An open tray refuses the burn as well.
    ASSERT_EQ(drive->Eject(error), kExceptionNone);
    EXPECT_NE(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone);
    EXPECT_NE(error.text.find("tray"), std::string::npos) << error.text;
}

TEST_F(LinuxBurnKitTest, PseudoDriveWithoutATrayFileKeepsItsDiscIn) {
    auto drive = Drive("stdio:" + (root / "disc.img").string());
    KitError error;
    // It says at once that it has no tray, so nobody waits for one to open.
    ASSERT_EQ(drive->Eject(error), kExceptionNotSupported);
    EXPECT_NE(error.text.find("has no tray"), std::string::npos) << error.text;
    bool present = false, open = true;
    ASSERT_EQ(drive->GetMediaTrayStatus(present, open, error), kExceptionNone);
    EXPECT_TRUE(present);
    EXPECT_FALSE(open);
    EXPECT_FALSE(std::filesystem::exists(root / kStdioTrayFile));
    EXPECT_EQ(drive->TestUnitReady(error), kExceptionNone);
}

// A pseudo-drive's discs are the kind its media file names (a unit stocked with CD-R blanks
// for audio discs); without one, or with a text that names no kind, a rewritable DVD. Its
// table of contents and CD-Text follow the kind.
TEST_F(LinuxBurnKitTest, PseudoDriveDiscsAreTheKindItsMediaFileNames) {
    struct Case {
        const char* text;  // nullptr: no media file
        std::int32_t type;
        bool cdText;
    };
    const Case cases[] = {{nullptr, DiscType::DvdPlusRw, false},  {"cd-r\n", DiscType::CdR, true},
                          {"cd-rw", DiscType::CdRw, true},        {"dvd-r", DiscType::DvdR, false},
                          {"dvd+r\n", DiscType::DvdPlusR, false}, {"floppy", DiscType::DvdPlusRw, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        std::filesystem::remove(root / kStdioMediaFile);
        if (c.text) std::ofstream(root / kStdioMediaFile) << c.text;
        auto drive = Drive("stdio:" + MakeFile("disc", 4096, 'x'));
        EXPECT_EQ(drive->GetInsertedDiscType(), c.type);
        EXPECT_EQ(drive->TakesCdText(), c.cdText);
        TocInformation toc;
        KitError error;
        ASSERT_EQ(drive->GetTOCInformation(toc, error), kExceptionNone) << error.text;
        EXPECT_EQ(toc.dvd, !c.cdText);
    }
}

TEST_F(LinuxBurnKitTest, TreeNameClashesGoThroughTheCallback) {
    for (const int joliet : {0, 1}) {
        std::unique_ptr<KitTree> tree;
        KitError error;
        ASSERT_EQ(kit.CreateTree(&Record, &reports, 1, 0, joliet, 0, tree, error), kExceptionNone);
        const auto file = MakeFile("x.txt", 100, 'x');
        std::uintptr_t folder = 0;
        ASSERT_EQ(tree->Add(nullptr, "Docs", 0, &folder, error), kExceptionNone) << error.text;
        EXPECT_EQ(tree->Add(file.c_str(), "Notes.txt", folder, nullptr, error), kExceptionNone) << error.text;
        reports.numbers.clear();
        EXPECT_EQ(tree->Add(file.c_str(), "Notes.txt", folder, nullptr, error), kExceptionNone) << error.text;
        EXPECT_EQ(reports.numbers, std::vector<std::int32_t>{KitCallbackNumber::NameClash});
        EXPECT_EQ(tree->Add(file.c_str(), "Notes.txt", 0, nullptr, error), kExceptionNone);

        reports.rename = false;
        EXPECT_NE(tree->Add(file.c_str(), "Notes.txt", folder, nullptr, error), kExceptionNone);
        reports.rename = true;

        ASSERT_EQ(tree->BuildImage(0, tree->GetLevel(), false, "LABEL", "", "", error), kExceptionNone);
        EXPECT_EQ(tree->GetLevel(), 2);
        EXPECT_EQ(tree->SizeBytes() % 2048, 0u);
        EXPECT_GT(tree->SizeBytes(), 16u * 2048);
    }
}

TEST_F(LinuxBurnKitTest, SortedNamesOfABigFolderAllReachTheDisc) {
    // Names arrive in the order a folder listing gives them; every file must be on the disc
    // with its own bytes, whatever order the tree hands them to the image library in.
    std::unique_ptr<KitTree> tree;
    KitError error;
    ASSERT_EQ(kit.CreateTree(&Record, &reports, 1, 0, 1, 0, tree, error), kExceptionNone);
    std::uintptr_t folder = 0, inner = 0;
    ASSERT_EQ(tree->Add(nullptr, "big", 0, &folder, error), kExceptionNone);
    ASSERT_EQ(tree->Add(nullptr, "inner", folder, &inner, error), kExceptionNone);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%03d.dat", i);
        names.push_back(name);
        const auto file = MakeFile(name, 100 + i, static_cast<char>('a' + i % 26));
        ASSERT_EQ(tree->Add(file.c_str(), name, i % 4 ? folder : inner, nullptr, error), kExceptionNone);
    }
    // A clash with a file not yet in the image is still found at once.
    reports.numbers.clear();
    const auto again = MakeFile("again.dat", 10, 'z');
    ASSERT_EQ(tree->Add(again.c_str(), "file001.dat", folder, nullptr, error), kExceptionNone);
    EXPECT_EQ(reports.numbers, std::vector<std::int32_t>{KitCallbackNumber::NameClash});
    // A handle that is no folder of this tree is refused, not followed.
    std::uintptr_t file = 0;
    ASSERT_EQ(tree->Add(again.c_str(), "plain.dat", 0, &file, error), kExceptionNone);
    EXPECT_EQ(tree->Add(again.c_str(), "below-a-file.dat", file, nullptr, error), kExceptionFailed);
    EXPECT_EQ(tree->Add(again.c_str(), "nowhere.dat", 12345, nullptr, error), kExceptionFailed);
    EXPECT_EQ(tree->Add((root / "missing.dat").c_str(), "missing.dat", 0, nullptr, error), kExceptionFailed);
    EXPECT_EQ(tree->Add(again.c_str(), "a/b", 0, nullptr, error), kExceptionFailed);

    ASSERT_EQ(tree->BuildImage(0, tree->GetLevel(), false, "BIG", "", "", error), kExceptionNone)
        << error.text;
    const auto disc = root / "big.iso";
    auto drive = Drive("stdio:" + disc.string());
    ASSERT_EQ(drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error),
              kExceptionNone)
        << error.text;
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyTree(*tree, 0, last, 1, error), kExceptionNone) << error.text;

    const auto out = root / "out";
    brisquel::process::ChildProcess xorriso;
    brisquel::process::StartInfo info;
    info.program = "/usr/bin/xorriso";
    info.arguments = {"-osirrox", "on", "-indev", disc.string(), "-extract", "/", out.string()};
    ASSERT_TRUE(xorriso.Start(info));
    ASSERT_TRUE(xorriso.Wait([](std::string_view) {}).Succeeded());
    for (int i = 0; i < 400; ++i) {
        const auto path = out / "big" / (i % 4 ? "" : "inner") / names[i];
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), 100u + i);
    }
    EXPECT_EQ(std::filesystem::file_size(out / "big" / "file001.dat-1"), 10u);
}

TEST_F(LinuxBurnKitTest, DvdVideoImageTakesEveryTextAsOneArgument) {
    // A stand-in for genisoimage that writes its arguments, one per line, into the image.
    const auto program =
        FakeImageTool(std::string(kFakeToolArguments) + "printf '%s\\n' \"$@\" > \"$out\"\n");
    LinuxBurnKit fakeTool(program, root.path());
    ASSERT_TRUE(fakeTool.Start());
    const auto folder = root / "my movie; $(touch hacked)";
    std::filesystem::create_directories(folder / "VIDEO_TS");
    std::unique_ptr<KitTree> image;
    KitError error;
    ASSERT_EQ(fakeTool.CreateDvdVideo({folder.string(), "LABEL `id`", "Pub lisher", "App"}, image, error),
              kExceptionNone)
        << error.text;
    std::vector<std::string> arguments;
    {
        std::ifstream in(dynamic_cast<ImageFileTree&>(*image).File());
        for (std::string line; std::getline(in, line);) arguments.push_back(line);
    }
    EXPECT_EQ(arguments.front(), "-dvd-video");
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "LABEL `id`"), arguments.end());
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "Pub lisher"), arguments.end());
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-follow-links"), arguments.end());
    EXPECT_FALSE(std::filesystem::exists(root / "hacked"));
    EXPECT_GT(image->SizeBytes(), 0u);
    const auto file = dynamic_cast<ImageFileTree&>(*image).File();
    // The image sits in a private folder of its own below the scratch folder, and so did the
    // disc's root the tool was given (gone once the image is made).
    const auto privateFolder = file.parent_path();
    EXPECT_EQ(arguments.back(), (privateFolder / "disc").string());
    EXPECT_FALSE(std::filesystem::exists(privateFolder / "disc"));
    EXPECT_EQ(privateFolder.parent_path(), root.path());
    struct stat info {};
    ASSERT_EQ(::lstat(privateFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    image.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

// The disc's root holds the VIDEO_TS folder, and the AUDIO_TS folder beside it when there is
// one, each a folder of links to their files, and nothing else that lies beside them.
TEST_F(LinuxBurnKitTest, DvdVideoImageRootHoldsOnlyVideoTsAndAudioTs) {
    // The stand-in lists the root it was given into the image: "ENTRY=TARGET" per entry below it.
    const auto program =
        FakeImageTool(std::string(kFakeToolArguments) +
                      "cd \"$last\" && find . -mindepth 1 | LC_ALL=C sort | while read -r e; do\n"
                      "  printf '%s=%s\\n' \"$e\" \"$(readlink \"$e\")\"\ndone > \"$out\"\n");
    LinuxBurnKit fakeTool(program, root.path());
    ASSERT_TRUE(fakeTool.Start());
    // A film kept in a busy folder: a note and another folder beside VIDEO_TS.
    const auto film = root / "Film";
    std::filesystem::create_directories(film / "VIDEO_TS");
    std::ofstream(film / "VIDEO_TS" / "VIDEO_TS.IFO") << "manager";
    std::filesystem::create_directories(film / "extras");
    std::ofstream(film / "notes_before_burning.txt") << "not for the disc";
    const auto lower = root / "lower";
    std::filesystem::create_directories(lower / "video_ts");
    std::filesystem::create_directories(lower / "audio_ts");
    std::ofstream(lower / "audio_ts" / "a.aob") << "audio";
    std::filesystem::create_directories(root / "VIDEO_TS_extra");
    const std::string filmRoot =
        "./VIDEO_TS=\n./VIDEO_TS/VIDEO_TS.IFO=" + (film / "VIDEO_TS" / "VIDEO_TS.IFO").string() + "\n";
    const std::string lowerRoot =
        "./AUDIO_TS=\n./AUDIO_TS/a.aob=" + (lower / "audio_ts" / "a.aob").string() + "\n./VIDEO_TS=\n";
    const struct {
        std::filesystem::path given;
        std::string listed;  // empty: refused
    } cases[] = {
        {film / "VIDEO_TS", filmRoot},                   // what the job panel asks for
        {(film / "VIDEO_TS").string() + "/", filmRoot},  // as a folder chooser gives it
        {(film / "VIDEO_TS").string() + "//", filmRoot},
        {film, filmRoot},  // job files written before name the folder above
        // Names compared without case; on the disc they are upper case.
        {lower / "video_ts", lowerRoot},
        {lower, lowerRoot},
        {root / "VIDEO_TS_extra", ""},  // only the exact name counts
        {film / "extras", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.string());
        std::unique_ptr<KitTree> image;
        KitError error;
        if (c.listed.empty()) {
            EXPECT_EQ(fakeTool.CreateDvdVideo({c.given.string(), "L", "", ""}, image, error),
                      kExceptionFailed);
            EXPECT_NE(error.text.find("There is no VIDEO_TS folder in " + c.given.string()),
                      std::string::npos)
                << error.text;
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_EQ(fakeTool.CreateDvdVideo({c.given.string(), "L", "", ""}, image, error), kExceptionNone)
            << error.text;
        std::ifstream in(dynamic_cast<ImageFileTree&>(*image).File());
        const std::string listed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(listed, c.listed);
    }
    // The sources are untouched when the images go.
    EXPECT_TRUE(std::filesystem::exists(film / "notes_before_burning.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(lower / "audio_ts"));
}

// A file of the VIDEO_TS folder cut while the image is made from it: the image is refused,
// the file named; it would hold whatever the tool read.
TEST_F(LinuxBurnKitTest, DvdVideoFileCutWhileTheImageIsMadeIsNamed) {
    // A stand-in that cuts the title set through the root it was given, then writes an image.
    const auto program = FakeImageTool(std::string(kFakeToolArguments) +
                                       ": > \"$last/VIDEO_TS/VTS_01_1.VOB\"\necho image > \"$out\"\n");
    LinuxBurnKit fakeTool(program, root.path());
    ASSERT_TRUE(fakeTool.Start());
    const auto videoTs = root / "movie" / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    std::ofstream(videoTs / "VIDEO_TS.IFO") << "manager";
    std::ofstream(videoTs / "VTS_01_1.VOB") << std::string(10000, 'v');
    std::unique_ptr<KitTree> image;
    KitError error;
    EXPECT_EQ(fakeTool.CreateDvdVideo({videoTs.string(), "MOVIE", "", ""}, image, error),
              kExceptionSourceChanged);
    EXPECT_EQ(error.text, "The source (size 10000 bytes, now 0) changed while it was burned: " +
                              (videoTs / "VTS_01_1.VOB").string());
    EXPECT_FALSE(image);
}

// The tool leaves out a file it cannot read, says so and ends with success: the image is
// refused all the same, the tool's words kept with the file named by its own path. What it
// writes beside an image it made is kept too.
TEST_F(LinuxBurnKitTest, DvdVideoFileTheToolLeftOutFailsTheImage) {
    const auto leaveOut = root / "leave-out";
    const auto program = FakeImageTool(
        std::string(kFakeToolArguments) +
        "echo 'Setting input-charset to UTF-8 from locale.' >&2\n"
        "if [ -e '" +
        leaveOut.string() +
        "' ]; then\n"
        "  echo \"genisoimage: Permission denied. File $last/VIDEO_TS/VTS_01_1.VOB is not readable - "
        "ignoring\" >&2\n"
        "fi\necho image > \"$out\"\n");
    LinuxBurnKit fakeTool(program, root.path());
    ASSERT_TRUE(fakeTool.Start());
    const auto videoTs = root / "movie" / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    std::ofstream(videoTs / "VTS_01_1.VOB") << "film";
    std::unique_ptr<KitTree> image;
    KitError error;
    EXPECT_EQ(fakeTool.CreateDvdVideo({videoTs.string(), "MOVIE", "", ""}, image, error), kExceptionNone);
    EXPECT_EQ(error.text, "genisoimage wrote: Setting input-charset to UTF-8 from locale.");
    EXPECT_TRUE(image);

    std::ofstream(leaveOut).close();
    image.reset();
    error = {};
    EXPECT_EQ(fakeTool.CreateDvdVideo({videoTs.string(), "MOVIE", "", ""}, image, error), kExceptionFailed);
    EXPECT_EQ(error.text, "genisoimage left a file out of the image: genisoimage: Permission denied. File " +
                              (videoTs / "VTS_01_1.VOB").string() +
                              " is not readable - ignoring | Setting input-charset to UTF-8 from locale.");
    EXPECT_FALSE(image);
}

// With the run's record the image holds exactly the files it names: one put into the folder
// since is not given to the tool; one of them gone, or an entry the tool could not burn,
// refuses the image before the tool runs.
TEST_F(LinuxBurnKitTest, DvdVideoImageIsMadeOfTheRecordedFilesAlone) {
    // The stand-in lists the files it was given into the image, and notes that it ran.
    const auto ran = root / "ran";
    const auto program = FakeImageTool(std::string(kFakeToolArguments) + "touch '" + ran.string() +
                                       "'\n"
                                       "cd \"$last\" && find . -type l | LC_ALL=C sort > \"$out\"\n");
    LinuxBurnKit fakeTool(program, root.path());
    ASSERT_TRUE(fakeTool.Start());
    const auto videoTs = root / "movie" / "VIDEO_TS";
    std::filesystem::create_directories(videoTs);
    std::ofstream(videoTs / "VIDEO_TS.IFO") << "manager";
    std::ofstream(videoTs / "VTS_01_1.VOB") << "film";
    const auto folders = FindDvdVideoFolders(videoTs);
    ASSERT_TRUE(folders);
    auto record = std::make_shared<DvdVideoRecord>();
    record->folders = *folders;
    for (const DvdVideoFile& file : ListDvdVideoFiles(*folders).files) record->files.push_back(file.path);
    const auto make = [&](KitError& error) {
        std::filesystem::remove(ran);
        std::unique_ptr<KitTree> image;
        DvdVideoSource source{videoTs.string(), "MOVIE", "", ""};
        source.record = record;
        const auto result = fakeTool.CreateDvdVideo(source, image, error);
        EXPECT_EQ(result == kExceptionNone, image != nullptr);
        std::string listed;
        if (image) {
            std::ifstream in(dynamic_cast<ImageFileTree&>(*image).File());
            listed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return std::pair(result, listed);
    };

    std::ofstream(videoTs / "VTS_01_2.VOB") << "put there after the run started";
    KitError error;
    EXPECT_EQ(make(error),
              std::pair(kExceptionNone, std::string("./VIDEO_TS/VIDEO_TS.IFO\n./VIDEO_TS/VTS_01_1.VOB\n")))
        << error.text;

    std::filesystem::remove(videoTs / "VTS_01_2.VOB");
    ASSERT_EQ(::mkfifo((videoTs / "VTS_01_2.VOB").c_str(), 0600), 0);
    error = {};
    EXPECT_EQ(make(error).first, kExceptionFailed);
    EXPECT_EQ(error.text, (videoTs / "VTS_01_2.VOB").string() + " is not a regular file");
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the tool ran";
    std::filesystem::remove(videoTs / "VTS_01_2.VOB");

    std::filesystem::remove(videoTs / "VTS_01_1.VOB");
    error = {};
    EXPECT_EQ(make(error).first, kExceptionSourceChanged);
    EXPECT_EQ(error.text, "The source (it cannot be found) changed since the job started: " +
                              (videoTs / "VTS_01_1.VOB").string());
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the tool ran";
}

TEST_F(LinuxBurnKitTest, DvdVideoFailureCarriesTheToolsMessage) {
    std::unique_ptr<KitTree> image;
    KitError error;
    LinuxBurnKit inRoot("/usr/bin/genisoimage", root.path());
    ASSERT_TRUE(inRoot.Start());
    // A VIDEO_TS folder without the video manager: the tool refuses it.
    std::filesystem::create_directories(root / "nothing" / "VIDEO_TS");
    EXPECT_EQ(inRoot.CreateDvdVideo({(root / "nothing").string(), "X", "", ""}, image, error),
              kExceptionFailed);
    EXPECT_NE(error.text.find("genisoimage failed"), std::string::npos);
    EXPECT_FALSE(image);
    // Nothing of the failed image stays behind in the scratch folder.
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("dvdvideo-", 0), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace brisquel::burnkit
