/*
 * Feeds whole, cut and hand-made job and queue files to the loader and checks whether they count
 * as read, which rows come out, and what the user is asked or told. The files are built with the
 * format's own writer, in memory or in a TempRoot, and CannedPrompter plays the user. A result can
 * be read and still have no rows: read is false when the file cannot be opened or the user
 * declines, while damaged content leaves it true and brings a message.
 */
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobLoader.h"
#include "tests/support/TempRoot.h"

#include <deque>
#include <fstream>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

// Answers questions from a list and records everything it was shown.
class CannedPrompter : public LoadPrompter {
public:
    explicit CannedPrompter(std::deque<bool> answers = {}) : answers_(std::move(answers)) {}
    bool AskYesNo(std::string_view question) override {
        questions.emplace_back(question);
        EXPECT_FALSE(answers_.empty()) << "unexpected question";
        // A question with no answer left has already failed the test; returning here keeps front()
        // and pop_front() off an empty deque.
        if (answers_.empty()) return false;
        bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void ShowMessage(std::string_view message) override { messages.emplace_back(message); }

    std::vector<std::string> questions;
    std::vector<std::string> messages;

private:
    std::deque<bool> answers_;
};

JobRecord Job(std::int32_t mode, std::int32_t quantity, std::string burnFile) {
    JobRecord job = NewJobRecord();
    job.JobMode = mode;
    job.Quantity = quantity;
    job.BurnFile = std::move(burnFile);
    return job;
}

// Unlike MakeJobFile, this lets a test pair a tag of its choice with either field layout.
std::vector<std::uint8_t> WithTag(std::string_view tag, const JobRecord& job, JobFileVersion version) {
    archive::Writer writer;
    writer.WriteString8(tag);
    WriteJobFields(writer, job, version);
    return writer.TakeBytes();
}

// drop must not exceed the size, or the unsigned subtraction wraps round to a huge length.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

TEST(JobLoader, JobFileBecomesOneRowWithRunResultCleared) {
    JobRecord saved = Job(kJobDiscToImage, 12, "/Data/Disc.ISO");
    saved.ImageFolder = "/Images";
    saved.ExternalCommand = "/bin/true";
    saved.FailedDiscs = 4;
    saved.Invalid = 1;
    const auto bytes = MakeJobFile(saved);
    CannedPrompter prompter;
    JobLoadResult result = LoadJobBytes(bytes, {}, prompter);
    ASSERT_TRUE(result.read);
    ASSERT_EQ(result.jobs.size(), 1u);
    // The four fields reset here are not stored in the file, so they come back with their new-row
    // values; everything else must survive.
    JobRecord expected = saved;
    expected.ImageFolder.clear();
    expected.ExternalCommand.clear();
    expected.FailedDiscs = 0;
    expected.Invalid = 0;
    EXPECT_EQ(result.jobs[0], expected);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.questions.empty());
}

TEST(JobLoader, Version10JobKeepsTheDvdVideoDefaults) {
    JobRecord saved = Job(kJobDvdVideoBurn, 2, "");
    saved.VideoTsFolder = "/Film/VIDEO_TS";
    saved.VolumeLabel = "Film";
    saved.Publisher = "Jo";
    saved.Application = "Cam";
    CannedPrompter prompter;
    JobLoadResult result = LoadJobBytes(WithTag(kJobFileTag10, saved, JobFileVersion::k10), {}, prompter);
    ASSERT_EQ(result.jobs.size(), 1u);
    // The 1.0 layout ends before these texts, so the saved ones never reached the file and the row
    // keeps what a new row has.
    EXPECT_EQ(result.jobs[0].VolumeLabel, "DVDVideo");
    EXPECT_EQ(result.jobs[0].Application, "Trundlebay");
    EXPECT_EQ(result.jobs[0].VideoTsFolder, "");
    EXPECT_EQ(result.jobs[0].Publisher, "");
    EXPECT_EQ(result.jobs[0].Quantity, 2);
}

TEST(JobLoader, UnknownTagAsksAndReadsAsVersion10) {
    // The fields are written in the 1.1 layout but read as 1.0, so the last texts are left over;
    // that does not stop the job from loading.
    const auto bytes = WithTag("Other_2.0", Job(kJobAudioBurn, 3, ""), JobFileVersion::k11);
    for (bool yes : {false, true}) {
        CannedPrompter prompter({yes});
        JobLoadResult job = LoadJobBytes(bytes, {}, prompter);
        EXPECT_EQ(job.read, yes);
        ASSERT_EQ(job.jobs.size(), yes ? 1u : 0u);
        ASSERT_EQ(prompter.questions.size(), 1u);
        EXPECT_EQ(prompter.questions[0], kUnsupportedFileQuestion);
        if (yes) {
            EXPECT_EQ(job.jobs[0].VolumeLabel, "DVDVideo");  // the 1.1 texts are not read
        }

        // These bytes hold a job and no queue count, so the rows a queue load makes of them mean
        // nothing; only the question and the read flag are checked.
        CannedPrompter queuePrompter({yes});
        EXPECT_EQ(LoadQueueBytes(bytes, {}, queuePrompter).read, yes);
        EXPECT_EQ(queuePrompter.questions.size(), 1u);
    }
}

