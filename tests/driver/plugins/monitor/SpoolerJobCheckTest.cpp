// Which job start the spooler's word lets through: a job it runs now on the start's queue,
// whatever its clock says of when that run began (which run a start belongs to is the job
// server's to tell, by its ids).
#include "driver/plugins/monitor/SpoolerJobCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/support/NullSpooler.h"

namespace brisquel::monitor {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// The scheduler's jobs, as it describes them; it can also be out of reach.
class Jobs final : public test::NullSpooler {
public:
    std::map<int, spooler::JobInfo> jobs;
    bool reachable = true;

    spooler::JobLookup GetJob(int jobId, spooler::JobInfo* job, std::string* error) override {
        if (!reachable) {
            if (error != nullptr) *error = "cannot reach the print spooler";
            return spooler::JobLookup::Unreachable;
        }
        const auto it = jobs.find(jobId);
        if (it == jobs.end()) return spooler::JobLookup::Unknown;
        *job = it->second;
        return spooler::JobLookup::Found;
    }
};

spooler::JobInfo Job(int id, const char* queue, spooler::JobState state, std::optional<sys_seconds> since) {
    spooler::JobInfo info;
    info.id = id;
    info.queue = queue;
    info.state = state;
    info.processingSince = since;
    return info;
}

TEST(SpoolerJobCheckTest, OnlyAJobTheSpoolerRunsNowOnTheQueueStarts) {
    const auto spooler = std::make_shared<Jobs>();
    const sys_seconds t0(seconds(1000));
    spooler->jobs[5] = Job(5, "Disc_Printer", spooler::JobState::Processing, t0);
    spooler->jobs[6] = Job(6, "Other", spooler::JobState::Processing, t0);
    spooler->jobs[7] = Job(7, "Disc_Printer", spooler::JobState::Pending, std::nullopt);
    spooler->jobs[8] = Job(8, "Disc_Printer", spooler::JobState::Held, t0);
    spooler->jobs[9] = Job(9, "Disc_Printer", spooler::JobState::Completed, t0);
    spooler->jobs[10] = Job(10, "Disc_Printer", spooler::JobState::Processing, std::nullopt);
    SpoolerJobCheck check(spooler);

    struct Case {
        const char* name;
        const char* queue;
        std::uint32_t jobId;
        StartVerdict verdict;
        const char* why;  // a part of the reason
    };
    const Case cases[] = {
        {"the job it runs on the queue", "Disc_Printer", 5, StartVerdict::Accepted, ""},
        // Started again within the same second (a retry after its document ended): the spooler
        // runs it now, so it is taken.
        {"the same job again", "Disc_Printer", 5, StartVerdict::Accepted, ""},
        {"the same, the queue in other letters", "disc_printer", 5, StartVerdict::Accepted, ""},
        {"a job of another queue", "Disc_Printer", 6, StartVerdict::Refused, "on another queue"},
        {"a job that waits", "Disc_Printer", 7, StartVerdict::Refused, "does not run job 7 now"},
        {"a held job", "Disc_Printer", 8, StartVerdict::Refused, "does not run job 8 now"},
        {"an ended job", "Disc_Printer", 9, StartVerdict::Refused, "does not run job 9 now"},
        {"a job it does not have (yet)", "Disc_Printer", 11, StartVerdict::Refused, "has no job 11"},
        {"job 0", "Disc_Printer", 0, StartVerdict::Refused, "has no job 0"},
        {"a job id past its numbers", "Disc_Printer", 0x80000000u, StartVerdict::Refused, "has no job"},
        {"a run whose start time is not told", "Disc_Printer", 10, StartVerdict::Accepted, ""},
        {"the same again", "Disc_Printer", 10, StartVerdict::Accepted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartCheck got = check.Check(c.queue, c.jobId);
        EXPECT_EQ(got.verdict, c.verdict);
        EXPECT_NE(got.why.find(c.why), std::string::npos) << got.why;
    }

    spooler->reachable = false;
    const StartCheck unreachable = check.Check("Disc_Printer", 5);
    EXPECT_EQ(unreachable.verdict, StartVerdict::NoAnswer);
    EXPECT_NE(unreachable.why.find("gave no answer about job 5"), std::string::npos) << unreachable.why;
}

}  // namespace
}  // namespace brisquel::monitor
