/*
 * Sends the disc callback the events the library raises and checks its answer, the texts shown,
 * the fields written to the job row and the library calls made in return. Events enter through the
 * fixture's Disc, with the address of a JobRecord as context where a job is involved. State
 * carries over between events: kinds 6 and 7 store counters that later progress texts use, and a
 * unit's cancel flag changes the answer. Tests on sources record the files first, change them and
 * then ask. The command tests run real shell scripts in a temporary folder.
 */
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/callbacks/CommandRunners.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/projects/AudioAlbum.h"
#include "jobmanager/projects/ProjectAtGo.h"
#include "jobmanager/projects/SourcesAtGo.h"
#include "jobmanager/run/QueueRefresh.h"
#include "platform/burnkit/SourceIdentity.h"
#include "tests/jobmanager/callbacks/CallbackFixture.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

using fakedevicelib::FakeArg;
using fakedevicelib::FakeCall;

// The callback gets the bare address, so the job must stay alive and in place until Disc returns.
std::uintptr_t Context(const JobRecord& job) {
    return reinterpret_cast<std::uintptr_t>(&job);
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written
// before the next line reads the file. Binary mode keeps the line ends as given, and an existing
// file is replaced.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The calls of one export as text: "name arg, arg, ...", numbers in decimal.
std::vector<std::string> Calls(const std::vector<FakeCall>& calls) {
    std::vector<std::string> out;
    for (const FakeCall& call : calls) {
        std::string line = call.name;
        for (const FakeArg& arg : call.args) {
            // Output addresses differ from run to run and would make the text impossible to
            // compare.
            if (std::holds_alternative<void*>(arg)) continue;  // an output
            // While the line is still as long as the name, no argument has been added, so a space
            // follows; after that it is a comma, as in "dllGetBurnerStatus 4, 0". A null argument
            // adds its separator and no text.
            line += line.size() == call.name.size() ? " " : ", ";
            if (const auto* i = std::get_if<std::int64_t>(&arg)) line += std::to_string(*i);
            if (const auto* u = std::get_if<std::uint64_t>(&arg)) line += std::to_string(*u);
            if (const auto* s = std::get_if<std::string>(&arg)) line += "'" + *s + "'";
        }
        out.push_back(line);
    }
    return out;
}

using DiscEventsTest = CallbackFixture;

TEST_F(DiscEventsTest, ProgressTextsForTheShownUnitAndTheExternalDrive) {
    ui.active = 0;
    // A speed of 0 is left out of the text; 1200 further down appears in brackets.
    EXPECT_EQ(Disc(0, 1, 1, 45, 0), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 1 45", "drive.text 1 Reading: 45%"}));
    // Kind 6 shows nothing itself. It stores 12 as the track count and 3 as the current track, and
    // the next progress text of this burner says "3 of 12 tracks".
    EXPECT_EQ(Disc(0, 1, 6, 12, 3), 1u);
    EXPECT_EQ(Disc(0, 1, 1, 45, 1200), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 1 45",
                                                   "drive.text 1 Reading: 3 of 12 tracks  45% (1200 KB/s)"}));
    // Two updates arrive before the tasks are taken, and just the second reaches the bar: 46
    // replaces 45, and Writing replaces Reading.
    EXPECT_EQ(Disc(0, 1, 1, 45, 1200), 1u);
    EXPECT_EQ(Disc(0, 1, 2, 46, 1200), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 1 46",
                                                   "drive.text 1 Writing: 3 of 12 tracks  46% (1200 KB/s)"}))
        << "the newest of a bar wins";
    // Kind 7 does for sections what kind 6 does for tracks, and the verify text uses it. Burner 3
    // has no counters of its own yet, so its text carries none.
    EXPECT_EQ(Disc(0, 2, 7, 4, 2), 1u);
    EXPECT_EQ(Disc(0, 2, 3, 10, 0), 1u);
    EXPECT_EQ(Disc(0, 3, 4, 99, 8), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 2 10", "drive.pos 3 99",
                                                   "drive.text 2 Verifying: 2 of 4 sections  10%",
                                                   "drive.text 3 Padding: 99% (8 KB/s)"}));

    // Another unit: counters kept, nothing shown; its cancel flag turns the answer to 0.
    EXPECT_EQ(Disc(2, 0, 6, 9, 1), 1u);
    EXPECT_EQ(Disc(2, 0, 2, 50, 0), 1u);
    flags.cancel[2] = 1;
    EXPECT_EQ(Disc(2, 0, 7, 3, 2), 0u);
    EXPECT_EQ(Disc(2, 0, 8), 0u);
    EXPECT_TRUE(ui.Take().empty());
    const auto counters = callbacks->CountersOf(2, 0);
    EXPECT_EQ(counters.TrackCount, 9u);
    EXPECT_EQ(counters.CurrentTrack, 1u);
    EXPECT_EQ(counters.SectionCount, 3u);
    EXPECT_EQ(counters.CurrentSection, 2u);
    // This kind clears the unit's counters. The answer is still 0 because the cancel flag remains
    // set.
    EXPECT_EQ(Disc(2, 0, 0x10000000), 0u);
    EXPECT_EQ(callbacks->CountersOf(2, 0).TrackCount, 0u);

    // Device 5 is the external drive: it is shown although unit 0 is the active one.
    EXPECT_EQ(Disc(5, 0, 2, 12, 0), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 0 12", "drive.text 0 Writing: 12%"}));
    // A device or burner number past the tables is still answered with 1, so the library goes on,
    // but no table may be indexed with it.
    EXPECT_EQ(Disc(6, 0, 2, 12, 0), 1u);
    EXPECT_EQ(Disc(0, 4, 2, 12, 0), 1u);
    EXPECT_TRUE(ui.Take().empty()) << "devices and burners outside the tables";
}

