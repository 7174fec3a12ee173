/*
 * Checks the lines an event log writes and how it moves a grown log.txt aside under a name made
 * from the time. Most tests build the log through LogFolder, which gives it a temporary folder,
 * made-up unit names and a clock that stands still, so whole lines and file names can be compared
 * exactly. The last test lets several threads write at once and then accounts for every line
 * across the current and the rotated files.
 */
#include "common/EventLog.h"

#include "tests/common/DigitPattern.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brisquel {
namespace {

namespace fs = std::filesystem;

// Months count from 0 and years from 1900, so 11 and 126 mean December 2026. The one-digit hour,
// minute and second show where the log pads with zeros.
std::tm FixedTime() {
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    t.tm_mday = 14;
    t.tm_mon = 11;
    t.tm_year = 126;
    return t;
}

// A file that cannot be opened reads as an empty string, so a case that expects nothing written
// need not care whether log.txt was created.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Directory iteration has no set order, so the names are sorted to make the result comparable. The
// current log.txt lacks the underscore and is left out.
std::vector<fs::path> RotatedLogs(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("log_")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The order of the members matters: folder is built from root, and the constructor then creates it
// before a log is made.
struct LogFolder {
    test::TempRoot root;
    fs::path folder = root / "log";
    LogFolder() { fs::create_directories(folder); }
    EventLog Make() {
        return EventLog(
            folder,
            [](int device) {
                // Device 2 gets an empty name, which stands for a unit that must not be logged.
                return device == 2 ? std::string() : std::string("Unit ").append(std::to_string(device));
            },
            FixedTime);
    }
    fs::path Log() const { return folder / "log.txt"; }
};

TEST(EventLog, LineFormsByDevice) {
    struct Case {
        int device;
        const char* expected;  // nullptr: nothing written
    };
    // Devices 0 to 4 are units and take their prefix from the name source, 5 has a fixed prefix,
    // and numbers outside that range, such as -1 and 6, get a line without prefix.
    const Case cases[] = {
        {0, "Unit 0:09:05:07 2026/12/14:text\n"},
        {4, "Unit 4:09:05:07 2026/12/14:text\n"},
        {2, nullptr},  // a unit without a printer name
        {5, "External Drive:09:05:07 2026/12/14:text\n"},
        {-1, "09:05:07 2026/12/14:text\n"},
        {6, "09:05:07 2026/12/14:text\n"},
    };
    for (const auto& c : cases) {
        LogFolder dir;
        EventLog log = dir.Make();
        EXPECT_EQ(log.Write(c.device, "text"), c.expected != nullptr) << c.device;
        EXPECT_EQ(Read(dir.Log()), c.expected ? c.expected : "") << c.device;
    }
}

TEST(EventLog, UnitsWithoutANameSourceAreNotLogged) {
    LogFolder dir;
    // This log runs on its own clock, so only the prefix of the line can be checked.
    EventLog log(dir.folder);
    EXPECT_FALSE(log.Write(0, "x"));
    log.SetUnitNameSource([](int) { return std::string("P"); });
    EXPECT_TRUE(log.Write(0, "x"));
    EXPECT_TRUE(Read(dir.Log()).starts_with("P:"));
}

TEST(EventLog, RotatedNameCarriesTheTime) {
    // The hour is not padded in a file name, unlike in a log line: 9-05-07 against 09:05:07.
    EXPECT_EQ(EventLog::RotatedName(FixedTime()), "log_9-05-07_12m14d2026y.log");
    EXPECT_EQ(EventLog::RotatedName(FixedTime(), 2), "log_9-05-07_12m14d2026y-2.log");
}

TEST(EventLog, ALogOfExactlyTheLimitTakesOneMoreLineThenMovesAside) {
    LogFolder dir;
    // The size is tested before a line is added, and only a log above the limit moves. At exactly
    // the limit the first line still goes in; that line takes the file over it, so the second
    // write rotates.
    const std::string old(EventLog::kRotateAboveBytes, 'o');
    std::ofstream(dir.Log(), std::ios::binary) << old;
    EventLog log = dir.Make();
    const std::string first = "09:05:07 2026/12/14:first\n";
    const std::string second = "09:05:07 2026/12/14:second\n";

    ASSERT_TRUE(log.Write(-1, "first"));
    EXPECT_EQ(Read(dir.Log()), old + first);
    EXPECT_TRUE(RotatedLogs(dir.folder).empty());

    ASSERT_TRUE(log.Write(-1, "second"));
    EXPECT_EQ(Read(dir.Log()), second);
    ASSERT_EQ(RotatedLogs(dir.folder), std::vector<fs::path>{dir.folder / "log_9-05-07_12m14d2026y.log"});
    EXPECT_EQ(Read(dir.folder / "log_9-05-07_12m14d2026y.log"), old + first);
}

TEST(EventLog, RotationKeepsAnOlderLogOfTheSameName) {
    LogFolder dir;
    std::ofstream(dir.folder / "log_9-05-07_12m14d2026y.log") << "older";
    // One byte over the limit is the smallest size that makes the next write rotate.
    const std::string full(EventLog::kRotateAboveBytes + 1, 'f');
    std::ofstream(dir.Log(), std::ios::binary) << full;
    EventLog log = dir.Make();

    ASSERT_TRUE(log.Write(-1, "next"));
    EXPECT_EQ(Read(dir.folder / "log_9-05-07_12m14d2026y.log"), "older");
    EXPECT_EQ(Read(dir.folder / "log_9-05-07_12m14d2026y-1.log"), full);
    EXPECT_EQ(Read(dir.Log()), "09:05:07 2026/12/14:next\n");
}

TEST(EventLog, KeepsAppendingWhenTheOldLogCannotMove) {
    LogFolder dir;
    // Folders occupy the names of attempts 0 to 99. With no free name the log must keep its old
    // content and grow past the limit rather than lose the line.
    for (unsigned attempt = 0; attempt < 100; ++attempt)
        fs::create_directory(dir.folder / EventLog::RotatedName(FixedTime(), attempt));
    const std::string full(EventLog::kRotateAboveBytes + 1, 'f');
    std::ofstream(dir.Log(), std::ios::binary) << full;
    EventLog log = dir.Make();

    ASSERT_TRUE(log.Write(-1, "still here"));
    EXPECT_EQ(Read(dir.Log()), full + "09:05:07 2026/12/14:still here\n");
}

TEST(EventLog, AMissingFolderIsSilent) {
    test::TempRoot root;
    // Device -1 needs no unit name, so the false result comes from the folder and not from the
    // empty name source.
    EventLog log(root / "no" / "such", {}, FixedTime);
    EXPECT_FALSE(log.Write(-1, "lost quietly"));
}

// Lines of many threads arrive whole, none lost, across rotations that all happen in the
// same second (so each needs a name of its own).
TEST(EventLog, ConcurrentWritersGiveWholeLinesOnly) {
    LogFolder dir;
    EventLog log = dir.Make();
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    // The padding makes each line at least 104 bytes (20 of time, 3 of numbers, 80 dots, a line
    // end), so 2400 lines fill the log often enough for two rotations or more.
    const std::string padding(80, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.Write(t % 2 == 0 ? -1 : 5, std::to_string(t) + "/" + std::to_string(i) + padding);
        });
    for (auto& thread : threads) thread.join();

    const std::string form = "09:05:07 2026/12/14:#/#" + padding;
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines));
    auto files = RotatedLogs(dir.folder);
    EXPECT_GE(files.size(), 2u);
    files.push_back(dir.Log());
    int total = 0;
    for (const auto& file : files) {
        const std::string content = Read(file);
        // A file that ends without a line end would mean that a rotation had cut a line in two.
        ASSERT_TRUE(content.empty() || content.back() == '\n') << file;
        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line); ++total) {
            std::string_view rest = line;
            if (rest.starts_with("External Drive:")) rest.remove_prefix(15);
            auto numbers = test::MatchDigits(rest, form);
            ASSERT_TRUE(numbers) << file << ": " << line;
            seen.at((*numbers)[0]).at((*numbers)[1]) = true;
        }
    }
    // The total and the table work together: every place marked and exactly 2400 lines read leaves
    // no room for a lost or a doubled line.
    EXPECT_EQ(total, kThreads * kLines);
    for (const auto& row : seen) EXPECT_EQ(std::count(row.begin(), row.end(), true), kLines);
}

}  // namespace
}  // namespace brisquel
