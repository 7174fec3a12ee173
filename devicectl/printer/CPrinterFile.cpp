// Printer files (.prn) as raw jobs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "common/UserFile.h"
#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/PrnReplay.h"

namespace brisquel::devicectl {
namespace {

// The size of one read; a file of any length passes through a buffer of this size.
constexpr std::size_t kReadBytes = 64 * 1024;

// Closes the descriptor it owns.
class FileDescriptor {
public:
    // Takes over the descriptor; a negative one, from a failed open, is held but not closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice, the second time perhaps after the number was
    // reused.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string CPrinter::JobTitle(const std::filesystem::path& path) {
    // The name splits at its last dot: "label.prn" is "label" and ".prn", ".prn" has no base.
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // "a.b.prn" splits into "a.b" and ".prn"; a name without a dot is all base.
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string title = "Trundlebay Label ";
    // "label.prn" gives "Trundlebay Label : label.prn", while ".prn" has no base, so the colon is
    // left out: "Trundlebay Label .prn".
    if (!base.empty()) title += ": " + base;
    return title + extension;
}

bool CPrinter::SendFile(const ReadSome& read, spooler::PrintJob& job) {
    // The replay writes straight into the job, so parts of a file may already be sent when a later
    // read fails. That is why the caller has to cancel on false.
    PrnReplay replay([&job](std::span<const std::uint8_t> chunk) { return job.Write(chunk); });
    std::vector<std::uint8_t> buffer(kReadBytes);
    for (;;) {
        const std::ptrdiff_t n = read(buffer);
        if (n < 0) return false;
        if (n == 0) break;
        // A read may return fewer bytes than asked for, so only the first n are fed; the rest of
        // the buffer is left over from earlier reads.
        if (!replay.Feed(std::span(buffer).first(static_cast<std::size_t>(n)))) return false;
    }
    // The end of the file alone is not success: the replay must also finish properly.
    return replay.Finish();
}

int CPrinter::PrintPRNFile(const std::filesystem::path& path) const {
    // A file named by a job: only a regular file, and the open never blocks.
    FileDescriptor file(OpenUserFile(path, nullptr, std::numeric_limits<std::size_t>::max()).Release());
    if (file.get() < 0) return -1;
    spooler::JobOptions options;
    options.title = JobTitle(path);
    options.format = spooler::kFormatRaw;
    auto job = spooler_->CreateJob(GetName(), options);
    if (!job) return -1;
    // The lambda borrows the descriptor, which stays open until file goes out of scope.
    const ReadSome read = [fd = file.get()](std::span<std::uint8_t> into) -> std::ptrdiff_t {
        for (;;) {
            const ssize_t n = ::read(fd, into.data(), into.size());
            // A read interrupted by a signal is repeated, else it would count as a read error and
            // cancel the job.
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    if (!SendFile(read, *job)) {
        job->Cancel();
        return -1;
    }
    if (!job->Finish()) return -1;
    return job->Id();
}

}  // namespace brisquel::devicectl
