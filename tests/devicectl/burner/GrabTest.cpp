// Grabbing on the fake kit: names of rips, the raw track reader's commands and reports,
// the workers' results and ejects, and streaming.
#include <cstring>
#include <fstream>
#include <iterator>

#include "BurnerFixture.h"
#include "devicectl/exports/BurnerResultText.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

namespace fs = std::filesystem;
namespace kit = brisquel::burnkit;
using namespace std::chrono_literals;

// Forty blocks leave room for the volume descriptors at blocks 16 and 17 even on a disc of one
// track.
constexpr std::uint32_t kTrackBlocks = 40;

// A file that cannot be opened gives an empty vector, so a missing rip shows up as a failed
// comparison with the image.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A disc image of `blocks` blocks whose bytes tell their place, with a primary volume
// descriptor at block 16 when a label is given.
std::vector<std::uint8_t> DiscImage(std::uint32_t blocks, const std::optional<std::string>& label) {
    std::vector<std::uint8_t> image(std::size_t{blocks} * 2048);
    // Adding the block number shifts the pattern by one from block to block: block k starts with
    // the byte k modulo 256. A read from a wrong neighbouring block therefore changes the ripped
    // bytes.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 2048);
    // Without a label, blocks 16 and 17 keep the pattern, so no "CD001" signature is found there.
    // An empty label is a different case: the descriptor exists and its name is all spaces.
    if (label) {
        auto* pvd = &image[16 * 2048];
        std::memset(pvd, 0, 2048);
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        // The volume identifier is a field of 32 bytes at offset 40, padded with spaces. The copy
        // is capped at 32, so a label of 300 characters cannot run over the fields behind it.
        std::memset(pvd + 40, ' ', 32);
        std::memcpy(pvd + 40, label->data(), std::min<std::size_t>(label->size(), 32));
        // Only the low byte of the volume size is written, which is enough below 256 blocks. The
        // labelled discs here have 40 or 80.
        pvd[80] = static_cast<std::uint8_t>(blocks);
        pvd[129] = 8;  // 2048-byte blocks
        // A descriptor of type 255 at block 17 closes the set, so a reader that walks the
        // descriptors finds its end.
        auto* end = &image[17 * 2048];
        std::memset(end, 0, 2048);
        end[0] = 255;
        std::memcpy(end + 1, "CD001", 5);
    }
    return image;
}

class GrabTest : public BurnerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(burner->Create(4, 0));
        folder = root.path().string() + "/rip/";
        fs::create_directories(folder);
    }

    // Runs one worker to its end and returns the drive's last result. Tests set up the rip with
    // InitRip beforehand, and the wait must come before the result and the recorded calls are
    // looked at.
    std::uint32_t Run(std::uint32_t (CDVDBurnerGrabber::*operation)()) {
        EXPECT_EQ(burner->StartWorker(Record(), 7, operation), WorkerStart::Started);
        frame.WaitForWorker();
        return burner->GetLastRetVal();
    }

    // A written disc of `tracks` tracks of kTrackBlocks blocks each.
    void WrittenDisc(int tracks, bool audio, bool dvd = false,
                     std::optional<std::string> label = std::nullopt) {
        auto& s = kit.Script();
        s.discStatus = kit::kDiscComplete;
        s.dvd = dvd;
        s.discType = dvd ? kit::DiscType::DvdRom : kit::DiscType::CdRom;
        // The table is rebuilt from nothing because tests call this in a loop. Injected faults are
        // left as they are, so a test that sets one has to clear or replace it itself.
        s.toc.clear();
        for (int t = 0; t < tracks; ++t)
            s.toc.push_back({audio, 1, static_cast<std::uint32_t>(t) * kTrackBlocks, kTrackBlocks});
        s.discImage = DiscImage(static_cast<std::uint32_t>(tracks) * kTrackBlocks, label);
    }

    // The tm structure counts months from 0 and years from 1900, so 13 December 2026 is stored as
    // month 11 and year 126.
    void SetTime(int hour, int minute, int second, int month, int day, int year) {
        localNow.tm_hour = hour;
        localNow.tm_min = minute;
        localNow.tm_sec = second;
        localNow.tm_mon = month - 1;
        localNow.tm_mday = day;
        localNow.tm_year = year - 1900;
    }

    std::vector<std::string> CallsStarting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& call : kit.Calls()) {
            if (call.starts_with(prefix)) out.push_back(call);
        }
        return out;
    }

    // The last tray call of the run was an eject.
    bool EjectedLast() const {
        // The search runs from the end, so the first tray call it meets is the latest one. A run
        // that never touched the tray also counts as not ejected.
        const auto calls = kit.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (*it == "Eject") return true;
            if (*it == "Load") return false;
        }
        return false;
    }

    // Keeps the READ(10) commands, whose SCSI operation code is 0x28, in the order in which they
    // were sent.
    std::vector<std::vector<std::uint8_t>> Reads() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& command : kit.Commands()) {
            if (command.at(0) == 0x28) out.push_back(command);
        }
        return out;
    }

    brisquel::test::TempRoot root;
    std::string folder;
};

