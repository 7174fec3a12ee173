// Every disc of a job holds the bytes its first disc took: the job's record of its sources
// finds a file cut, grown, touched, renamed over, replaced by a pipe or removed after it was
// taken, and names it; a later disc's tree or track refuses such a file when it is added or
// opened, and a pipe in a file's place is refused without anything waiting on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/SourceCheck.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct stat StatOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info;
}

struct Change {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* what;  // in the refusal's words
};

const Change kChanges[] = {
    {"cut", [](const fs::path& f) { ASSERT_EQ(::truncate(f.c_str(), 4), 0); }, "size 10 bytes, now 4"},
    {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }, "size 10 bytes, now 14"},
    {"touched",
     [](const fs::path& f) {
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
     },
     "its modification time"},
    {"renamed over",
     [](const fs::path& f) {
         Write(f.string() + ".new", "0123456789");
         fs::rename(f.string() + ".new", f);
     },
     "another file by its name"},
    {"replaced by a pipe",
     [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
     },
     "it is not a regular file"},
    {"removed", [](const fs::path& f) { fs::remove(f); }, "it cannot be found"},
};

TEST(JobSources, AFileChangedAfterItWasTakenIsNamedByTheLookBetweenDiscs) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        test::TempRoot root;
        const fs::path kept = root / "kept.bin", file = root / "a.bin";
        Write(kept, "unchanged");
        Write(file, "0123456789");
        JobSources sources;
        EXPECT_EQ(sources.Take(kept.string(), StatOf(kept)), "");
        EXPECT_EQ(sources.Take(file.string(), StatOf(file)), "");
        EXPECT_EQ(sources.Recheck(), "");
        change.make(file);
        const std::string found = sources.Recheck();
        EXPECT_EQ(found.rfind("The source (" + std::string(change.what), 0), 0u) << found;
        EXPECT_TRUE(found.ends_with(") changed since the job started: " + file.string())) << found;
    }
}

// The first read of each piece of a file is kept; a later one with other bytes is refused, and
// from then on the run's looks before a blank name the file too. Pieces of one file read
// otherwise (a track's samples, the whole file) are each held on their own.
TEST(JobSources, ALaterReadIsHeldToTheFirstReadsDigest) {
    test::TempRoot root;
    const fs::path file = root / "a.bin", other = root / "b.bin";
    Write(file, "0123456789");
    Write(other, "kept");
    JobSources sources;
    ASSERT_EQ(sources.Take(file.string(), StatOf(file)), "");
    ASSERT_EQ(sources.Take(other.string(), StatOf(other)), "");
    EXPECT_TRUE(sources.HoldBytes(file.string(), 0, 10, 0x1234));
    EXPECT_TRUE(sources.HoldBytes(file.string(), 0, 10, 0x1234));  // the next disc, the same bytes
    EXPECT_TRUE(sources.HoldBytes(file.string(), 4, 6, 0x9999));   // another piece of it
    EXPECT_TRUE(sources.HoldBytes(other.string(), 0, 4, 0x5555));
    EXPECT_EQ(sources.Recheck(), "");
    EXPECT_FALSE(sources.HoldBytes(file.string(), 0, 10, 0x1235));
    const std::string refusal =
        "The source (its bytes differ from the first disc's) changed since the job started: " + file.string();
    EXPECT_EQ(sources.Recheck(), refusal);
    EXPECT_EQ(sources.Check(file.string()), refusal);
    EXPECT_EQ(sources.Check(other.string()), "");
    // The first read stays the one held to.
    EXPECT_TRUE(sources.HoldBytes(file.string(), 0, 10, 0x1234));
}

TEST(JobSources, ALaterDiscHoldsEachFileAgainstTheFirstLook) {
    test::TempRoot root;
    const fs::path file = root / "a.wav";
    Write(file, "0123456789");
    JobSources sources;
    EXPECT_EQ(sources.Take(file.string(), StatOf(file), 8), "");
    EXPECT_EQ(sources.Take(file.string(), StatOf(file), 8), "");  // the next disc, unchanged
    // The same file read for fewer samples than the first disc had.
    EXPECT_EQ(sources.Take(file.string(), StatOf(file), 4),
              "The source (its samples: 8 bytes, now 4) changed since the job started: " + file.string());
    ASSERT_EQ(::truncate(file.c_str(), 4), 0);
    EXPECT_EQ(sources.Take(file.string(), StatOf(file), 4),
              "The source (size 10 bytes, now 4) changed since the job started: " + file.string());
    EXPECT_EQ(sources.Count(), 1u);
}