TEST_F(DiscEventsTest, PhaseTexts) {
    // The texts are compared to the letter, so a change of wording has to be made here too. For
    // the three block and retry kinds the event's code, 1000, appears as the LBA.
    const std::vector<std::pair<std::uint32_t, std::string>> texts = {
        {8, "Filling Cache..."},
        {9, "Finished Filling Cache"},
        {10, "Clearing Cache..."},
        {11, "Finished Clearing Cache"},
        {12, "Formatting..."},
        {13, "Finsihed Formatting"},
        {14, "Padding..."},
        {15, "Finished Padding"},
        {17, "Bad Block: Count:1, LBA:1000"},
        {18, "ECC Bad Block: Count:1, LBA:1000"},
        {19, "Read Retry: Count:1, LBA:1000"},
        {20, "Loading..."},
        {21, "Testing Unit Ready..."},
        {22, "Ejecting..."},
        {23, "Closing Session..."},
        {24, "Finalizing Disc..."},
    };
    for (const auto& [kind, text] : texts) {
        EXPECT_EQ(Disc(0, 0, kind, 1000, 0), 1u);
        EXPECT_EQ(ui.Take(), std::vector<std::string>{"drive.text 0 " + text}) << kind;
    }
    // The end of a disc also sets the bar back to 0; the kind after it empties the text as well.
    EXPECT_EQ(Disc(0, 0, 25), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 0 0", "drive.text 0 Disc Finished"}));
    EXPECT_EQ(Disc(0, 0, 0x20000000), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"drive.pos 0 0", "drive.text 0 "}));
    // Kinds 16 and 92 together leave a single prompt and no drive text.
    EXPECT_EQ(Disc(0, 0, 16), 1u);
    EXPECT_EQ(Disc(0, 0, 92), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"ask Ok Insert Source disc into drive"});
}

TEST_F(DiscEventsTest, WorkerStartAndFinish) {
    // Pairs of the result reported at the end of a worker and the answer expected. The first five
    // codes come back as they are; others, such as 0x50000 or 7, become 0x40000.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> results = {
        {0, 0},
        {0x20000, 0x20000},
        {0x30000, 0x30000},
        {0x40000000, 0x40000000},
        {0x40000, 0x40000},
        {0x50000, 0x40000},
        {0x80000000, 0x40000},
        {7, 0x40000},
    };
    for (const auto& [code, answer] : results) {
        // Start and finish must pair up: the busy count goes to 1 here and back to 0 at the
        // finish, whatever the result was.
        EXPECT_EQ(Disc(1, 2, 0x40000000), 1u);
        EXPECT_EQ(callbacks->discWorkerBusy(), 1);
        EXPECT_EQ(Disc(1, 2, 0x80000000, code), answer) << std::hex << code;
        EXPECT_EQ(callbacks->discWorkerBusy(), 0);
    }
    JobRecord job;
    // Kind 89 ends the run. Its code is the number of failed discs, and its value is the refusal,
    // here none.
    EXPECT_EQ(Disc(1, 2, 89, 4, 0, Context(job)), 1u);
    EXPECT_EQ(job.FailedDiscs, 4);
    EXPECT_EQ(job.RunRefusal, 0u);
}

// A run the library ended at a refusal every blank would meet, or before its first disc
// because its printer could not be held, names it with its end; any other value there names
// nothing.
TEST_F(DiscEventsTest, RunEndedByARefusalKeepsItForTheRow) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x150000, 0x150000},  // larger than the medium
        {0x160000, 0x160000},  // wrong kind of medium
        {0xE0000, 0xE0000},    // a source that cannot be read
        {0x300000, 0x300000},  // the printer held by another run
        {0x310000, 0x310000},  // the printer refused to the user
        {0xF0000, 0},          // a failed verify: that disc's own
        {0, 0},
    };
    for (const auto& [value, kept] : cases) {
        JobRecord job;
        // Starts from a value that is in none of the cases, so a kept 0 proves that the event
        // wrote the field and did not merely leave it alone.
        job.RunRefusal = 0x12345;
        EXPECT_EQ(Disc(1, 2, 89, 1, value, Context(job)), 1u);
        EXPECT_EQ(job.FailedDiscs, 1);
        EXPECT_EQ(job.RunRefusal, kept) << std::hex << value;
    }
}