// Time-only names run the digits together, while labelled names spell the time out behind the
// label. The track number appears only when the disc has more than one track, and the extension
// follows the kind of track: wav for audio, iso for data.
TEST_F(GrabTest, TracksAreNamedAfterTheDiscAndTheTime) {
    struct Case {
        const char* what;
        int tracks;
        bool audio;
        std::optional<std::string> label;
        bool february;  // 09:05:07 on 3 February 2026, else 21:56:25 on 13 December 2026
        std::vector<std::string> names;
    };
    const std::string longLabel(300, 'L');
    const Case cases[] = {
        {"audio, no CDDB, one track", 1, true, std::nullopt, false, {"21562512132026.wav"}},
        {"audio, no CDDB, two tracks",
         2,
         true,
         std::nullopt,
         false,
         {"21562512132026_Track1.wav", "21562512132026_Track2.wav"}},
        {"labelled data disc, two tracks",
         2,
         false,
         "BACKUP",
         true,
         {"BACKUP_Track1_09h05m07s_02-03-2026.iso", "BACKUP_Track2_09h05m07s_02-03-2026.iso"}},
        {"labelled data disc, one track", 1, false, "BACKUP", false, {"BACKUP_21h56m25s_12-13-2026.iso"}},
        {"no descriptors",
         2,
         false,
         std::nullopt,
         false,
         {"21562512132026_Track1.iso", "21562512132026_Track2.iso"}},
        {"empty label", 2, false, "", false, {"21562512132026_Track1.iso", "21562512132026_Track2.iso"}},
        {"label ..", 1, false, "..", false, {"__21h56m25s_12-13-2026.iso"}},
        {"label with a path", 1, false, "../x/y", false, {"_._x_y_21h56m25s_12-13-2026.iso"}},
        // A volume label holds 32 bytes: all of them are kept.
        {"long label", 1, false, longLabel, false, {std::string(32, 'L') + "_21h56m25s_12-13-2026.iso"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.february) {
            SetTime(9, 5, 7, 2, 3, 2026);
        } else {
            SetTime(21, 56, 25, 12, 13, 2026);
        }
        WrittenDisc(c.tracks, c.audio, false, c.label);
        // The call log is emptied for each case, as the GrabTrack count and the eject check below
        // are meant for this run alone.
        kit.ClearCalls();
        burner->InitRip(folder, 0);
        EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);
        ASSERT_EQ(burner->Tracks().Count(), c.tracks);
        for (int t = 1; t <= c.tracks; ++t) {
            const auto& entry = burner->Tracks().Entry(t);
            const std::string expected = folder + c.names[static_cast<std::size_t>(t - 1)];
            EXPECT_EQ(entry.file, expected);
            EXPECT_TRUE(fs::exists(expected)) << expected;
            EXPECT_EQ(entry.mode, c.audio ? 0 : 4);
            EXPECT_EQ(entry.session, 1);
            // The size is counted in blocks of 2048 bytes for audio too, so every track here has
            // 40 * 2048 = 81920.
            EXPECT_EQ(entry.size, std::uint64_t{kTrackBlocks} * 2048);
            // Removing each expected file keeps the cases apart and lets the final check on an
            // empty folder reveal a file written under some other name.
            fs::remove(expected);
        }
        EXPECT_EQ(CallsStarting("GrabTrack").size(), static_cast<std::size_t>(c.tracks));
        EXPECT_TRUE(EjectedLast());
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(GrabTest, EachTrackIsAnnouncedAndFinishedWithAHundred) {
    WrittenDisc(2, true);
    burner->InitRip(folder, 0);
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);
    // Kind 6 before each track; the kit's reading progress (half, all), then kind 1 with 100.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks;
    for (const auto& e : recorder.Events()) {
        if (e.kind == DiscEventKind::TrackProgress || e.kind == DiscEventKind::ReadProgress)
            marks.emplace_back(e.kind, e.code);
    }
    // Each track ends with 100 twice, once from the kit's own progress and once from the grabber.
    // Kind 6 carries 2 before both tracks, so its code is not the number of the track about to be
    // read.
    EXPECT_EQ(marks, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {6, 2}, {1, 50}, {1, 100}, {1, 100}, {6, 2}, {1, 50}, {1, 100}, {1, 100}}));
    EXPECT_EQ(recorder.Events().back().kind, DiscEventKind::WorkerFinished);
    // CD figures for audio; the fast table-of-contents read only around each kit grab.
    EXPECT_EQ(CallsStarting("SetSpeeds").back(), "SetSpeeds(0,0)");
    EXPECT_EQ(recorder.Events().at(1).kind, DiscEventKind::WorkerBegins);
}

