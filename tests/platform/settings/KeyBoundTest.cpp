// A values file is a key's handful of values, and in the shared printer folders its owner is
// the spooler's filter user while root reads it. Whatever it holds, a read costs bounded time,
// memory and warnings: a file past the bound (1 MiB) is refused by its size, unread, and root's
// writer sets it aside; a file within it is read, warning about its first damaged lines and
// counting the rest.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

// A namespace of its own: the test files are built together, and their helpers share names.
namespace brisquel::settings::bound_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::size_t kBound = 1 << 20;

fs::path ValuesFile(const Key& key) {
    return key.folder() / std::string(keyfile::kValuesFileName);
}

// `text` repeated (and cut) to exactly `size` bytes.
std::string Filled(std::string_view text, std::size_t size) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) out.append(text.substr(0, std::min(text.size(), size - out.size())));
    return out;
}

// A sound value, then comment lines up to `size` bytes.
std::string OneValueIn(std::size_t size) {
    const std::string value = "A=dword:00000001\n";
    return value + Filled(";" + std::string(62, '-') + "\n", size - value.size());
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == text.npos ? text.size() : end + 1;
    }
    return lines;
}

std::vector<fs::path> SetAside(const Key& key) {
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(key.folder()))
        if (entry.path().filename().string().starts_with(std::string(keyfile::kValuesFileName) + ".refused-"))
            aside.push_back(entry.path());
    return aside;
}

