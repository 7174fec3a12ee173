/*
 * Drives CupsSpooler against a private print scheduler that the fixture starts for each test, and
 * checks the results from three sides: what the spooler itself reports, what the scheduler keeps
 * in its spool folder, and what reaches the device file. Raw jobs go in with one call, while
 * streamed jobs are created, written to in pieces and then finished or cancelled. The queue disc1
 * discards its output and is where tests look at waiting jobs; disc2 is added by the tests that
 * need a second queue or a readable device. Failure paths use a second spooler whose socket path
 * leads nowhere.
 */
#include "platform/spooler/CupsSpooler.h"

#include <cups/raster.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::spooler {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Sets the title alone; the other options keep their defaults.
JobOptions Titled(std::string title) {
    JobOptions options;
    options.title = std::move(title);
    return options;
}

// Gives each test its own scheduler with the queue disc1 and a client for it, so job ids and
// queues do not carry over from one test to the next.
class CupsSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so a machine where the scheduler
        // cannot start reports skipped tests, not failed ones.
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter("disc1", "file:///dev/null")) << cupsd_.error();
    }

    // Looks the job up through the disc1 list, so a job on another queue is not found. A failed
    // listing or a missing id is recorded as a failure and yields a default JobInfo, because a
    // fatal assertion cannot be used in a function that returns a value.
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
        // The id is padded to at least five digits: job 7 gives d00007-001. A longer id widens the
        // name and still fits the buffer.
        std::snprintf(name, sizeof name, "d%05d-001", id);
        // A file that cannot be opened gives empty bytes, which the callers' comparisons then
        // report.
        std::ifstream in(cupsd_.SpoolFolder() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_;
    // Has to be declared after cupsd_: members are initialised in order, and this one asks the
    // scheduler for its address.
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
    // The zero bytes matter: code that treated the data as a C string would stop after the first
    // byte.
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
    // The list is expected in the order of submission, oldest first.
    EXPECT_EQ((*jobs)[0].id, *first);
    EXPECT_EQ((*jobs)[0].title, "Inkjet Download");
    EXPECT_EQ((*jobs)[0].state, JobState::Pending);
    EXPECT_FALSE((*jobs)[0].deleting);
    EXPECT_EQ((*jobs)[1].title, "No Document Name");
    // Read from the spool folder, since disc1 throws its output away and leaves nothing to compare
    // at the device.
    EXPECT_EQ(SpooledDocument(*first), packet);
}

// Both states can be seen only while the job has not run, so the test counts on disc1 leaving it
// in the queue.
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
    // Emptied before each call, so that an earlier message cannot pass for the new one.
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

    // Nothing listens on this path. Constructing the spooler is fine; the failure comes from the
    // call that needs the scheduler.
    CupsSpooler nobody((root_.path() / "no-such.sock").string());
    error.clear();
    EXPECT_FALSE(nobody.ListJobs("disc1", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(CupsSpoolerTest, ListsEveryQueue) {
    const fs::path out = cupsd_.AddFilePrinter("disc2");
    ASSERT_FALSE(out.empty()) << cupsd_.error();
    std::string error;
    auto printers = spooler_.ListPrinters(&error);
    ASSERT_TRUE(printers) << error;
    ASSERT_EQ(printers->size(), 2u);
    // Keyed by name because the order in which queues are listed is not part of what is tested.
    std::map<std::string, PrinterInfo> byName;
    for (const PrinterInfo& p : *printers) byName[p.name] = p;
    ASSERT_EQ(byName.count("disc1"), 1u);
    ASSERT_EQ(byName.count("disc2"), 1u);
    EXPECT_EQ(byName["disc1"].deviceUri, "file:///dev/null");
    EXPECT_EQ(byName["disc2"].deviceUri, "testfile:" + out.string());
    EXPECT_EQ(byName["disc1"].state, 5);
    EXPECT_FALSE(byName["disc1"].remote);
    EXPECT_TRUE(byName["disc2"].acceptingJobs);

    CupsSpooler nobody((root_.path() / "no-such.sock").string());
    EXPECT_FALSE(nobody.ListPrinters(&error));
}

TEST_F(CupsSpoolerTest, AStreamedJobArrivesWholeAtTheDevice) {
    const fs::path out = cupsd_.AddFilePrinter("disc2");
    ASSERT_FALSE(out.empty()) << cupsd_.error();
    Bytes document(300000);
    // Each 256-byte block starts one higher than the block before: index 0 gives 0, index 256
    // gives 1792 + 1 = 1793, stored as 1. A slip of one block inside a piece therefore shows up.
    for (std::size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    std::string error;
    JobOptions options;
    options.title = "Streamed: label.prn";
    auto job = spooler_.CreateJob("disc2", options, &error);
    ASSERT_TRUE(job) << error;
    EXPECT_GT(job->Id(), 0);
    // 300000 bytes make five writes: four of 65536 and a last one of 37856, which the minimum cuts
    // to what is left.
    for (std::size_t at = 0; at < document.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, document.size() - at);
        ASSERT_TRUE(job->Write(std::span(document).subspan(at, n), &error)) << error;
    }
    ASSERT_TRUE(job->Finish(&error)) << error;
    EXPECT_FALSE(job->Write(document)) << "a finished job takes no more bytes";
    // Waiting comes before reading the output, because the scheduler delivers the document in its
    // own time after Finish returns.
    EXPECT_EQ(cupsd_.WaitForJobEnd(job->Id()), 9);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), document);

    JobInfo info;
    ASSERT_EQ(spooler_.GetJob(job->Id(), &info, &error), JobLookup::Found) << error;
    EXPECT_EQ(info.state, JobState::Completed);
    EXPECT_EQ(info.title, "Streamed: label.prn");
    // It was processed: when that began is told, no earlier than the job was taken.
    ASSERT_TRUE(info.processingSince && info.created);
    // Equal times pass, since processing may begin within the same clock step as creation.
    EXPECT_GE(*info.processingSince, *info.created);
}

