/*
 * Checks saving a file as a whole, reading it back, and refusing what cannot be saved or read. The
 * save tests work in a temporary root, write through SaveFileAtomically or AtomicFileWriter, then
 * compare the file's bytes and often count the folder's entries, since a forgotten temporary file
 * would show up as one entry too many. A streamed file must go through Ok, Stream and Commit in
 * that order.
 */
#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempRoot.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace brisquel {
namespace {

namespace fs = std::filesystem;

// A failed read is recorded without stopping the test, and the bytes are still returned for the
// caller's comparison.
std::string Contents(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path, &bytes));
    return bytes;
}

// Counts direct entries only: a subfolder is one entry, whatever it holds.
std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A fresh folder of its own inside the test root, which holds folders of its own.
fs::path WorkFolder(const test::TempRoot& root) {
    fs::path folder = root / "work";
    fs::create_directory(folder);
    return folder;
}

using test::FileSizeLimit;

TEST(SafeSave, CreatesAndReplacesWholeFiles) {
    test::TempRoot root;
    fs::path dir = WorkFolder(root);
    fs::path file = dir / "job.vkj";
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(file, "first version, longer", &error)) << error;
    EXPECT_EQ(Contents(file), "first version, longer");

    // 0640 differs from the 0644 a new file gets under umask 022, so the check below shows that
    // the mode was carried over from the replaced file.
    fs::permissions(file, fs::perms(0640));
    // Shorter than the first text, so an overwrite in place without truncation would leave a
    // visible tail.
    ASSERT_TRUE(SaveFileAtomically(file, "second", &error)) << error;
    EXPECT_EQ(Contents(file), "second");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(EntriesIn(dir), 1u) << "no temporary file is left behind";
}

TEST(SafeSave, ALinkStaysALink) {
    test::TempRoot root;
    fs::path dir = WorkFolder(root);
    fs::create_directory(dir / "real");
    ASSERT_TRUE(SaveFileAtomically(dir / "real/Album.vka", "old"));
    // The target is relative to the link's own folder, not to the working directory.
    fs::create_symlink("real/Album.vka", dir / "Album.vka");
    ASSERT_TRUE(SaveFileAtomically(dir / "Album.vka", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "Album.vka"));
    EXPECT_EQ(Contents(dir / "real/Album.vka"), "new");
    // Counted beside the real file, where a leftover of the save through the link would lie.
    EXPECT_EQ(EntriesIn(dir / "real"), 1u);
}

TEST(SafeSave, NewFileGetsTheUsualPermissions) {
    test::TempRoot root;
    // The umask belongs to the whole process, so it is fixed here to make the expected mode
    // independent of the shell that runs the test: 0666 without 022 gives 0644.
    mode_t old = umask(022);
    ASSERT_TRUE(SaveFileAtomically(root / "new.vka", "x"));
    umask(old);
    EXPECT_EQ(fs::status(root / "new.vka").permissions(), fs::perms(0644));
}

TEST(SafeSave, AFailedWriteLeavesTheOldFileAsItWas) {
    test::TempRoot root;
    fs::path dir = WorkFolder(root);
    fs::path file = dir / "queue.vkq";
    ASSERT_TRUE(SaveFileAtomically(file, "old content"));
    std::string error;
    {
        // The 4096 bytes cannot fit under a limit of 16. The limit lives only in this block, so
        // the checks after it run without one.
        FileSizeLimit limit(16);
        EXPECT_FALSE(SaveFileAtomically(file, std::string(4096, 'n'), &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Contents(file), "old content");
    EXPECT_EQ(EntriesIn(dir), 1u);
}

// Written in pieces: the old file stays whole until the commit, and a file never committed
// leaves nothing behind.
TEST(SafeSave, AStreamedFileTakesThePlaceOnlyWhenCommitted) {
    test::TempRoot root;
    fs::path dir = WorkFolder(root);
    fs::path file = dir / "job.prn";
    ASSERT_TRUE(SaveFileAtomically(file, "old content"));
    {
        // Goes out of scope without Commit, which must drop the half-written text.
        AtomicFileWriter abandoned(file);
        ASSERT_TRUE(abandoned.Ok()) << abandoned.Error();
        std::fputs("half a stream", abandoned.Stream());
    }
    EXPECT_EQ(Contents(file), "old content");
    EXPECT_EQ(EntriesIn(dir), 1u);
    AtomicFileWriter writer(file);
    ASSERT_TRUE(writer.Ok()) << writer.Error();
    std::fputs("first piece, ", writer.Stream());
    std::fputs("second piece", writer.Stream());
    // Both pieces are already handed to the stream, yet readers still see the old file.
    EXPECT_EQ(Contents(file), "old content");
    std::string error;
    EXPECT_TRUE(writer.Commit(&error)) << error;
    EXPECT_EQ(Contents(file), "first piece, second piece");
    EXPECT_EQ(EntriesIn(dir), 1u);
    // A folder that does not exist shows up in Ok() right after construction, before anything is
    // written.
    EXPECT_FALSE(AtomicFileWriter(dir / "missing/x.prn").Ok());
}

TEST(SafeSave, UnwritablePlacesAreReported) {
    test::TempRoot root;
    fs::path dir = WorkFolder(root);
    std::string error;
    EXPECT_FALSE(SaveFileAtomically(dir / "missing/folder/x.vkd", "x", &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    // A folder already holds the wanted name. It must survive, and the count of 1 is that folder
    // alone, so neither a temporary file nor "missing" was created.
    fs::create_directory(dir / "taken.vkd");
    EXPECT_FALSE(SaveFileAtomically(dir / "taken.vkd", "x", &error));
    EXPECT_TRUE(fs::is_directory(dir / "taken.vkd"));
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(ReadFileBytes, RefusesWhatIsNotASmallRegularFile) {
    test::TempRoot root;
    std::string bytes;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(root / "absent", &bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadFileBytes(root.path(), &bytes));
    ASSERT_TRUE(SaveFileAtomically(root / "f", "12345"));
    // The cap is inclusive: five bytes are refused at 4 and accepted at 5.
    EXPECT_FALSE(ReadFileBytes(root / "f", &bytes, nullptr, 4));
    EXPECT_TRUE(ReadFileBytes(root / "f", &bytes, nullptr, 5));
    EXPECT_EQ(bytes, "12345");
}

}  // namespace
}  // namespace brisquel
