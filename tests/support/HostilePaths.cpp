/*
 * Builds the set of awkward paths in the caller's folder, with expectations that report a failed
 * FIFO or sparse file in the running test without ending it.
 */
#include "tests/support/HostilePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brisquel::test {

std::vector<HostilePath> MakeHostilePaths(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path fifo = folder / "fifo.txt";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const fs::path sparse = folder / "huge.txt";
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    // Sets the length without writing data, so the 2147483648 bytes take up almost no disk space.
    EXPECT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);

    const fs::path dir = folder / "folder.txt";
    fs::create_directory(dir);

    const fs::path loopA = folder / "loop-a.txt";
    const fs::path loopB = folder / "loop-b.txt";
    // A link may be made before its target exists; the second one closes the loop.
    fs::create_symlink(loopB, loopA);
    fs::create_symlink(loopA, loopB);

    return {{"fifo", fifo},
            {"/dev/zero", "/dev/zero"},
            {"2 GiB sparse file", sparse},
            {"folder", dir},
            {"symbolic-link loop", loopA}};
}

}  // namespace brisquel::test