TEST_F(CupsSpoolerTest, AnAbandonedJobIsCancelled) {
    int id = 0;
    {
        auto job = spooler_.CreateJob("disc1", Titled("half a document"));
        ASSERT_TRUE(job);
        // The id is copied out because the job object is gone after this block. Leaving the block
        // without Finish is what has to cancel the job.
        id = job->Id();
        ASSERT_TRUE(job->Write(Bytes(1000, 0x1B)));
    }
    EXPECT_EQ(cupsd_.WaitForJobEnd(id), 7);
    auto job = spooler_.CreateJob("disc1", Titled("cancelled"));
    ASSERT_TRUE(job);
    job->Cancel();
    EXPECT_EQ(cupsd_.WaitForJobEnd(job->Id()), 7);
    // Cancelling closes the job for good: a later Finish must fail rather than send half a
    // document to print.
    EXPECT_FALSE(job->Finish());
}

TEST_F(CupsSpoolerTest, JobStatesAsTheSchedulerKnowsThem) {
    auto id = spooler_.SubmitRaw("disc1", "job", Bytes{1, 2, 3});
    ASSERT_TRUE(id);
    JobInfo info;
    std::string error;
    ASSERT_EQ(spooler_.GetJob(*id, &info, &error), JobLookup::Found) << error;
    EXPECT_EQ(info.state, JobState::Pending);
    EXPECT_FALSE(info.processingSince);  // never processed
    ASSERT_TRUE(spooler_.HoldJob(*id));
    ASSERT_EQ(spooler_.GetJob(*id, &info), JobLookup::Found);
    EXPECT_EQ(info.state, JobState::Held);
    ASSERT_TRUE(spooler_.CancelJob(*id, &error)) << error;
    // A cancelled job can still be looked up; it does not turn into Unknown.
    ASSERT_EQ(spooler_.GetJob(*id, &info), JobLookup::Found);
    EXPECT_EQ(info.state, JobState::Canceled);

    // Unknown means that the scheduler answered and has no such job; Unreachable, below, means
    // that no scheduler answered. This scheduler has had a single job, so an id 1000 higher cannot
    // exist.
    EXPECT_EQ(spooler_.GetJob(*id + 1000, &info, &error), JobLookup::Unknown);
    EXPECT_FALSE(error.empty());
    CupsSpooler nobody((root_.path() / "no-such.sock").string());
    EXPECT_EQ(nobody.GetJob(*id, &info), JobLookup::Unreachable);
    EXPECT_FALSE(nobody.CancelJob(*id));
    EXPECT_FALSE(nobody.CreateJob("disc1", Titled("x"), &error));
    EXPECT_FALSE(spooler_.CreateJob("nosuch", Titled("x"), &error));
    EXPECT_FALSE(spooler_.CreateJob("a b", Titled("x"), &error));
}

