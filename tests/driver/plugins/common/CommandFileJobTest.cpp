// Maintenance command files as RAW jobs: the framing, the job's settings and the failures on a
// fake spooler, and the bytes that reach a real scheduler.
#include "driver/plugins/common/CommandFileJob.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/spooler/CupsSpooler.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the byte stream that a command file must become on the wire: wake, job start, the file
// itself, job end, in that order. The fake spooler test and the scheduler test both compare
// against it, so a change in the framing has to show up here as well.
Bytes Framed(const Bytes& file) {
    Bytes out;
    auto add = [&out](std::span<const std::uint8_t> part) {
        for (std::uint8_t b : part) out.push_back(b);
    };
    add(kCommandFileWake);
    add(kCommandFileJobStart);
    add(file);
    add(kCommandFileJobEnd);
    return out;
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is therefore complete on disk before the path goes back to a caller that reads it at
    // once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file longer than one read, so that the copy loop runs several times.
Bytes SampleFile() {
    // Two full reads and a short one of 17 bytes make three file writes. The failure table below
    // counts on that number.
    Bytes bytes(2 * kCommandFileReadSize + 17);
    // Seven times the index, cut to one byte, runs through 256 different values before it repeats,
    // so a lost, doubled or shifted byte shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

// The job is handed over in a unique_ptr and may be gone when the test looks at the results. It
// therefore writes through references into the spooler's fields, and the spooler must outlive it.
class FakeJob : public spooler::PrintJob {
public:
    FakeJob(Bytes& sink, int failAfter, bool& finished)
        : sink_(sink), failAfter_(failAfter), finished_(finished) {}
    int Id() const override { return 42; }
    bool Write(std::span<const std::uint8_t> bytes, std::string* error) override {
        // The counter holds the writes that still succeed: with 3, three writes pass and the
        // fourth fails. Starting at -1 it moves away from zero, so no write fails. After the one
        // failure it stands at -1 too, and later writes would succeed.
        if (failAfter_-- == 0) {
            if (error) *error = "disk full";
            return false;
        }
        sink_.insert(sink_.end(), bytes.begin(), bytes.end());
        return true;
    }
    // The assignment is intended: it notes the call and returns true in one step.
    bool Finish(std::string*) override { return finished_ = true; }
    void Cancel() override {}

private:
    Bytes& sink_;
    int failAfter_;
    bool& finished_;
};

class FakeSpooler : public brisquel::test::NullSpooler {
public:
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view printer, std::string*) override {
        if (printer != "disc1") return std::nullopt;
        spooler::PrinterInfo info;
        info.name = "disc1";
        return info;
    }
    std::unique_ptr<spooler::PrintJob> CreateJob(std::string_view, const spooler::JobOptions& options,
                                                 std::string*) override {
        // The options are kept before the refusal is looked at, so they can be inspected even when
        // no job comes back.
        options_ = options;
        if (refuse) return nullptr;
        return std::make_unique<FakeJob>(written, failAfter, finished);
    }

    bool refuse = false;
    int failAfter = -1;
    bool finished = false;
    Bytes written;
    spooler::JobOptions options_;
};

TEST(CommandFileJob, FramesTheFileAsOneRawCopyWithHighPriority) {
    test::TempRoot root;
    const Bytes file = SampleFile();
    FakeSpooler spooler;
    const auto result = SendCommandFile(spooler, "disc1", WriteFile(root.path() / "qovacln4.out", file));
    ASSERT_TRUE(result.ok) << result.detail;
    EXPECT_EQ(result.jobId, 42);
    EXPECT_TRUE(spooler.finished);
    // Comparing the whole stream also catches a second copy, a missing frame part or a wrong
    // order.
    EXPECT_EQ(spooler.written, Framed(file));
    EXPECT_EQ(spooler.options_.title, "Inkjet Download");
    EXPECT_EQ(spooler.options_.priority, 99);
    EXPECT_EQ(spooler.options_.copies, 1);
    EXPECT_STREQ(spooler.options_.format.c_str(), spooler::kFormatRaw);
}

TEST(CommandFileJob, FailureCodes) {
    test::TempRoot root;
    const auto file = WriteFile(root.path() / "qovaalg4.out", SampleFile());
    struct Case {
        const char* what;
        std::string printer;
        std::filesystem::path path;
        bool refuse;
        int failAfter;
        std::uint32_t error;
    };
    // A full run makes six writes: wake, job start, three file parts, job end. So failAfter 0
    // breaks the wake, 3 lets wake, start and the first file part pass and breaks the second part,
    // and 5 breaks the job end.
    const Case cases[] = {
        {"unknown printer", "nosuch", file, false, -1, kErrorPrinterNotFound},
        {"missing file", "disc1", root.path() / "none.out", false, -1, kErrorFileNotFound},
        {"job refused", "disc1", file, true, -1, kErrorStartDocFailed},
        {"wake not written", "disc1", file, false, 0, kErrorWriteFault},
        {"file part not written", "disc1", file, false, 3, kErrorWriteFault},
        {"job end not written", "disc1", file, false, 5, kErrorWriteFault},
    };
    for (const Case& c : cases) {
        // A new fake for each row, because failAfter counts down and finished stays set once it is
        // true.
        FakeSpooler spooler;
        spooler.refuse = c.refuse;
        spooler.failAfter = c.failAfter;
        const auto result = SendCommandFile(spooler, c.printer, c.path);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        // A job that broke off must not be finished, or the scheduler would take a truncated
        // command file as complete.
        EXPECT_FALSE(spooler.finished) << c.what;
    }
}

TEST(CommandFileJobOnScheduler, BytesAndTitleReachTheQueue) {
    test::TempRoot root;
    test::PrivateCupsd cupsd;
    if (!cupsd.Running()) GTEST_SKIP() << cupsd.error();
    // The queue's device discards its output, so the bytes are checked in the spool folder and not
    // at the device.
    ASSERT_TRUE(cupsd.AddPrinter("disc1", "file:///dev/null")) << cupsd.error();
    spooler::CupsSpooler spooler(cupsd.Server());
    const Bytes file = SampleFile();
    const auto result = SendCommandFile(spooler, "disc1", WriteFile(root.path() / "qovacln4.out", file));
    ASSERT_TRUE(result.ok) << result.detail;
    spooler::JobInfo job;
    ASSERT_EQ(spooler.GetJob(result.jobId, &job), spooler::JobLookup::Found);
    EXPECT_EQ(job.title, "Inkjet Download");
    char name[32];
    // CUPS names a spooled document by "d", the job number padded to at least five digits, and the
    // document number. Job 42 has its first document in d00042-001.
    std::snprintf(name, sizeof name, "d%05d-001", result.jobId);
    std::ifstream in(cupsd.SpoolFolder() / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Framed(file));
}

}  // namespace
}  // namespace brisquel::driver