TEST(JobLoader, CorruptJobLoadsNothingAndSaysSo) {
    const auto good = MakeJobFile(NewJobRecord());
    std::vector<std::uint8_t> badLength = good;
    // Index 23 of 123 bytes: 99 bytes follow, while 0xF0 asks for 240.
    badLength[15 + 8] = 0xF0;  // the burn file claims more bytes than are left
    // The last two fail in the tag itself: one announces 3 characters and has 1, the other is
    // empty.
    const std::vector<std::vector<std::uint8_t>> cases = {
        Cut(good, 1), Cut(good, 60), badLength, {0x03, 'a'}, {}};
    for (const auto& bytes : cases) {
        CannedPrompter prompter;
        JobLoadResult result = LoadJobBytes(bytes, {}, prompter);
        EXPECT_TRUE(result.read);
        EXPECT_TRUE(result.jobs.empty());
        ASSERT_EQ(prompter.messages.size(), 1u) << bytes.size();
        EXPECT_EQ(prompter.messages[0], kCorruptJobMessage);
        // A tag that cannot be read is corruption and must not lead to the question asked for an
        // unknown tag.
        EXPECT_TRUE(prompter.questions.empty());
    }
}

TEST(JobLoader, QueueRoundTripKeepsOrderAndEnablesEveryRow) {
    test::TempRoot root;
    const std::vector<JobRecord> jobs = {Job(kJobPrintOnly, 1, ""), Job(kJobDataProjectBurn, 5, "/P/A.vkd"),
                                         Job(kJobAutoInsert, 9, "")};
    ASSERT_TRUE(SaveQueue(root / "Three.vkq", jobs));
    CannedPrompter prompter;
    JobLoadResult result = LoadQueue(root / "Three.vkq", {}, prompter);
    ASSERT_TRUE(result.read);
    // Whole records can be compared because Job() leaves the unstored fields at their new-row
    // values.
    EXPECT_EQ(result.jobs, jobs);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(JobLoader, QueueEndingInsideItsSecondJobKeepsTheFirst) {
    const std::vector<JobRecord> jobs = {Job(kJobAudioBurn, 2, ""), Job(kJobMixedBurn, 3, "")};
    CannedPrompter prompter;
    // The full file has 15 + 4 + 2 * 108 = 235 bytes. Without the last 30 the second job has 78 of
    // its 108 bytes, so it is dropped whole and not kept half filled.
    JobLoadResult result = LoadQueueBytes(Cut(MakeQueueFile(jobs), 30), {}, prompter);
    EXPECT_TRUE(result.read);
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0], jobs[0]);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{std::string(kCorruptQueueMessage)});
}

TEST(JobLoader, QueueCounts) {
    struct Case {
        std::int32_t count;
        std::size_t jobs;
        std::size_t messages;
    };
    // Two jobs follow whatever the count says. 0 and -5 read none, 1 leaves the second job unread
    // without a message, and 0x7FFFFFFF reads both, then runs out of bytes and reports it.
    const Case cases[] = {{0, 0, 0}, {-5, 0, 0}, {1, 1, 0}, {0x7FFFFFFF, 2, 1}};
    for (const auto& c : cases) {
        archive::Writer writer;
        writer.WriteString8(kJobFileTag11);
        writer.WriteI32(c.count);
        WriteJobFields(writer, NewJobRecord());
        WriteJobFields(writer, NewJobRecord());
        CannedPrompter prompter;
        JobLoadResult result = LoadQueueBytes(writer.Bytes(), {}, prompter);
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.jobs.size(), c.jobs) << c.count;
        EXPECT_EQ(prompter.messages.size(), c.messages) << c.count;
    }

    archive::Writer tagOnly;
    tagOnly.WriteString8(kJobFileTag11);
    // Two bytes where the four-byte count belongs: this brings the message for an incompatible
    // queue, not the one for a corrupt queue.
    tagOnly.WriteU16(1);
    CannedPrompter prompter;
    JobLoadResult result = LoadQueueBytes(tagOnly.Bytes(), {}, prompter);
    EXPECT_TRUE(result.read);
    EXPECT_TRUE(result.jobs.empty());
    EXPECT_EQ(prompter.messages, std::vector<std::string>{std::string(kIncompatibleQueueMessage)});
}

TEST(JobLoader, UnopenableFilesAreSilent) {
    test::TempRoot root;
    CannedPrompter prompter;
    EXPECT_FALSE(LoadJob(root / "absent.vkj", {}, prompter).read);
    // A folder exists but cannot be read as a file, so it is treated like the absent path.
    EXPECT_FALSE(LoadQueue(root.path(), {}, prompter).read);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.questions.empty());
}

TEST(JobLoader, UnstoredFieldsComeFromTheNewRowDefaults) {
    JobRecord saved = NewJobRecord();
    const auto bytes = MakeJobFile(saved);
    CannedPrompter prompter;
    // An empty stored path counts as stored too, so /x.prn and /y.prn must not show up in the row.
    JobLoadResult result = LoadJobBytes(bytes, {0, 3, "/x.prn", "/y.prn"}, prompter);
    ASSERT_EQ(result.jobs.size(), 1u);
    // The stored failure choices win over the defaults; nothing unstored is left unset.
    EXPECT_EQ(result.jobs[0], saved);
}

}  // namespace
}  // namespace brisquel::jobmanager
