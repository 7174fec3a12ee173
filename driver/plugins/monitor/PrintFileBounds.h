#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace brisquel::monitor {

// How much a maintenance file print (request 1002) may send, and for how long it may hold the
// port. The files the driver prints so are its command files (cleaning and nozzle check,
// alignment, media calibration), small streams made for the printer: a file past the largest
// of them, with a margin, is no maintenance print, and a print that runs well past the time
// its size needs on the port holds the printer from everybody else's jobs and questions.
struct PrintFileBounds {
    // The margin over the largest command file, and the least size bound, for the command
    // files not there (a driver without its data folder) or smaller than a real printer's.
    static constexpr std::uint64_t kMargin = 2;
    static constexpr std::uint64_t kLeastBytes = 1024 * 1024;
    // The time a print needs besides its data: the job's start, and a paper-out dialog that a
    // person answers within a minute or two.
    static constexpr std::chrono::milliseconds kDocumentTime{120000};
    // The slowest rate a printer port takes data at: a parallel port counts a piece as stalled
    // below 5 bytes a millisecond. Other ports take a print's pieces faster than it sends them.
    static constexpr std::uint64_t kParallelBytesPerSecond = 5000;
    // A file print sends a piece of 4096 bytes at most every 50 ms; half that pace.
    static constexpr std::uint64_t kPortBytesPerSecond = 40960;

    std::uint64_t maxBytes = kLeastBytes;
    std::uint64_t bytesPerSecond = kPortBytesPerSecond;
    std::chrono::milliseconds documentTime = kDocumentTime;

    // How long a print of `bytes` may hold the port (`bytes` above the size bound count as
    // the bound).
    std::chrono::milliseconds TimeFor(std::uint64_t bytes) const;
    // The longest any print may run.
    std::chrono::milliseconds MaxTime() const { return TimeFor(maxBytes); }

    // The bounds for the port: the size bound from the command files in `folder` (those the
    // driver prints for every cartridge class), the rate from the port's kind.
    static PrintFileBounds For(std::string_view portName, const std::filesystem::path& folder);
    // The largest of the driver's command files in `folder`; 0 when none is there.
    static std::uint64_t LargestCommandFile(const std::filesystem::path& folder);
};

}  // namespace brisquel::monitor