// A disc's read of a file moves its access time, which no stamp holds: a later disc's tree
// carries the access time of the run's first look, and a changed file is still refused.
TEST(JobSources, ALaterDiscsTreeTakesTheFirstLooksAccessTime) {
    test::TempRoot root;
    const fs::path file = root / "a.bin";
    Write(file, "0123456789");
    JobSources sources;
    struct stat first = StatOf(file);
    first.st_atim = {1'000'000'000, 7};
    EXPECT_EQ(sources.TakeWithAccessTime(file.string(), first), "");
    EXPECT_EQ(first.st_atim.tv_sec, 1'000'000'000);
    struct stat later = StatOf(file);
    later.st_atim = {1'700'000'000, 0};  // as the first disc's read left it
    EXPECT_EQ(sources.TakeWithAccessTime(file.string(), later), "");
    EXPECT_EQ(later.st_atim.tv_sec, 1'000'000'000);
    EXPECT_EQ(later.st_atim.tv_nsec, 7);
    Write(file, "0123");
    struct stat changed = StatOf(file);
    EXPECT_EQ(sources.TakeWithAccessTime(file.string(), changed),
              "The source (size 10 bytes, now 4) changed since the job started: " + file.string());
}

TEST(JobSources, ATreeOfALaterDiscRefusesAFileThatChangedAndAPipe) {
    test::TempRoot root;
    const fs::path file = root / "a.bin", pipe = root / "pipe";
    Write(file, "0123456789");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto sources = std::make_shared<JobSources>();
    KitError error;
    {
        IsoTree first(nullptr, nullptr, true, true);
        first.TakeSourcesInto(sources);
        EXPECT_EQ(first.Add(file.c_str(), "A.BIN", 0, nullptr, error), kExceptionNone) << error.text;
        // A pipe would go onto the disc as an empty node: it is no file to burn.
        EXPECT_EQ(first.Add(pipe.c_str(), "PIPE", 0, nullptr, error), kExceptionFailed);
        EXPECT_EQ(error.text, "Cannot add PIPE: " + pipe.string() + " is not a regular file");
    }
    std::ofstream(file, std::ios::app) << "grown";
    IsoTree second(nullptr, nullptr, true, true);
    second.TakeSourcesInto(sources);
    EXPECT_EQ(second.Add(file.c_str(), "A.BIN", 0, nullptr, error), kExceptionSourceChanged);
    EXPECT_EQ(error.text,
              "The source (size 10 bytes, now 15) changed since the job started: " + file.string());
}

TEST(JobSources, ATrackFileIsOpenedWithoutWaitingOnAPipeAndHeldAgainstTheFirstDisc) {
    test::TempRoot root;
    const fs::path file = root / "track.bin", pipe = root / "pipe";
    Write(file, "0123456789");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    JobSources sources;
    KitError error;
    // No writer ever opens the pipe: a blocking open would never return.
    EXPECT_EQ(CheckedFileSource(pipe.string(), 0, -1, std::make_shared<SourceFault>(), error, &sources),
              nullptr);
    EXPECT_EQ(error.exception, kExceptionSourceChanged);
    EXPECT_EQ(error.text, pipe.string() + " is not a regular file");

    burn_source* first =
        CheckedFileSource(file.string(), 0, -1, std::make_shared<SourceFault>(), error, &sources);
    ASSERT_NE(first, nullptr) << error.text;
    burn_source_free(first);
    fs::rename(file, root / "old.bin");
    Write(file, "0123456789");
    EXPECT_EQ(CheckedFileSource(file.string(), 0, -1, std::make_shared<SourceFault>(), error, &sources),
              nullptr);
    EXPECT_EQ(error.exception, kExceptionSourceChanged);
    EXPECT_EQ(error.text,
              "The source (another file by its name) changed since the job started: " + file.string());
}

}  // namespace
}  // namespace brisquel::burnkit
