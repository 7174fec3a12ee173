// CDDB names of audio rips, from a scripted CDDB server on the loopback interface; a bin/cue
// image gives the disc's track positions.
#include <fstream>

#include "BurnerFixture.h"
#include "tests/devicectl/cddb/LoopbackHttpServer.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

namespace fs = std::filesystem;
namespace kit = brisquel::burnkit;
using brisquel::test::LoopbackHttpServer;
using Then = LoopbackHttpServer::Then;

// No Content-Length is sent, so under HTTP/1.0 the body ends when the connection closes. That is
// why each scripted reply is paired with Then::Close.
const std::string kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The 200 in the body is the CDDB code for an exact match, apart from the HTTP status in the
// header. Category and disc id follow it, and the read reply repeats both.
std::string QueryReply() {
    return kHeader + "200 rock 0a00b403 Some / Thing\r\n";
}

// Builds a CDDB entry whose title keys count from 0, so titles[0] becomes TTITLE0 and belongs to
// track 1. DTITLE carries artist and album parted by " / ", and the line with a single dot ends
// the entry.
std::string ReadReply(const std::string& dtitle, const std::vector<std::string>& titles) {
    std::string text = kHeader + "210 rock 0a00b403 CD database entry follows (until terminating `.')\r\n" +
                       "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\r\n# Disc length: 60 seconds\r\n"
                       "# Revision: 1\r\n# Submitted via: MfcCDDB 1.27\r\n#\r\nDISCID=0a00b403\r\nDTITLE=" +
                       dtitle + "\r\n";
    for (std::size_t i = 0; i < titles.size(); ++i)
        text += "TTITLE" + std::to_string(i) + "=" + titles[i] + "\r\n";
    for (std::size_t i = 0; i < titles.size(); ++i) text += "EXTT" + std::to_string(i) + "=\r\n";
    return text + "EXTD=\r\nPLAYORDER=\r\n.\r\n";
}

class GrabCddbTest : public BurnerFixture {
protected:
    // The cue sheet and the fake drive's table must describe the same disc. At 75 blocks a second,
    // the third track has INDEX 01 00:02:00 in the cue and start block 150 in the table.
    void SetUp() override {
        ASSERT_TRUE(burner->Create(4, 0));
        folder = root.path().string() + "/rip/";
        fs::create_directories(folder);
        // Three audio tracks of one second each, on the image and in the fake drive.
        std::string cue = "FILE \"disc.bin\" BINARY\n";
        for (int t = 0; t < 3; ++t) {
            cue += "  TRACK 0" + std::to_string(t + 1) + " AUDIO\n    INDEX 01 00:0" + std::to_string(t) +
                   ":00\n";
            kit.Script().toc.push_back({true, 1, static_cast<std::uint32_t>(t) * 75, 75});
        }
        std::ofstream(root / "disc.cue") << cue;
        std::ofstream(root / "disc.bin").close();
        // The image needs a size but no content: 4 * 75 * 2352 is 705600 bytes, four seconds of
        // raw audio, which reaches past the start of the last track at second two.
        fs::resize_file(root / "disc.bin", 4 * 75 * 2352);
        record.path = (root / "disc.cue").string();
        kit.Script().discStatus = kit::kDiscComplete;
        cddb.readTimeoutMs = 2000;
    }

    // The result may be read only after WaitForWorker, since the worker sets it on its own thread.
    // InitRip comes first because it gives the worker its target folder.
    std::uint32_t RipTracks() {
        burner->InitRip(folder, 0);
        EXPECT_EQ(burner->StartWorker(Record(), 7, &CDVDBurnerGrabber::RunGrabTracks), WorkerStart::Started);
        frame.WaitForWorker();
        return burner->GetLastRetVal();
    }

    brisquel::test::TempRoot root;
    std::string folder;
};