// The highest job id is the scheduler's, over every queue and every state: a job that reached
// it later has a higher id, whichever queue it went to and whether or not the earlier ones ended.
TEST_F(CupsSpoolerTest, TheHighestJobIdCoversEveryQueueAndEndedJobs) {
    std::string error;
    // An empty scheduler gives a real 0, distinct from the nullopt of a scheduler that cannot be
    // reached.
    ASSERT_EQ(spooler_.HighestJobId(&error), std::optional<int>(0)) << error;  // none yet
    ASSERT_TRUE(cupsd_.AddPrinter("disc2")) << cupsd_.error();
    auto first = spooler_.SubmitRaw("disc1", "first", Bytes{1});
    auto other = spooler_.SubmitRaw("disc2", "elsewhere", Bytes{2});
    auto last = spooler_.SubmitRaw("disc1", "last", Bytes{3});
    ASSERT_TRUE(first && other && last);
    // If the three jobs got ids 1, 2 and 3, this is 3; it stays 3 after the cancel and rises only
    // with the next submission.
    EXPECT_EQ(spooler_.HighestJobId(&error), std::optional<int>(*last)) << error;
    ASSERT_TRUE(spooler_.CancelJob(*last));
    EXPECT_EQ(spooler_.HighestJobId(&error), std::optional<int>(*last)) << error;  // ended, still known
    auto later = spooler_.SubmitRaw("disc2", "later", Bytes{4});
    ASSERT_TRUE(later);
    EXPECT_GT(*later, *last);
    EXPECT_EQ(spooler_.HighestJobId(&error), std::optional<int>(*later)) << error;

    CupsSpooler nobody((root_.path() / "no-such.sock").string());
    error.clear();
    EXPECT_EQ(nobody.HighestJobId(&error), std::nullopt);
    EXPECT_FALSE(error.empty());
}

// The designer writes its pages with libcups' raster writer straight into the job.
TEST_F(CupsSpoolerTest, TheRasterWriterWritesIntoAJob) {
    JobOptions options = Titled("page");
    options.format = kFormatRaster;
    options.copies = 2;
    auto job = spooler_.CreateJob("disc1", options);
    ASSERT_TRUE(job);
    // The raster writer hands its output to WritePrintJob with this raw pointer as context, so the
    // job must outlive the raster.
    cups_raster_t* raster = cupsRasterOpenIO(WritePrintJob, job.get(), CUPS_RASTER_WRITE_COMPRESSED);
    ASSERT_NE(raster, nullptr);
    cups_page_header2_t header{};
    header.cupsWidth = 8;
    header.cupsHeight = 2;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    // 8 pixels of 24 bits are 192 bits, or 24 bytes a line; the row buffer below has that size and
    // is written once for each of the two lines.
    header.cupsBytesPerLine = 24;
    header.cupsColorSpace = CUPS_CSPACE_RGB;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.HWResolution[0] = header.HWResolution[1] = 600;
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    unsigned char row[24] = {};
    EXPECT_EQ(cupsRasterWritePixels(raster, row, sizeof row), sizeof row);
    EXPECT_EQ(cupsRasterWritePixels(raster, row, sizeof row), sizeof row);
    // Closed before Finish, because a finished job takes no more bytes from the writer.
    cupsRasterClose(raster);
    ASSERT_TRUE(job->Finish());
    const Bytes spooled = SpooledDocument(job->Id());
    ASSERT_GE(spooled.size(), 4u);
    // The compressed raster's sync word, in this machine's byte order.
    EXPECT_THAT(std::string(spooled.begin(), spooled.begin() + 4), ::testing::AnyOf("RaS2", "2SaR"));
}

TEST_F(CupsSpoolerTest, DeletesAQueue) {
    std::string error;
    ASSERT_TRUE(spooler_.DeletePrinter("disc1", &error)) << error;
    EXPECT_FALSE(spooler_.GetPrinter("disc1"));
    // Deleting is not idempotent: a second call for the same queue reports a failure with a
    // reason.
    EXPECT_FALSE(spooler_.DeletePrinter("disc1", &error));  // gone already
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(spooler_.DeletePrinter("no/such", &error));
}

}  // namespace

}  // namespace brisquel::spooler