// Old master images are deleted whatever the case of their name, even Master_Track3.iso, which
// this disc of two tracks would not overwrite. Other files stay, and the label BACKUP plays no
// part in the new names.
TEST_F(GrabTest, WithoutARipFolderTracksBecomeMasterImagesOfTheAppDataFolder) {
    appData = root / "appdata";
    fs::create_directories(appData);
    std::ofstream(appData / "master_old.iso") << "old";
    std::ofstream(appData / "Master_Track3.iso") << "old";
    std::ofstream(appData / "notes.txt") << "keep";
    WrittenDisc(2, false, false, "BACKUP");
    burner->InitRip("", 0);
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);
    EXPECT_EQ(burner->Tracks().Entry(1).file, (appData / "Master_Track1.iso").string());
    EXPECT_EQ(burner->Tracks().Entry(2).file, (appData / "Master_Track2.iso").string());
    EXPECT_FALSE(fs::exists(appData / "master_old.iso"));
    EXPECT_FALSE(fs::exists(appData / "Master_Track3.iso"));
    EXPECT_TRUE(fs::exists(appData / "notes.txt"));
    EXPECT_TRUE(fs::exists(appData / "Master_Track1.iso"));
}

TEST_F(GrabTest, MultiTrackDvdIsReadThirtyTwoBlocksPerCommandWithReportsEveryInterval) {
    // Track 1 of 330 blocks, track 2 of 40; every READ(10) takes 250 ms of the clock.
    auto& s = kit.Script();
    s.discStatus = kit::kDiscComplete;
    s.dvd = true;
    s.discType = kit::DiscType::DvdRom;
    // Track 1 ends at block 330 and track 2 starts at 400. The gap shows that the reader goes by
    // the table's start and length: blocks 330 to 399 must be neither read nor written to a file.
    s.toc = {{false, 1, 0, 330}, {false, 1, 400, 40}};
    s.discImage = DiscImage(440, std::nullopt);
    // The test clock is moved by the reads themselves, so the points at which reports come due
    // depend on the number of commands and not on the speed of the machine.
    s.onCommand = [this](std::span<const std::uint8_t> command) {
        if (command[0] == 0x28) clock.Advance(250ms);
    };
    burner->InitRip(folder, 1);
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);

    // In a READ(10) command, bytes 2 to 5 hold the start block and bytes 7 and 8 the block count,
    // both with the high byte first. Each command is turned into such a pair.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    for (const auto& r : Reads()) {
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(r[6], 0);
        reads.emplace_back((std::uint32_t{r[2]} << 24) | (r[3] << 16) | (r[4] << 8) | r[5],
                           (r[7] << 8) | r[8]);
    }
    // The volume-label read of the naming comes first (blocks 16 and 17).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{16, 1}};
    // The steps run from 0 to 320, which makes eleven reads. The last asks for min(32, 330 - 320)
    // = 10 blocks, so it stops at the end of the track.
    for (std::uint32_t a = 0; a < 330; a += 32) expected.emplace_back(a, std::min(32u, 330 - a));
    expected.emplace_back(400, 32);
    expected.emplace_back(432, 8);
    EXPECT_EQ(reads, expected);
    // The bytes are the disc's.
    const auto image = kit.Script().discImage;
    EXPECT_EQ(ReadAll(burner->Tracks().Entry(1).file),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 330 * 2048));
    EXPECT_EQ(ReadAll(burner->Tracks().Entry(2).file),
              std::vector<std::uint8_t>(image.begin() + 400 * 2048, image.end()));
    // Retries off and the drive's own time-outs: both pages are written before the reads.
    EXPECT_TRUE(kit.Called("ExecuteGeneric(85)"));
    // Track 1's eleven reads take 2750 ms: reports after the fifth (1250 ms) and the tenth.
    std::vector<std::uint32_t> percents;
    for (const auto& e : recorder.OfKind(DiscEventKind::ReadProgress)) percents.push_back(e.code);
    // Five reads are 160 blocks, or 48 percent, and ten are 320, or 96. Then comes the closing 100
    // of each track; track 2 takes only two reads, 500 ms, too little for a report in between.
    EXPECT_EQ(percents, (std::vector<std::uint32_t>{160 * 100 / 330, 320 * 100 / 330, 100, 100}));
    EXPECT_TRUE(EjectedLast());
}