TEST_F(GrabCddbTest, HostileNamesStayInsideTheRipFolder) {
    // One title more than the disc has tracks: it names nothing.
    LoopbackHttpServer server(
        {{QueryReply(), Then::Close},
         {ReadReply("../x / Live/Studio", {"Intro/Outro\x01", std::string(300, 'T'), "..", "Extra"}),
          Then::Close}});
    cddb.port = server.port();
    EXPECT_EQ(RipTracks(), 0u);
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_EQ(burner->Tracks().Count(), 3);
    // Separators and control characters become underscores, and a title of ".." becomes one
    // underscore. The long name is cut to 200 characters before the extension: 17 of
    // "_._x_Live_Studio_" plus 183 of T, which with ".wav" gives the limit of 204 checked below.
    const std::vector<std::string> names{"_._x_Live_Studio_Intro_Outro_.wav",
                                         "_._x_Live_Studio_" + std::string(183, 'T') + ".wav",
                                         "_._x_Live_Studio__.wav"};
    for (int t = 1; t <= 3; ++t) {
        const fs::path file = burner->Tracks().Entry(t).file;
        EXPECT_EQ(file, fs::path(folder + names[static_cast<std::size_t>(t - 1)]));
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_LE(file.filename().string().size(), 204u);
    }
    EXPECT_TRUE(burner->Tracks().Entry(4).file.empty());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 3u);
    // CD-Text: the album on the disc entry, each track its own title.
    const auto& tracks = burner->Tracks();
    // The CD-Text keeps the server's texts unchanged, slashes and control byte included; only file
    // names are cleaned.
    EXPECT_EQ(tracks.Entry(0).cdTextArtist, "../x");
    EXPECT_EQ(tracks.Entry(0).cdTextTitle, "Live/Studio");
    EXPECT_EQ(tracks.Entry(1).cdTextArtist, "../x");
    EXPECT_EQ(tracks.Entry(1).cdTextTitle, "Intro/Outro\x01");
    EXPECT_EQ(tracks.Entry(3).cdTextTitle, "..");
}

TEST_F(GrabCddbTest, AtMostNinetyNineTitlesAreStored) {
    std::vector<std::string> titles;
    for (int i = 1; i <= 100; ++i) titles.push_back("Title " + std::to_string(i));
    LoopbackHttpServer server(
        {{QueryReply(), Then::Close}, {ReadReply("Band / Album", titles), Then::Close}});
    cddb.port = server.port();
    ASSERT_TRUE(burner->GetCDDBInfo());
    const auto& tracks = burner->Tracks();
    EXPECT_EQ(tracks.Entry(1).cdTextTitle, "Title 1");
    // Called without a rip, the lookup leaves the bare title in the file field, with no folder or
    // extension.
    EXPECT_EQ(tracks.Entry(1).file, "Title 1");
    EXPECT_EQ(tracks.Entry(99).cdTextTitle, "Title 99");
    EXPECT_EQ(tracks.Entry(99).cdTextArtist, "Band");
    EXPECT_TRUE(tracks.Entry(100).cdTextTitle.empty());
    // An audio CD has at most 99 tracks, so the hundredth title must be dropped. Entry 100 can
    // still be read and stays empty.
    EXPECT_TRUE(tracks.Entry(100).file.empty());
}

TEST_F(GrabCddbTest, WithoutAnEntryTheTimeNamesTheTracks) {
    LoopbackHttpServer server({{kHeader + "202 No match for disc ID 0a00b403.\r\n", Then::Close}});
    cddb.port = server.port();
    // An earlier rip's texts must not stay with this disc.
    burner->Tracks().SetCDTextTitle("Old Album", 0);
    burner->Tracks().SetCDTextTitle("Old Title", 2);
    EXPECT_EQ(RipTracks(), 0u);
    // The digits are the fixture's time run together: 21:56:25, then month 12, day 13 and year
    // 2026.
    EXPECT_EQ(burner->Tracks().Entry(1).file, folder + "21562512132026_Track1.wav");
    EXPECT_EQ(burner->Tracks().Entry(3).file, folder + "21562512132026_Track3.wav");
    EXPECT_TRUE(burner->Tracks().Entry(0).cdTextTitle.empty());
    EXPECT_TRUE(burner->Tracks().Entry(2).cdTextTitle.empty());
}

}  // namespace
}  // namespace rondelinectrl::test
