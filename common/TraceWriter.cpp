#include "common/TraceWriter.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace brisquel {

TraceWriter::~TraceWriter() {
    Close();
}

bool TraceWriter::Open(const std::filesystem::path& folder, std::string_view fileName) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        on_ = false;
        ::close(fd_);
        fd_ = -1;
    }
    const auto path = folder / std::string(fileName);
    // The file's presence is the switch: never create it, only empty one that is there.
    int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_APPEND | O_CLOEXEC);
    on_ = fd_ >= 0;
    return on_;
}

void TraceWriter::Close() {
    std::lock_guard lock(mutex_);
    on_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TraceWriter::Write(std::string_view text) {
    if (!IsOn()) return;
    const std::string line = FormatLine(MillisecondsSinceBoot(), CurrentThreadId(), text);
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // One write per line keeps lines whole; a short write (disk full) is not retried so
    // that a broken trace can never stall the caller.
    [[maybe_unused]] ssize_t written = ::write(fd_, line.data(), line.size());
}

std::string TraceWriter::FormatLine(std::uint32_t millisecondsSinceBoot, std::uint32_t threadId,
                                    std::string_view text) {
    char head[32];
    int n = std::snprintf(head, sizeof head, "%u:%u:", millisecondsSinceBoot, threadId);
    std::string line(head, static_cast<std::size_t>(n));
    line.append(text);
    line.append("\r\n");
    return line;
}

std::uint32_t TraceWriter::MillisecondsSinceBoot() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t TraceWriter::CurrentThreadId() {
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

}  // namespace brisquel
