/*
 * Tests the CDDB text formats without a network: computing disc identifiers, building request
 * lines, taking replies apart and parsing xmcd records. One two-track disc recurs as positions, as
 * the identifier 0901de02 and as the frame offsets 150 and 18780, so these values have to change
 * together. The last tests write a cue sheet with an image and read the positions back through
 * CCDDB.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "devicectl/cddb/CCDDB.h"
#include "devicectl/cddb/CddbReply.h"
#include "devicectl/cddb/CddbRequest.h"
#include "tests/support/TempRoot.h"

namespace brisquel::cddb {
namespace {

// Two tracks at 0:02.00 and 4:10.30, lead-out at 8:00.00.
const std::vector<CCDDBTrackPosition> kTwoTracks = {{0, 2, 0}, {4, 10, 30}, {8, 0, 0}};

TEST(CddbDiscId, TwoTrackDiscGivesTheKnownIdentifierAndQueryLine) {
    // The top byte sums the decimal digits of the start seconds: 2 gives 2 and 250 gives 2+5+0,
    // together 9. The middle is the playing time, 480 - 2 = 478 = 0x1DE, and the low byte is the
    // track count. The query lists the count, the offsets in frames (250 * 75 + 30 = 18780) and
    // the total of 480 seconds.
    EXPECT_EQ(ComputeDiscId(kTwoTracks), 0x0901DE02u);
    EXPECT_EQ(QueryRequest("/~cddb/cddb.cgi", 0x0901DE02u, kTwoTracks, "hello=a+b+MfcCDDB+1.27&proto=5"),
              "GET /~cddb/cddb.cgi?cmd=cddb+query+0901de02+2+150+18780+480&hello=a+b+MfcCDDB+1.27&proto=5 "
              "HTTP/1.0\r\n\r\n");
    // The first entry alone counts as a lead-out without tracks, which gives 0.
    EXPECT_EQ(ComputeDiscId(std::span(kTwoTracks).first(1)), 0u);
}

TEST(CddbDiscId, FramesAndPositionsConvertBothWays) {
    // 449999 is 99:59.74, the last position with two-digit minutes: 5999 * 75 + 74.
    for (const std::int32_t frames : {0, 150, 18780, 36000, 449999}) {
        EXPECT_EQ(FramesOf(PositionOfFrames(frames)), frames);
    }
    EXPECT_EQ(PositionOfFrames(18780), (CCDDBTrackPosition{4, 10, 30}));
}

TEST(CddbHello, WordsAreSanitisedAndTheDefaultsAreAnonymous) {
    // Plus signs join the words of the hello argument, so separators inside a word must go; dot,
    // at sign, space and hyphen become underscores.
    EXPECT_EQ(HelloWord("j.doe@example"), "j_doe_example");
    EXPECT_EQ(HelloWord(""), "Unknown");
    test::TempRoot root;
    EXPECT_EQ(CCDDB().GetHelloCommand(), "hello=anonymous+localhost+MfcCDDB+1.27&proto=5");
    CddbOptions named;
    named.helloUser = "ann marie";
    named.helloHost = "studio-pc";
    EXPECT_EQ(CCDDB(named).GetHelloCommand(), "hello=ann_marie+studio_pc+MfcCDDB+1.27&proto=5");
}

TEST(CddbRequest, ReadLineEncodesTheCategoryAndChecksTheScriptPath) {
    EXPECT_EQ(ReadRequest("/~cddb/cddb.cgi", "rock", 0x0901DE02u, "hello=x"),
              "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+0901de02&hello=x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(UrlWord("rock&cmd=x y"), "rock%26cmd%3Dx%20y");
    EXPECT_TRUE(IsUsableScriptPath("/~cddb/cddb.cgi"));
    // A space or line break in the path would cut the request line short.
    for (const char* bad : {"", "cddb.cgi", "/a b", "/a\r\nHost: x"})
        EXPECT_FALSE(IsUsableScriptPath(bad)) << bad;
}

TEST(CddbReply, ReplyCodesAndHeaderSkipping) {
    // The first empty line ends the header; a later one belongs to the body.
    EXPECT_EQ(SkipHttpHeader("HTTP/1.0 200 OK\r\nA: b\r\n\r\n200 x\r\n\r\nmore"), "200 x\r\n\r\nmore");
    EXPECT_EQ(SkipHttpHeader("211 no header"), "211 no header");
    EXPECT_EQ(ReplyCode("211 x"), 211);
    EXPECT_EQ(ReplyCode("21"), -1);
    EXPECT_EQ(ReplyCode("2x1 y"), -1);
}

TEST(CddbReply, ResultLines) {
    struct Case {
        const char* line;
        bool ok;
        CCDDBQueryResult result;
    };
    // Runs of spaces separate the fields, and the first slash splits artist from title, so later
    // slashes stay in the title. Without a slash the artist is empty. A lone byte F6 is not valid
    // UTF-8 and is converted from Latin-1, while C3 A9 already is and stays.
    const Case cases[] = {
        {"rock 0901de02 Some Artist / Some Title", true, {"rock", 0x0901DE02u, "Some Artist", "Some Title"}},
        {"misc   ABCDEF01   Solo/Title / With Slash ",
         true,
         {"misc", 0xABCDEF01u, "Solo", "Title / With Slash"}},
        {"jazz 12345678 Only A Title", true, {"jazz", 0x12345678u, "", "Only A Title"}},
        {"misc 12345678 Bj\xF6rk / Caf\xC3\xA9", true, {"misc", 0x12345678u, "Bj\xC3\xB6rk", "Caf\xC3\xA9"}},
        {"jazz 12345678", true, {"jazz", 0x12345678u, "", ""}},
        {"rock", false, {}},
        {"rock zz Title", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        CCDDBQueryResult result;
        EXPECT_EQ(ParseQueryResultLine(c.line, &result), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(result, c.result) << c.line;
        }
    }
}

TEST(CddbReply, UnescapingIsOnePassLeftToRight) {
    // Two backslashes and an n must give one backslash and the letter n; replacing line break
    // escapes in a pass of their own would get this wrong. Unknown escapes and a trailing
    // backslash stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {R"(a\nb)", "a\nb"}, {R"(a\tb)", "a\tb"},  {R"(a\\b)", "a\\b"},          {R"(a\\nb)", "a\\nb"},
        {R"(\\\n)", "\\\n"}, {R"(a\xb)", "a\\xb"}, {"trailing\\", "trailing\\"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UnescapeXmcdValue(in), out) << in;
}

// Puts the given keys below a valid comment block. One offset follows a tab and the other spaces,
// so both forms get parsed.
std::string Record(const std::string& keys,
                   const std::string& submitted = "# Submitted via: MfcCDDB 1.27 rip\n") {
    return "# xmcd\n#\n# Track frame offsets:\n#\t150\n#  18780\n#\n# Disc length: 480 seconds\n#\n"
           "# Revision: 3\n" +
           submitted + "#\n" + keys;
}

TEST(CddbXmcd, ValidRecordFillsEveryField) {
    // Values of a repeated key are joined in order: the play order 2,1, followed by 3 gives 2, 1,
    // 3. DISCID yields the first of its list. A backslash before a quote is no known escape and
    // stays.
    const std::string text = Record(
        "DISCID=0901de02,0901de03\nDTITLE=The Band / The \\\"Album\\\"\nDTITLE= Part\\n2\nDYEAR=1999\n"
        "DGENRE=Ro\xE7k\nTTITLE0=First\nTTITLE1=Sec\nTTITLE1=ond\\tTab\nEXTD=ext\\\\data\nEXTT0=\nEXTT1=x\n"
        "PLAYORDER=2,1,\nPLAYORDER=3\nUNKNOWN=1\nno equals sign\n");
    CddbRecord r;
    ASSERT_TRUE(ParseXmcd(text, &r));
    EXPECT_EQ(r.trackFrameOffsets, (std::vector<std::int32_t>{150, 18780}));
    EXPECT_EQ(r.discLengthSeconds, 480);
    EXPECT_EQ(r.revision, 3);
    EXPECT_EQ(r.submittedClient, "MfcCDDB");
    EXPECT_EQ(r.submittedVersion, "1.27");
    EXPECT_EQ(r.submittedComment, "rip");
    EXPECT_EQ(r.discId, 0x0901DE02u);
    EXPECT_EQ(r.artist, "The Band");
    EXPECT_EQ(r.title, "The \\\"Album\\\" Part\n2");
    EXPECT_EQ(r.year, 1999);
    EXPECT_EQ(r.genre, "Ro\xC3\xA7k");  // Latin-1 from the server, UTF-8 for us
    EXPECT_EQ(r.trackTitles, (std::vector<std::string>{"First", "Second\tTab"}));
    EXPECT_EQ(r.extendedData, "ext\\data");
    EXPECT_EQ(r.extendedTrackData, (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(r.playOrder, (std::vector<std::int32_t>{2, 1, 3}));
}

TEST(CddbXmcd, TrackKeys) {
    CddbRecord r;
    // A later key grows the list with empty entries before it.
    ASSERT_TRUE(ParseXmcd(Record("DISCID=0901de02\nDTITLE=Same\nTTITLE5=Six\nTTITLE0=One\n"
                                 "EXTT5=\nEXTT0=\n"),
                          &r));
    EXPECT_EQ(r.trackTitles, (std::vector<std::string>{"One", "", "", "", "", "Six"}));
    EXPECT_EQ(r.artist, "Same");
    EXPECT_EQ(r.title, "Same");
    // Numbers past the 99 tracks of a CD, negative or not numbers are ignored.
    ASSERT_TRUE(ParseXmcd(Record("DISCID=0901de02\nDTITLE=a / b\nTTITLE99=x\nTTITLE-1=y\nTTITLE1x=z\n"
                                 "TTITLE98=Last\nEXTT98=\nEXTT100000000000=w\n"),
                          &r));
    // Keys count from 0, so TTITLE98 is track 99. EXTT98 goes with it, because a record with more
    // titles than extended entries fails.
    EXPECT_EQ(r.trackTitles.size(), 99u);
    EXPECT_EQ(r.trackTitles.back(), "Last");
}

TEST(CddbXmcd, IncompleteRecordsFail) {
    const std::string keys = "DISCID=0901de02\nDTITLE=a / b\nTTITLE0=t\nEXTT0=\n";
    // Dropping the first 7 characters removes the xmcd mark line. The identifier 901de02 fails for
    // having seven digits instead of eight.
    const std::pair<const char*, std::string> cases[] = {
        {"no mark", Record(keys).substr(7)},
        {"no offsets", "# xmcd\n# Disc length: 480\n# Submitted via: a b\n" + keys},
        {"no disc length", "# xmcd\n# Track frame offsets:\n# 150\n# Submitted via: a b\n" + keys},
        {"no submitted via", Record(keys, "")},
        {"submitted via with one word", Record(keys, "# Submitted via: MfcCDDB\n")},
        {"short disc id", Record("DISCID=901de02\nDTITLE=a / b\n")},
        {"no title", Record("DISCID=0901de02\n")},
        {"more titles than extended entries", Record(keys + "TTITLE1=u\n")},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        CddbRecord r;
        EXPECT_FALSE(ParseXmcd(text, &r)) << name;
    }
    CddbRecord r;
    // The same keys do parse here, and the comment after client and version is optional.
    EXPECT_TRUE(ParseXmcd(Record(keys, "# Submitted via: MfcCDDB 1.27\n"), &r));
    EXPECT_EQ(r.submittedComment, "");
}

// A bin/cue image stands in for the disc: libcdio reads its table of contents.
void WriteImage(const std::filesystem::path& folder, const std::string& cue, std::int64_t sectors) {
    std::ofstream(folder / "disc.cue") << cue;
    std::filesystem::path bin = folder / "disc.bin";
    std::ofstream(bin).close();
    std::filesystem::resize_file(bin, static_cast<std::uintmax_t>(sectors) * 2352);  // sparse
}

TEST(CddbTrackPositions, AudioImageGivesStartsAndLeadOut) {
    test::TempRoot root;
    // Image time 0 lies 150 frames into the disc, so 04:08:30 becomes 4:10.30, and the 35850
    // sectors end at frame 36000, which is 8:00.00.
    WriteImage(root.path(),
               "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 01 04:08:30\n",
               480 * 75 - 150);
    std::vector<CCDDBTrackPosition> positions;
    ASSERT_TRUE(CCDDB::GetTrackPositions(positions, (root.path() / "disc.cue").string()));
    EXPECT_EQ(positions, kTwoTracks);
    EXPECT_EQ(CCDDB::ComputeDiscId(positions), 0x0901DE02u);
}

TEST(CddbTrackPositions, DataOnlyOrMissingDiscGivesNothing) {
    test::TempRoot root;
    WriteImage(root.path(), "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", 3000);
    // Starting with a filled list shows that a failed read empties it.
    std::vector<CCDDBTrackPosition> positions = kTwoTracks;
    EXPECT_FALSE(CCDDB::GetTrackPositions(positions, (root.path() / "disc.cue").string()));
    EXPECT_TRUE(positions.empty());
    positions = kTwoTracks;
    EXPECT_FALSE(CCDDB::GetTrackPositions(positions, (root.path() / "missing.cue").string()));
    EXPECT_TRUE(positions.empty());
}

}  // namespace
}  // namespace brisquel::cddb