// The process's address space in bytes.
rlim_t AddressSpace() {
    unsigned long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

TEST(KeyBoundTest, AFileOverTheBoundIsRefusedUnreadAndOneWithinItIsReadWithCappedWarnings) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool refused;
        Values values;                      // read when not refused
        std::vector<std::string> warnings;  // the lines' ends, in order, when not refused
    };
    const std::string tooLarge = "is larger than 1048576 bytes; read as no values";
    const Case cases[] = {
        {"one byte over the bound",
         [](const fs::path& f) { Write(f, OneValueIn(kBound + 1)); },
         true,
         {},
         {}},
        {"exactly the bound",
         [](const fs::path& f) { Write(f, OneValueIn(kBound)); },
         false,
         {{"A", std::uint32_t{1}}},
         {}},
        {"a sparse file of a terabyte",
         [](const fs::path& f) {
             Write(f, "A=dword:00000001\n");
             ASSERT_EQ(::truncate(f.c_str(), off_t{1} << 40), 0);
         },
         true,
         {},
         {}},
        {"the bound's worth of one byte, no line end",
         [](const fs::path& f) { Write(f, std::string(kBound, 'x')); },
         false,
         {},
         {":1: neither a section header nor a name=value line; ignored"}},
        {"a name as long as the file, badly encoded value",
         [](const fs::path& f) {
             Write(f, "A=dword:00000001\n" + std::string(kBound - 30, 'n') + "=dword:x\n");
         },
         false,
         {{"A", std::uint32_t{1}}},
         {":2: badly encoded value of \"" + std::string(64, 'n') + "...\"; ignored"}},
        {"NUL bytes",
         [](const fs::path& f) { Write(f, std::string(kBound, '\0')); },
         false,
         {},
         {":1: the line holds a NUL byte; ignored"}},
        {"the bound's worth of bad lines",
         [](const fs::path& f) { Write(f, "A=dword:00000001\n" + Filled("x\n", kBound - 17)); },
         false,
         {{"A", std::uint32_t{1}}},
         [] {
             std::vector<std::string> lines;
             for (int line = 2; line <= 11; ++line)
                 lines.push_back(":" + std::to_string(line) +
                                 ": neither a section header nor a name=value line; ignored");
             // 524280 lines of "x" in all (the last one cut to "x" without its line end).
             lines.push_back(": " + std::to_string((kBound - 17 + 1) / 2 - 10) +
                             " more damaged lines; ignored");
             return lines;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRoot root;
        Key key(Hive::Machine, "Printers\\Bound");
        const fs::path file = ValuesFile(key);
        c.make(file);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const auto size = fs::file_size(file);

        testing::internal::CaptureStderr();
        const Values values = key.GetAll();
        const std::vector<std::string> warnings = Lines(testing::internal::GetCapturedStderr());
        if (!c.refused) {
            EXPECT_EQ(values, c.values);
            ASSERT_EQ(warnings.size(), c.warnings.size()) << testing::PrintToString(warnings);
            for (std::size_t i = 0; i < warnings.size(); ++i)
                EXPECT_EQ(warnings[i], "brisquel settings: warning: " + file.string() + c.warnings[i]);
            EXPECT_TRUE(key.HasSoundValues());
            continue;
        }
        EXPECT_TRUE(values.empty());
        ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
        EXPECT_EQ(warnings[0],
                  "brisquel settings: warning: " + file.string() + ": " + file.string() + " " + tooLarge);
        EXPECT_FALSE(key.HasSoundValues());

        std::string error;
        testing::internal::CaptureStderr();
        const bool written = key.SetDword("B", 2, &error);
        const std::vector<std::string> writeWarnings = Lines(testing::internal::GetCapturedStderr());
        if (::geteuid() != 0) {
            // Writing would drop values nobody could read: the write fails, naming the file.
            EXPECT_FALSE(written);
            EXPECT_THAT(error, testing::HasSubstr(file.string() + " is larger than 1048576 bytes"));
            EXPECT_EQ(fs::file_size(file), size);
            continue;
        }
        // Root's writer sets the file aside whole, with one warning naming it, and writes the
        // key anew.
        EXPECT_TRUE(written) << error;
        const std::vector<fs::path> aside = SetAside(key);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::file_size(aside[0]), size);
        ASSERT_EQ(writeWarnings.size(), 1u) << testing::PrintToString(writeWarnings);
        EXPECT_THAT(
            writeWarnings[0],
            testing::HasSubstr(file.string() + " is larger than 1048576 bytes; refused, set aside as " +
                               aside[0].filename().string()));
        testing::internal::CaptureStderr();
        EXPECT_EQ(key.GetAll(), (Values{{"B", std::uint32_t{2}}}));
        EXPECT_TRUE(key.HasSoundValues());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Values that would make a file over the bound are not written: the key keeps what it held.
TEST(KeyBoundTest, AWriteOverTheBoundFailsAndChangesNothing) {
    test::TempRoot root;
    Key key(Hive::User, "Software\\Bound");
    ASSERT_TRUE(key.SetDword("A", 1));
    std::string error;
    EXPECT_FALSE(key.SetString("Big", std::string(kBound, 'b'), &error));
    EXPECT_THAT(error, testing::HasSubstr("would exceed 1048576 bytes"));
    EXPECT_EQ(key.GetAll(), (Values{{"A", std::uint32_t{1}}}));
}

// The peak memory of a process that reads the key (in a child of its own, so that nothing else
// has raised it) grows by little more than the bound, whatever the file holds; its warnings
// stay a few lines.
TEST(KeyBoundTest, AReadCostsBoundedMemoryAndWarningsWhateverTheFileHolds) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"64 MiB of bad lines", Filled("x\n", 64u << 20)},
        {"the bound's worth of bad lines", Filled("x\n", kBound)},
        {"the bound's worth of entries with bad values", Filled("a=\n", kBound)},
        {"the bound's worth of headers", Filled("[]\n", kBound)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRoot root;
        const Key key(Hive::Machine, "Printers\\Bound");
        Write(ValuesFile(key), c.text);
        const fs::path warnings = root / "warnings";
        const test::ChildRun run = test::RunInChild([&] {
            std::fflush(stderr);
            if (!std::freopen(warnings.c_str(), "w", stderr)) return std::string("no stderr");
            // A read that would not stop costs the machine nothing: the child fails first.
            const rlimit files{1 << 20, 1 << 20};
            const rlimit space{AddressSpace() + (256u << 20), AddressSpace() + (256u << 20)};
            if (::setrlimit(RLIMIT_FSIZE, &files) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0)
                return std::string("no limits");
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            const Values values = key.GetAll();
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            return std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " " +
                   std::to_string(values.size());
        });
        EXPECT_TRUE(run.ended);
        long growthMiB = -1;
        std::size_t valueCount = 0;
        if (std::sscanf(run.text.c_str(), "%ld %zu", &growthMiB, &valueCount) != 2) {
            ADD_FAILURE() << "the reader failed (ended by a limit?): \"" << run.text << "\"";
            continue;
        }
        EXPECT_LT(growthMiB, 8) << "MiB more at the peak";
        EXPECT_EQ(valueCount, 0u);
        EXPECT_LE(fs::file_size(warnings), 2048u);
    }
}

}  // namespace
}  // namespace brisquel::settings::bound_test
