// The port requests' queue: each user's share, the places kept for the trusted users, the
// order of service, the deadline and the clients that hung up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/plugins/monitor/PortQueue.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Admission = PortQueue::Admission;

constexpr uid_t kRoot = 0;
constexpr uid_t kAnn = 1001;
constexpr uid_t kBob = 1002;

// A request whose first byte tells which it is, and the client end that hears its answer.
struct Asked {
    PortRequest request;
    ipc::SeqPacketSocket client;
};

Asked Ask(std::uint8_t tag) {
    auto pair = ipc::SeqPacketSocket::Pair();
    EXPECT_TRUE(pair);
    return Asked{PortRequest{std::move(pair->first), {tag}, {}, std::nullopt}, std::move(pair->second)};
}

class PortQueueTest : public ::testing::Test {
protected:
    // Queues a request of `user` when it has a place; gives the admission.
    Admission Offer(uid_t user, bool trusted, std::uint8_t tag, PortQueue::Clock::time_point now = {}) {
        const Admission admission = queue_.Admits(user, trusted);
        if (admission == Admission::Queued) {
            Asked asked = Ask(tag);
            queue_.Push(std::move(asked.request), user, trusted, now);
            clients_.push_back(std::move(asked.client));
        }
        return admission;
    }
    std::vector<std::uint8_t> Tags(std::vector<PortRequest> requests) const {
        std::vector<std::uint8_t> tags;
        for (const PortRequest& r : requests) tags.push_back(r.bytes.at(0));
        return tags;
    }

    PortQueue queue_{PortQueue::Limits{2, 6, 2, 1000ms}};
    std::vector<ipc::SeqPacketSocket> clients_;
};

TEST_F(PortQueueTest, EachUserHasHisShareAndTheTrustedUsersTheirRoom) {
    struct Step {
        uid_t user;
        bool trusted;
        Admission expected;
    };
    // Limits: 2 of one user, 6 in all, the last 2 places the trusted users'.
    const std::vector<Step> steps = {
        {kAnn, false, Admission::Queued},     {kAnn, false, Admission::Queued},
        {kAnn, false, Admission::ShareTaken},  // his third, at once
        {kBob, false, Admission::Queued},     {kBob, false, Admission::Queued},
        {1003, false, Admission::Full},  // the others' four places are taken
        {kRoot, true, Admission::Queued},     {kRoot, true, Admission::Queued},
        {kRoot, true, Admission::Full},  // all six taken
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(Offer(steps[i].user, steps[i].trusted, static_cast<std::uint8_t>(i)), steps[i].expected)
            << i;
    EXPECT_EQ(queue_.size(), 6u);
    EXPECT_EQ(queue_.WaitingOf(kAnn), 2u);

    // A served request gives its place back to its user.
    ASSERT_TRUE(queue_.Pop());
    ASSERT_TRUE(queue_.Pop());
    ASSERT_TRUE(queue_.Pop());  // Ann's first
    EXPECT_EQ(Offer(kAnn, false, 9), Admission::Queued);
}

TEST_F(PortQueueTest, TrustedRequestsGoFirstTheOthersInTheOrderTheyCame) {
    Offer(kAnn, false, 1);
    Offer(kBob, false, 2);
    Offer(kRoot, true, 3);
    Offer(kAnn, false, 4);
    Offer(kRoot, true, 5);
    std::vector<std::uint8_t> order;
    while (auto request = queue_.Pop()) order.push_back(request->bytes.at(0));
    EXPECT_EQ(order, (std::vector<std::uint8_t>{3, 5, 1, 2, 4}));
    EXPECT_TRUE(queue_.empty());
    EXPECT_FALSE(queue_.Pop());
}

TEST_F(PortQueueTest, RequestsPastTheirDeadlineAreTakenOutAndTheirPlacesFreed) {
    const PortQueue::Clock::time_point t0{};
    Offer(kAnn, false, 1, t0);
    Offer(kAnn, false, 2, t0 + 500ms);
    Offer(kRoot, true, 3, t0 + 500ms);
    EXPECT_TRUE(queue_.TakeExpired(t0 + 999ms).empty());
    EXPECT_EQ(Tags(queue_.TakeExpired(t0 + 1000ms)), std::vector<std::uint8_t>{1});
    EXPECT_EQ(Offer(kAnn, false, 4, t0 + 1000ms), Admission::Queued);
    EXPECT_EQ(Tags(queue_.TakeExpired(t0 + 10s)), (std::vector<std::uint8_t>{2, 3, 4}));
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(Offer(kAnn, false, 5), Admission::Queued);
}

TEST_F(PortQueueTest, RequestsWhoseClientsHungUpAreTakenOutAndNoOthers) {
    Offer(kAnn, false, 1);
    Offer(kBob, false, 2);
    Offer(kRoot, true, 3);
    clients_[1] = ipc::SeqPacketSocket(ipc::UniqueFd());  // Bob goes away
    EXPECT_EQ(Tags(queue_.TakeAbandoned()), std::vector<std::uint8_t>{2});
    EXPECT_TRUE(queue_.TakeAbandoned().empty());
    EXPECT_EQ(queue_.size(), 2u);
    EXPECT_EQ(queue_.WaitingOf(kBob), 0u);

    // A client that still waits is not gone, whatever else it did (here: sent more).
    ASSERT_TRUE(clients_[0].Send(std::vector<std::uint8_t>{7}));
    EXPECT_TRUE(queue_.TakeAbandoned().empty());
    auto next = queue_.Pop();
    ASSERT_TRUE(next);
    EXPECT_FALSE(PortQueue::ClientGone(next->client));
    clients_[2] = ipc::SeqPacketSocket(ipc::UniqueFd());
    EXPECT_TRUE(PortQueue::ClientGone(next->client));
}

}  // namespace
}  // namespace brisquel::monitor
