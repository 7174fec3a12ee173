#include "platform/spooler/CupsSpooler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/platform/spooler/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::spooler {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class CupsSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter("disc1", "file:///dev/null")) << cupsd_.error();
    }

    JobInfo FindJob(int id) {
        auto jobs = spooler_.ListJobs("disc1");
        EXPECT_TRUE(jobs);
        for (const JobInfo& job : jobs.value_or(std::vector<JobInfo>{})) {
            if (job.id == id) return job;
        }
        ADD_FAILURE() << "no job " << id;
        return {};
    }

    // The document the scheduler keeps for a queued job.
    Bytes SpooledDocument(int id) {
        char name[32];
        std::snprintf(name, sizeof name, "d%05d-001", id);
        std::ifstream in(cupsd_.SpoolFolder() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_;
    CupsSpooler spooler_{cupsd_.Server()};
};

TEST_F(CupsSpoolerTest, DescribesAPrinter) {
    std::string error;
    auto info = spooler_.GetPrinter("disc1", &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->name, "disc1");
    EXPECT_EQ(info->deviceUri, "file:///dev/null");
    EXPECT_TRUE(info->acceptingJobs);
    EXPECT_EQ(info->state, 5);
    EXPECT_TRUE(info->serverName.empty());
}

TEST_F(CupsSpoolerTest, RawJobsAreQueuedByteForByte) {
    const Bytes packet = {0xA5, 0x00, 0x05, 0x40, 0xE0, 0x83, 0x00, 0x01, 0x00, 0x1B};
    std::string error;
    auto first = spooler_.SubmitRaw("disc1", "Inkjet Download", packet, &error);
    ASSERT_TRUE(first) << error;
    auto second = spooler_.SubmitRaw("disc1", "No Document Name", Bytes{0x1B, 0x7A}, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_GT(*second, *first);

    auto jobs = spooler_.ListJobs("disc1", &error);
    ASSERT_TRUE(jobs) << error;
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].id, *first);
    EXPECT_EQ((*jobs)[0].title, "Inkjet Download");
    EXPECT_EQ((*jobs)[0].state, JobState::Pending);
    EXPECT_FALSE((*jobs)[0].deleting);
    EXPECT_EQ((*jobs)[1].title, "No Document Name");
    EXPECT_EQ(SpooledDocument(*first), packet);
}

TEST_F(CupsSpoolerTest, HoldAndReleaseAJob) {
    auto id = spooler_.SubmitRaw("disc1", "job", Bytes{1, 2, 3});
    ASSERT_TRUE(id);
    std::string error;
    ASSERT_TRUE(spooler_.HoldJob(*id, &error)) << error;
    EXPECT_EQ(FindJob(*id).state, JobState::Held);
    ASSERT_TRUE(spooler_.ReleaseJob(*id, &error)) << error;
    EXPECT_EQ(FindJob(*id).state, JobState::Pending);
}

TEST_F(CupsSpoolerTest, FailuresComeBackWithAReason) {
    std::string error;
    EXPECT_FALSE(spooler_.GetPrinter("nosuch", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(spooler_.SubmitRaw("nosuch", "job", Bytes{1}, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(spooler_.HoldJob(999, &error));
    EXPECT_FALSE(error.empty());
    // Names CUPS would never give a queue are refused before anything is sent.
    for (const char* bad : {"", "a b", "a/b", "../x", "a#b"}) {
        error.clear();
        EXPECT_FALSE(spooler_.ListJobs(bad, &error)) << bad;
        EXPECT_THAT(error, ::testing::HasSubstr("not a printer name"));
    }

    CupsSpooler nobody((root_.path() / "no-such.sock").string());
    error.clear();
    EXPECT_FALSE(nobody.ListJobs("disc1", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace brisquel::spooler
