// Sockets bound and reached below folders whose paths do not fit a socket address.
#include "platform/ipc/SocketFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/ipc/SeqPacketSocket.h"
#include "tests/support/TempRoot.h"

namespace brisquel::ipc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scan's own descriptor is listed too. Two counts both include it, so they can be compared
// with each other.
std::size_t Descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class SocketFileTest : public ::testing::Test {
protected:
    // A folder below the test's root whose own path is `length` characters or more.
    fs::path Folder(std::size_t length) const {
        fs::path folder = root_.path() / "sockets";
        // One step adds 61 characters, a slash and a name of 60, so the loop passes `length` by 60
        // at the most. Zero gives the plain sockets folder.
        for (char step = 'a'; folder.native().size() < length; ++step) folder /= std::string(60, step);
        fs::create_directories(folder);
        return folder;
    }

    test::TempRoot root_;
};

TEST_F(SocketFileTest, ASocketIsServedAndReachedBelowAFolderOfAnyDepth) {
    const fs::path working = fs::current_path();
    for (const std::size_t depth : {0, 210, 600}) {
        const fs::path path = Folder(depth) / "QOVAS:%2F%2FUSB%2FSIMQOVA0001.job";
        SCOPED_TRACE(path.native().size());
        const std::size_t descriptors = Descriptors();
        {
            // A dead server's socket file is taken over there too.
            UniqueFd dead(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
            // Closing a bound socket leaves its file behind, so after this block the path is taken
            // though nobody serves it.
            ASSERT_EQ(BindSocketFile(dead.get(), path), 0) << std::strerror(errno);
        }
        std::string error;
        auto listener = SeqPacketListener::Listen(path, 0666, &error);
        ASSERT_TRUE(listener) << error;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // bind() applies the umask, so 022 would leave 0755 here; the mode asked for has to be set
        // in full.
        EXPECT_EQ(info.st_mode & 0777, 0666u);

        auto client = SeqPacketSocket::Connect(path, nullptr, &error);
        ASSERT_TRUE(client) << error;
        auto served = listener->Accept(5s);
        ASSERT_TRUE(served);
        const std::uint8_t hello[] = {'h', 'i'};
        ASSERT_TRUE(client->Send(hello));
        EXPECT_EQ(served->Receive(16, 5s), std::vector<std::uint8_t>(hello, hello + 2));
        EXPECT_EQ(served->Peer()->pid, ::getpid());
        EXPECT_FALSE(SeqPacketListener::Listen(path, 0666)) << "still served";

        client.reset();
        served.reset();
        listener.reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        // Client, served end and listener are closed by now, so a higher count means a descriptor
        // was left open on the way.
        EXPECT_EQ(Descriptors(), descriptors);
    }
    // The working folder belongs to the whole process, so a change made to shorten the path would
    // show here.
    EXPECT_EQ(fs::current_path(), working);
}

TEST_F(SocketFileTest, ANameTooLongForAnAddressIsRefusedWithTheReason) {
    for (const std::size_t depth : {0, 210}) {
        const fs::path folder = Folder(depth);
        // An address on Linux has 108 bytes for the path, so with its closing zero this name does
        // not fit even without its folder.
        const fs::path path = folder / std::string(108, 'n');
        SCOPED_TRACE(path.native().size());
        std::string error;
        EXPECT_FALSE(SeqPacketListener::Listen(path, 0600, &error));
        EXPECT_THAT(error, ::testing::HasSubstr(std::strerror(ENAMETOOLONG)));
        int number = 0;
        EXPECT_FALSE(SeqPacketSocket::Connect(path, &number));
        EXPECT_EQ(number, ENAMETOOLONG);
        // Depth 0 has to come first: the folder for 210 is made below it, and it would no longer
        // be empty.
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

}  // namespace
}  // namespace brisquel::ipc
