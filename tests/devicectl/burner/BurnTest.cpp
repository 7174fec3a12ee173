/*
 * Runs whole burns of CDVDBurnerGrabber against a scripted burn kit and checks the writes, events,
 * log lines and result codes. A test describes the disc through kit.Script(), fills the track
 * table or answers the FillDataTree event by building an image, starts a burn, then reads
 * kit.Calls(), the recorder and the log. Script, calls and log last for the whole test, and a burn
 * changes the scripted disc. A test with several burns therefore puts back the disc state its next
 * burn depends on.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/burnkit/WavFormat.h"

#include "BurnerFixture.h"
#include "devicectl/exports/BurnerResultText.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

namespace kit = brisquel::burnkit;

class BurnTest : public BurnerFixture {
protected:
    // A fatal failure here keeps the test body from running on a burner that was not created.
    void SetUp() override { ASSERT_TRUE(burner->Create(4, 0)); }

    // A ".wav" file is CD audio of at least the 4 seconds a CD track plays; any other file
    // holds the bytes given.
    std::string MakeFile(const std::string& name, std::size_t bytes) {
        const auto path = root / name;
        std::ofstream out(path, std::ios::binary);
        if (name.ends_with(".wav")) {
            // Small sizes are raised for audio: MakeFile("a.wav", 10) writes a 44-byte header and
            // 705600 bytes of samples. The size in the track table is given separately and may
            // differ from the file's.
            bytes = std::max<std::size_t>(bytes, kShortestTrack);
            const auto header = kit::CdAudioWavHeader(static_cast<std::uint32_t>(bytes));
            out.write(reinterpret_cast<const char*>(header.data()), header.size());
        }
        out << std::string(bytes, 'x');
        return path.string();
    }
    // A CD plays 75 sectors of 2352 bytes a second, so 4 seconds are 300 sectors or 705600 bytes.
    static constexpr std::size_t kShortestTrack = 300 * 2352;

    // The kit's write and close calls in the order they were made; calibration, CD-Text, speed and
    // verification calls are left out. Longer names such as DiscAtOncePQFromFile match by their
    // beginning, and no prefix begins another, so a call is listed once.
    std::vector<std::string> WriteCalls() const {
        std::vector<std::string> out;
        for (const auto& call : kit.Calls()) {
            for (const char* prefix : {"DiscAtOnce", "SessionAtOnce", "TrackAtOnce", "CloseSession"}) {
                if (call.starts_with(prefix)) out.push_back(call);
            }
        }
        return out;
    }

    // Index of the first event of the kind at or after from; events.size() when none.
    static std::size_t Find(const std::vector<Event>& events, std::uint32_t kind, std::size_t from = 0) {
        for (std::size_t i = from; i < events.size(); ++i) {
            if (events[i].kind == kind) return i;
        }
        return events.size();
    }

    brisquel::test::TempRoot root;
};

TEST_F(BurnTest, ThreeAudioTracksOnABlankCdGoDiscAtOnceWithCdText) {
    // A row gives file, session, mode and size; mode 0 is audio and 1 is data.
    SetTracks({{MakeFile("a.wav", 4000), 1, 0, 4000},
               {MakeFile("b.wav", 4000), 1, 0, 4000},
               {MakeFile("c.wav", 4000), 1, 0, 4000}});
    // Index 0 is the text of the disc itself, which has to reach the kit as item 0, ahead of the
    // items of tracks 1 to 3.
    burner->Tracks().SetCDTextArtist("disc artist", 0);
    burner->Tracks().SetCDTextTitle("disc title", 0);
    // The first three arguments are test write, leave open and verify after the burn; the tests
    // below turn them on one by one or together.
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0u);
    EXPECT_EQ(WriteCalls(), (std::vector<std::string>{"DiscAtOncePQFromFile(a.wav,b.wav,c.wav)"}));
    std::vector<std::string> cdText;
    for (const auto& call : kit.Calls()) {
        if (call.starts_with("SetCDTextItem")) cdText.push_back(call);
    }
    EXPECT_EQ(cdText, (std::vector<std::string>{
                          "SetCDTextItem(0,disc artist,disc title)", "SetCDTextItem(1,artist1,title1)",
                          "SetCDTextItem(2,artist2,title2)", "SetCDTextItem(3,artist3,title3)"}));
    // A disc-at-once write covers the three tracks in a single call, so there is no point at which
    // a separate track could be announced.
    EXPECT_FALSE(recorder.Has(DiscEventKind::TrackProgress));
    EXPECT_TRUE(kit.Called("SendOPC"));
    EXPECT_TRUE(recorder.Has(DiscEventKind::DiscFinished));
    EXPECT_TRUE(Logged("Starting DiscAtOncePQFromFile"));
    EXPECT_TRUE(Logged("Finished DiscAtOncePQFromFile"));
}

TEST_F(BurnTest, RawDiscAtOnceWhenTheDriveSupportsIt) {
    // The same kind of audio disc as before, but a drive that offers the raw mode gets the raw
    // call in place of the PQ one.
    record.writeModes[kit::WriteMode::DiscAtOnceRaw] = 1;
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}});
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0u);
    EXPECT_EQ(WriteCalls(), (std::vector<std::string>{"DiscAtOnceRawPWFromFile(a.wav)"}));
}

TEST_F(BurnTest, SessionsOneOneTwoAreWrittenInTwoSteps) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10},
               {MakeFile("b.wav", 10), 1, 0, 10},
               {MakeFile("c.wav", 10), 2, 0, 10}});
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0u);
    // The first session goes out in one call with both its tracks. The last session's track is
    // then written by itself, and one closing call without padding ends the disc.
    EXPECT_EQ(WriteCalls(),
              (std::vector<std::string>{"SessionAtOnce(a.wav,b.wav)", "TrackAtOnceFromFile(c.wav)",
                                        "CloseSession(padding=0)"}));
    const auto events = recorder.Events();
    const auto track = Find(events, DiscEventKind::TrackProgress);
    ASSERT_LT(track, events.size());
    // The event gives the number of tracks on the disc, 3, and then the current track, 3. Tracks 1
    // and 2 went out with their session and were not announced, yet they still count in the total.
    EXPECT_EQ(events[track], (Event{1, 6, 3, 3}));
    EXPECT_LT(Find(events, DiscEventKind::FinalizingDisc, track), events.size());
    // A burn that does not leave the disc open ends with the finalizing event, so the closing
    // event must be absent.
    EXPECT_EQ(Find(events, DiscEventKind::ClosingSession), events.size());
}

TEST_F(BurnTest, TrackAtOnceClosesTheSessionBetweenSessions) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10},
               {MakeFile("b.wav", 10), 1, 0, 10},
               {MakeFile("c.wav", 10), 2, 0, 10}});
    // Called directly, without the choice of write mode BurnFromFile makes, so the audio of
    // session 1 also goes out track by track.
    EXPECT_EQ(burner->TrackAtOnceFromFile(3, 1, false, false, 1, 5), 0u);
    EXPECT_EQ(WriteCalls(),
              (std::vector<std::string>{"TrackAtOnceFromFile(a.wav)", "TrackAtOnceFromFile(b.wav)",
                                        "CloseSession(padding=1)", "TrackAtOnceFromFile(c.wav)",
                                        "CloseSession(padding=0)"}));
    std::vector<std::uint32_t> kinds;
    for (const auto& e : recorder.Events()) kinds.push_back(e.kind);
    // Each track gives a 6 followed by four 2s. The 23 comes where session 1 is closed, after the
    // second track, and the 24 where the last session is closed.
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{6, 2, 2, 2, 2, 6, 2, 2, 2, 2, 23, 6, 2, 2, 2, 2, 24}));
    EXPECT_TRUE(Logged("Finished TrackAtOnceFromFile"));
}

TEST_F(BurnTest, TracksOfAnotherModeInTheFirstSessionAreNotDropped) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}, {MakeFile("b.iso", 10), 1, 1, 10}});
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0u);
    // The session-at-once call takes just the audio of session 1. The data track is in that
    // session too, so it has to follow as a write of its own or it would be missing from the disc.
    EXPECT_EQ(WriteCalls(), (std::vector<std::string>{"SessionAtOnce(a.wav)", "TrackAtOnceFromFile(b.iso)",
                                                      "CloseSession(padding=0)"}));
}

TEST_F(BurnTest, NonBlankDiscWithLeaveOpenWritesEveryTrackAtOnce) {
    // An address past 0 together with the appendable status describes a disc that already holds
    // data and is still open.
    kit.Script().nextWritable = 20000;
    kit.Script().discStatus = kit::kDiscAppendable;
    SetTracks({{MakeFile("a.iso", 10), 1, 1, 10},
               {MakeFile("b.iso", 10), 1, 1, 10},
               {MakeFile("c.iso", 10), 1, 1, 10}});
    EXPECT_EQ(burner->BurnFromFile(false, true, false, false, 0, 1, 5), 0u);
    EXPECT_EQ(WriteCalls(),
              (std::vector<std::string>{"TrackAtOnceFromFile(a.iso)", "TrackAtOnceFromFile(b.iso)",
                                        "TrackAtOnceFromFile(c.iso)", "CloseSession(padding=0)"}));
    EXPECT_EQ(recorder.OfKind(DiscEventKind::TrackProgress),
              (std::vector<Event>{{1, 6, 3, 1}, {1, 6, 3, 2}, {1, 6, 3, 3}}));
    // Leaving the disc open changes the event that goes with the last close: the session is
    // closed, but the disc is not finalized.
    EXPECT_TRUE(recorder.Has(DiscEventKind::ClosingSession));
    EXPECT_FALSE(recorder.Has(DiscEventKind::FinalizingDisc));
}

TEST_F(BurnTest, CapacityOneByteShortIsRefusedBeforeWriting) {
    kit.Script().freeBlocks = 10;
    // Ten free blocks hold 20480 bytes and the table asks for 20481, which needs an eleventh. The
    // file itself has 10 bytes, so it is the size in the table that counts for a data track.
    SetTracks({{MakeFile("a.iso", 10), 1, 1, 10 * 2048 + 1}});
    // The sixth value turns the capacity check on.
    burner->InitBurn(0, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0x150000u);
    EXPECT_TRUE(WriteCalls().empty());
    // The refusal comes before the calibration as well, since that already uses up part of a disc.
    EXPECT_FALSE(kit.Called("SendOPC"));

    SetTracks({{MakeFile("a.iso", 10), 1, 1, 10 * 2048}});
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0u);
}

TEST_F(BurnTest, TestWriteSkipsCalibrationClosingAndVerification) {
    kit.Script().nextWritable = 100;
    SetTracks({{MakeFile("a.iso", 10), 1, 1, 10}, {MakeFile("b.iso", 10), 2, 1, 10}});
    // Verification is asked for here along with the test write and must be skipped, since there is
    // nothing on the disc to compare.
    EXPECT_EQ(burner->BurnFromFile(true, false, true, false, 0, 1, 5), 0u);
    EXPECT_FALSE(kit.Called("SendOPC"));
    EXPECT_FALSE(kit.Called("CloseSession"));
    EXPECT_FALSE(kit.Called("VerifyFile"));
    EXPECT_FALSE(recorder.Has(DiscEventKind::ClosingSession));
    EXPECT_FALSE(recorder.Has(DiscEventKind::FinalizingDisc));
}

TEST_F(BurnTest, NoTracksAndFailedDiscReads) {
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0xC0000u);
    // The track table is still empty, yet the result changes: the disc is read before the table is
    // looked at, so a failed read outranks the missing tracks.
    kit.Script().faults["GetDiscInformation"] = kit::kExceptionFailed;
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0x80000u);
    // Assigning a new map also removes the earlier fault; otherwise the disc read would fail again
    // and the track read would not be reached.
    kit.Script().faults = {{"GetTrackInformation", kit::kExceptionFailed}};
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0xD0000u);
}

TEST_F(BurnTest, WriteFailureAndCancelResults) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}});
    kit.Script().faults["DiscAtOncePQFromFile"] = kit::kExceptionFailed;
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0x20000u);
    EXPECT_TRUE(Logged("DiscAtOnce Failed."));

    // Without this the next burn would end at the injected fault and never report the progress
    // that the cancel depends on.
    kit.Script().faults.clear();
    recorder.answer = [](const Event& e) {
        // Answering 0 to a progress report asks for a cancel. It is given halfway, so the write is
        // running by then and the kit itself has to be told to stop.
        return e.kind == DiscEventKind::WriteProgress && e.code == 50 ? 0u : 1u;
    };
    EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), 0x40000000u);
    EXPECT_TRUE(kit.Called("Cancel"));
}

TEST_F(BurnTest, VerifyFailureLogsTheLastBlock) {
    SetTracks({{MakeFile("a.iso", 5000), 1, 1, 5000}});
    kit.Script().faults["VerifyFile"] = kit::kExceptionFailed;
    EXPECT_EQ(burner->BurnFromFile(false, false, true, false, 0, 1, 5), 0xF0000u);
    EXPECT_TRUE(Logged("Starting VerifyFiles"));
    // 5000 bytes fill two blocks of 2048 and part of a third, which gives the 3 in the log.
    EXPECT_TRUE(Logged("Last LBA read: 3"));
}

TEST_F(BurnTest, TreeBurnFillsTheTreeFromEventEightyFive) {
    const auto file = MakeFile("readme.txt", 100);
    burner->InitTree(0, 1, 1, 0);
    // The tree is filled from inside the burn: the handler adds the entries and builds the image
    // before it returns, and its answer decides whether the burn goes on.
    recorder.answer = [&](const Event& e) -> std::uint32_t {
        if (e.kind != DiscEventKind::FillDataTree) return 1;
        // Receives the handle of the new folder, which the next two calls pass as their parent. A
        // null file name makes the entry a folder.
        std::uintptr_t folder = 0;
        EXPECT_TRUE(burner->TreeAdd(nullptr, "docs", 0, &folder));
        EXPECT_TRUE(burner->TreeAdd(file.c_str(), "readme.txt", folder, nullptr));
        // The same name in the same folder a second time, to bring about the clash.
        EXPECT_TRUE(burner->TreeAdd(file.c_str(), "readme.txt", folder, nullptr));
        EXPECT_TRUE(burner->TreeBuildImage("LABEL", "", "", e.code));
        return 1;
    };
    EXPECT_EQ(burner->BurnFromTree(false, false, false, true, false, 1, 5), 0u);
    // The clash went through the kit callback and came back renamed.
    EXPECT_TRUE(kit.Called("TreeAdd(readme_Sun_Dec_13_21_56_25_2026_"));
    // The 0 after the label is the start address, passed on from the event's code; the disc is
    // blank here.
    EXPECT_TRUE(kit.Called("TreeBuildImage(LABEL,0,2,0)"));
    EXPECT_EQ(WriteCalls(), (std::vector<std::string>{"DiscAtOncePQFromTree(tree)"}));
    EXPECT_TRUE(kit.Called("VerifyTree"));
}

// Only a disc that takes a further session is written: a closed disc, or an open one without
// room, is not blank and nothing is asked for or written; an open disc with room gets the tree
// made for its next writable address, and the verification reads that session.
struct DiscStateCase {
    const char* name;
    std::uint8_t status;
    std::uint32_t nextWritable;
    std::uint32_t freeBlocks;
    // 0 means that the disc is written; any other value is the refusal that both the tree burn and
    // the file burn must give.
    std::uint32_t result;
};

void PrintTo(const DiscStateCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the fixture of BurnTest and adds the row, so the file helpers and the Create in SetUp work
// here as well.
class BurnDiscState : public BurnTest, public ::testing::WithParamInterface<DiscStateCase> {};

TEST_P(BurnDiscState, TreeBurnWritesOnlyWhereASessionFits) {
    const auto& c = GetParam();
    kit.Script().discStatus = c.status;
    kit.Script().nextWritable = c.nextWritable;
    kit.Script().freeBlocks = c.freeBlocks;
    // Collects the start address of each request for a tree, which shows both whether the burn
    // asked and how often.
    std::vector<std::uint32_t> asked;
    recorder.answer = [&](const Event& e) -> std::uint32_t {
        if (e.kind != DiscEventKind::FillDataTree) return 1;
        asked.push_back(e.code);
        return burner->TreeBuildImage("LABEL", "", "", e.code) ? 1 : 0;
    };
    EXPECT_EQ(burner->BurnFromTree(false, false, false, true, false, 1, 5), c.result);
    if (c.result != 0) {
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(WriteCalls().empty());
        // The same disc is then tried with a ten-byte data track: the disc's state decides, not
        // the kind of burn.
        SetTracks({{MakeFile("a.iso", 10), 1, 1, 10}});
        EXPECT_EQ(burner->BurnFromFile(false, false, false, false, 0, 1, 5), c.result);
        EXPECT_TRUE(WriteCalls().empty());
        return;
    }
    // Comparing the whole list demands exactly one request, at the disc's next writable address of
    // 1024.
    EXPECT_EQ(asked, std::vector<std::uint32_t>{c.nextWritable});
    EXPECT_TRUE(kit.Called("TreeBuildImage(LABEL," + std::to_string(c.nextWritable) + ","));
    EXPECT_FALSE(WriteCalls().empty());
    EXPECT_TRUE(kit.Called("VerifyTree"));
}

// The status outweighs the free space reported: a complete disc with 5000 free blocks is refused
// just like one with none, while an appendable disc passes with 5000 blocks and fails with 0.
INSTANTIATE_TEST_SUITE_P(
    Burn, BurnDiscState,
    ::testing::Values(DiscStateCase{"closed", kit::kDiscComplete, 1024, 0, 0xD0000},
                      DiscStateCase{"closed_with_room_reported", kit::kDiscComplete, 1024, 5000, 0xD0000},
                      DiscStateCase{"open_and_full", kit::kDiscAppendable, 1024, 0, 0xD0000},
                      DiscStateCase{"open_with_room", kit::kDiscAppendable, 1024, 5000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BurnTest, TreeBurnWithoutAnAnswerFailsToReadFiles) {
    recorder.answer = [](const Event& e) { return e.kind == DiscEventKind::FillDataTree ? 0u : 1u; };
    EXPECT_EQ(burner->BurnFromTree(false, false, false, false, false, 1, 5), 0xE0000u);
    // An empty callback record leaves nobody to fill the tree, which has to end the same way as a
    // handler that answers 0.
    frame.Install(DiscCallbackRecord{}, 0);
    EXPECT_EQ(burner->BurnFromTree(false, false, false, false, false, 1, 5), 0xE0000u);
}

TEST_F(BurnTest, TreeCloseSetsPaddingBySize) {
    kit.Script().nextWritable = 5000;
    // The two sizes are 1 GiB, closed with padding, and 3 GiB, closed without it.
    for (const auto& [size, padding] : std::vector<std::pair<std::uint64_t, const char*>>{
             {0x40000000ull, "CloseSession(padding=1)"}, {3ull << 30, "CloseSession(padding=0)"}}) {
        kit.Script().treeSize = size;
        kit.Script().discStatus = kit::kDiscBlank;  // a new disc each time
        kit.ClearCalls();
        EXPECT_EQ(burner->BurnFromTree(false, false, false, false, false, 1, 5), 0u);
        EXPECT_TRUE(kit.Called(padding)) << size;
        // Checked after both sizes: a close without padding must not leave the kit's setting
        // switched off for later burns.
        EXPECT_TRUE(kit.GetDvdPadding());
    }
}

TEST_F(BurnTest, MixedBurnWhoseAudioSessionLeavesNoAddressIsBlank) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}});
    // A test write puts nothing on the disc, so after the audio session the next writable address
    // is still 0 and there is no place for the tree.
    EXPECT_EQ(burner->BurnMixed(true, false, false, 0, 1, 5), 0xB0000u);
    // With an address past 0 the disc is no longer blank, and the burn is refused with another
    // code, before any audio.
    kit.Script().nextWritable = 7;
    EXPECT_EQ(burner->BurnMixed(false, false, false, 0, 1, 5), 0xD0000u);
}

TEST_F(BurnTest, MixedBurnWritesAudioThenTheTreeAndVerifiesTheTree) {
    SetTracks({{MakeFile("a.wav", 5000), 1, 0, 5000}, {MakeFile("b.wav", 5000), 1, 0, 5000}});
    std::uint32_t treeStart = 0;
    recorder.answer = [&](const Event& e) -> std::uint32_t {
        if (e.kind != DiscEventKind::FillDataTree) return 1;
        // A later request overwrites an earlier one, so the address kept is that of the last image
        // made.
        treeStart = e.code;
        return burner->TreeBuildImage("MIXED", "", "", e.code) ? 1 : 0;
    };
    EXPECT_EQ(burner->BurnMixed(false, true, false, 0, 1, 5), 0u);
    EXPECT_EQ(WriteCalls(),
              (std::vector<std::string>{"SessionAtOnce(a.wav,b.wav)", "TrackAtOnceFromTree(tree)",
                                        "CloseSession(padding=1)"}));
    // The tree follows the two tracks' blocks.
    const std::uint32_t start = 2 * ((kShortestTrack + 44 + 2047) / 2048);
    EXPECT_EQ(treeStart, start);
    EXPECT_TRUE(kit.Called("VerifyTree(" + std::to_string(start) + ")"));
    // One item for the disc and one for each of the two tracks.
    EXPECT_EQ(kit.CountCalls("SetCDTextItem"), 3u);
}

// A mixed CD's data goes into a second session: before a sector of audio is written, the
// disc must hold the audio, the gap between the sessions (lead-out, lead-in and pause: 11,400
// sectors) and the data track, at least the 300 sectors of a CD's shortest track.
TEST_F(BurnTest, MixedBurnCountsTheSecondSessionBeforeWriting) {
    // Writes just the header and then stretches the file, so an album of 79 minutes, about 836 MB
    // by its length, takes next to no room in the temporary folder.
    const auto sparseWav = [&](const std::string& name, std::uint32_t sectors) {
        const auto path = root / name;
        const auto header = kit::CdAudioWavHeader(sectors * 2352);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        std::filesystem::resize_file(path, header.size() + std::uint64_t{sectors} * 2352);
        return path.string();
    };
    constexpr std::uint32_t kFree = 359847;  // the fake's blank CD-R
    constexpr std::uint32_t kGap = 6750 + 4500 + 150;
    struct Case {
        const char* name;
        std::uint32_t audioSectors;
        std::uint64_t treeBytes;
        bool fits;
    };
    // The limits by number: 359847 free less 11400 for the gap leaves 348447 sectors. A tree of
    // 131 sectors counts as 300, so 348147 of audio just fits and 348148 does not. With 346447 of
    // audio, 2000 sectors of tree fit and 2001 do not. 79 minutes are 355500 sectors, too many
    // with the gap alone.
    const Case cases[] = {
        {"79:00 of audio and a small tree", 79 * 60 * 75, 131 * 2048, false},
        {"a small tree filled up to 300 sectors, 1 sector too many", kFree - kGap - 300 + 1, 131 * 2048,
         false},
        {"a small tree filled up to 300 sectors, just fits", kFree - kGap - 300, 131 * 2048, true},
        {"a large tree, 1 sector too many", kFree - kGap - 2000, 2001 * 2048, false},
        {"a large tree, just fits", kFree - kGap - 2000, 2000 * 2048, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table says 10 bytes on purpose: audio is counted by the samples in the file, so this
        // figure must not make a long album seem to fit.
        SetTracks({{sparseWav("album.wav", c.audioSectors), 1, 0, 10}});
        // A row that fits has written to the scripted disc, so status, address, free blocks and
        // contents are set back to a blank one before the next row.
        kit.Script().discStatus = kit::kDiscBlank;
        kit.Script().nextWritable = 0;
        kit.Script().freeBlocks = kFree;
        kit.Script().treeSize = c.treeBytes;
        kit.Script().toc.clear();
        kit.ClearCalls();
        std::vector<std::uint32_t> treeStarts;
        recorder.answer = [&](const Event& e) -> std::uint32_t {
            if (e.kind != DiscEventKind::FillDataTree) return 1;
            treeStarts.push_back(e.code);
            return burner->TreeBuildImage("MIXED", "", "", e.code) ? 1 : 0;
        };
        burner->InitBurn(0, 0, 0, 0, 0, 1, 0, 0);
        const std::uint32_t result = burner->BurnMixed(false, false, false, 0, 1, 5);
        // The tree is first made for its place past the gap, before any write.
        ASSERT_FALSE(treeStarts.empty());
        // The first request alone is compared, because a burn that fits can ask again for the
        // tree's real place once the audio is written.
        EXPECT_EQ(treeStarts.front(), c.audioSectors + kGap);
        if (c.fits) {
            const auto writes = WriteCalls();
            // The ASSERT protects front(), which must not be called on an empty list.
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.front(), "SessionAtOnce(album.wav)");
        } else {
            EXPECT_EQ(result, BurnerCode::CapacityTooSmall);
            EXPECT_EQ(WriteCalls(), std::vector<std::string>{});
        }
    }
    kit.Script().treeSize = 0;
}

TEST_F(BurnTest, MixedBurnTakesCdTextOnlyOntoACd) {
    const struct {
        std::int32_t discType;
        bool titles;
        // Three items are the disc and its two tracks; 0 means that no text reached the kit.
        std::size_t items;
        bool logged;
    } cases[] = {
        {kit::DiscType::CdR, true, 3, false},
        {kit::DiscType::CdRw, true, 3, false},
        {kit::DiscType::DvdPlusR, true, 0, true},    // burned all the same, without the titles
        {kit::DiscType::DvdPlusR, false, 3, false},  // nothing to leave out: the empty items pass
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.discType) + (c.titles ? " with titles" : " without titles"));
        kit.ClearCalls();
        {
            // The log is shared with other threads under this mutex. Emptying it keeps a line left
            // by an earlier row from satisfying the check of this one.
            std::lock_guard lock(logMutex);
            log.clear();
        }
        kit.Script().discType = c.discType;
        kit.Script().nextWritable = 0;  // a blank disc again
        kit.Script().toc.clear();
        SetTracks({{MakeFile("a.wav", 5000), 1, 0, 5000}, {MakeFile("b.wav", 5000), 1, 0, 5000}});
        // Indexes 0 to 2 are the disc and both tracks. A single text left in place would count as
        // something to leave out and bring the log line on the DVD row.
        if (!c.titles) {
            for (int track = 0; track <= 2; ++track) {
                burner->Tracks().SetCDTextArtist("", track);
                burner->Tracks().SetCDTextTitle("", track);
            }
        }
        burner->Tracks().SetCDTextTitle(c.titles ? "Album" : "", 0);
        recorder.answer = [&](const Event& e) -> std::uint32_t {
            if (e.kind != DiscEventKind::FillDataTree) return 1;
            return burner->TreeBuildImage("MIXED", "", "", e.code) ? 1 : 0;
        };
        EXPECT_EQ(burner->BurnMixed(false, false, false, 0, 1, 5), 0u);
        EXPECT_EQ(kit.CountCalls("SetCDTextItem"), c.items);
        EXPECT_EQ(Logged("CD-Text left out: the medium in the drive cannot hold it"), c.logged);
        // Checked on each row: a medium that cannot hold the titles costs the titles and not the
        // burn.
        EXPECT_TRUE(kit.Called("SessionAtOnce(a.wav,b.wav)"));
    }
}

// A write that asks for CD-ROM XA on a CD, from a kit that writes CD data in Mode 1 only,
// goes on and says in the log that the setting was not used; a kit that writes XA, a DVD or
// a write without XA leave no such line.
TEST_F(BurnTest, CdRomXaThatTheKitCannotWriteIsNamedInTheLog) {
    const std::string line = "CD-ROM XA left out: the data is written in Mode 1";
    const struct {
        const char* name;
        bool mixed;
        int xa;  // the tree's XA flag (a mixed disc's data session always asks for XA)
        bool kitWritesXa;
        std::int32_t discType;
        bool logged;
    } cases[] = {
        {"mixed_cd", true, 0, false, kit::DiscType::CdR, true},
        {"mixed_cd_xa_kit", true, 0, true, kit::DiscType::CdR, false},
        {"tree_cd_xa", false, 1, false, kit::DiscType::CdRw, true},
        {"tree_cd_plain", false, 0, false, kit::DiscType::CdR, false},
        {"tree_dvd_xa", false, 1, false, kit::DiscType::DvdPlusR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit.ClearCalls();
        {
            // Emptied for each row, since the line from "mixed_cd" would otherwise still be found
            // on the rows that must not log it.
            std::lock_guard lock(logMutex);
            log.clear();
        }
        kit.Script().discType = c.discType;
        kit.Script().writesCdRomXa = c.kitWritesXa;
        // Address, status and table of contents together make the disc blank again; the previous
        // row wrote to it.
        kit.Script().nextWritable = 0;
        kit.Script().discStatus = kit::kDiscBlank;
        kit.Script().toc.clear();
        burner->InitTree(c.xa, 0, 1, 0);
        recorder.answer = [&](const Event& e) -> std::uint32_t {
            if (e.kind != DiscEventKind::FillDataTree) return 1;
            return burner->TreeBuildImage("DATA", "", "", e.code) ? 1 : 0;
        };
        if (c.mixed) {
            SetTracks({{MakeFile("a.wav", 5000), 1, 0, 5000}});
            EXPECT_EQ(burner->BurnMixed(false, false, false, 0, 1, 5), 0u);
        } else {
            // The XA flag goes in twice, through InitTree above and as the first argument here, so
            // that the stored tree options and the burn agree.
            EXPECT_EQ(burner->BurnFromTree(c.xa != 0, false, false, false, false, 1, 5), 0u);
        }
        // The log line is a notice, not a refusal, so data must have been written on every row.
        EXPECT_FALSE(WriteCalls().empty());
        EXPECT_EQ(Logged(line), c.logged);
    }
}

TEST_F(BurnTest, SessionImageRefusesDvd) {
    kit.Script().dvd = true;
    EXPECT_EQ(burner->BurnMDS("image.mds", false, 0, 0), 0xA0000u);
    kit.Script().dvd = false;
    EXPECT_EQ(burner->BurnMDS("image.mds", false, 0, 0), 0u);
    // The list covers both calls and has one entry, which shows that the refused attempt on the
    // DVD wrote nothing.
    EXPECT_EQ(WriteCalls(), (std::vector<std::string>{"SessionAtOnceRawRawPW(image.mds)"}));
}

TEST_F(BurnTest, BurnWorkerLoadsBurnsEjectsAndReports) {
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}});
    // The first value asks for an eject after the burn.
    burner->InitBurn(1, 0, 0, 0, 0, 0, 0, 0);
    // The tray starts open, so the worker has to load the disc before it can burn; finding the
    // tray open again at the end then shows the eject.
    kit.Script().trayOpen = true;
    EXPECT_EQ(burner->StartWorker(Record(), 7, &CDVDBurnerGrabber::RunBurnFromFileThread),
              WorkerStart::Started);
    // The burn runs on a thread of its own; its result and events are complete only once it has
    // ended.
    frame.WaitForWorker();
    EXPECT_EQ(burner->GetLastRetVal(), 0u);
    EXPECT_TRUE(kit.Script().trayOpen);
    const auto events = recorder.Events();
    EXPECT_EQ(events[1].kind, DiscEventKind::WorkerBegins);
    // The order at the end matters to whoever listens: the worker first announces its end, and the
    // finished event is the very last one.
    EXPECT_EQ(events[events.size() - 2].kind, DiscEventKind::WorkerEnds);
    EXPECT_EQ(events.back().kind, DiscEventKind::WorkerFinished);
    EXPECT_FALSE(burner->BusyFlag());
}

// Audio tracks go onto a CD as CD audio, each at least 4 seconds long, and count against
// the disc by their samples: anything else is refused before a byte is written, naming why.
TEST_F(BurnTest, AudioTracksThatNoCdPlayerWouldPlayAreRefusedBeforeWriting) {
    // Exactly 300 sectors, the smallest track that is accepted, so the last row below also shows
    // that the limit is inclusive.
    const std::string good = MakeFile("good.wav", kShortestTrack);
    // The name does not end in ".wav", so MakeFile writes no header. At 800000 bytes the file is
    // longer than 4 seconds of samples, which leaves its format as the one reason to refuse it.
    const std::string notCd = MakeFile("studio.wav.raw", 800000);
    // One sample frame short of 4 seconds.
    const std::string tooShort = (root / "short.wav").string();
    {
        std::ofstream out(tooShort, std::ios::binary);
        const auto header = kit::CdAudioWavHeader(kShortestTrack - 4);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out << std::string(kShortestTrack - 4, 'x');
    }
    // 81 minutes of samples (a sparse file) given with a small size in the table.
    const std::string longAlbum = (root / "long.wav").string();
    {
        // 81 minutes are 364500 sectors, more than the 359847 of the blank disc. The byte count,
        // 857,304,000, still fits the 32 bits of the WAV header.
        const std::uint32_t bytes = 81u * 60 * 75 * 2352;
        std::ofstream out(longAlbum, std::ios::binary);
        const auto header = kit::CdAudioWavHeader(bytes);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.close();
        std::filesystem::resize_file(longAlbum, header.size() + bytes);
    }
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool dvd;
        std::uint32_t result;
        std::string logged;
    };
    const Case cases[] = {
        {"on a DVD", {good}, true, BurnerCode::ExpectedCd, ""},
        {"not CD audio",
         {good, notCd},
         false,
         BurnerCode::ReadFilesFailed,
         "Not CD audio (44.1 kHz, 16-bit stereo PCM): " + notCd},
        {"deleted since the project was checked",
         {good, (root / "deleted.wav").string()},
         false,
         BurnerCode::ReadFilesFailed,
         "Track file missing: " + (root / "deleted.wav").string()},
        {"shorter than 4 s",
         {tooShort},
         false,
         BurnerCode::ReadFilesFailed,
         "Track shorter than 4 seconds: " + tooShort},
        {"longer than the CD", {longAlbum}, false, BurnerCode::CapacityTooSmall, ""},
        {"4 s of CD audio", {good}, false, BurnerCode::Success, ""},
    };
    // The same rows run through both burns that write audio, so the rules cannot drift apart
    // between them.
    for (const bool mixed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mixed ? ", mixed" : ""));
            // Drops the names and texts of the previous row; rows have one or two tracks, and a
            // leftover second track would change the reason for the result.
            burner->Tracks().ClearNamesAndText();
            std::vector<std::tuple<std::string, int, int, std::uint64_t>> tracks;
            for (const auto& file : c.files) tracks.emplace_back(file, 1, 0, 10);
            SetTracks(tracks);
            kit.Script().dvd = c.dvd;
            kit.Script().discStatus = kit::kDiscBlank;
            kit.Script().nextWritable = 0;
            kit.ClearCalls();
            recorder.answer = [&](const Event& e) -> std::uint32_t {
                if (e.kind != DiscEventKind::FillDataTree) return 1;
                return burner->TreeBuildImage("MIXED", "", "", e.code) ? 1 : 0;
            };
            // Turns the capacity check on, which the row with the long album depends on.
            burner->InitBurn(0, 0, 0, 0, 0, 1, 0, 0);
            const std::uint32_t result = mixed ? burner->BurnMixed(false, false, false, 0, 1, 5)
                                               : burner->BurnFromFile(false, false, false, false, 0, 1, 5);
            EXPECT_EQ(result, c.result);
            // Even where a good track comes first in the table it must not be written: the tracks
            // are examined before the first write.
            if (c.result != BurnerCode::Success) {
                EXPECT_EQ(WriteCalls(), std::vector<std::string>{});
            }
            if (!c.logged.empty()) {
                EXPECT_TRUE(Logged(c.logged));
            }
        }
    }
    // The worker's end names the media the burn wants.
    EXPECT_EQ(BurnerResultText(BurnerCode::ExpectedCd), "Incorrect media type.  Expected CD-R/RW.");
}

// A refusal is judged by what it is about, burn by burn through a run: more data than a used,
// open disc has room for is that disc's; more than a blank holds, a track gone since the
// project was checked, a source that changed while it was burned and a DVD-video image on a
// CD are every blank's. A CD among blanks after a burned disc is a stray one, and the same
// refusal again ends the run.
TEST_F(BurnTest, RefusalsAreJudgedByWhatTheyAreAbout) {
    const std::string image = MakeFile("a.iso", 10);
    const std::string gone = (root / "gone.wav").string();
    using Work = std::uint32_t (CDVDBurnerGrabber::*)();
    const Work data = &CDVDBurnerGrabber::RunBurnFromFileThread;
    const Work video = &CDVDBurnerGrabber::RunBurnDVDVideoThread;
    // One disc of a run: the job, what the disc is like and the result expected.
    struct Burn {
        Work work;
        std::string file;
        bool appendable;
        std::uint32_t result;
        // 0 means that the refusal concerned this disc alone and the run can go on with another;
        // otherwise the code that would meet every further blank.
        std::uint32_t everyDisc;     // EveryDiscRefusal after it
        bool sourceChanged = false;  // the kit finds a source changed while it writes
    };
    struct Case {
        const char* name;
        std::vector<Burn> burns;
    };
    // In the last case the first CD comes after a burned disc and counts as a stray, giving 0. A
    // further burned disc starts the count afresh, so the next CD is a stray again, and the one
    // right after it ends the run. Without any burned disc before it, as in "DVD-video on CD
    // blanks", the first refusal already counts for every blank.
    const Case cases[] = {
        {"more than a used disc's room", {{data, image, true, BurnerCode::CapacityTooSmall, 0}}},
        {"more than a blank holds",
         {{data, image, false, BurnerCode::CapacityTooSmall, BurnerCode::CapacityTooSmall}}},
        {"a track gone", {{data, gone, false, BurnerCode::ReadFilesFailed, BurnerCode::ReadFilesFailed}}},
        {"a source changed while it was burned, after a burned disc",
         {{data, "", false, 0, 0},
          {data, "", false, BurnerCode::ReadFilesFailed, BurnerCode::ReadFilesFailed, true}}},
        {"DVD-video on CD blanks", {{video, "", false, BurnerCode::ExpectedDvd, BurnerCode::ExpectedDvd}}},
        {"a stray CD, then another",
         {{data, "", false, 0, 0},
          {video, "", false, BurnerCode::ExpectedDvd, 0},
          {data, "", false, 0, 0},
          {video, "", false, BurnerCode::ExpectedDvd, 0},
          {video, "", false, BurnerCode::ExpectedDvd, BurnerCode::ExpectedDvd}}},
    };
    burner->InitDVDVideo("/movies/one", "MOVIE", "Publisher", "App");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creating the burner again forgets the discs burned so far; a burned disc from an earlier
        // case would turn the first CD of a later one into a stray.
        ASSERT_TRUE(burner->Create(4, 0));  // a new run
        for (const Burn& b : c.burns) {
            // The scripted disc has 10 free blocks, or 20480 bytes, so 20481 is one byte too many;
            // other rows stay far below it.
            const std::uint64_t bytes = b.result == BurnerCode::CapacityTooSmall ? 10 * 2048 + 1 : 10;
            // The missing track is entered as audio, mode 0, and the image as data, mode 1.
            SetTracks({{b.file.empty() ? image : b.file, 1, b.file == gone ? 0 : 1, bytes}});
            kit.Script().discStatus = b.appendable ? kit::kDiscAppendable : kit::kDiscBlank;
            kit.Script().nextWritable = b.appendable ? 20000 : 0;
            kit.Script().freeBlocks = 10;
            // Set for each burn, with 0 for no fault, so that an injected change does not carry
            // over to the next disc.
            kit.Script().faults["DiscAtOncePQFromFile"] = b.sourceChanged ? kit::kExceptionSourceChanged : 0;
            // The thread functions take no arguments and work from these stored options, so they
            // must be set before the worker starts.
            burner->InitBurn(1, 0, 0, 0, 0, 1, 0, 0);
            ASSERT_EQ(burner->StartWorker(Record(), 7, b.work), WorkerStart::Started);
            // The worker must have ended before its result is read and the next one is started.
            frame.WaitForWorker();
            EXPECT_EQ(burner->GetLastWorkerResult(), b.result);
            EXPECT_EQ(burner->EveryDiscRefusal(), b.everyDisc);
            if (b.sourceChanged) {
                EXPECT_TRUE(Logged("DiscAtOncePQFromFile failed (injected)"));
                EXPECT_TRUE(Logged("DiscAtOnce Failed."));
            }
        }
        // What the run did since does not make the last burn's refusal anyone else's.
        ASSERT_EQ(burner->StartWorker(Record(), 7, &CDVDBurnerGrabber::RunEjectThread), WorkerStart::Started);
        frame.WaitForWorker();
        EXPECT_EQ(burner->EveryDiscRefusal(), 0u);
    }
    EXPECT_EQ(BurnerResultText(BurnerCode::ExpectedDvd), "Incorrect media type.  Expected DVD+-R.");
}

TEST_F(BurnTest, SpeedPairFollowsTheDisc) {
    // Set once, then three kinds of burn must each choose their own pair from it.
    burner->SetDriveSpeeds(0, 1, 17, 17, 0, 11);
    SetTracks({{MakeFile("a.wav", 10), 1, 0, 10}});
    burner->BurnFromFile(false, false, false, false, 0, 1, 5);
    // Audio gets 176 twice. The data burn below gets 52 and 48 times that, 9152 and 8448, and the
    // DVD gets 1385 and 20 times 1385, 27700.
    EXPECT_TRUE(kit.Called("SetSpeeds(176,176)"));
    SetTracks({{MakeFile("a.iso", 10), 1, 1, 10}});
    kit.Script().discStatus = kit::kDiscBlank;  // each burn on a new disc
    burner->BurnFromFile(false, false, false, false, 0, 1, 5);
    EXPECT_TRUE(kit.Called("SetSpeeds(9152,8448)"));
    kit.Script().dvd = true;
    kit.Script().discStatus = kit::kDiscBlank;
    burner->BurnFromFile(false, false, false, false, 0, 1, 5);
    EXPECT_TRUE(kit.Called("SetSpeeds(27700,1385)"));
}

TEST_F(BurnTest, DvdVideoBurnMakesTheImageWritesAndVerifiesIt) {
    // Nothing is made or written for a CD.
    burner->InitDVDVideo("/movies/one", "MOVIE", "Publisher", "App");
    // The scripted medium is a CD at first, and the refusal has to come before the image is made.
    EXPECT_EQ(burner->BurnDVDVideo(false, false, false, false, false, 1, 5), BurnerCode::ExpectedDvd);
    EXPECT_FALSE(kit.Called("CreateDvdVideo(MOVIE)"));
    EXPECT_EQ(WriteCalls(), std::vector<std::string>{});
    kit.Script().dvd = true;
    burner->InitDVDVideo("/movies/one", "MOVIE", "Publisher", "App");
    EXPECT_EQ(burner->BurnDVDVideo(false, false, false, true, false, 1, 5), 0u);
    EXPECT_TRUE(kit.Called("CreateDvdVideo(MOVIE)"));
    EXPECT_EQ(WriteCalls(),
              (std::vector<std::string>{"TrackAtOnceFromTree(tree)", "CloseSession(padding=1)"}));
    EXPECT_TRUE(kit.Called("VerifyTree"));

    kit.Script().faults["CreateDvdVideo"] = kit::kExceptionFailed;
    // The burn above has moved the address on. Back at 0 the disc counts as blank, so this burn
    // gets as far as making the image and fails there.
    kit.Script().nextWritable = 0;
    EXPECT_EQ(burner->BurnDVDVideo(false, false, false, false, false, 1, 5), 0xE0000u);
    kit.Script().faults.clear();
    // With data already on the disc a DVD-video burn is refused, although making the image would
    // work again.
    kit.Script().nextWritable = 300;
    EXPECT_EQ(burner->BurnDVDVideo(false, false, false, false, false, 1, 5), 0xD0000u);
}

// The DVD-video folder is taken as the job starts, so the first disc too is held against it: a
// file gone, cut or rewritten before the first disc's image is made is named, not burned. A
// file put into the folder since, or an entry there that cannot be burned, is named too: the
// images hold the files taken alone.
TEST_F(BurnTest, DvdVideoFilesAreTakenAsTheJobStarts) {
    struct Case {
        const char* name;
        // A plain function pointer, so the changes capture nothing; those that add an entry find
        // the folder through the path of the VOB.
        void (*change)(const std::filesystem::path& vob);
        const char* named;  // in the refusal; nullptr: none
    };
    // Each change can be noticed in its own way: "cut" alters the size to 100 bytes, while
    // "rewritten" keeps size and contents and moves just the modification time by 5 seconds.
    const Case cases[] = {
        {"unchanged", [](const std::filesystem::path&) {}, nullptr},
        {"removed", [](const std::filesystem::path& vob) { std::filesystem::remove(vob); }, "VTS_01_1.VOB"},
        {"cut", [](const std::filesystem::path& vob) { std::filesystem::resize_file(vob, 100); },
         "VTS_01_1.VOB"},
        {"rewritten",
         [](const std::filesystem::path& vob) {
             std::filesystem::last_write_time(
                 vob, std::filesystem::last_write_time(vob) + std::chrono::seconds(5));
         },
         "VTS_01_1.VOB"},
        {"added",
         [](const std::filesystem::path& vob) { std::ofstream(vob.parent_path() / "VTS_01_2.VOB") << "new"; },
         "(not among the job's files at its start) changed since the job started: "},
        {"pipe added",
         [](const std::filesystem::path& vob) {
             ::mkfifo((vob.parent_path() / "VTS_01_2.VOB").c_str(), 0600);
         },
         "VTS_01_2.VOB is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so an entry added or removed by one is not seen by the next.
        const auto folder = root / c.name / "VIDEO_TS";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "VIDEO_TS.IFO") << std::string(2048, 'i');
        std::ofstream(folder / "VTS_01_1.VOB") << std::string(4096, 'v');
        ASSERT_TRUE(burner->Create(4, 0));  // a new run: a new record
        // Has to come before the change: taken afterwards, the record would already describe the
        // altered folder and show no difference.
        burner->TakeDvdVideoSources(folder.string());
        c.change(folder / "VTS_01_1.VOB");
        // No burn is needed for the comparison. An empty text means that nothing changed, and
        // otherwise the text names the file concerned.
        const std::string change = burner->SourcesChanged();
        if (!c.named) {
            EXPECT_EQ(change, "");
        } else {
            EXPECT_NE(change.find(c.named), std::string::npos) << change;
        }
    }
}

}  // namespace
}  // namespace rondelinectrl::test
