#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace brisquel {

// The debug trace of a program: one line per traced call, "%u:%u:%s\r\n" (milliseconds
// since the system started, the writing thread's id, the text). A user switches tracing on
// by creating the (empty) trace file before the program starts; every start empties it.
//
// Thread-safe: Write may be called from any thread; each line goes to the file whole, in one
// write() under a lock on a descriptor opened with O_APPEND. Failures are silent: tracing
// must never disturb the caller.
class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Opens <folder>/<fileName> ("debug.txt" for the device library, "guidebug.txt" for the
    // job manager) only when it exists already, empties it and turns tracing on. Closes a
    // trace opened before. Returns whether tracing is on.
    bool Open(const std::filesystem::path& folder, std::string_view fileName);

    // Turns tracing off and closes the file.
    void Close();

    bool IsOn() const { return on_.load(std::memory_order_relaxed); }

    // Writes one trace line when tracing is on; does nothing otherwise.
    void Write(std::string_view text);

    // The line as written: "<ms>:<tid>:<text>\r\n".
    static std::string FormatLine(std::uint32_t millisecondsSinceBoot, std::uint32_t threadId,
                                  std::string_view text);

    // Milliseconds since the system started, wrapping at 2^32 like the line's %u.
    static std::uint32_t MillisecondsSinceBoot();

    // The kernel's id of the calling thread (gettid).
    static std::uint32_t CurrentThreadId();

private:
    std::mutex mutex_;
    int fd_ = -1;
    std::atomic<bool> on_{false};
};

}  // namespace brisquel
