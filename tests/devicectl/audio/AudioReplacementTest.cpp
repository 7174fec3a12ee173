/*
 * Checks the two renames that put a converted file in the source's place and the undo that follows
 * a failed second one. The first test injects failures through the RenameStep argument and
 * compares the contents of the three paths; the second uses SystemRename directly.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "devicectl/audio/AudioReplacement.h"
#include "tests/devicectl/audio/AudioFixtures.h"
#include "tests/support/TempRoot.h"

namespace brisquel::audio {
namespace {

using test::FileBytes;

TEST(AudioReplacement, FailedRenamesAreRolledBack) {
    struct Case {
        const char* name;
        unsigned failingSteps;  // bit n: rename n fails (1 source to backup, 2 converted to source, 3 undo)
        bool ok;
        const char* source;  // contents afterwards ("" when missing)
        const char* backup;
        const char* converted;  // left for the caller to remove
    };
    const Case cases[] = {
        {"all succeed", 0, true, "new", "old", ""},
        {"backup rename fails", 1u << 1, false, "old", "", "new"},
        {"final rename fails", 1u << 2, false, "old", "", "new"},
        {"final rename and undo fail", (1u << 2) | (1u << 3), false, "", "old", "new"},
    };
    for (const Case& c : cases) {
        test::TempRoot root;
        const auto source = root / "song.wav";
        const auto backup = root / "song.wav.bak";
        const auto converted = root / "audio123456";
        std::ofstream(source) << "old";
        std::ofstream(converted) << "new";
        unsigned step = 0;
        const RenameStep rename = [&](const auto& from, const auto& to, bool noReplace) {
            // Counted up before the test, so the first rename is bit 1 and bit 0 stays unused.
            // With failingSteps = 4 the backup rename works, the second fails, and the third, the
            // undo, brings "old" back to the source.
            ++step;
            if ((c.failingSteps & (1u << step)) != 0) {
                // A failed system call leaves its reason in errno, so the injected failure does
                // too.
                errno = EIO;
                return false;
            }
            return SystemRename(from, to, noReplace);
        };
        std::string error;
        EXPECT_EQ(ReplaceWithConverted(source, converted, backup, &error, rename), c.ok) << c.name;
        EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << error;
        EXPECT_EQ(FileBytes(source), c.source) << c.name;
        EXPECT_EQ(FileBytes(backup), c.backup) << c.name;
        EXPECT_EQ(FileBytes(converted), c.converted) << c.name;
    }
}

TEST(AudioReplacement, NeverRenamesOverAnExistingBackup) {
    test::TempRoot root;
    std::ofstream(root / "a") << "a";
    std::ofstream(root / "b") << "b";
    EXPECT_FALSE(SystemRename(root / "a", root / "b", true));
    // Read straight after the rename, before FileBytes makes calls of its own that could change
    // errno.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(FileBytes(root / "b"), "b");
    EXPECT_TRUE(SystemRename(root / "a", root / "b", false));
    EXPECT_EQ(FileBytes(root / "b"), "a");
}

}  // namespace
}  // namespace brisquel::audio
