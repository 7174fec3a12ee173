// A source is looked at as a burn takes it: only a regular file is opened, an open that never
// blocks, and what the burning process cannot open and read is named with the reason. The
// record of a job's sources holds a file made unreadable after it was taken with those words,
// not as a change of the file. A file rewritten in place with its size, inode and modification
// time kept is a change all the same, by its change time, at every look.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/SourceCheck.h"
#include "platform/burnkit/SourceIdentity.h"
#include "tests/support/InPlaceRewrite.h"
#include "tests/support/TempRoot.h"
#include "tests/support/UnreadableFile.h"

namespace brisquel::burnkit {
namespace {

namespace fs = std::filesystem;

TEST(SourceIdentity, EachKindOfSourceIsNamedWithItsReason) {
    ::brisquel::test::TempRoot root;
    const fs::path file = root / "a.bin", pipe = root / "pipe", unreadable = root / "secret.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    std::ofstream(unreadable, std::ios::binary) << "secret";
    ASSERT_TRUE(::brisquel::test::MakeUnreadable(unreadable));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        SourceLook::Outcome outcome;
        std::string refusal;
    };
    const Case cases[] = {
        {file, SourceLook::Outcome::kUsable, ""},
        {pipe, SourceLook::Outcome::kNotRegular, pipe.string() + " is not a regular file"},
        {root.path(), SourceLook::Outcome::kNotRegular, root.path().string() + " is not a regular file"},
        {unreadable, SourceLook::Outcome::kUnreadable,
         unreadable.string() + " cannot be read: Permission denied"},
        {root / "gone.bin", SourceLook::Outcome::kMissing,
         (root / "gone.bin").string() + " cannot be found: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool read : {false, true}) {
            const SourceLook look = LookAtSource(c.path.string(), read);
            EXPECT_EQ(look.outcome, c.outcome);
            EXPECT_EQ(look.Refusal(c.path.string()), c.refusal);
        }
        // The look between discs, which opens nothing, finds the same.
        const SourceLook quick = LookAtSourceWithoutOpening(c.path.string());
        EXPECT_EQ(quick.outcome, c.outcome);
        EXPECT_EQ(quick.Refusal(c.path.string()), c.refusal);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(SourceChange(LookAtSource(file.string(), true).stamp, info), "") << "the stamp is the file's";
    EXPECT_EQ(SourceChange(LookAtSourceWithoutOpening(file.string()).stamp, info), "");
}

// Made unreadable after it was taken: its record says so in those words; a file the record
// does not hold is no source of the job.
TEST(SourceIdentity, TheRecordNamesAFileMadeUnreadableAndOneItDoesNotHold) {
    ::brisquel::test::TempRoot root;
    const fs::path file = root / "a.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    JobSources sources;
    const SourceLook look = LookAtSource(file.string(), true);
    ASSERT_TRUE(look.Usable());
    EXPECT_EQ(sources.Take(file.string(), look.stamp), "");
    EXPECT_TRUE(sources.Has(file.string()));
    EXPECT_EQ(sources.Check(file.string()), "");
    EXPECT_EQ(sources.Check((root / "other.bin").string()),
              "The source (not among the job's files at its start) changed since the job started: " +
                  (root / "other.bin").string());
    ASSERT_TRUE(::brisquel::test::MakeUnreadable(file));
    const std::string refusal = file.string() + " cannot be read: Permission denied";
    EXPECT_EQ(sources.Check(file.string()), refusal);
    EXPECT_EQ(sources.Recheck(), refusal);
}

// A track or image the burn cannot open is a source that cannot be read, refused for every
// disc alike, never a change "while it was burned".
TEST(SourceIdentity, ABurnThatCannotOpenItsFileSaysItCannotBeRead) {
    ::brisquel::test::TempRoot root;
    const fs::path file = root / "track.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    ASSERT_TRUE(::brisquel::test::MakeUnreadable(file));
    KitError error;
    EXPECT_EQ(CheckedFileSource(file.string(), 0, -1, std::make_shared<SourceFault>(), error), nullptr);
    EXPECT_EQ(error.exception, kExceptionSourceChanged);
    EXPECT_EQ(error.text, file.string() + " cannot be read: Permission denied");
}

// What leaves a file's size, inode and modification time as they were and moves its change
// time only.
struct QuietChange {
    const char* name;
    std::function<void(const fs::path&)> make;
};

const QuietChange kQuietChanges[] = {
    {"rewritten in place, its modification time put back",
     [](const fs::path& f) { ASSERT_TRUE(::brisquel::test::RewriteInPlace(f, 2, "ab")); }},
    {"its mode changed",
     [](const fs::path& f) {
         ASSERT_TRUE(::brisquel::test::WaitPastChangeTime(f));
         ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
     }},
    {"a second name linked to it",
     [](const fs::path& f) {
         ASSERT_TRUE(::brisquel::test::WaitPastChangeTime(f));
         ASSERT_EQ(::link(f.c_str(), (f.string() + ".link").c_str()), 0);
     }},
};

TEST(SourceIdentity, TheChangeTimeAloneIsAChangeAtEveryLook) {
    for (const QuietChange& change : kQuietChanges) {
        SCOPED_TRACE(change.name);
        ::brisquel::test::TempRoot root;
        const fs::path file = root / "a.bin";
        std::ofstream(file, std::ios::binary) << "0123456789";
        const SourceLook taken = LookAtSource(file.string(), true);
        ASSERT_TRUE(taken.Usable());
        JobSources sources;
        ASSERT_EQ(sources.Take(file.string(), taken.stamp), "");
        change.make(file);

        const SourceStamp now = LookAtSource(file.string(), true).stamp;
        // The fixture kept all that the identity held before the change time.
        ASSERT_EQ(now.size, taken.stamp.size);
        ASSERT_EQ(now.inode, taken.stamp.inode);
        ASSERT_EQ(now.mtimeSeconds, taken.stamp.mtimeSeconds);
        ASSERT_EQ(now.mtimeNanoseconds, taken.stamp.mtimeNanoseconds);
        EXPECT_EQ(SourceChange(taken.stamp, now), "its change time");
        EXPECT_EQ(SourceChange(taken.stamp, LookAtSourceWithoutOpening(file.string()).stamp),
                  "its change time");
        // Before a blank, and at a later disc's open.
        const std::string changed =
            "The source (its change time) changed since the job started: " + file.string();
        EXPECT_EQ(sources.Recheck(), changed);
        KitError error;
        EXPECT_EQ(CheckedFileSource(file.string(), 0, -1, std::make_shared<SourceFault>(), error, &sources),
                  nullptr);
        EXPECT_EQ(error.exception, kExceptionSourceChanged);
        EXPECT_EQ(error.text, changed);
    }
}

// Rewritten in place between the burn's open and its last byte, the modification time put
// back: the disc fails with the file named.
TEST(SourceIdentity, ARewriteInPlaceDuringTheBurnIsFoundAtTheLastByte) {
    ::brisquel::test::TempRoot root;
    const fs::path file = root / "track.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    auto fault = std::make_shared<SourceFault>();
    KitError error;
    burn_source* source = CheckedFileSource(file.string(), 0, -1, fault, error);
    ASSERT_NE(source, nullptr) << error.text;
    ASSERT_TRUE(::brisquel::test::RewriteInPlace(file, 8, "xy"));
    std::vector<unsigned char> bytes(10);
    EXPECT_EQ(source->read_xt(source, bytes.data(), static_cast<int>(bytes.size())), -1);
    EXPECT_EQ(fault->Message(), "The source (its change time) changed while it was burned: " + file.string());
    burn_source_free(source);
}

}  // namespace
}  // namespace brisquel::burnkit