TEST_F(GrabTest, RawReaderStopsWhenTheCallerAnswersNo) {
    auto& s = kit.Script();
    s.discStatus = kit::kDiscComplete;
    s.dvd = true;
    s.toc = {{false, 1, 0, 330}, {false, 1, 400, 40}};
    s.onCommand = [this](std::span<const std::uint8_t> command) {
        if (command[0] == 0x28) clock.Advance(250ms);
    };
    // Only the interim reports are refused, and every other event gets a yes, so the stop comes
    // from the reader's own progress question and not from the start of the worker.
    recorder.answer = [](const Event& e) {
        return e.kind == DiscEventKind::ReadProgress && e.code < 100 ? 0u : 1u;
    };
    burner->InitRip(folder, 1);
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), BurnerCode::Cancelled);
    EXPECT_EQ(Reads().size(), 1u + 5u);  // the label read, then five until the first report
    EXPECT_TRUE(Logged("Read Failed."));
    EXPECT_TRUE(EjectedLast());
    // The second track is never announced, so the refusal ends the whole rip and not just the
    // current track.
    EXPECT_EQ(recorder.OfKind(DiscEventKind::TrackProgress).size(), 1u);
}

TEST_F(GrabTest, RawReaderFailures) {
    struct Case {
        const char* what;
        std::string fault;
        std::int32_t exception;
        bool missingFolder;
        std::uint32_t result;
        const char* logged;
    };
    const Case cases[] = {
        {"read fails", "ExecuteGeneric(40)", kit::kExceptionCommand, false, BurnerCode::KitCallFailed,
         nullptr},
        {"drive cancels", "ExecuteGeneric(40)", kit::kExceptionCancelled, false, BurnerCode::Cancelled,
         nullptr},
        {"target cannot be made", "", 0, true, BurnerCode::KitCallFailed,
         "System Error(2), No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& s = kit.Script();
        s.discStatus = kit::kDiscComplete;
        s.dvd = true;
        s.toc = {{false, 1, 0, 40}, {false, 1, 40, 40}};
        // The command hook below leaves its fault in the script, so it has to be cleared before
        // the next case.
        s.faults.clear();
        // The hook looks for a mode select in this log. If an earlier case's entry stayed, the
        // fault would already strike the naming's label read.
        kit.ClearCalls();
        log.clear();
        // The reads of the track fail; the naming's label read before them does not.
        s.onCommand = [this, fault = c.fault,
                       exception = c.exception](std::span<const std::uint8_t> command) {
            // The log shows operation codes in decimal: 85 is 0x55, MODE SELECT(10), and 40 is
            // 0x28, READ(10). The mode select comes after the label read, so once it is logged the
            // next read belongs to the track.
            if (!fault.empty() && command[0] == 0x28 && kit.Called("ExecuteGeneric(85)"))
                kit.Script().faults[fault] = exception;
        };
        // With the missing folder no fault is injected; opening the target file fails with system
        // error 2, and the rip ends with the same result as a failed read.
        burner->InitRip(c.missingFolder ? folder + "missing/" : folder, 1);
        EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), c.result);
        EXPECT_TRUE(Logged("Read Failed."));
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
        EXPECT_TRUE(EjectedLast());
    }
}