// A run a Stop ended says what became of its discs before its end: the row keeps it.
TEST_F(DiscEventsTest, StoppedRunKeepsItsCountsForTheRow) {
    struct Case {
        std::uint32_t code, value;
        std::int32_t made, unmade;
        bool toEject;
    };
    // The code is the number of discs made. The value packs two things: 0x10001 is one unmade disc
    // in the low bits plus bit 16, which says that it is still to be ejected.
    const Case cases[] = {{2, 1, 2, 1, false}, {0, 0x10001, 0, 1, true}, {3, 0, 3, 0, false}};
    for (const Case& c : cases) {
        JobRecord job;
        EXPECT_EQ(Disc(1, 0, 91, c.code, c.value, Context(job)), 1u);
        EXPECT_EQ(job.StoppedMade, c.made);
        EXPECT_EQ(job.StoppedUnmade, c.unmade);
        EXPECT_EQ(job.StoppedUnmadeToEject, c.toEject);
    }
}

// The value is the time waited in milliseconds. The limit is exclusive: 30000 shows nothing and
// 30001 opens the window. Later events only update its seconds, so 45000 gives 45, and code 4
// closes it.
TEST_F(DiscEventsTest, DriveWaitShowsOnlyAfterThirtySeconds) {
    EXPECT_EQ(Disc(5, 0, 28, 1), 1u);
    EXPECT_EQ(Disc(5, 0, 28, 2, 5), 1u);
    EXPECT_EQ(Disc(5, 0, 28, 3, 30000), 1u);
    EXPECT_TRUE(ui.Take().empty());
    EXPECT_EQ(Disc(5, 0, 28, 3, 30001), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{
                             "wait.open drive/5 Drive Tray Appears Empty...|Trying to mount disc for"});
    EXPECT_EQ(Disc(5, 0, 28, 3, 45000), 1u);
    EXPECT_EQ(Disc(5, 0, 28, 4), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"wait.time drive/5 45", "wait.close drive/5"}));
}

// Adds a temporary folder to the fixture for tests whose projects, images and tracks must exist as
// real files.
class DiscRequestTest : public CallbackFixture {
protected:
    brisquel::test::TempRoot root;
};

// GO's reading of the job's project, as GO keeps it in the row.
void ReadAtGo(JobRecord& job) {
    // A mixed job names its project in MixedProject, other jobs in BurnFile. If the read fails the
    // pointer is left null, and a request for the tree is then refused. Call this again after
    // changing the mode, the path or the file, or the row keeps the earlier reading.
    const bool mixed = job.JobMode == kJobMixedBurn;
    std::optional<ProjectAtGo> read =
        ProjectAtGo::Read(mixed ? ProjectAtGo::Kind::kMixed : ProjectAtGo::Kind::kData,
                          mixed ? job.MixedProject : job.BurnFile);
    job.ProjectReadAtGo = read ? std::make_shared<const ProjectAtGo>(std::move(*read)) : nullptr;
}

