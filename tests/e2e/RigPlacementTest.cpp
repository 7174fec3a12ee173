// unit-rig as root with its folder below one only its owner may enter, in the temporary folder
// or elsewhere: the private folder keeps its mode, the machine runs in a temporary folder the
// rig names on standard error, and what it left comes back to the asked folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/MachinePlacement.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

namespace fs = std::filesystem;

// A folder only its owner may enter, made in `parent`.
class PrivateFolder {
public:
    explicit PrivateFolder(const fs::path& parent) {
        std::string pattern = (parent / "private.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

fs::perms ModeOf(const fs::path& folder) {
    return fs::status(folder).permissions();
}

TEST(RigPlacementTest, APrivateFolderKeepsItsModeWhereverItLies) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only a scheduler started by root runs its filter as another user";
    const TempRoot root;
    // Outside the temporary folder: the build folder (unless it lies in it, then /var/tmp).
    fs::path outside = BuildDir();
    if (InsideTemporaryFolder(outside / "x")) outside = "/var/tmp";
    for (const fs::path& parent : {fs::temp_directory_path(), outside}) {
        SCOPED_TRACE(parent.string());
        const PrivateFolder home(parent);
        ASSERT_FALSE(home.path().empty());
        const fs::path asked = home.path() / "out" / "machine";
        std::string output, errors;
        process::ChildProcess::Limits limits;
        limits.timeLimit = std::chrono::minutes(5);
        const process::Result result = process::RunSeparatingErrors(
            {BuildDir() / "bin" / "unit-rig",
             {"--folder", asked.string(), "--action-ms", "0", "--", "/bin/sh", "-c",
              "test -d \"$UNIT_FOLDER\""},
             {}},
            [&](std::string_view line) { output.append(line).append("\n"); },
            [&](std::string_view line) { errors.append(line).append("\n"); }, limits);
        ASSERT_TRUE(result.Succeeded()) << ToString(result.outcome) << " " << result.exitCode << "\n"
                                        << output << errors;

        EXPECT_EQ(ModeOf(home.path()), fs::perms::owner_all);
        // The move is said, naming the folder that could not be passed and where the machine ran.
        const std::string note = "the machine runs in ";
        const auto at = errors.find(note);
        ASSERT_NE(at, std::string::npos) << errors;
        EXPECT_NE(errors.find("cannot pass " + home.path().string() + " to reach " + asked.string()),
                  std::string::npos)
            << errors;
        const std::string ranIn =
            errors.substr(at + note.size(), errors.find(' ', at + note.size()) - at - note.size());
        EXPECT_TRUE(InsideTemporaryFolder(ranIn)) << ranIn;
        EXPECT_FALSE(fs::exists(ranIn)) << ranIn;
        // What the machine left is in the asked folder.
        EXPECT_TRUE(fs::is_directory(asked / "unit")) << errors;
        EXPECT_TRUE(fs::is_directory(asked / "logs")) << errors;
    }
}

}  // namespace
}  // namespace brisquel::test
