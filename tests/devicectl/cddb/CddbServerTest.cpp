/*
 * Runs the CDDB client against a scripted loopback server, covering whole exchanges from request
 * to parsed result or error. The parameter table pairs one server reply with the expected return
 * value, error, item count and exact request text. Separate tests cover the limits on size and
 * time, two commands in a row, failures to connect and the encoding of request words. The server
 * answers connections in the order of its script, so commands must be issued in that order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devicectl/cddb/CCDDB.h"
#include "tests/devicectl/cddb/LoopbackHttpServer.h"

namespace brisquel::cddb {
namespace {

using test::LoopbackHttpServer;
using Then = LoopbackHttpServer::Then;

const std::vector<CCDDBTrackPosition> kTwoTracks = {{0, 2, 0}, {4, 10, 30}, {8, 0, 0}};
constexpr std::uint32_t kDiscId = 0x0901DE02u;
const std::string kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const std::string kQueryRequest =
    "GET "
    "/~cddb/cddb.cgi?cmd=cddb+query+0901de02+2+150+18780+480&hello=anonymous+localhost+MfcCDDB+1.27&proto=5 "
    "HTTP/1.0\r\n\r\n";
const std::string kReadRequest =
    "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+0901de02&hello=anonymous+localhost+MfcCDDB+1.27&proto=5 "
    "HTTP/1.0\r\n\r\n";

// The record names 0901de03 although 0901de02 is requested: after a successful Read the record
// must carry the requested identifier.
std::string XmcdReply(const std::string& submitted, const std::string& titles) {
    return kHeader + "210 rock 0901de02 CD database entry follows (until terminating `.')\r\n" +
           "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t18780\r\n#\r\n# Disc length: 480 "
           "seconds\r\n"
           "# Revision: 1\r\n" +
           submitted + "#\r\nDISCID=0901de03\r\nDTITLE=Some Artist / Some Title\r\n" + titles +
           "EXTD=\r\nPLAYORDER=\r\n.\r\n";
}

// The 300 ms read time-out keeps the case of a silent server short; the total limit is far longer
// and does not interfere there.
CddbOptions LocalOptions(std::uint16_t port) {
    CddbOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.readTimeoutMs = 300;
    options.totalTimeoutMs = 5000;
    return options;
}

enum class Op { Query, Read };

// The return value and the error are separate expectations, because a 202 answer makes Query
// return false while the error stays None.
struct Case {
    const char* name;
    Op op;
    LoopbackHttpServer::Reply reply;
    bool ok;
    CddbError error;
    std::size_t count;  // results of a query, track titles of a read
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CddbServerBehaviour : public ::testing::TestWithParam<Case> {};

TEST_P(CddbServerBehaviour, AnswersAsTheProtocolSays) {
    const Case& c = GetParam();
    LoopbackHttpServer server({c.reply});
    CCDDB client(LocalOptions(server.port()));
    std::size_t count = 0;
    bool ok;
    if (c.op == Op::Query) {
        std::vector<CCDDBQueryResult> results;
        ok = client.Query(client.Site(), kDiscId, kTwoTracks, results);
        count = results.size();
    } else {
        CddbRecord record;
        ok = client.Read(client.Site(), "rock", kDiscId, record);
        count = record.trackTitles.size();
        if (ok) {
            EXPECT_EQ(record.discId, kDiscId);
        }
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(client.LastError(), c.error) << ToString(client.LastError());
    EXPECT_EQ(count, c.count);
    // The server stores a request before it sends its reply, so once the client has an answer the
    // request is in the list.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.op == Op::Query ? kQueryRequest : kReadRequest);
}

const std::string kEntries = "TTITLE0=One\r\nTTITLE1=Two\r\nEXTT0=\r\nEXTT1=\r\n";
const std::string kSubmitted = "# Submitted via: MfcCDDB 1.27 test\r\n";

// A 200 reply holds one result on its code line, a 211 reply a list ended by a single dot. Partial
// lists are dropped: ClosesEarly and EndlessHitsCap deliver complete result lines but no dot, so
// the count is 0. Silence, a foreign HTTP page and a refusal give ProtocolNotSupported, while 202
// is a proper answer without a match. Title5BeforeTitle0 counts 6 titles, because TTITLE5 grows
// the list up to index 5. The case names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CddbServerBehaviour,
    ::testing::Values(
        // The server keeps the connection open: the complete code line ends the reply.
        Case{"Single200",
             Op::Query,
             {kHeader + "200 rock 0901de02 Some Artist / Some Title\r\n", Then::Hold},
             true,
             CddbError::None,
             1},
        Case{"List211",
             Op::Query,
             {kHeader + "211 Found inexact matches, list follows (until terminating `.')\r\n"
                        "rock 0901de02 A / B\r\nmisc 0901de03 C / D\r\njazz 0901de04 E\r\n.\r\n",
              Then::Hold},
             true,
             CddbError::None,
             3},
        Case{"NoMatch202",
             Op::Query,
             {kHeader + "202 No match found\r\n", Then::Close},
             false,
             CddbError::None,
             0},
        Case{"Error500",
             Op::Query,
             {kHeader + "500 Command syntax error\r\n", Then::Close},
             false,
             CddbError::ProtocolNotSupported,
             0},
        Case{"NotCddb",
             Op::Query,
             {"HTTP/1.0 404 Not Found\r\n\r\n<html>gone</html>\r\n", Then::Close},
             false,
             CddbError::ProtocolNotSupported,
             0},
        Case{"Silence", Op::Query, {"", Then::Hold}, false, CddbError::ProtocolNotSupported, 0},
        Case{"ClosesEarly",
             Op::Query,
             {kHeader + "211 list follows\r\nrock 0901de02 A / B\r\n", Then::Close},
             false,
             CddbError::ProtocolNotSupported,
             0},
        Case{"EndlessHitsCap",
             Op::Query,
             {kHeader + "211 list follows\r\n", Then::Endless, "rock 0901de02 Endless / Reply\r\n"},
             false,
             CddbError::ProtocolNotSupported,
             0},
        Case{
            "ValidRecord", Op::Read, {XmcdReply(kSubmitted, kEntries), Then::Hold}, true, CddbError::None, 2},
        Case{"Title5BeforeTitle0",
             Op::Read,
             {XmcdReply(kSubmitted, "TTITLE5=Six\r\nTTITLE0=One\r\nEXTT5=\r\n"), Then::Hold},
             true,
             CddbError::None,
             6},
        Case{"NoSubmittedVia",
             Op::Read,
             {XmcdReply("", kEntries), Then::Hold},
             false,
             CddbError::ProtocolNotSupported,
             0},
        Case{"ReadRefused",
             Op::Read,
             {kHeader + "401 No such CD entry in database\r\n", Then::Close},
             false,
             CddbError::ProtocolNotSupported,
             0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CddbClient, EndlessReplyStopsAtTheCap) {
    LoopbackHttpServer server(
        {{kHeader + "211 list follows\r\n", Then::Endless, std::string(1000, 'x') + "\r\n"}});
    CCDDB client(LocalOptions(server.port()));
    std::vector<CCDDBQueryResult> results;
    EXPECT_FALSE(client.Query(client.Site(), kDiscId, kTwoTracks, results));
    // The client may pass the cap by up to one block, so the size is checked against a range.
    EXPECT_GT(client.LastResponse().size(), CCDDB::kMaxReplyBytes);
    EXPECT_LE(client.LastResponse().size(), CCDDB::kMaxReplyBytes + CCDDB::kBlockSize);
}

TEST(CddbClient, TricklingServerHitsTheTotalDeadline) {
    // Every byte comes well within the read time-out, yet the exchange as a whole must end.
    LoopbackHttpServer server({{kHeader + std::string(10000, 'x'), Then::Trickle}});
    CddbOptions options = LocalOptions(server.port());
    // With 2000 ms per read and 400 ms in total, the total limit has to end the exchange. At 20 ms
    // a byte about 20 bytes arrive by then, far below the 1000 checked at the end, while the full
    // reply would take over 200 seconds.
    options.readTimeoutMs = 2000;
    options.totalTimeoutMs = 400;
    CCDDB client(options);
    std::vector<CCDDBQueryResult> results;
    EXPECT_FALSE(client.Query(client.Site(), kDiscId, kTwoTracks, results));
    EXPECT_FALSE(client.LastResponse().empty());
    EXPECT_LT(client.LastResponse().size(), 1000u);
}

TEST(CddbClient, QueryThenReadOfTheFirstResult) {
    // Each scripted reply serves one connection and closes it, so the client has to connect anew
    // for the read.
    LoopbackHttpServer server(
        {{kHeader + "211 Found inexact matches\r\nrock 0901de02 A / B\r\nmisc 0901de03 C / D\r\n.\r\n",
          Then::Close},
         {XmcdReply(kSubmitted, kEntries), Then::Close}});
    CCDDB client(LocalOptions(server.port()));
    std::vector<CCDDBQueryResult> results;
    ASSERT_TRUE(client.Query(client.Site(), kDiscId, kTwoTracks, results));
    CddbRecord record;
    ASSERT_TRUE(client.Read(client.Site(), results[0].category, results[0].discId, record));
    EXPECT_EQ(record.artist, "Some Artist");
    EXPECT_EQ(record.title, "Some Title");
    EXPECT_EQ(record.trackTitles, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kQueryRequest, kReadRequest}));
}

TEST(CddbClient, ConnectionFailures) {
    int port;
    {
        // An empty script still binds a port. Leaving the block closes the listening socket, so a
        // later connection to that port is refused.
        LoopbackHttpServer closed({});
        port = closed.port();
    }
    CCDDB client(LocalOptions(static_cast<std::uint16_t>(port)));
    std::vector<CCDDBQueryResult> results;
    EXPECT_FALSE(client.Query(client.Site(), kDiscId, kTwoTracks, results));
    EXPECT_EQ(client.LastError(), CddbError::ConnectionRefused);

    // The top-level name invalid is reserved and does not resolve.
    CddbSite nowhere{"name.that.does.not.resolve.invalid", 80, "/~cddb/cddb.cgi"};
    EXPECT_FALSE(client.Query(nowhere, kDiscId, kTwoTracks, results));
    EXPECT_EQ(client.LastError(), CddbError::InvalidArgument);

    // This port refuses connections, so getting InvalidArgument instead of ConnectionRefused shows
    // that the path is checked before connecting.
    CddbSite badPath{"127.0.0.1", static_cast<std::uint16_t>(port), "/a b"};
    EXPECT_FALSE(client.Query(badPath, kDiscId, kTwoTracks, results));
    EXPECT_EQ(client.LastError(), CddbError::InvalidArgument);
}

TEST(CddbClient, CategoryFromTheServerCannotAddArguments) {
    LoopbackHttpServer server({{kHeader + "401 No such CD entry\r\n", Then::Close}});
    CCDDB client(LocalOptions(server.port()));
    CddbRecord record;
    // Unencoded, the ampersand would start a second cmd argument. As %26, with %3D and %2B for the
    // other signs, the text stays one word of the read command.
    EXPECT_FALSE(client.Read(client.Site(), "rock&cmd=cddb+write", kDiscId, record));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        server.requests()[0],
        "GET /~cddb/cddb.cgi?cmd=cddb+read+rock%26cmd%3Dcddb%2Bwrite+0901de02&hello=anonymous+localhost+"
        "MfcCDDB+1.27&proto=5 HTTP/1.0\r\n\r\n");
}

}  // namespace
}  // namespace brisquel::cddb