TEST_F(DiscRequestTest, DataImageFromTheJobsTree) {
    const auto tree = root / "project.vkd";
    WriteFile(tree, "ROOT\r\nMy Disc\r\nFILE\r\nreadme.txt\r\n/work/readme.txt\r\nEND\r\n");
    JobRecord job;
    job.JobMode = kJobDataProjectBurn;
    job.BurnFile = tree.string();
    ReadAtGo(job);
    // For both tree functions a nonzero result means success. Unscripted they would answer 0 and
    // the request would fail.
    fake->SetResult("dllTreeAdd", 1);
    fake->SetResult("dllTreeBuildImage", 1);
    // Kind 85 asks for the image of a data disc. Its code is handed on as the last argument:
    // 0x1234 is the 4660 in the expected text. The file sits at the top of the tree, so its parent
    // is 0.
    EXPECT_EQ(Disc(3, 1, 85, 0x1234, 0, Context(job)), 1u);
    EXPECT_EQ(Calls(fake->Calls()),
              (std::vector<std::string>{
                  "dllTreeAdd 3, 1, '/work/readme.txt', 'readme.txt', 0",
                  "dllTreeBuildImage 3, 1, 'My Disc', 'Trundlebay.exe', 'Trundlebay.exe', 4660"}));

    // The same project, now reached through the other field; BurnFile is cleared so that it cannot
    // be the source.
    job.JobMode = kJobMixedBurn;
    job.MixedProject = job.BurnFile;
    job.BurnFile.clear();
    ReadAtGo(job);
    EXPECT_EQ(Disc(3, 1, 85, 0, 0, Context(job)), 1u);
    fake->SetResult("dllTreeBuildImage", 0);
    EXPECT_EQ(Disc(3, 1, 85, 0, 0, Context(job)), 0u) << "a failed image build";

    fake->SetResult("dllTreeBuildImage", 1);
    struct Case {
        std::int32_t mode;
        std::string text;
    };
    // The first two texts are well formed and fail for their job mode, which burns no tree. Among
    // the others are a root line in lower case and a project without a title.
    const std::vector<Case> failing = {
        {kJobPrintOnly, "ROOT\nDisc\nEND\n"},       {kJobDataBurn, "ROOT\nDisc\nEND\n"},
        {kJobMixedBurn, "root\nDisc\nEND\n"},       {kJobMixedBurn, "ROOT\n"},
        {kJobMixedBurn, "ROOT\nDisc\nFOLDER\nx\n"},
    };
    for (const Case& c : failing) {
        WriteFile(tree, c.text);
        job.JobMode = c.mode;
        ReadAtGo(job);
        // Reset drops the scripted results together with the log, so the success of the image
        // build has to be set again for each case. A refusal then comes from the project and not
        // from the fake.
        fake->Reset();
        fake->SetResult("dllTreeBuildImage", 1);
        EXPECT_EQ(Disc(3, 1, 85, 0, 0, Context(job)), 0u) << c.text;
        EXPECT_TRUE(fake->CallsOf("dllTreeBuildImage").empty()) << c.text;
    }
    EXPECT_EQ(Disc(3, 1, 85), 0u) << "no job";
}

// The tree of every disc is the project as GO read it: the project edited since (an entry
// removed, added or pointed at another file) changes no disc of the job. A job without GO's
// reading of its project (a row enabled or changed after GO) burns no tree from the file: its
// disc is refused, and the row keeps why.
TEST_F(DiscRequestTest, DataImageFromTheProjectAsGoReadIt) {
    const auto project = root / "project.vkd";
    const std::string atGo = "ROOT\r\nMy Disc\r\nFILE\r\nreadme.txt\r\n/work/readme.txt\r\nEND\r\n";
    const std::string now = "ROOT\r\nMy Disc\r\nFILE\r\nother.txt\r\n/work/other.txt\r\nEND\r\n";
    for (const std::int32_t mode : {kJobDataProjectBurn, kJobMixedBurn}) {
        SCOPED_TRACE(mode);
        JobRecord job;
        job.JobMode = mode;
        (mode == kJobMixedBurn ? job.MixedProject : job.BurnFile) = project.string();
        WriteFile(project, atGo);
        ReadAtGo(job);
        // The file on disk now lists other.txt, while the row still holds the reading that lists
        // readme.txt. The tree must follow the reading.
        WriteFile(project, now);
        fake->Reset();
        fake->SetResult("dllTreeAdd", 1);
        fake->SetResult("dllTreeBuildImage", 1);
        EXPECT_EQ(Disc(3, 1, 85, 0, 0, Context(job)), 1u);
        EXPECT_EQ(fake->CallsOf("dllTreeAdd").size(), 1u);
        EXPECT_EQ(Calls(fake->Calls()).front(), "dllTreeAdd 3, 1, '/work/readme.txt', 'readme.txt', 0");

        // Not read, or read as another project than the one the row now names.
        JobRecord other = job;
        (mode == kJobMixedBurn ? other.MixedProject : other.BurnFile) = (root / "other.vkd").string();
        // The copy was made while the job still had its reading, so it holds a reading of
        // project.vkd but names other.vkd. The job itself loses its reading only on its own turn,
        // which gives the second case.
        for (JobRecord* unread : {&other, &job}) {
            if (unread == &job) job.ProjectReadAtGo.reset();
            fake->Reset();
            fake->SetResult("dllTreeAdd", 1);
            fake->SetResult("dllTreeBuildImage", 1);
            EXPECT_EQ(Disc(3, 1, 85, 0, 0, Context(*unread)), 0u);
            EXPECT_TRUE(fake->CallsOf("dllTreeAdd").empty());
            // The answer 0 alone would not tell the user why, so the reason has to be in the row
            // too.
            EXPECT_NE(unread->SourceRefusal.find("was not read before its job started"), std::string::npos)
                << unread->SourceRefusal;
        }
    }
}

