// The files of a DVD-video source as the GO check and the burn list them: everything the image
// maker would leave out, or burn as something else, is named with why, and the walk goes on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/burnkit/DvdVideoFiles.h"
#include "tests/support/NoReadOverride.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

namespace fs = std::filesystem;

TEST(DvdVideoFiles, EveryEntryThatCannotBeBurnedIsNamedAndTheWalkGoesOn) {
    brisquel::test::TempRoot root;
    const fs::path video = root / "movie" / "VIDEO_TS";
    const fs::path audio = root / "movie" / "AUDIO_TS";
    fs::create_directories(video / "deeper");
    fs::create_directories(audio);
    std::ofstream(video / "VIDEO_TS.IFO") << "manager";
    std::ofstream(video / "VTS_01_0.IFO");  // empty: nothing to read, nothing refused
    std::ofstream(video / "VTS_01_1.VOB") << "film";
    // Mode 0 stops an ordinary user but not a superuser, which is why the walk below runs under
    // NoReadOverride.
    ASSERT_EQ(::chmod((video / "VTS_01_1.VOB").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo((video / "VTS_01_2.VOB").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", video / "VTS_01_3.VOB");  // the link is followed
    // The target is never made, so following this link finds nothing.
    fs::create_symlink(root / "gone.vob", video / "VTS_01_4.VOB");
    std::ofstream(root / "elsewhere.vob") << "kept elsewhere";
    fs::create_symlink(root / "elsewhere.vob", video / "VTS_01_5.VOB");
    // The target is relative to `deeper`, so the link leads to VIDEO_TS itself; a walk that
    // followed it would go round without end.
    fs::create_symlink("..", video / "deeper" / "up");
    std::ofstream(video / "deeper" / "extra.bin") << "extra";
    std::ofstream(audio / "ATS_01_1.AOB") << "sound";
    // This file lies beside the two folders, not in them, so it must appear neither among the
    // files nor among the refusals.
    std::ofstream(root / "movie" / "notes.txt") << "not for the disc";

    DvdVideoListing listing;
    {
        // Only the walk runs under the override. `listing` is declared outside the block so that
        // the checks can use it once the override has ended.
        const brisquel::test::NoReadOverride asAUser;
        listing = ListDvdVideoFiles({video, audio});
    }
    std::vector<std::string> files;
    for (const DvdVideoFile& file : listing.files) files.push_back(file.path.string());
    // The order is checked too: the video folder before the audio folder, and names in byte order
    // within a folder, so lowercase `deeper` follows the uppercase names.
    EXPECT_EQ(files, (std::vector<std::string>{
                         (video / "VIDEO_TS.IFO").string(), (video / "VTS_01_0.IFO").string(),
                         (video / "VTS_01_5.VOB").string(), (video / "deeper" / "extra.bin").string(),
                         (audio / "ATS_01_1.AOB").string()}));
    // Entry 2 is VTS_01_5.VOB, and "kept elsewhere" is 14 bytes long. The link's own size would be
    // the length of its target's path, which is longer.
    EXPECT_EQ(listing.files[2].stamp.size, 14) << "the file the link leads to";
    // Each refusal carries the path inside the source folder, not the target of a link, and an
    // entry refused early does not hide the later ones.
    EXPECT_EQ(listing.refusals,
              (std::vector<std::string>{
                  (video / "VTS_01_1.VOB").string() + " cannot be read: Permission denied",
                  (video / "VTS_01_2.VOB").string() + " is not a regular file",
                  (video / "VTS_01_3.VOB").string() + " is not a regular file",
                  (video / "VTS_01_4.VOB").string() + " cannot be found: No such file or directory",
                  (video / "deeper" / "up").string() + " leads back to a folder above it"}));
}

TEST(DvdVideoFiles, ASocketAndAFolderThatCannotBeListedAreNamed) {
    brisquel::test::TempRoot root;
    const fs::path video = root / "VIDEO_TS";
    fs::create_directories(video / "locked");
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(unixSocket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (video / "VTS_01_1.VOB").string();
    // sun_path is a short fixed array. Strictly less leaves room for the final zero, which comes
    // from the zeroed `address`, as std::string::copy writes none.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder, under a name that would otherwise
    // pass for a film file.
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::chmod((video / "locked").c_str(), 0), 0);
    DvdVideoListing listing;
    {
        const brisquel::test::NoReadOverride asAUser;
        // A source without an audio folder is allowed: the missing one adds no refusal of its own.
        listing = ListDvdVideoFiles({video, std::nullopt});
    }
    ::close(unixSocket);
    EXPECT_TRUE(listing.files.empty());
    EXPECT_EQ(listing.refusals,
              (std::vector<std::string>{(video / "VTS_01_1.VOB").string() + " is not a regular file",
                                        (video / "locked").string() + " cannot be read: Permission denied"}));
}

}  // namespace
}  // namespace brisquel::burnkit
