// The job socket's messages: every kind survives a round trip; malformed ones are refused.
#include <gtest/gtest.h>

#include "driver/plugins/monitor/JobMessage.h"

namespace brisquel::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(JobMessageTest, RequestsRoundTrip) {
    JobRequest start{.kind = JobMessageKind::Start,
                     .jobId = 77,
                     .printer = "Disc Printer",
                     .user = "ann",
                     .title = "Läbel"};
    JobRequest data{.kind = JobMessageKind::Data, .data = Bytes(kMaxJobDataBytes, 0xA5)};
    JobRequest end{.kind = JobMessageKind::End, .endFlags = kJobEndAborted};
    for (const JobRequest& r : {start, data, end}) {
        const auto bytes = EncodeJobRequest(r);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(ParseJobRequest(*bytes), r);
    }
    const JobReply reply{JobResult::Cancelled, 4096, kReasonJobDeleted | kReasonMediaJam};
    EXPECT_EQ(ParseJobReply(EncodeJobReply(reply)), reply);
}

// A data message sent in two parts, the header and the data where it lies, is the encoded
// message byte for byte.
TEST(JobMessageTest, DataHeaderBeforeTheDataIsTheEncodedMessage) {
    const auto header = JobDataHeader();
    EXPECT_EQ(Bytes(header.begin(), header.end()), (Bytes{2, 0, 0, 0}));
    for (const std::size_t size : {std::size_t{1}, kMaxJobDataBytes}) {
        const JobRequest data{.kind = JobMessageKind::Data, .data = Bytes(size, 0x5A)};
        Bytes joined(header.begin(), header.end());
        joined.insert(joined.end(), data.data.begin(), data.data.end());
        EXPECT_EQ(EncodeJobRequest(data), joined);
    }
}

TEST(JobMessageTest, MalformedRequestsAreRefused) {
    const Bytes startHead = {1, 0, 0, 0, 77, 0, 0, 0};
    auto with = [](Bytes head, std::initializer_list<std::uint8_t> more) {
        head.insert(head.end(), more);
        return head;
    };
    const Bytes cases[] = {
        {},
        {1, 0, 0},
        {9, 0, 0, 0, 1},                                 // unknown kind
        {2, 0, 0, 0},                                    // data without bytes
        {3, 0, 0, 0},                                    // end without flags
        {3, 0, 0, 0, 0, 0, 0, 0, 0},                     // end with a byte too many
        with(startHead, {0, 0, 0, 0, 0, 0}),             // empty printer
        with(startHead, {1, 0, 'P', 0, 0}),              // title missing
        with(startHead, {1, 0, 'P', 0, 0, 0, 0, 9}),     // trailing byte
        with(startHead, {2, 0, 'P', 0x07, 0, 0, 0, 0}),  // control character
        with(startHead, {0xFF, 0xFF, 'P'}),              // text past the message
        Bytes(4 + kMaxJobDataBytes + 1, 2),              // data too long
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(ParseJobRequest(cases[i])) << i;
    EXPECT_TRUE(ParseJobRequest(with(startHead, {1, 0, 'P', 0, 0, 0, 0})));
    EXPECT_FALSE(EncodeJobRequest({.kind = JobMessageKind::Start, .printer = ""}));
    EXPECT_FALSE(EncodeJobRequest({.kind = JobMessageKind::Data, .data = Bytes(kMaxJobDataBytes + 1)}));
    EXPECT_FALSE(ParseJobReply(Bytes(11)));
    EXPECT_FALSE(ParseJobReply(EncodeJobReply({static_cast<JobResult>(9), 0, 0})));
}

TEST(JobMessageTest, ReasonKeywords) {
    EXPECT_EQ(ReasonKeywords(kReasonMediaEmpty | kReasonOffline | kReasonJobDeleted),
              (std::vector<std::string>{"media-empty-error", "offline-report"}));
    EXPECT_EQ(AllReasonKeywords(), (std::vector<std::string>{"media-empty-error", "media-jam-error",
                                                             "cover-open-report", "offline-report"}));
}

}  // namespace
}  // namespace brisquel::monitor