// Before each blank the run asks whether its sources are as GO recorded them: No, with the
// file logged and kept for the row, once one changed; the row keeps the first such refusal,
// and a run the library ended for a source it found itself is named from GO's record as well.
TEST_F(DiscRequestTest, ASourceChangedSinceGoIsRefusedBeforeTheBlankAndNamedInTheRow) {
    const auto track = root / "one.wav";
    const auto data = root / "a.bin";
    WriteFile(track, std::string(4096, 'a'));
    WriteFile(data, "data");
    JobRecord job;
    auto tracks = std::make_shared<SourcesAtGo>();
    // Take returns an empty string when it has recorded the file, and an error text otherwise.
    ASSERT_EQ(tracks->Take(track.string()), "");
    auto files = std::make_shared<SourcesAtGo>();
    ASSERT_EQ(files->Take(data.string()), "");
    job.TrackSourcesAtGo = tracks;
    job.DataSourcesAtGo = files;
    // Kind 97 is the question before a blank; 1 lets the run go on. Nothing has changed yet, so no
    // refusal may be written either.
    EXPECT_EQ(Disc(0, 0, 97, 1, 0, Context(job)), 1u);
    EXPECT_EQ(Disc(0, 0, 97, 1), 1u) << "no job";
    EXPECT_EQ(job.SourceRefusal, "");

    // One byte is appended, which takes the file from 4 bytes to 5; both sizes appear in the
    // refusal.
    std::ofstream(data, std::ios::binary | std::ios::app) << "+";
    const std::string grown =
        "The source (size 4 bytes, now 5) changed since the job started: " + data.string();
    EXPECT_EQ(Disc(0, 0, 97, 2, 0, Context(job)), 0u);
    EXPECT_EQ(job.SourceRefusal, grown);
    // Now the track has changed as well, but the text in the row must not move to the newer
    // finding.
    std::ofstream(track, std::ios::binary | std::ios::app) << "+";
    EXPECT_EQ(Disc(0, 0, 97, 2, 0, Context(job)), 0u);
    EXPECT_EQ(job.SourceRefusal, grown) << "the first refusal stays";

    // A job that never asked before a blank. At the end of its run, 0xE0000 makes the callback
    // compare the recorded files itself, and it finds the one that grew.
    JobRecord ended;
    ended.DataSourcesAtGo = files;
    EXPECT_EQ(Disc(0, 0, 89, 0, 0xE0000, Context(ended)), 1u);
    EXPECT_EQ(ended.RunRefusal, 0xE0000u);
    EXPECT_EQ(ended.SourceRefusal, grown);
    EXPECT_EQ(StatusText(ended, false), "Stopped: Failed to read files. " + grown);
}

