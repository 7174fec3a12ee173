/*
 * Checks the trace file: its line format, when tracing is on, and writes from several threads. A
 * line is milliseconds, thread id and text, parted by colons and ended by CR LF. Time and thread
 * vary between runs, so the tests match digits by pattern and compare only the fixed parts
 * exactly.
 */
#include "common/TraceWriter.h"

#include "tests/common/DigitPattern.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brisquel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF ends as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TraceWriter, FormatsMillisecondsThreadAndText) {
    // The largest 32-bit value shows that the time is printed unsigned, not as -1.
    EXPECT_EQ(TraceWriter::FormatLine(4294967295u, 812, "CMyRondelinectrlApp::InitInstance"),
              "4294967295:812:CMyRondelinectrlApp::InitInstance\r\n");
}

TEST(TraceWriter, TracesOnlyWhenTheFileExistsAndEmptiesIt) {
    test::TempRoot root;
    TraceWriter trace;
    // Open must not create the file: its presence is the switch. The Write that follows has no
    // file and must do nothing.
    EXPECT_FALSE(trace.Open(root.path(), "debug.txt"));
    trace.Write("nothing");
    EXPECT_FALSE(fs::exists(root / "debug.txt"));

    // Old text is put in first, so the exact pattern below also proves that Open emptied the file.
    std::ofstream(root / "debug.txt") << "last run\r\n";
    ASSERT_TRUE(trace.Open(root.path(), "debug.txt"));
    trace.Write("dllInit");
    // Starts at the first colon because the milliseconds before it are not known.
    const std::string expected =
        std::string(":").append(std::to_string(TraceWriter::CurrentThreadId())).append(":dllInit\r\n");
    const std::string content = Read(root / "debug.txt");
    EXPECT_TRUE(test::MatchDigits(content, "#:#:dllInit\r\n")) << content;
    EXPECT_NE(content.find(expected), std::string::npos);

    trace.Close();
    trace.Write("after close");
    EXPECT_EQ(Read(root / "debug.txt"), content);
}

TEST(TraceWriter, ConcurrentWritersGiveWholeLinesOnly) {
    test::TempRoot root;
    // The temporary stream creates an empty file and closes it at once, since Open needs one to
    // exist.
    std::ofstream(root / "guidebug.txt");
    TraceWriter trace;
    ASSERT_TRUE(trace.Open(root.path(), "guidebug.txt"));
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    // Long lines make a mix of two writers' text easier to catch.
    const std::string padding(100, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                trace.Write(std::string("T")
                                .append(std::to_string(t))
                                .append(",")
                                .append(std::to_string(i))
                                .append(padding));
        });
    for (auto& thread : threads) thread.join();
    trace.Close();

    const std::string content = Read(root / "guidebug.txt");
    // getline removes the LF but leaves the CR, so the pattern ends with it.
    const std::string form = "#:#:T#,#" + padding + "\r";
    std::istringstream lines(content);
    std::set<std::pair<unsigned long, unsigned long>> seen;
    for (std::string line; std::getline(lines, line);) {
        auto numbers = test::MatchDigits(line, form);
        ASSERT_TRUE(numbers) << line;
        // Numbers 0 and 1 are time and thread id; 2 and 3 are the writer and its line. A lost line
        // would leave the set below 8 * 500 = 4000 pairs.
        seen.emplace((*numbers)[2], (*numbers)[3]);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace brisquel
