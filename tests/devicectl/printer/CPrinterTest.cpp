/*
 * Checks how spooler job states become status words, how a queue's device URI yields an instance
 * id, how ink percentages come from stored counters, and how a printer file reaches the spooler.
 * Tests that need no spooler give CPrinter a socket path that does not exist or a fake that
 * describes one printer. CPrinterSpoolerTest starts a private cupsd instead, with "held" for jobs
 * that must stay pending and "disc1" for output that lands in a file. Sent bytes are compared with
 * ReplayPrn of the same stream, so these tests cover the transport and take the replay as given.
 */
#include "devicectl/printer/CPrinter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "devicectl/printer/JobStatusWord.h"
#include "devicectl/printer/PrnReplay.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::devicectl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using spooler::JobLookup;
using spooler::JobState;

TEST(JobStatusWord, FromWhatTheSpoolerKnows) {
    struct Case {
        JobLookup lookup;
        JobState state;
        std::int32_t word;
    };
    // The lookup is decided before the state. Found with Pending gives 0, while Unknown and
    // Unreachable with the same Pending give 87 << 16 and -1, so the state in the last two rows is
    // a mere filler.
    const Case cases[] = {
        {JobLookup::Found, JobState::Pending, 0},        {JobLookup::Found, JobState::Held, 1},
        {JobLookup::Found, JobState::Processing, 16},    {JobLookup::Found, JobState::Stopped, 1024},
        {JobLookup::Found, JobState::Canceled, 256},     {JobLookup::Found, JobState::Aborted, 2},
        {JobLookup::Found, JobState::Completed, 128},    {JobLookup::Unknown, JobState::Pending, 87 << 16},
        {JobLookup::Unreachable, JobState::Pending, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobStatusWord(c.lookup, c.state), c.word) << static_cast<int>(c.state);
    }
}

TEST(JobStatusWord, ALabelJobHasEndedWhenAnyEndBitIsSet) {
    // An end bit wins over a running one: 16 | 128 = 144 has ended. -1 has all bits set in two's
    // complement and still means not ended, so it must be sorted out before bits are tested.
    // Neither 87 << 16 nor 5 << 16 has a bit in its low half, yet the first has ended and the
    // second has not, so a non-zero high half is not enough.
    const std::map<std::int32_t, bool> cases = {
        {0, false},       {1, false},       {16, false},     {1 | 16, false},  {8, false},  {2, true},
        {4, true},        {32, true},       {128, true},     {256, true},      {512, true}, {1024, true},
        {16 | 128, true}, {1 | 1024, true}, {4 | 256, true}, {87 << 16, true}, {-1, false}, {5 << 16, false},
    };
    for (const auto& [word, ended] : cases) EXPECT_EQ(LabelJobEnded(word), ended) << word;
}

TEST(CPrinter, InstanceIdFromTheQueuesPort) {
    const std::map<std::string, std::string> cases = {
        {"qovas:/dev/usb/lp0", "/dev/usb/lp0"},
        {"qovas://usb/A1B2C3", "A1B2C3"},
        {"qovas://usb/", ""},
        {"qovas://usb/a/b", ""},
        {"qovas:lp0", ""},
        {"qovas://net/host", ""},
        {"usb://Maker/Model?serial=1", ""},
        {"file:///dev/null", ""},
        {"", ""},
    };
    for (const auto& [uri, id] : cases) EXPECT_EQ(InstanceIdFromDeviceUri(uri), id) << uri;
}