TEST_F(GrabTest, KitGrabFailuresEndTheRip) {
    for (const auto& [exception, result] : {std::pair{kit::kExceptionFailed, BurnerCode::KitCallFailed},
                                            std::pair{kit::kExceptionCancelled, BurnerCode::Cancelled}}) {
        WrittenDisc(2, true);
        kit.Script().faults["GrabTrack"] = exception;
        kit.ClearCalls();
        log.clear();
        burner->InitRip(folder, 0);
        EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), result);
        // The disc has two tracks, so a single GrabTrack call shows that the second is not tried
        // after the first fails.
        EXPECT_EQ(CallsStarting("GrabTrack").size(), 1u);
        EXPECT_TRUE(Logged("Read Failed."));
        EXPECT_TRUE(EjectedLast());
    }
}

TEST_F(GrabTest, WorkersEjectOnEveryExit) {
    enum Disc { Blank, NoTracks, InfoFails, Audio };
    struct Case {
        const char* what;
        std::uint32_t (CDVDBurnerGrabber::*worker)();
        Disc disc;
        std::uint32_t result;
    };
    // Streaming has no case for a blank disc, because for that worker a blank disc is no error but
    // the signal to burn.
    const Case cases[] = {
        {"disc grab, blank", &CDVDBurnerGrabber::RunGrabDiscThread, Blank, BurnerCode::DiscBlank},
        {"track grab, blank", &CDVDBurnerGrabber::RunGrabTracks, Blank, BurnerCode::DiscBlank},
        {"disc grab, no tracks", &CDVDBurnerGrabber::RunGrabDiscThread, NoTracks, BurnerCode::NoTracks},
        {"track grab, no tracks", &CDVDBurnerGrabber::RunGrabTracks, NoTracks, BurnerCode::NoTracks},
        {"streaming, no tracks", &CDVDBurnerGrabber::RunStreamingThread, NoTracks, BurnerCode::NoTracks},
        {"disc grab, no disc facts", &CDVDBurnerGrabber::RunGrabDiscThread, InfoFails,
         BurnerCode::DiscInfoFailed},
        {"track grab, no disc facts", &CDVDBurnerGrabber::RunGrabTracks, InfoFails,
         BurnerCode::DiscInfoFailed},
        {"streaming, no disc facts", &CDVDBurnerGrabber::RunStreamingThread, InfoFails,
         BurnerCode::DiscInfoFailed},
        {"disc grab, success", &CDVDBurnerGrabber::RunGrabDiscThread, Audio, BurnerCode::Success},
        {"track grab, success", &CDVDBurnerGrabber::RunGrabTracks, Audio, BurnerCode::Success},
        {"streaming, success", &CDVDBurnerGrabber::RunStreamingThread, Audio, BurnerCode::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& s = kit.Script();
        s.faults.clear();
        if (c.disc == Audio) {
            WrittenDisc(1, true);
        } else {
            s.toc.clear();
            // NoTracks and InfoFails both show a complete disc with an empty table, and only the
            // injected fault tells them apart. Their different results show that failed disc facts
            // are reported ahead of missing tracks.
            s.discStatus = c.disc == Blank ? kit::kDiscBlank : kit::kDiscComplete;
            if (c.disc == InfoFails) s.faults["GetDiscInformation"] = kit::kExceptionFailed;
        }
        kit.ClearCalls();
        recorder.Clear();
        log.clear();
        burner->InitRip(folder, 0);
        EXPECT_EQ(Run(c.worker), c.result);
        EXPECT_TRUE(EjectedLast());
        const auto events = recorder.Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1].kind, DiscEventKind::WorkerBegins);
        EXPECT_TRUE(recorder.Has(DiscEventKind::WorkerEnds));
        if (c.result == BurnerCode::DiscBlank) {
            EXPECT_TRUE(Logged("Disc is blank."));
        }
    }
}

TEST_F(GrabTest, WholeDiscGrabsPassTheirNumbersInTheKitsOrder) {
    WrittenDisc(1, true);
    // All numbers differ, so an exchanged pair is visible in the log. GrabCD hands its last two to
    // the kit in reverse, 5, 6 becoming 6,5, while GrabDVD keeps its order.
    EXPECT_EQ(burner->GrabCD(folder + "cd", 1, 2, 3, 4, 5, 6), 0u);
    EXPECT_EQ(burner->GrabDVD(folder + "dvd", 1, 2, 3, 4, 5), 0u);
    EXPECT_EQ(CallsStarting("Grab"), (std::vector<std::string>{"GrabCD(" + folder + "cd,1,2,3,4,6,5)",
                                                               "GrabDVD(" + folder + "dvd,1,2,3,4,5)"}));
    // Kind 0 first, kind 1 with 100 last, for each.
    const auto events = recorder.Events();
    EXPECT_EQ(events.front().kind, DiscEventKind::StepStarts);
    EXPECT_EQ(events.back(), (Event{1, DiscEventKind::ReadProgress, 100, 0}));
    // Safe reading is on during the kit's read and off after it.
    EXPECT_EQ(CallsStarting("SetSafeGrabbing").back(), "SetSafeGrabbing(0)");
}

