/*
 * Checks opening and reading files named by the user: what is refused, how the size cap works, and
 * where a relative name leads. OpenUserFile and ReadFileBytes are run on the same paths, so both
 * are held to the same rules.
 */
#include "common/ReadFileBytes.h"
#include "common/UserFile.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

namespace brisquel {
namespace {

using Clock = std::chrono::steady_clock;

TEST(UserFileTest, RefusesAtOnceWhatIsNotASmallRegularFile) {
    test::TempRoot root;
    for (const auto& hostile : test::MakeHostilePaths(root.path())) {
        SCOPED_TRACE(hostile.what);
        // One second covers both calls for this path. A call that waited, as a plain open of a
        // FIFO without a writer does, would break the limit.
        const auto start = Clock::now();
        std::string error;
        EXPECT_FALSE(OpenUserFile(hostile.path, &error));
        EXPECT_NE(error.find(hostile.path.string()), std::string::npos) << error;
        // Filled beforehand to show that a failed read empties the output instead of leaving old
        // bytes in it.
        std::string bytes = "old";
        EXPECT_FALSE(ReadFileBytes(hostile.path, &bytes, &error));
        EXPECT_TRUE(bytes.empty());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(UserFileTest, OpensARegularFileForBlockingReadsAndHonoursTheCap) {
    test::TempRoot root;
    const auto file = root / "data.txt";
    std::ofstream(file) << "0123456789";
    UniqueFd fd = OpenUserFile(file);
    ASSERT_TRUE(fd);
    char buffer[16];
    // The buffer is larger than the file, so a result of 10 is the whole content in one read.
    EXPECT_EQ(::read(fd.Get(), buffer, sizeof buffer), 10);

    std::string error;
    // Ten bytes against a cap of 9 fail here; the read below passes with a cap of exactly 10.
    EXPECT_FALSE(OpenUserFile(file, &error, 9));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(file, &bytes, nullptr, 10));
    EXPECT_EQ(bytes, "0123456789");
}

TEST(UserFileTest, ARelativeNameIsTakenBesideTheFileThatNamesIt) {
    EXPECT_EQ(ResolveUserPath("pic.png", "/labels"), std::filesystem::path("/labels/pic.png"));
    EXPECT_EQ(ResolveUserPath("sub/pic.png", "/labels"), std::filesystem::path("/labels/sub/pic.png"));
    EXPECT_EQ(ResolveUserPath("/abs/pic.png", "/labels"), std::filesystem::path("/abs/pic.png"));
    // Without a base folder the name stays relative. An empty name gives an empty path, not the
    // folder itself.
    EXPECT_EQ(ResolveUserPath("pic.png", ""), std::filesystem::path("pic.png"));
    EXPECT_EQ(ResolveUserPath("", "/labels"), std::filesystem::path());
}

}  // namespace
}  // namespace brisquel