TEST(CPrinter, JobTitleFollowsTheFileName) {
    // The folder is dropped and the name keeps its case. The " : " goes in even when the name has
    // no ending, as for README, but not when nothing stands before the ending, as for ".prn".
    const std::map<std::string, std::string> cases = {
        {"/labels/Disc One.prn", "Trundlebay Label : Disc One.prn"},
        {"/labels/a.b.PRN", "Trundlebay Label : a.b.PRN"},
        {"/labels/.prn", "Trundlebay Label .prn"},
        {"/labels/README", "Trundlebay Label : README"},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(CPrinter::JobTitle(path), title) << path;
}

TEST(CPrinter, NameAndDriveType) {
    CPrinter printer(std::make_shared<spooler::CupsSpooler>("/nonexistent.sock"));
    EXPECT_EQ(printer.GetName(), "");
    EXPECT_EQ(printer.GetDriveType(), 0);
    printer.SetName("disc1");
    printer.SetDriveType(3);
    EXPECT_EQ(printer.GetName(), "disc1");
    EXPECT_EQ(printer.GetDriveType(), 3);
}

// Ink levels from the printer's settings key (the machine hive below the test's folder).
class InkLevelsTest : public ::testing::Test {
protected:
    // Lies outside 0 to 100, so a level that GetInkLevels left alone cannot be mistaken for one it
    // worked out.
    static constexpr double kUntouched = -7;
    struct Levels {
        int result = 0;
        // Not empty, because an empty name is itself a result: it is what an unknown cartridge
        // gives.
        std::string colour = "keep", black = "keep";
        double c = kUntouched, m = kUntouched, y = kUntouched, k = kUntouched;
    };
    Levels Read() {
        Levels l;
        l.result = printer_.GetInkLevels(&l.colour, &l.black, &l.c, &l.m, &l.y, &l.k);
        return l;
    }
    // The left cartridge is the colour one, the right the black one. The helper has to return
    // void, since a failing ASSERT_TRUE leaves by a plain return; that ends Store and not the test
    // that called it.
    void Store(std::uint32_t left, std::uint32_t right,
               const std::map<std::string, std::uint32_t>& counters) {
        ASSERT_TRUE(settings_.WriteCartridges(left, right));
        for (const auto& [name, value] : counters) ASSERT_TRUE(settings_.WriteDword(name, value));
    }

    // Declared first, so the folder is there before settings_ is built and outlives it.
    test::TempRoot root_;
    CPrinter printer_{std::make_shared<spooler::CupsSpooler>("/nonexistent.sock")};
    driver::PrinterSettings settings_{"disc1"};
    // The printer needs the same name as settings_, or it would look under another key than the
    // one Store fills.
    void SetUp() override { printer_.SetName("disc1"); }
};

// Without a key the result is 0 and names and levels stay as the caller had them. A key with
// unknown cartridges differs: its result is 1 and the names are emptied.
TEST_F(InkLevelsTest, AMissingKeyReadsNothing) {
    const Levels l = Read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.colour, "keep");
    EXPECT_EQ(l.black, "keep");
    EXPECT_EQ(l.c, kUntouched);
    EXPECT_EQ(l.k, kUntouched);
    EXPECT_EQ(printer_.NeedAlign(), 0u);
}

// Counters hold ink used, and the level is what is left: 227,500,000 of 455,000,000 gives 50.
// LevelK is one above its capacity and must be held at 0 instead of going slightly negative.
// LevelC0 is a decoy: cartridge 3 reads LevelC, so C stays 100 and does not drop to 0.
TEST_F(InkLevelsTest, ColourThreeAndBlackOne) {
    // Full capacities: 455,000,000 (colour) and 398,000,000 (black).
    Store(3, 1,
          {{"LevelC", 0},
           {"LevelM", 227'500'000},
           {"LevelY", 455'000'000},
           {"LevelK", 398'000'001},
           {"LevelC0", 455'000'000}});
    const Levels l = Read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.colour, "Colour");
    EXPECT_EQ(l.black, "Black");
    EXPECT_DOUBLE_EQ(l.c, 100);
    EXPECT_DOUBLE_EQ(l.m, 50);
    EXPECT_DOUBLE_EQ(l.y, 0);
    EXPECT_DOUBLE_EQ(l.k, 0);
}

// 57,500,000 of 230,000,000 is a quarter used, which leaves 75, and half of the black capacity
// leaves 50. LevelC is the decoy here: reading its 1 would give almost 100 for C.
TEST_F(InkLevelsTest, ColourSevenAndBlackSixReadTheZeroCounters) {
    // 230,000,000 and 200,000,000; LevelM0 missing counts as nothing used.
    Store(7, 6, {{"LevelC0", 57'500'000}, {"LevelY0", 230'000'001}, {"LevelK0", 100'000'000}, {"LevelC", 1}});
    const Levels l = Read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.colour, "Colour 0");
    EXPECT_EQ(l.black, "Black 0");
    EXPECT_DOUBLE_EQ(l.c, 75);
    EXPECT_DOUBLE_EQ(l.m, 100);
    EXPECT_DOUBLE_EQ(l.y, 0);
    EXPECT_DOUBLE_EQ(l.k, 50);
}

// Each side is worked out by itself. Black cartridge 2 is unknown, so its name is emptied and its
// level stays untouched although LevelK is stored, while colour 7 is still read in full.
TEST_F(InkLevelsTest, AnUnknownCartridgeLeavesItsOutputsAlone) {
    Store(7, 2, {{"LevelC0", 0}, {"LevelK", 0}});
    Levels l = Read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.colour, "Colour 0");
    EXPECT_EQ(l.black, "");
    EXPECT_DOUBLE_EQ(l.c, 100);
    EXPECT_EQ(l.k, kUntouched);

    // With neither cartridge known the result is still 1, because the key exists. LevelC0 from the
    // first Store must not show through.
    Store(0, 10, {});
    l = Read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.colour, "");
    EXPECT_EQ(l.black, "");
    EXPECT_EQ(l.c, kUntouched);
    EXPECT_EQ(l.k, kUntouched);
}

