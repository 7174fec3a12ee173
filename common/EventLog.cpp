/*
 * Appends single lines to a log file and rotates it by size. Write holds the lock from choosing
 * the prefix to closing the file, so the size check, the move to a new name and the append act as
 * one step among threads sharing the object. A single time reading serves both the line's stamp
 * and the name of a rotated file.
 */
#include "common/EventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace brisquel {
namespace {

// Names tried for one rotation, attempts 0 to 99; when all are taken, MoveAside gives up.
constexpr unsigned kMaxRotationAttempts = 100;

std::tm SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

unsigned U(int value) {
    return static_cast<unsigned>(value);
}

}  // namespace

EventLog::EventLog(std::filesystem::path folder, UnitNameSource unitNames, LocalTimeSource localTime)
    : folder_(std::move(folder)), unitNames_(std::move(unitNames)), localTime_(std::move(localTime)) {
    // Calling an empty std::function throws, so the default goes in here and Write can call it
    // unchecked.
    if (!localTime_) localTime_ = SystemLocalTime;
}

void EventLog::SetUnitNameSource(UnitNameSource unitNames) {
    std::lock_guard lock(mutex_);
    unitNames_ = std::move(unitNames);
}

bool EventLog::Write(int device, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::string prefix;
    if (device >= 0 && device < kExternalDrive) {
        if (unitNames_) prefix = unitNames_(device);
        // Returns before the file is opened, so a nameless unit neither creates nor rotates the
        // log.
        if (prefix.empty()) return false;
    } else if (device == kExternalDrive) {
        prefix = "External Drive";
    }
    const std::tm now = localTime_();
    const int fd = OpenForAppend(now);
    if (fd < 0) return false;
    const std::string line = FormatLine(prefix, now, text);
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written == static_cast<ssize_t>(line.size());
}

int EventLog::OpenForAppend(const std::tm& now) {
    const auto path = folder_ / kFileName;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    // The size is checked before the new line is added: at exactly 102400 bytes the file is still
    // used, at 102401 it is moved. When fstat fails the open file is used as it is.
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= kRotateAboveBytes) return fd;
    ::close(fd);
    // When the old log cannot be moved aside it keeps growing: a long log beats a lost one.
    MoveAside(now);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool EventLog::MoveAside(const std::tm& now) {
    const auto path = folder_ / kFileName;
    for (unsigned attempt = 0; attempt < kMaxRotationAttempts; ++attempt) {
        const auto target = folder_ / RotatedName(now, attempt);
        // Never over an older rotated log with the same second in its name.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        // Only these two codes lead to the hard-link way below; other errors end the rotation.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // The file system cannot rename without replacing: a hard link fails just the same
        // when the name is taken.
        if (::link(path.c_str(), target.c_str()) == 0) {
            // Until the old name is removed the file has both names. If that fails, the new name
            // is taken back, so the log stays under its usual one.
            if (::unlink(path.c_str()) == 0) return true;
            ::unlink(target.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string EventLog::FormatLine(std::string_view unitName, const std::tm& time, std::string_view text) {
    char stamp[64];
    // Precision is a minimum, so the year keeps four digits: unit "A" at 14:07:09 on 5 March 2024
    // gives "A:14:07:09 2024/03/05:" before the text.
    int n = std::snprintf(stamp, sizeof stamp, "%2.2u:%2.2u:%2.2u %2.2u/%2.2u/%2.2u:", U(time.tm_hour),
                          U(time.tm_min), U(time.tm_sec), U(time.tm_year + 1900), U(time.tm_mon + 1),
                          U(time.tm_mday));
    std::string line;
    if (!unitName.empty()) {
        line.append(unitName);
        line.push_back(':');
    }
    line.append(stamp, static_cast<std::size_t>(n));
    line.append(text);
    line.push_back('\n');
    return line;
}

std::string EventLog::RotatedName(const std::tm& time) {
    return RotatedName(time, 0);
}

std::string EventLog::RotatedName(const std::tm& time, unsigned attempt) {
    char name[96];
    // The hour is not padded: 9:05:07 on 5 March 2024 gives "log_9-05-07_03m05d2024y.log", and
    // attempt 2 gives "log_9-05-07_03m05d2024y-2.log".
    std::snprintf(name, sizeof name, "log_%1.1u-%2.2u-%2.2u_%2.2um%2.2ud%4.4uy", U(time.tm_hour),
                  U(time.tm_min), U(time.tm_sec), U(time.tm_mon + 1), U(time.tm_mday),
                  U(time.tm_year + 1900));
    std::string result = name;
    if (attempt > 0) {
        result.push_back('-');
        result.append(std::to_string(attempt));
    }
    return result + ".log";
}

}  // namespace brisquel
