// The refusals' log at a bounded rate: one line per user and reason in an interval, with the
// count of those not written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/plugins/monitor/RefusalLog.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

class RefusalLogTest : public ::testing::Test {
protected:
    std::vector<std::string> lines_;
    RefusalLog log_{"qovaslm: P", [this](const std::string& line) { lines_.push_back(line); }, 10s};
    const RefusalLog::Clock::time_point t0_{};
};

TEST_F(RefusalLogTest, AFloodOfRefusalsWritesALinePerIntervalWithTheCountNotWritten) {
    // 1000 refusals a second for 25 s.
    for (int i = 0; i < 25000; ++i) log_.Note(1000, "not allowed", "refused", t0_ + i * 1ms);
    EXPECT_EQ(lines_, (std::vector<std::string>{"refused", "refused (9999 more like it not written)",
                                                "refused (9999 more like it not written)"}));
    log_.Flush();
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_.back(), "qovaslm: P: 4999 more refusals of uid 1000 not written: not allowed");
    log_.Flush();
    EXPECT_EQ(lines_.size(), 4u);  // nothing left to tell
}

TEST_F(RefusalLogTest, EachUserAndReasonHasItsOwnLine) {
    for (int round = 0; round < 3; ++round) {
        log_.Note(1000, "not allowed", "ann not allowed", t0_ + round * 1ms);
        log_.Note(1000, "share taken", "ann share", t0_ + round * 1ms);
        log_.Note(1001, "not allowed", "bob not allowed", t0_ + round * 1ms);
    }
    EXPECT_EQ(lines_, (std::vector<std::string>{"ann not allowed", "ann share", "bob not allowed"}));
    // After a quiet interval the next one is written at once, with what was left unwritten.
    log_.Note(1001, "not allowed", "bob again", t0_ + 30s);
    EXPECT_EQ(lines_.back(), "bob again (2 more like it not written)");
}

TEST_F(RefusalLogTest, ItsMemoryStaysBoundedWhateverTheNumberOfUsers) {
    for (uid_t uid = 0; uid < 10 * RefusalLog::kMaxKept; ++uid) {
        log_.Note(uid, "not allowed", "line", t0_);
        log_.Note(uid, "not allowed", "line", t0_);  // one count left to write for each
    }
    EXPECT_EQ(lines_.size(), 10 * RefusalLog::kMaxKept);
    lines_.clear();
    log_.Flush();
    EXPECT_LE(lines_.size(), RefusalLog::kMaxKept);
}

}  // namespace
}  // namespace brisquel::monitor