TEST_F(InkLevelsTest, AlignmentFlag) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    EXPECT_EQ(printer_.NeedAlign(), 1u);
    ASSERT_TRUE(settings_.WriteAlignNeed(0));
    EXPECT_EQ(printer_.NeedAlign(), 0u);
}

// A job that records what it is sent.
class RecordingJob final : public spooler::PrintJob {
public:
    int Id() const override { return 5; }
    // Appends, so received holds the whole stream wherever the chunk borders fall, while writes
    // counts the calls for the check on chunk size.
    bool Write(std::span<const std::uint8_t> bytes, std::string* = nullptr) override {
        ++writes;
        received.insert(received.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Finish(std::string* = nullptr) override { return true; }
    void Cancel() override {}
    Bytes received;
    int writes = 0;
};

// Builds a stream of a first packet, the two packets PrnReplay names, and then the swaths. The
// last byte of each eight-byte header written here is the sum of the six bytes after 0x1B: 0x46 +
// 0x40 + 0x10 = 0x96. A new header must keep to that.
Bytes SampleStream(std::size_t swaths) {
    Bytes s = {0x1B, 0x70, 0x00, 0x10, 0, 0, 0, 0x80};
    s.resize(s.size() + 16, 0x1B);
    const Bytes printMode(PrnReplay::kPrintModePacket.begin(), PrnReplay::kPrintModePacket.end());
    s.insert(s.end(), printMode.begin(), printMode.end());
    s.insert(s.end(), PrnReplay::kPageLoadPacket.begin(), PrnReplay::kPageLoadPacket.end());
    for (std::size_t i = 0; i < swaths; ++i) {
        const Bytes swath = {0x1B, 0x46, 0x40, 0x10, 0x00, 0, 0, 0x96};
        s.insert(s.end(), swath.begin(), swath.end());
        // Each swath starts one value higher than the one before, so a lost or swapped swath shows
        // up in the comparison. A swath takes 8 + 4096 = 4104 bytes, and 100 of them 410,400.
        for (int j = 0; j < 0x1000; ++j) s.push_back(static_cast<std::uint8_t>(i + j));
    }
    return s;
}

TEST(CPrinterSendFile, WritesInLargeChunksAndStopsAtAReadFailure) {
    const Bytes stream = SampleStream(40);
    std::size_t at = 0;
    RecordingJob job;
    // A reader returns the number of bytes it filled in, 0 at the end and a negative value on
    // failure. This one reaches 0 once at equals the stream's size.
    const CPrinter::ReadSome whole = [&](std::span<std::uint8_t> into) -> std::ptrdiff_t {
        const std::size_t n = std::min(into.size(), stream.size() - at);
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    ASSERT_TRUE(CPrinter::SendFile(whole, job));
    EXPECT_EQ(job.received, ReplayPrn(stream));
    // The extra one allows for a last, partly filled chunk.
    EXPECT_LE(job.writes, static_cast<int>(stream.size() / PrnReplay::kDefaultChunkBytes + 1));

    int reads = 0;
    RecordingJob failing;
    // Two full reads succeed and the third fails, so the failure comes in mid-stream and must
    // still turn the result to false.
    const CPrinter::ReadSome broken = [&](std::span<std::uint8_t> into) -> std::ptrdiff_t {
        if (++reads > 2) return -1;
        std::fill(into.begin(), into.end(), 0);
        return static_cast<std::ptrdiff_t>(into.size());
    };
    EXPECT_FALSE(CPrinter::SendFile(broken, failing));
}

class CPrinterSpoolerTest : public ::testing::Test {
protected:
    // AddFilePrinter returns the path its queue prints into, and an empty path means it failed.
    // GTEST_SKIP in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter("held", "qovas:/dev/usb/lp3")) << cupsd_.error();
        out_ = cupsd_.AddFilePrinter("disc1");
        ASSERT_FALSE(out_.empty()) << cupsd_.error();
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_;
    // Must stay below cupsd_, because members are initialised in the order of declaration and this
    // one asks cupsd_ for its server.
    std::shared_ptr<spooler::CupsSpooler> spooler_ = std::make_shared<spooler::CupsSpooler>(cupsd_.Server());
    fs::path out_;
};

TEST_F(CPrinterSpoolerTest, APrinterFileArrivesReplayed) {
    const Bytes stream = SampleStream(100);  // about 400 KiB
    const fs::path file = root_ / "Disc Label.prn";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before PrintPRNFile opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    CPrinter printer(spooler_);
    printer.SetName("disc1");
    const int id = printer.PrintPRNFile(file);
    ASSERT_GT(id, 0);
    // 9 is the completed state of IPP, which GetJobStatus reports below as 128. The wait has to
    // come before out_ is read, since the file is filled while the job runs.
    EXPECT_EQ(cupsd_.WaitForJobEnd(id), 9);
    std::ifstream in(out_, std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(in), {}) == ReplayPrn(stream));
    spooler::JobInfo job;
    ASSERT_EQ(spooler_->GetJob(id, &job), JobLookup::Found);
    EXPECT_EQ(job.title, "Trundlebay Label : Disc Label.prn");
    EXPECT_EQ(printer.GetJobStatus(id), 128);
}

TEST_F(CPrinterSpoolerTest, FailuresGiveMinusOne) {
    const fs::path file = root_ / "label.prn";
    std::ofstream(file) << "\x1b\x23";
    CPrinter unknown(spooler_);
    unknown.SetName("nosuch");
    EXPECT_EQ(unknown.PrintPRNFile(file), -1);

    CPrinter printer(spooler_);
    printer.SetName("held");
    EXPECT_EQ(printer.PrintPRNFile(root_ / "missing.prn"), -1);
    // What is not a regular file is refused before any job starts, at once.
    for (const auto& hostile : test::MakeHostilePaths(root_.path())) {
        if (hostile.what == "2 GiB sparse file") continue;  // a large printer file is fine
        SCOPED_TRACE(hostile.what);
        // The time limit catches a path whose open or read would block; the result -1 alone would
        // not show the delay.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(printer.PrintPRNFile(hostile.path), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // Jobs on "held" stay pending, so one left behind by a failed attempt would still be listed.
    // The ASSERT tells a spooler that did not answer from an empty list.
    auto pending = spooler_->ListJobs("held");
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->empty());
}

// Follows one job through pending, held and canceled. An id the spooler has not given out yields
// 87 << 16, and a socket that does not exist yields -1, so callers can tell a job that is gone
// from a spooler they cannot ask.
TEST_F(CPrinterSpoolerTest, JobStatusAndInstanceId) {
    CPrinter printer(spooler_);
    printer.SetName("held");
    auto id = spooler_->SubmitRaw("held", "label", Bytes{1, 2});
    ASSERT_TRUE(id);
    EXPECT_EQ(printer.GetJobStatus(*id), 0);
    ASSERT_TRUE(spooler_->HoldJob(*id));
    EXPECT_EQ(printer.GetJobStatus(*id), 1);
    ASSERT_TRUE(spooler_->CancelJob(*id));
    EXPECT_EQ(printer.GetJobStatus(*id), 256);
    EXPECT_EQ(printer.GetJobStatus(*id + 100), 87 << 16);
    CPrinter nowhere(std::make_shared<spooler::CupsSpooler>((root_ / "none.sock").string()));
    EXPECT_EQ(nowhere.GetJobStatus(*id), -1);

    std::string instance;
    EXPECT_EQ(printer.GetInstanceID("held", &instance), 1);
    EXPECT_EQ(instance, "/dev/usb/lp3");
    // This queue prints to a file, so its URI has no instance id; the result is 0, as for a queue
    // that does not exist.
    EXPECT_EQ(printer.GetInstanceID("disc1", &instance), 0);
    EXPECT_EQ(printer.GetInstanceID("nosuch", &instance), 0);
}

// A spooler that only describes one printer, with any device URI.
class OnePrinterSpooler final : public spooler::Spooler {
public:
    explicit OnePrinterSpooler(std::string uri) : uri_(std::move(uri)) {}
    // Finds a printer under whatever name is asked for, which lets a test choose the URI freely
    // without setting up a queue for it.
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view printer,
                                                   std::string* = nullptr) override {
        spooler::PrinterInfo info;
        info.name = printer;
        info.deviceUri = uri_;
        return info;
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string* = nullptr) override {
        return std::nullopt;
    }
    bool HoldJob(int, std::string* = nullptr) override { return false; }
    bool ReleaseJob(int, std::string* = nullptr) override { return false; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string* = nullptr) override {
        return std::nullopt;
    }

private:
    std::string uri_;
};

TEST(CPrinter, AnInstanceIdMustFitTheCallersBuffer) {
    std::string instance = "before";
    // "/dev/" is 5 characters, so this id is kInstanceIdCapacity - 1 long, the longest accepted.
    // With one more "x" it equals the capacity and is refused, and the caller's string keeps its
    // former value.
    const std::string fits = "/dev/" + std::string(CPrinter::kInstanceIdCapacity - 6, 'x');
    CPrinter printer(std::make_shared<OnePrinterSpooler>("qovas:" + fits));
    EXPECT_EQ(printer.GetInstanceID("disc1", &instance), 1);
    EXPECT_EQ(instance, fits);
    CPrinter tooLong(std::make_shared<OnePrinterSpooler>("qovas:" + fits + "x"));
    EXPECT_EQ(tooLong.GetInstanceID("disc1", &instance), 0);
    EXPECT_EQ(instance, fits);
}

}  // namespace
}  // namespace brisquel::devicectl