TEST_F(GrabTest, DvdGrabReadsTheProtectionFactsFirstAndGoesOnWhenTheyFail) {
    WrittenDisc(1, false, true, "MOVIE");
    kit.Script().faults["GetDVDRegionMask"] = kit::kExceptionFailed;
    kit::TocInformation toc;
    toc.dvd = true;
    toc.tracks = kit.Script().toc;
    EXPECT_EQ(burner->GrabDisc(folder + "disc", toc, 1, 1, 0, 1), 0u);
    EXPECT_EQ(CallsStarting("GrabDVD"),
              (std::vector<std::string>{"GrabDVD(" + folder + "disc,1024,1,1,0,1)"}));
    EXPECT_TRUE(Logged("GetDVDRegionMask failed (injected)"));
    // The script still describes a DVD, so the switch to GrabCD shows that the choice rests on the
    // table passed in and not on a new question to the drive.
    toc.dvd = false;
    EXPECT_EQ(burner->GrabDisc(folder + "cd", toc, 1, 1, 0, 1), 0u);
    EXPECT_EQ(CallsStarting("GrabCD"), (std::vector<std::string>{"GrabCD(" + folder + "cd,1,1,1,0,1,1)"}));
}

// Unlike track names, a labelled whole-disc name gets no time, and no name gets an extension.
TEST_F(GrabTest, WholeDiscImageIsNamedAfterItsLabelOrTheTime) {
    struct Case {
        const char* what;
        bool audio;
        std::optional<std::string> label;
        std::string name;
    };
    const Case cases[] = {
        {"labelled", false, "BACKUP", "BACKUP"},
        {"empty label", false, "", "21562512132026"},
        {"no descriptors", false, std::nullopt, "21562512132026"},
        {"label ..", false, "..", "_"},
        {"audio without CDDB", true, std::nullopt, "21562512132026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WrittenDisc(2, c.audio, false, c.label);
        kit.ClearCalls();
        burner->InitRip(folder, 0);
        EXPECT_EQ(Run(&CDVDBurnerGrabber::RunGrabDiscThread), 0u);
        EXPECT_EQ(ReadAll(folder + c.name), kit.Script().discImage);
        EXPECT_EQ(CallsStarting("GrabCD"),
                  (std::vector<std::string>{"GrabCD(" + folder + c.name + ",1,1,1,0,1,1)"}));
        EXPECT_TRUE(EjectedLast());
        // Three cases share the time as their name, so a file left behind could satisfy the
        // comparison of a later case that wrote nothing.
        fs::remove(folder + c.name);
    }
}

// The same worker runs twice and the disc's state picks the direction: a written disc is ripped
// and a blank one is burned. Both setups are made once, before the first run, and the second run
// depends on the track table that the first one filled.
TEST_F(GrabTest, StreamingRipsAWrittenDiscAndBurnsItOnTheNextBlankOne) {
    WrittenDisc(2, true);
    burner->InitRip(folder, 0);
    burner->InitBurn(1, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunStreamingThread), 0u);
    EXPECT_EQ(CallsStarting("GrabTrack").size(), 2u);
    EXPECT_TRUE(CallsStarting("DiscAtOnce").empty());
    EXPECT_TRUE(EjectedLast());

    // The next disc is blank: what the table holds is written to it.
    auto& s = kit.Script();
    s.discStatus = kit::kDiscBlank;
    s.toc.clear();
    // Without this the two GrabTrack calls of the rip would still be in the log and the check that
    // nothing was grabbed would fail.
    kit.ClearCalls();
    EXPECT_EQ(Run(&CDVDBurnerGrabber::RunStreamingThread), 0u);
    EXPECT_TRUE(CallsStarting("GrabTrack").empty());
    EXPECT_EQ(CallsStarting("DiscAtOnce"),
              (std::vector<std::string>{
                  "DiscAtOncePQFromFile(21562512132026_Track1.wav,21562512132026_Track2.wav)"}));
    EXPECT_TRUE(EjectedLast());
}

}  // namespace
}  // namespace rondelinectrl::test
