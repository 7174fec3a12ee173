#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/spooler/Spooler.h"

// A maintenance command file printed as a RAW spooler job, framed by the printer's wake and
// job packets so that the printer treats it as a job of its own.
namespace brisquel::driver {

inline constexpr std::array<std::uint8_t, 8> kCommandFileWake = {0xA5, 0x00, 0x05, 0x40,
                                                                 0xE0, 0x83, 0x00, 0x01};
inline constexpr std::array<std::uint8_t, 9> kCommandFileJobStart = {0xA5, 0x00, 0x06, 0x40, 0x05,
                                                                     0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 9> kCommandFileJobEnd = {0xA5, 0x00, 0x06, 0x40, 0x05,
                                                                   0x01, 0x00, 0x00, 0x01};
inline constexpr std::string_view kCommandFileJobTitle = "Inkjet Download";
// High enough to go before the queued user jobs.
inline constexpr int kCommandFileJobPriority = 99;
inline constexpr std::size_t kCommandFileReadSize = 2048;

// Failure codes, in the numbering the maintenance callers report.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorStartDocFailed = 3003;
inline constexpr std::uint32_t kErrorPrinterNotFound = 3012;

struct CommandFileResult {
    bool ok = false;
    int jobId = 0;
    std::uint32_t error = 0;  // one of the codes above when !ok
    std::string detail;       // the spooler's or the system's words, for logs
};

// Prints `file` on `printer` as one RAW copy. Only the queue's ordinary description is read,
// so an ordinary user can run every maintenance print. A job that fails part-way is cancelled
// at the scheduler (nothing half-sent reaches the printer).
CommandFileResult SendCommandFile(spooler::Spooler& spooler, std::string_view printer,
                                  const std::filesystem::path& file);

}  // namespace brisquel::driver