// A run the library ended at a source's bytes (a write that moved no stat field, which GO's
// record cannot see) names the file by its path's number before the run's end: the row names
// it in the library's words, for each reason, whichever record holds it; a number no file of
// the job has, or a reason not known, leaves the row as it was.
TEST_F(DiscRequestTest, ASourceTheLibraryRefusedForItsBytesIsNamedInTheRow) {
    const auto track = root / "one.wav";
    const auto data = root / "a.bin";
    WriteFile(track, std::string(4096, 'a'));
    WriteFile(data, "data");
    auto tracks = std::make_shared<SourcesAtGo>();
    ASSERT_EQ(tracks->Take(track.string()), "");
    auto files = std::make_shared<SourcesAtGo>();
    ASSERT_EQ(files->Take(data.string()), "");
    // A reason number, the file whose path is sent, and the words expected in the row's status.
    struct Case {
        std::uint32_t why;
        std::filesystem::path file;
        std::string words;  // empty: the row names no file
    };
    // Track and data files are kept in separate records, so one case finds its file in each.
    // Reason 3 has no words, and other.bin is in neither record.
    const Case cases[] = {
        {1, data, "its bytes differ from the first disc's"},
        {2, track, "its bytes changed while the first disc read them"},
        {3, data, ""},
        {1, root / "other.bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + std::to_string(c.why));
        JobRecord job;
        job.TrackSourcesAtGo = tracks;
        job.DataSourcesAtGo = files;
        // The event carries a number made from the path, and the callback has to match it against
        // the recorded files. Neither file was changed on disk, so the name in the status can come
        // from this event alone. It has to arrive before kind 89, which ends the run.
        EXPECT_EQ(Disc(0, 0, 98, c.why, burnkit::PathTag(c.file.string()), Context(job)), 1u);
        EXPECT_EQ(Disc(0, 0, 89, 0, 0xE0000, Context(job)), 1u);
        EXPECT_EQ(StatusText(job, false), c.words.empty()
                                              ? "Stopped: Failed to read files."
                                              : "Stopped: Failed to read files. The source (" + c.words +
                                                    ") changed since the job started: " + c.file.string());
    }
}

TEST_F(DiscRequestTest, TrackListOfAnImageBurn) {
    const auto image = root / "disc.iso";
    // The size is chosen to be recognised: 5000 is expected again in the track entry.
    WriteFile(image, std::string(5000, 'i'));
    JobRecord job;
    job.BurnFile = image.string();
    // The list is framed by an entry 0 and a closing entry numbered one past the last track. The
    // job's CdromXa is passed on plus one, so 0 gives 1 and 1 gives 2.
    for (std::int32_t xa : {0, 1}) {
        fake->Reset();
        job.CdromXa = xa;
        EXPECT_EQ(Disc(0, 3, 86, 0, 0, Context(job)), 1u);
        EXPECT_EQ(Calls(fake->Calls()),
                  (std::vector<std::string>{"dllSetTrackInfo 0, 3, '', '', '', 0, 0, 0, 0, 0",
                                            "dllSetTrackInfo 0, 3, '" + job.BurnFile + "', '', '', 1, " +
                                                std::to_string(xa + 1) + ", 1, 5000, 0",
                                            "dllSetTrackInfo 0, 3, '', '', '', 2, 0, 0, 0, 0"}));
    }
    // The image is checked before the list is started, so not even the opening entry may reach the
    // library.
    job.BurnFile = (root / "missing.iso").string();
    fake->Reset();
    EXPECT_EQ(Disc(0, 3, 86, 0, 0, Context(job)), 0u);
    EXPECT_TRUE(fake->Calls().empty());
}

TEST_F(DiscRequestTest, TrackListOfAnAudioBurn) {
    AudioAlbum album;
    album.SetAlbumTitle("Album");
    album.SetAlbumAuthor("Band");
    JobRecord job;
    job.Project = &album;
    // An album without tracks is still a valid list. The opening entry carries the band and the
    // album title, and the closing entry takes number 1.
    EXPECT_EQ(Disc(1, 0, 87, 0, 0, Context(job)), 1u);
    EXPECT_EQ(Calls(fake->Calls()),
              (std::vector<std::string>{"dllSetTrackInfo 1, 0, '', 'Band', 'Album', 0, 0, 0, 0, 0",
                                        "dllSetTrackInfo 1, 0, '', '', '', 1, 0, 0, 0, 0"}));

    album.AddTrack("one", "3:00", "First", "Singer", "4523KB", "/music/one.wav");
    album.AddTrack("two", "70:00", "Second", "Choir", "4194304KB", "/music/two.wav");
    fake->Reset();
    EXPECT_EQ(Disc(1, 0, 88, 0, 0, Context(job)), 1u);
    // The album's size text is in KB and is scaled by 2048 / 2352, with the remainder dropped:
    // 4523 KB gives 4032916. The product, 9485418496, no longer fits in 32 bits, so the ull suffix
    // is needed. The library takes the result as a low and a high 32-bit half.
    const std::uint64_t one = 4523ull * 1024 * 2048 / 2352;
    const std::uint64_t two = 4194304ull * 1024 * 2048 / 2352;  // past 4 GiB: the high word counts
    EXPECT_EQ(
        Calls(fake->Calls()),
        (std::vector<std::string>{"dllSetTrackInfo 1, 0, '', 'Band', 'Album', 0, 0, 0, 0, 0",
                                  "dllSetTrackInfo 1, 0, '/music/one.wav', 'Singer', 'First', 1, 0, 1, " +
                                      std::to_string(one) + ", 0",
                                  "dllSetTrackInfo 1, 0, '/music/two.wav', 'Choir', 'Second', 2, 0, 1, " +
                                      std::to_string(two & 0xFFFFFFFF) + ", " + std::to_string(two >> 32),
                                  "dllSetTrackInfo 1, 0, '', '', '', 3, 0, 0, 0, 0"}));

    // Adds 98 tracks to the two already there, which makes 100, one more than the limit.
    for (int i = 2; i < 100; ++i) album.AddTrack("t", "1:00", "T", "A", "1KB", "/music/t.wav");
    fake->Reset();
    // Throws away messages from the steps before, so that the check below sees just the prompt
    // about the track count.
    ui.Take();
    EXPECT_EQ(Disc(1, 0, 87, 0, 0, Context(job)), 0u) << "100 tracks overrun the library's table";
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_EQ(ui.Take(),
              std::vector<std::string>{"ask Ok The project has 100 audio tracks: a CD holds at most 99."});
    // A request for audio tracks without a project is refused, not answered with an empty list.
    job.Project = nullptr;
    EXPECT_EQ(Disc(1, 0, 87, 0, 0, Context(job)), 0u);
}

// A track or image held against the job's record of its files at GO: one changed since (here
// grown) is named for the row and still given, for the library's own record (held against
// GO's before the run's first blank) to refuse its burn as a source that cannot be read.
TEST_F(DiscRequestTest, ATrackOrImageChangedSinceGoIsNamedAndLeftToTheLibrarysRecord) {
    const auto image = root / "disc.iso";
    const auto track = root / "one.wav";
    AudioAlbum album;
    album.AddTrack("one", "3:00", "First", "Singer", "4KB", track.string());
    struct Case {
        const char* name;
        std::uint32_t question;
        std::filesystem::path file;
    };
    // Kind 86 asks for the image, 87 for the tracks of an audio disc and 88 for those of a mixed
    // one. Each case records the one file that its question reads.
    for (const Case& c : {Case{"image", 86, image}, Case{"audio", 87, track}, Case{"mixed", 88, track}}) {
        SCOPED_TRACE(c.name);
        // Both files are written anew in every pass, because the pass before may have grown them.
        // This has to happen before Take, which records their present state.
        WriteFile(image, std::string(5000, 'i'));
        WriteFile(track, std::string(4096, 'a'));
        JobRecord job;
        job.BurnFile = image.string();
        job.Project = &album;
        auto record = std::make_shared<SourcesAtGo>();
        ASSERT_EQ(record->Take(c.file.string()), "");
        job.TrackSourcesAtGo = record;
        fake->Reset();
        EXPECT_EQ(Disc(0, 0, c.question, 1, 0, Context(job)), 1u);
        EXPECT_FALSE(fake->Calls().empty());

        EXPECT_EQ(job.SourceRefusal, "");

        std::ofstream(c.file, std::ios::binary | std::ios::app) << "+";
        fake->Reset();
        // The answer stays 1 and the list is still sent after the change. The row's text is all
        // that differs from the first request.
        EXPECT_EQ(Disc(0, 0, c.question, 1, 0, Context(job)), 1u);
        EXPECT_FALSE(fake->Calls().empty());
        EXPECT_TRUE(job.SourceRefusal.ends_with("changed since the job started: " + c.file.string()))
            << job.SourceRefusal;
    }
}

// The auto-insert command runs for real: a script that writes its arguments, one per line.
class ExternalCommandTest : public CallbackFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because it asserts that the fake and the binding can be
        // used before handlers are placed on them.
        CallbackFixture::SetUp();
        // The script appends to its output file, so several runs, one per track, add up in order.
        // It also prints a line of its own, so the command is run with real output.
        WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + out.string() +
                              "\"\nprintf 'line\\n'\n");
        // The command is started as a program, which fails without the execute permission.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        job.JobMode = kJobAutoInsert;
        // Stands in for reading the disc: each value goes to the output argument at its fixed
        // position. Label and track count are read from the members at the time of the call, so a
        // test can change them after the set-up.
        fake->SetHandler("dllGetDiscInfo", [this](const FakeCall& call) -> std::uint64_t {
            auto text = [&](int index, const std::string& value) {
                std::strcpy(static_cast<char*>(std::get<void*>(call.args[static_cast<std::size_t>(index)])),
                            value.c_str());
            };
            *static_cast<std::uint32_t*>(std::get<void*>(call.args[3])) = 1234;
            text(4, "/dev/sr2");
            text(6, label);
            *static_cast<std::uint64_t*>(std::get<void*>(call.args[8])) = 4700000000ull;
            text(9, "2026121419");
            text(11, "Artist");
            text(13, "Title");
            *static_cast<std::int32_t*>(std::get<void*>(call.args[15])) = tracks;
            return 0;
        });
        // Builds the name from the track number in the call, so the output shows which tracks were
        // asked for and in what order.
        fake->SetHandler("dllGetTrackInfo", [](const FakeCall& call) -> std::uint64_t {
            const auto track = std::get<std::int64_t>(call.args[8]);
            const std::string name = "/mnt/track" + std::to_string(track) + ".wav";
            std::strcpy(static_cast<char*>(std::get<void*>(call.args[2])), name.c_str());
            return 0;
        });
    }

    // Reading also removes the file, so each call sees just the runs since the one before. If no
    // command ran there is no file, and the result is empty.
    std::vector<std::string> Arguments() {
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(out);
        return lines;
    }

    brisquel::test::TempRoot root;
    // Declared after root, because members are initialised in order and both paths are built from
    // it.
    std::filesystem::path script = root / "check";
    std::filesystem::path out = root / "out.txt";
    std::string label = "BACKUP";
    std::int32_t tracks = 0;
    JobRecord job;
};

