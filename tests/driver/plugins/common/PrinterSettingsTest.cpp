/*
 * Runs PrinterSettings against real settings keys and queue driver data, from installing the
 * defaults to removing them. The key's name is worked out from the queue's stored
 * OriginalFriendlyName, so a test either calls InstallDefaults first, which stores that name, or
 * works on the OFN1 key used while there is none. Values are checked by two routes: through
 * PrinterSettings, and through a Key opened directly on the same name, which lets a test plant
 * malformed values or see what was really stored. For pausing and resuming, FakeSpooler takes the
 * place of the print queue and records the order of the calls.
 */
#include "driver/plugins/common/PrinterSettings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/settings/KeyFile.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using settings::Hive;
using settings::Key;
using ::testing::ElementsAre;

// Lowest byte first, which is the form the binary settings are expected in: Bin4(398), or 0x18E,
// gives {0x8E, 0x01, 0, 0}. Each cast keeps the low eight bits only.
Bytes Bin4(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The model text is the same for every queue, so two queues differ only by name and URI.
// InstallDefaults joins model and URI with a space into the friendly name, as in "Disc Printer
// qovas:/dev/usb/lp0".
spooler::PrinterInfo Queue(std::string name, std::string uri) {
    spooler::PrinterInfo info;
    info.name = std::move(name);
    info.makeAndModel = "Disc Printer";
    info.deviceUri = std::move(uri);
    return info;
}

class PrinterSettingsTest : public ::testing::Test {
protected:
    // Needs a queue whose name resolves, since SettingsKeyName gives nullopt for a refused name.
    // The Key is built from the name as it stands at the call, so take a new one after
    // OriginalFriendlyName changes.
    Key KeyOf(const PrinterSettings& s) { return Key(Hive::Machine, *s.SettingsKeyName()); }

    // GoogleTest builds a new fixture for each test, so each has its own TempRoot, alive from
    // before the body until after it.
    test::TempRoot root_;
};

TEST_F(PrinterSettingsTest, KeyNameComesFromTheOriginalFriendlyNameOrOfn1) {
    PrinterSettings settings("disc1");
    // Must run before any driver data is set: it shows the fallback for a queue without a friendly
    // name.
    EXPECT_EQ(settings.SettingsKeyName(), "Software\\Torvane\\OFN1");
    ASSERT_TRUE(SetPrinterDriverData("disc1", "OriginalFriendlyName", "Disc Printer qovas:/dev/usb/lp0"));
    // The same object gives the new name, so the name is not fixed at construction. The three
    // slashes of the URI become %2F, while the colon and the spaces stay.
    EXPECT_EQ(settings.SettingsKeyName(), "Software\\Torvane\\Disc Printer qovas:%2Fdev%2Fusb%2Flp0");
    // A name of 260 characters gives no key at all instead of falling back to OFN1, and a write
    // without a key returns false.
    ASSERT_TRUE(SetPrinterDriverData("disc1", "OriginalFriendlyName", std::string(260, 'x')));
    EXPECT_EQ(settings.SettingsKeyName(), std::nullopt);
    EXPECT_FALSE(settings.WriteAlignNeed(1));
    // The stored name is the filter user's to write: it never names a program's key, which
    // root's writes to the printer's key would otherwise reach.
    for (std::string_view programKey : PrinterSettings::kProgramKeyNames) {
        ASSERT_TRUE(SetPrinterDriverData("disc1", "OriginalFriendlyName", std::string(programKey)));
        EXPECT_EQ(settings.SettingsKeyName(), std::nullopt) << programKey;
        EXPECT_FALSE(settings.WriteDword("CommNotAvailCanceled", 1)) << programKey;
        // A false return alone could hide a key that was created before the write was refused, so
        // the key itself must be absent as well.
        EXPECT_FALSE(Key(Hive::Machine, "Software\\Torvane\\" + std::string(programKey)).Exists())
            << programKey;
    }
}

TEST_F(PrinterSettingsTest, InstallDefaultsWritesTheInstallTable) {
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    EXPECT_EQ(GetPrinterDriverData("disc1", "OriginalFriendlyName"), "Disc Printer qovas:/dev/usb/lp0");

    const settings::Values values = KeyOf(settings).GetAll();
    // The stored type is part of the contract: plain numbers are dwords, Bin4 values are four
    // binary bytes, and the readers refuse one where the other belongs.
    const settings::Values expected = {
        {"CartLeftCaps", 0x89u},
        {"CartRightCaps", 0x43u},
        {"CartLeft", Bin4(7)},
        {"CartRight", Bin4(6)},
        {"AlignK_0", Bin4(10)},
        {"AlignCMY_0", Bin4(10)},
        {"AlignCMYK_0", Bin4(5)},
        {"AlignCMYK_1", Bin4(5)},
        {"AlignCMYK_2", Bin4(10)},
        {"AlignCMYK_3", Bin4(10)},
        {"LevelK", 398'000'000u},
        {"LevelK2", 0u},
        {"LevelK0", 200'000'000u},
        {"LevelC", 455'000'000u},
        {"LevelC2", 0u},
        {"LevelC0", 230'000'000u},
        {"LevelM", 455'000'000u},
        {"LevelM2", 0u},
        {"LevelM0", 230'000'000u},
        {"LevelY", 455'000'000u},
        {"LevelY2", 0u},
        {"LevelY0", 230'000'000u},
        {"LevelPhotoK", 0u},
        {"LevelPhotoC", 0u},
        {"LevelPhotoM", 0u},
        {"LevelAltC", 0u},
        {"LevelAltM", 0u},
        {"LevelAltY", 0u},
        {"AlignNeed", Bin4(1)},
        {"UseDefaultValues", 1u},
        {"ProductIdentifier", GetDeviceID()},
        {"InkLowWarningMask", 0u},
    };
    // Comparing the whole set makes an extra value fail the test just as a missing one does, so a
    // new install value has to be added to the table above.
    EXPECT_EQ(values, expected);
}

TEST_F(PrinterSettingsTest, ReinstallKeepsValuesAndAnotherPortGetsItsOwnKey) {
    PrinterSettings first("disc1");
    ASSERT_TRUE(first.InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    ASSERT_TRUE(first.WriteCartridges(3, 1));
    ASSERT_TRUE(first.WriteDword("LevelK", 5));
    // Name and URI are the same, so this lands on the key already in use. It must fill in defaults
    // without overwriting: the left cartridge stays 3 instead of returning to 7, and LevelK stays
    // 5 instead of 398,000,000.
    ASSERT_TRUE(first.InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    std::uint32_t left = 0, right = 0;
    ASSERT_TRUE(first.ReadCartridges(&left, &right));
    EXPECT_EQ(left, 3u);
    EXPECT_EQ(first.ReadDword("LevelK"), 5u);

    PrinterSettings second("disc2");
    ASSERT_TRUE(second.InstallDefaults(Queue("disc2", "qovas:/dev/usb/lp1")));
    // The two friendly names differ only in lp0 against lp1, which is enough to separate the keys.
    // The untouched LevelK of the second key shows that the 5 written to the first did not reach
    // it.
    EXPECT_NE(first.SettingsKeyName(), second.SettingsKeyName());
    EXPECT_EQ(second.ReadDword("LevelK"), 398'000'000u);
}

TEST_F(PrinterSettingsTest, RemovalDeletesOnlyKeysPrefixedWithTheDriverName) {
    ASSERT_TRUE(PrinterSettings("disc1").InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    ASSERT_TRUE(PrinterSettings("disc2").InstallDefaults(Queue("disc2", "qovas:/dev/usb/lp1")));
    // Near misses that must survive: the driver name in the middle, the name running on into a
    // longer word, the bare name, and the fallback key. Only the name followed by a space and more
    // text, as InstallDefaults builds it, counts as a match.
    for (const char* other : {"Other Disc Printer x", "Disc Printerish y", "Disc Printer", "OFN1"}) {
        ASSERT_TRUE(Key(Hive::Machine, std::string("Software\\Torvane\\") + other).SetDword("keep", 1));
    }
    ASSERT_TRUE(RemoveDriverSettings("Disc Printer"));
    // ElementsAre also checks the order, so SubKeyNames has to return sorted names, whatever order
    // the keys were created in.
    EXPECT_THAT(Key(Hive::Machine, "Software\\Torvane").SubKeyNames(),
                ElementsAre("Disc Printer", "Disc Printerish y", "OFN1", "Other Disc Printer x"));
}

// The two cartridge types select a class, and the class decides which alignment values are read
// and how many. The installed pair 7 and 6 gives class 2, which reads the four AlignCMYK values.
TEST_F(PrinterSettingsTest, AlignmentValuesFollowTheCartridgeClass) {
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    std::vector<std::uint32_t> values;
    std::uint32_t cls = 0;
    ASSERT_TRUE(settings.ReadAlignValues(values, &cls));
    EXPECT_EQ(cls, 2u);
    EXPECT_THAT(values, ElementsAre(5, 5, 10, 10));

    // Five values for a class that has four: the surplus 99 is dropped and no AlignCMYK_4 appears.
    const std::uint32_t written[] = {1, 2, 3, 4, 99};
    ASSERT_TRUE(settings.WriteAlignValues(written));
    ASSERT_TRUE(settings.ReadAlignValues(values));
    EXPECT_THAT(values, ElementsAre(1, 2, 3, 4));
    EXPECT_FALSE(KeyOf(settings).Get("AlignCMYK_4"));
    // Starts at 1, so the 0 below must come from the store. InstallDefaults wrote 1 there, which
    // means WriteAlignValues also clears the need for alignment.
    std::uint32_t need = 1;
    ASSERT_TRUE(settings.ReadAlignNeed(&need));
    EXPECT_EQ(need, 0u);

    // The vector still holds four values from the last read. The next read must replace them,
    // leaving the single value of class 0.
    ASSERT_TRUE(settings.WriteCartridges(0, 1));
    ASSERT_TRUE(settings.ReadAlignValues(values, &cls));
    EXPECT_EQ(cls, 0u);
    EXPECT_THAT(values, ElementsAre(10));
    ASSERT_TRUE(settings.WriteCartridges(0, 0));
    ASSERT_TRUE(settings.ReadAlignValues(values, &cls));
    // The read still returns true here, so a caller has to look at the class or at the empty
    // vector to learn that there is nothing to align.
    EXPECT_EQ(cls, kClassInvalid);
    EXPECT_TRUE(values.empty());
}

TEST_F(PrinterSettingsTest, DeclaringAColour0CartridgeNewZeroesExactlyItsCounters) {
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.InstallDefaults(Queue("disc1", "qovas:/dev/usb/lp0")));
    ASSERT_TRUE(settings.WriteDword("InkLowWarningMask", 0x0102));
    InkCounters before{};
    ASSERT_TRUE(settings.ReadInkCounters(before));

    std::vector<Bytes> sent;
    // A sender that keeps the packet's bytes and then reports failure, so the test can check both
    // what was sent and what a failed send leaves behind.
    auto failing = [&sent](const BidiPacket& p) {
        sent.emplace_back(p.bytes().begin(), p.bytes().end());
        return false;
    };
    EXPECT_FALSE(settings.DeclareCartridgeNew(7, failing));
    InkCounters after{};
    ASSERT_TRUE(settings.ReadInkCounters(after));
    // Zeroing the counters depends on the send succeeding, so all of them keep their values. The
    // low-ink warning mask is cleared all the same, from 0x0102 to 0.
    EXPECT_EQ(after, before);
    EXPECT_EQ(settings.ReadDword("InkLowWarningMask"), 0u);
    ASSERT_EQ(sent.size(), 1u);
    const BidiPacket zero = ZeroInkCountersPacket(7);
    EXPECT_EQ(sent[0], Bytes(zero.bytes().begin(), zero.bytes().end()));

    // Without a sender the counters are zeroed directly.
    ASSERT_TRUE(settings.DeclareCartridgeNew(7));
    ASSERT_TRUE(settings.ReadInkCounters(after));
    InkCounters expected = before;
    // Counters lie in groups of three in the order of the install table: K at 0 to 2, C at 3 to 5,
    // M at 6 to 8, Y at 9 to 11. Type 7 clears the last of each colour group, each going from
    // 230,000,000 to 0, and leaves K alone.
    expected[5] = expected[8] = expected[11] = 0;  // LevelC0, LevelM0, LevelY0
    EXPECT_EQ(after, expected);

    // A type without counters changes nothing.
    ASSERT_TRUE(settings.WriteDword("InkLowWarningMask", 4));
    EXPECT_TRUE(settings.DeclareCartridgeNew(0));
    EXPECT_EQ(settings.ReadDword("InkLowWarningMask"), 4u);
}

// UpdateInkCounters must keep its read, change and write together across processes, where a lock
// held in one process's memory would not do. An interleaved update would lose an increment and
// leave a total too low.
TEST_F(PrinterSettingsTest, CounterUpdatesFromEightProcessesAddUpExactly) {
    PrinterSettings settings("disc1");
    // The totals are compared exactly, so every counter has to start from zero.
    ASSERT_TRUE(settings.WriteInkCounters(InkCounters{}));
    constexpr int kProcesses = 8;
    constexpr int kUpdates = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status, because assertion results recorded in it
        // would not reach the parent. It leaves with _exit so that it runs neither the fixture's
        // destructor nor the rest of the test program.
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < kUpdates; ++i) {
                // The call stands before "&& ok", so all 25 updates run even after one fails, and
                // a single failure is still remembered.
                ok = settings.UpdateInkCounters([p](InkCounters& c) {
                    // Counter 0 is shared by all the children and shows lost increments. Counters
                    // 1 to 8 belong to one child each and show whether another child's write
                    // restored an old value.
                    c[0] += 1;
                    c[static_cast<std::size_t>(1 + p)] += 1000;
                }) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    InkCounters counters{};
    ASSERT_TRUE(settings.ReadInkCounters(counters));
    // 8 processes with 25 updates each give 200, and each child's own counter ends at 25,000.
    EXPECT_EQ(counters[0], static_cast<std::uint32_t>(kProcesses * kUpdates));
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(counters[static_cast<std::size_t>(1 + p)], kUpdates * 1000u);
}

TEST_F(PrinterSettingsTest, HandEditedValuesAreReadSafely) {
    PrinterSettings settings("disc1");
    Key key = KeyOf(settings);
    ASSERT_TRUE(key.SetDword("CartLeft", 3));  // a dword where 4 bytes belong
    // Three bytes are too short for a cartridge and the 400 bytes of AlignNeed are too long.
    // Readers take exactly four, so neither is padded or cut to fit.
    ASSERT_TRUE(key.SetBinary("CartRight", Bytes{1, 0, 0}));
    ASSERT_TRUE(key.SetBinary("AlignNeed", Bytes(400, 1)));
    ASSERT_TRUE(key.SetString("LevelK", "full"));
    ASSERT_TRUE(key.SetBinary("LevelC", Bin4(5)));
    ASSERT_TRUE(key.SetDword("LevelM", 77));

    // Distinct starting numbers show that a failed read leaves the caller's variables as they
    // were.
    std::uint32_t left = 42, right = 43, need = 44;
    EXPECT_FALSE(settings.ReadCartridges(&left, &right));
    EXPECT_EQ(left, 42u);
    EXPECT_EQ(right, 43u);
    EXPECT_FALSE(settings.ReadAlignNeed(&need));
    EXPECT_EQ(need, 44u);
    EXPECT_EQ(settings.CurrentCartridgeClass(), kClassInvalid);
    InkCounters counters;
    // ReadInkCounters returns true even when some values are unusable, and skips their slots.
    // LevelK as text and LevelC as bytes keep the 9, so a caller must initialise the array first.
    counters.fill(9);
    ASSERT_TRUE(settings.ReadInkCounters(counters));
    EXPECT_EQ(counters[0], 9u);
    EXPECT_EQ(counters[3], 9u);
    EXPECT_EQ(counters[6], 77u);

    // Paused job ids: the count is bounded by the bytes stored and by 260.
    ASSERT_TRUE(key.SetDword("PausedJobCount", 0xFFFFFFFF));
    // Nine bytes hold two whole ids, 7 and 9. The odd byte at the end is ignored, and the huge
    // count does not carry the read past the data.
    ASSERT_TRUE(key.SetBinary("PausedJobIds", Bytes{7, 0, 0, 0, 9, 0, 0, 0, 1}));
    EXPECT_THAT(settings.ReadPausedJobIds(), ElementsAre(7, 9));
    // 4,000 bytes hold 1,000 ids, so here the limit of 260 decides, not the data.
    ASSERT_TRUE(key.SetBinary("PausedJobIds", Bytes(4 * 1000, 1)));
    EXPECT_EQ(settings.ReadPausedJobIds().size(), 260u);
    // A count of the wrong type means no ids, although the id bytes are still stored.
    ASSERT_TRUE(key.SetString("PausedJobCount", "3"));
    EXPECT_TRUE(settings.ReadPausedJobIds().empty());
}

// A spooler whose queue is a list in memory.
class FakeSpooler : public spooler::Spooler {
public:
    std::vector<spooler::JobInfo> jobs;
    // Id whose hold is refused. The default 0 refuses none, as the tests number their jobs from 1.
    int failHoldOf = 0;
    std::vector<std::string> calls;

    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override {
        return std::nullopt;
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return jobs;
    }
    bool HoldJob(int id, std::string*) override {
        // Recorded before the refusal is decided, so a failed hold still appears in calls.
        calls.push_back("hold " + std::to_string(id));
        if (id == failHoldOf) return false;
        Find(id).state = spooler::JobState::Held;
        return true;
    }
    bool ReleaseJob(int id, std::string*) override {
        calls.push_back("release " + std::to_string(id));
        Find(id).state = spooler::JobState::Pending;
        return true;
    }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        return std::nullopt;
    }

private:
    // Returns a reference into jobs, so a state set through it stays in the queue. The id must
    // belong to a job in the list.
    spooler::JobInfo& Find(int id) {
        return *std::find_if(jobs.begin(), jobs.end(),
                             [id](const spooler::JobInfo& j) { return j.id == id; });
    }
};

spooler::JobInfo Job(int id, spooler::JobState state, bool deleting = false) {
    spooler::JobInfo job;
    job.id = id;
    job.state = state;
    job.deleting = deleting;
    return job;
}

TEST_F(PrinterSettingsTest, PausingHoldsTheOtherJobsAndResumingReleasesExactlyThose) {
    using spooler::JobState;
    FakeSpooler spooler;
    // Jobs 1, 4 and 5 are to be held. Job 2 is already held by someone else and job 3 is being
    // deleted, so neither may be touched or remembered.
    spooler.jobs = {Job(1, JobState::Pending), Job(2, JobState::Held), Job(3, JobState::Processing, true),
                    Job(4, JobState::Processing), Job(5, JobState::Pending)};
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.PauseOtherJobs(spooler));
    EXPECT_THAT(spooler.calls, ElementsAre("hold 1", "hold 4", "hold 5"));
    EXPECT_THAT(settings.ReadPausedJobIds(), ElementsAre(1, 4, 5));

    // Held after the pause and so not among the saved ids: resuming must leave it held, like job
    // 2.
    spooler.jobs.push_back(Job(6, JobState::Held));
    spooler.jobs[3].deleting = true;  // job 4 was cancelled meanwhile
    spooler.calls.clear();
    ASSERT_TRUE(settings.ResumePausedJobs(spooler));
    EXPECT_THAT(spooler.calls, ElementsAre("release 1", "release 5"));
    // Resuming removes the ids but leaves the count at 3, so the count alone does not tell whether
    // jobs are still paused.
    EXPECT_FALSE(KeyOf(settings).Get("PausedJobIds"));
    EXPECT_EQ(settings.ReadDword("PausedJobCount"), 3u);
}

TEST_F(PrinterSettingsTest, PausingStopsAtTheFirstFailedHold) {
    using spooler::JobState;
    FakeSpooler spooler;
    spooler.jobs = {Job(1, JobState::Pending), Job(2, JobState::Pending), Job(3, JobState::Pending)};
    spooler.failHoldOf = 2;
    PrinterSettings settings("disc1");
    // Still true although a hold failed. Job 3 is not tried, and only job 1 is saved, so a later
    // resume has no id of a job that was never held.
    ASSERT_TRUE(settings.PauseOtherJobs(spooler));
    EXPECT_THAT(spooler.calls, ElementsAre("hold 1", "hold 2"));
    EXPECT_THAT(settings.ReadPausedJobIds(), ElementsAre(1));
}

// The filter's writes reach the job's log only through its standard error: every write that
// fails says so there, naming the value and the key (a folder stands where the key's values
// file belongs, which fails root's writes too).
TEST_F(PrinterSettingsTest, EveryFailedWriteIsAWarningNamingTheValueAndTheKey) {
    const PrinterSettings settings("disc1");
    const Key key = KeyOf(settings);
    // A file where the key's folder belongs: no writer, root's included, writes through it.
    std::filesystem::create_directories(key.folder().parent_path());
    // The parent folder must exist first or the file could not be created. The temporary stream
    // closes at the end of the statement, so the file is in place before the first write.
    std::ofstream(key.folder()) << "not a folder";
    const std::uint32_t align[] = {1, 2, 3, 4};
    // The first column is the name the warning must carry, which is not always all that is
    // written: WriteCartridges reports CartLeft, WriteAlignValues reports AlignNeed, and a counter
    // update is named as a whole.
    const struct {
        const char* value;
        std::function<bool()> write;
    } writes[] = {
        {"PrinterStatus", [&] { return settings.WriteDword("PrinterStatus", 4); }},
        {"AlignNeed", [&] { return settings.WriteAlignNeed(1); }},
        {"CartLeft", [&] { return settings.WriteCartridges(3, 1); }},
        {"ink counters", [&] { return settings.UpdateInkCounters([](InkCounters& c) { c[0] += 5; }); }},
        {"AlignNeed", [&] { return settings.WriteAlignValues(align); }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.value);
        // Captured anew for each write, so a warning from an earlier one cannot satisfy a later
        // check.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(write.write());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_THAT(said, ::testing::HasSubstr(std::string("WARNING: The printer setting \"") + write.value +
                                               "\" of the key " + key.path()));
        EXPECT_THAT(said, ::testing::HasSubstr("could not be stored"));
    }
}

}  // namespace
}  // namespace brisquel::driver
