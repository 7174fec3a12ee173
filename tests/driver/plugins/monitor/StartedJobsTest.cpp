// The jobs waiting for a port: a run's labels go first, otherwise each client has its turn;
// a client has at most its share waiting; one whose client hung up is taken out unstarted.
#include "driver/plugins/monitor/StartedJobs.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace brisquel::monitor {
namespace {

class StartedJobsTest : public ::testing::Test {
protected:
    // Job `jobId` of client `pid`; its client's end is kept until `HangUp`.
    StartedJob Job(std::uint32_t jobId, pid_t pid) {
        auto pair = ipc::SeqPacketSocket::Pair();
        EXPECT_TRUE(pair);
        clients_.push_back(std::move(pair->second));
        JobRequest start;
        start.kind = JobMessageKind::Start;
        start.jobId = jobId;
        return StartedJob{std::move(pair->first), start, pid, 0, std::chrono::steady_clock::now()};
    }
    void Push(std::uint32_t jobId, pid_t pid) {
        ASSERT_TRUE(jobs_.HasRoomFor(pid));
        jobs_.Push(Job(jobId, pid));
    }
    // The jobs Next gives until it gives none.
    std::vector<std::uint32_t> Drain(const std::function<bool(std::uint32_t)>& isLabel = nullptr) {
        std::vector<std::uint32_t> order;
        while (auto job = jobs_.Next(isLabel)) order.push_back(job->start.jobId);
        return order;
    }

    std::vector<ipc::SeqPacketSocket> clients_;
    StartedJobs jobs_;
};

TEST_F(StartedJobsTest, EachClientHasItsTurnAndARunsLabelsGoFirst) {
    // Client 100 queued two jobs before the others came: the others go between them.
    Push(1, 100);
    Push(2, 100);
    Push(3, 200);
    Push(4, 300);
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{1, 3, 4, 2}));

    // While a run holds the printer only its labels go, oldest first, whoever queued what.
    Push(10, 100);
    Push(11, 100);
    Push(12, 200);
    Push(13, 300);
    const auto isLabel = [](std::uint32_t id) { return id == 13 || id == 12; };
    EXPECT_TRUE(jobs_.Any(isLabel));
    EXPECT_EQ(Drain(isLabel), (std::vector<std::uint32_t>{12, 13}));
    EXPECT_FALSE(jobs_.Any(isLabel));
    EXPECT_EQ(jobs_.size(), 2u);
}

TEST_F(StartedJobsTest, AClientHasItsShareAndAFullQueueDropsTheNewestOfTheBusiestClient) {
    for (std::size_t i = 0; i < StartedJobs::kPerClient; ++i) Push(static_cast<std::uint32_t>(1 + i), 100);
    EXPECT_FALSE(jobs_.HasRoomFor(100));
    EXPECT_TRUE(jobs_.HasRoomFor(200));

    // Every other place taken by one job of a client each; one more comes.
    for (std::size_t i = jobs_.size(); i < StartedJobs::kTotal; ++i)
        Push(static_cast<std::uint32_t>(1000 + i), static_cast<pid_t>(1000 + i));
    ASSERT_EQ(jobs_.size(), StartedJobs::kTotal);
    jobs_.Push(Job(7, 300));
    EXPECT_EQ(jobs_.size(), StartedJobs::kTotal);
    const auto order = Drain();
    EXPECT_EQ(std::count(order.begin(), order.end(), 7u), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), 1u), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), 2u), 0);  // client 100's newest
}

TEST_F(StartedJobsTest, AJobWhoseClientHungUpIsTakenOutUnstarted) {
    Push(1, 100);
    Push(2, 200);
    Push(3, 300);
    clients_[1] = ipc::SeqPacketSocket(ipc::UniqueFd());  // job 2's client goes
    std::vector<pollfd> fds;
    jobs_.AppendPollFds(fds);
    ASSERT_EQ(fds.size(), 3u);
    ASSERT_EQ(::poll(fds.data(), fds.size(), 0), 1);
    const auto gone = jobs_.TakeGone(fds);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].start.jobId, 2u);
    auto next = jobs_.Next(nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->start.jobId, 1u);
    EXPECT_FALSE(StartedJobs::Gone(next->client));
    clients_[2] = ipc::SeqPacketSocket(ipc::UniqueFd());
    next = jobs_.Next(nullptr);
    ASSERT_TRUE(next);
    EXPECT_TRUE(StartedJobs::Gone(next->client));  // looked at again before it is started
}

// More starts than the places, as the job server meets them: the descriptors are polled, some
// clients hang up, more starts come (a full queue drops the newest of the busiest client for
// each, which moves the places after it), and only then are the hung-up jobs taken out. Just
// those go, whatever moved: no job whose client is still there is dropped in their stead.
TEST_F(StartedJobsTest, TheJobsWhoseClientsHungUpGoEvenWhenStartsThatCameSinceMovedThePlaces) {
    struct Case {
        const char* name;
        std::size_t waiting;              // jobs before the poll (past kTotal: the newest dropped)
        std::vector<std::size_t> hangUp;  // the clients that go, by the order their jobs came
        std::size_t comeAfter;            // starts that come between the poll and the take
    };
    const Case cases[] = {
        {"full, nothing comes", StartedJobs::kTotal, {0, 30, 63}, 0},
        {"full, the busiest client's newest dropped ahead of them", StartedJobs::kTotal, {2, 40, 63}, 5},
        {"70 came, 6 dropped, then 3 more", 70, {5, 6, 50}, 3},
        {"one place left, 2 come", StartedJobs::kTotal - 1, {10, 62}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedJobs jobs;
        clients_.clear();
        // Client 100 has two jobs waiting first: the busiest client; every other has one.
        std::uint32_t nextId = 1;
        const auto push = [&](pid_t pid) {
            const std::uint32_t id = nextId++;
            jobs.Push(Job(id, pid));
            return id;
        };
        push(100);
        push(100);
        for (std::size_t i = 2; i < c.waiting; ++i) push(static_cast<pid_t>(1000 + i));
        std::vector<pollfd> fds;
        jobs.AppendPollFds(fds);
        std::set<std::uint32_t> hungUp;
        for (const std::size_t at : c.hangUp) {
            clients_[at] = ipc::SeqPacketSocket(ipc::UniqueFd());
            hungUp.insert(static_cast<std::uint32_t>(at + 1));
        }
        ASSERT_GE(::poll(fds.data(), fds.size(), 0), 0);
        for (std::size_t i = 0; i < c.comeAfter; ++i) push(static_cast<pid_t>(5000 + i));

        std::set<std::uint32_t> taken;
        for (const StartedJob& job : jobs.TakeGone(fds)) taken.insert(job.start.jobId);
        std::set<std::uint32_t> left;
        while (auto job = jobs.Next(nullptr)) {
            EXPECT_FALSE(StartedJobs::Gone(job->client)) << "job " << job->start.jobId << " was left";
            left.insert(job->start.jobId);
        }
        for (const std::uint32_t id : taken) EXPECT_TRUE(hungUp.contains(id)) << "job " << id << " was taken";
        // Every hung-up job is taken unless a full queue had dropped it already.
        for (const std::uint32_t id : hungUp) EXPECT_FALSE(left.contains(id)) << "job " << id;
        EXPECT_EQ(taken.size() + left.size(), std::min(StartedJobs::kTotal, c.waiting + c.comeAfter));
    }
}

}  // namespace
}  // namespace brisquel::monitor