TEST_F(ExternalCommandTest, PlaceholdersStayInsideTheirArguments) {
    job.ExternalCommand = script.string() + " __LABEL__ __SIZE__";
    EXPECT_EQ(Disc(2, 0, 90, 0, 0, Context(job)), 0u);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"BACKUP", "4700000000"}));

    // Pasted into the command before splitting, the space in this label would make a second
    // argument. It has to arrive as one, quote included.
    label = "x\" --evil";
    EXPECT_EQ(Disc(2, 0, 90, 0, 0, Context(job)), 0u);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"x\" --evil", "4700000000"}));

    // The label itself contains placeholders, and they must come out as plain text. The track name
    // placeholder also stays, since this job runs its command once per disc and has no track.
    label = "__SIZE__ __LABEL__";
    job.ExternalCommand = "\"" + script.string() +
                          "\" \"[__LABEL__]\" __DRIVE__ __SERIAL__ __ID__ __ARTIST__ "
                          "__TITLE__ __TRACKCOUNT__ __TRACKNAME__";
    EXPECT_EQ(Disc(2, 0, 90, 0, 0, Context(job)), 0u);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"[__SIZE__ __LABEL__]", "/dev/sr2", "1234", "2026121419",
                                                     "Artist", "Title", "0", "__TRACKNAME__"}));
}

