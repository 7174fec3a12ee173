// scripts/demo as a newcomer runs it: as root, with its output in a folder only its owner can
// enter (a clone under root's home). The private scheduler runs our filter as its own user,
// who cannot pass that folder: the units' machine runs in a temporary folder and comes back
// to the output folder at the end, with every disc burned and printed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/MachinePlacement.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

namespace fs = std::filesystem;

// A folder only its owner may enter, outside the temporary folder (as a home is: the rig
// opens folders of its own below the temporary folder to the filter user itself). In the
// build folder, or, when the clone lies in the temporary folder, in another one for
// temporary files.
class OwnerOnlyFolder {
public:
    OwnerOnlyFolder() {
        fs::path parent = BuildDir();
        for (const fs::path other : {"/var/tmp", "/tmp"}) {
            if (!InsideTemporaryFolder(parent / "home")) break;
            parent = other;
        }
        std::string pattern = (parent / "private-home.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~OwnerOnlyFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    OwnerOnlyFolder(const OwnerOnlyFolder&) = delete;
    OwnerOnlyFolder& operator=(const OwnerOnlyFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(DemoRunTest, BurnsAndPrintsWithItsOutputInAFolderOnlyItsOwnerCanEnter) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only a scheduler started by root runs its filter as another user, "
                        "one who cannot pass a folder only its owner may enter";
    const TempRoot root;
    const OwnerOnlyFolder home;
    ASSERT_FALSE(home.path().empty());
    const fs::path out = home.path() / "clone" / "demo-out";
    ASSERT_FALSE(ClosedToFilterUser(out).empty()) << "the filter user can pass " << home.path();

    ::setenv("BRISQUEL_BUILD", BuildDir().c_str(), 1);
    ::setenv("DEMO_OFFSCREEN", "1", 1);
    const fs::path demo = (SourceDir() / ".." / ".." / "scripts" / "demo").lexically_normal();
    std::string output, errors;
    process::ChildProcess::Limits limits;
    limits.timeLimit = std::chrono::minutes(12);
    const process::Result result = process::RunSeparatingErrors(
        {demo, {"--fast", "--no-build", out.string()}, {}},
        [&](std::string_view line) { output.append(line).append("\n"); },
        [&](std::string_view line) { errors.append(line).append("\n"); }, limits);
    ASSERT_TRUE(result.Succeeded()) << ToString(result.outcome) << " " << result.exitCode << "\n"
                                    << output << errors;

    // The user is told where the machine ran, and it is gone from there.
    const std::string note = "the machine runs in ";
    const auto at = errors.find(note);
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string ranIn =
        errors.substr(at + note.size(), errors.find(' ', at + note.size()) - at - note.size());
    EXPECT_FALSE(fs::exists(ranIn)) << ranIn;

    // Every disc of both units' jobs (3 and 4) is on the output stack, burned and printed, its
    // image and picture in the output folder.
    const fs::path machine = out / "machine";
    int discs[2] = {};
    for (int unit = 1; unit <= 2; ++unit) {
        SCOPED_TRACE(unit);
        for (const UnitDisc& disc :
             DiscsOfState(ReadText(out / ("unit" + std::to_string(unit) + "-state.json")))) {
            if (disc.place != "output") continue;
            ++discs[unit - 1];
            EXPECT_EQ(disc.medium.string().rfind(machine.string() + "/", 0), 0u) << disc.medium;
            EXPECT_EQ(disc.picture.string().rfind(machine.string() + "/", 0), 0u) << disc.picture;
            std::error_code ec;
            EXPECT_GT(fs::file_size(disc.medium, ec), 0u) << disc.medium;
            EXPECT_GT(fs::file_size(disc.picture, ec), 0u) << disc.picture;
            EXPECT_GT(disc.mediumBytes, 0) << disc.id;
        }
    }
    EXPECT_EQ(discs[0], 3);
    EXPECT_EQ(discs[1], 4);
    EXPECT_FALSE(EventLogLines(machine).empty());
    EXPECT_NE(output.find("event log:    " + machine.string()), std::string::npos) << output;
}

}  // namespace
}  // namespace brisquel::test
