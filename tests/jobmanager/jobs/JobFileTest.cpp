/*
 * Pins the byte layout of job and queue files and checks that saving and reading agree. Expected
 * sizes and length bytes are written out by hand, so a change made alike to writer and reader
 * still fails. DistinctJob gives the numbers values of their own, so two swapped fields show up
 * when the record read back is compared with the one saved. Files that must exist on disk go into
 * a TempRoot.
 */
#include "common/ReadFileBytes.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

// Clamps n to the size, so a file that is too short fails the comparison instead of being read
// past its end.
std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// A job whose every stored field differs from the new-row value.
JobRecord DistinctJob() {
    JobRecord job = NewJobRecord();
    int32_t n = 100;
    for (int32_t* field : {&job.Media,
                           &job.ExecuteOncePer,
                           &job.SourceDrive,
                           &job.FailedBurn,
                           &job.FailedOther,
                           &job.JobMode,
                           &job.RipFormat,
                           &job.Quantity,
                           &job.AmplifyWeakSectors,
                           &job.CheckDiscCapacity,
                           &job.FinalizeDisc,
                           &job.CdromXa,
                           &job.Joliet,
                           &job.Iso9660Level2,
                           &job.RawSubManualLeadin,
                           &job.UntilEmpty,
                           &job.SubChannelRepair,
                           &job.TestWrite,
                           &job.VerifyAfterBurn,
                           &job.VerifyOnly}) {
        *field = n++;
    }
    // Replaces the 107 from the loop, so that a negative number is stored as well.
    job.Quantity = -7;
    job.AudioProject = "/Home/Jo/Album.VKA";
    job.BurnFile = "/Home/Jo/Backup.vkd";
    job.VideoTsFolder = "/Media/Film/VIDEO_TS";
    job.VolumeLabel = "Holiday";
    job.Publisher = "Jo";
    job.Application = "Cam";
    job.FailedBurnPRN = "/Labels/Reject.PRN";
    job.FailedOtherPRN = "/Labels/Other.prn";
    job.MixedProject = "/Home/Jo/Mix.vkm";
    // The two escaped bytes are one accented letter in UTF-8, which covers text outside ASCII.
    job.LabelFile = "/Labels/Caf\xC3\xA9.qlb";
    return job;
}

TEST(JobFile, NewRowJobIsTheKnownBytes) {
    const auto bytes = MakeJobFile(NewJobRecord());
    // A 15-byte tag, 20 four-byte numbers and 10 texts with a length byte each, of which only
    // "DVDVideo" and "Trundlebay" have characters: 15 + 80 + 10 + 18 = 123.
    EXPECT_EQ(bytes.size(), 123u);
    // 0x0E is the length of the tag, 14 characters. The last four bytes are the first number, 1,
    // low byte first.
    const std::vector<std::uint8_t> start = {0x0E, 'T', 'r', 'u', 'n', 'd',  'l',  'e',  'b', 'a',
                                             'y',  '_', '1', '.', '1', 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Prefix(bytes, start.size()), start);
    // Tag and four-byte count come once, then 108 bytes for each job: 15 + 4 + 2 * 108 = 235.
    EXPECT_EQ(MakeQueueFile(std::vector<JobRecord>(2, NewJobRecord())).size(), 235u);
}

TEST(JobFile, NewRowDefaults) {
    JobRecord job = NewJobRecord({3, 0, "/a.prn", "/b.prn"});
    EXPECT_EQ(job.JobMode, kJobDataBurn);
    EXPECT_EQ(job.Quantity, 1);
    EXPECT_EQ(job.FailedBurn, 3);
    EXPECT_EQ(job.FailedOther, 0);
    EXPECT_EQ(job.FailedBurnPRN, "/a.prn");
    EXPECT_EQ(job.FailedOtherPRN, "/b.prn");
    EXPECT_EQ(job.VolumeLabel, "DVDVideo");
    EXPECT_EQ(job.Application, "Trundlebay");
    JobRecord empty = NewJobRecord();
    EXPECT_EQ(empty.FailedBurn, kFailurePrintReject);
    EXPECT_EQ(empty.FailedOther, kFailurePrintNothing);
    EXPECT_TRUE(empty.FailedBurnPRN.empty());
}

TEST(JobFile, StringLengthForms) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> lengthBytes;
    };
    // One length byte serves up to 254. From 255 on, 0xFF comes first and two bytes follow, low
    // byte first: 300 is 0x012C, so 2C 01. A further FF FF announces a four-byte length, which
    // 0xFFFE already needs.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        JobRecord job = NewJobRecord();
        job.AmplifyWeakSectors = 0;
        job.SourceDrive = 0;
        job.BurnFile = std::string(c.length, 'p');
        const auto bytes = MakeJobFile(job);
        const std::size_t at = 15 + 8;  // tag, two numbers
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + c.lengthBytes.size()),
                  c.lengthBytes)
            << c.length;

        JobRecord read = NewJobRecord();
        archive::Reader reader(bytes);
        // Steps over the tag, which ReadJobFields leaves to its caller.
        reader.ReadString();
        ASSERT_TRUE(ReadJobFields(reader, JobFileVersion::k11, &read)) << c.length;
        EXPECT_EQ(read.BurnFile, job.BurnFile);
    }
}

TEST(JobFile, RoundTripOfEveryStoredField) {
    test::TempRoot root;
    const JobRecord job = DistinctJob();
    std::string error;
    ASSERT_TRUE(SaveJob(root / "Job.VKJ", job, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(root / "Job.VKJ", &bytes));

    archive::Reader reader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(reader.ReadString(), kJobFileTag11);
    JobRecord read = NewJobRecord();
    ASSERT_TRUE(ReadJobFields(reader, JobFileVersion::k11, &read));
    // Shows that the reader consumed exactly as many bytes as were written.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(read, job);
}

TEST(JobFile, UnstoredFieldsAreNotWritten) {
    JobRecord job = NewJobRecord();
    const auto plain = MakeJobFile(job);
    job.FailedDiscs = -1;
    job.Invalid = 1;
    job.ExternalCommand = "/usr/bin/notify --disc";
    job.ImageFolder = "/Images";
    EXPECT_EQ(MakeJobFile(job), plain);
}

TEST(JobFile, Version10EndsBeforeTheDvdVideoTexts) {
    JobRecord job = DistinctJob();
    archive::Writer writer;
    writer.WriteString8(kJobFileTag10);
    WriteJobFields(writer, job, JobFileVersion::k10);
    // Each term is a length byte plus the characters of one text: VideoTsFolder 20, VolumeLabel 7,
    // Publisher 2, Application 3, together 36 bytes. The sum works only while both version tags
    // are equally long.
    EXPECT_EQ(writer.Bytes().size(), MakeJobFile(job).size() - (1 + 20) - (1 + 7) - (1 + 2) - (1 + 3));
}

TEST(JobFile, UnwritableFolderIsReported) {
    test::TempRoot root;
    std::string error;
    // The folder "none" does not exist in the fresh root, so the file cannot be created.
    EXPECT_FALSE(SaveJob(root / "none/Job.vkj", NewJobRecord(), &error));
    EXPECT_FALSE(error.empty());
    const std::vector<JobRecord> jobs(1);
    EXPECT_FALSE(SaveQueue(root / "none/Queue.vkq", jobs, &error));
}

}  // namespace
}  // namespace brisquel::jobmanager