TEST_F(ExternalCommandTest, OncePerTrack) {
    job.ExecuteOncePer = 1;
    job.ExternalCommand = script.string() + " __TRACKNAME__";
    EXPECT_EQ(Disc(1, 0, 90, 0, 0, Context(job)), 0u);
    EXPECT_TRUE(Arguments().empty()) << "a disc of 0 tracks runs nothing";
    // Tracks are numbered from 1, so three of them give the names 1 to 3.
    tracks = 3;
    EXPECT_EQ(Disc(1, 0, 90, 0, 0, Context(job)), 0u);
    EXPECT_EQ(Arguments(),
              (std::vector<std::string>{"/mnt/track1.wav", "/mnt/track2.wav", "/mnt/track3.wav"}));
    tracks = 500;
    job.ExternalCommand = script.string();
    EXPECT_EQ(Disc(1, 0, 90, 0, 0, Context(job)), 0u);
    // The log has not been reset since the run with 3 tracks, so the total is 3 + 99 and not 99.
    EXPECT_EQ(fake->CallsOf("dllGetTrackInfo").size(), 3u + 99u) << "at most 99 tracks are walked";
}

TEST_F(ExternalCommandTest, CommandsThatCannotRun) {
    // The first command splits well and fails when it is started; the other two are refused by the
    // splitter. The user sees the same prompt for all three, and the library gets the same answer.
    for (const std::string& command : {(root / "absent").string() + " __LABEL__",
                                       std::string("check __LABEL__"), script.string() + " \"open"}) {
        job.ExternalCommand = command;
        EXPECT_EQ(Disc(2, 0, 90, 0, 0, Context(job)), 0x40000000u) << command;
        EXPECT_EQ(ui.Take(), std::vector<std::string>{"ask Ok Error starting specified software"}) << command;
    }
}

TEST_F(ExternalCommandTest, CancelEndsTheWaitAndLeavesTheChild) {
    WriteFile(script, "#!/bin/sh\nsleep 1\necho done > \"" + out.string() + "\"\n");
    job.ExternalCommand = script.string();
    // Set before the event, so the wait has to end at its first look at the flag, well within the
    // second that the script sleeps.
    flags.cancel[2] = 1;
    EXPECT_EQ(Disc(2, 0, 90, 0, 0, Context(job)), 0x40000000u);
    EXPECT_FALSE(std::filesystem::exists(out)) << "the wait ended before the child";
    // Gives the child up to 100 times 50 ms, or 5 seconds, to write its file. Waiting here also
    // keeps the temporary folder in place until the child is done with it.
    for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(out)) << "the child was left to run";
}

TEST_F(ExternalCommandTest, EmptyCommandWaitsForTheEmptyOpenTray) {
    int reads = 0;
    // Answers 255 twice and then 1, so the wait must ask exactly three times and stop at the first
    // 1.
    fake->SetHandler("dllGetBurnerStatus", [&reads](const FakeCall&) -> std::uint64_t {
        ++reads;
        return reads < 3 ? 255 : 1;
    });
    EXPECT_EQ(Disc(4, 2, 90, 0, 0, Context(job)), 0u);
    EXPECT_EQ(Calls(fake->CallsOf("dllGetBurnerStatus")),
              (std::vector<std::string>(3, "dllGetBurnerStatus 4, 0")));
    // The status would now answer 1 at once, but the cancel flag decides the result.
    flags.cancel[4] = 1;
    EXPECT_EQ(Disc(4, 2, 90, 0, 0, Context(job)), 0x40000000u);
}

// A wait belongs to a device and the id its command was started with. The id in the last argument
// of OnFinished decides which wait ends: 7 ends none, and 6 ends the one of device 1. The final
// call ends the wait for id 5 although its first two arguments differ from the earlier ones.
TEST(CommandRunners, OnlyTheDevicesOwnRunnerEndsItsWait) {
    CommandRunners runners;
    runners.Start(0, 5);
    runners.Start(1, 6);
    runners.OnFinished(0, 0, 7);  // the label designer
    runners.OnFinished(0, 0, 6);  // the other unit's command
    EXPECT_TRUE(runners.Running(0, 5));
    EXPECT_FALSE(runners.Running(1, 6));
    runners.OnFinished(2, -1, 5);
    EXPECT_FALSE(runners.Running(0, 5));
}

}  // namespace
}  // namespace brisquel::jobmanager::test
