#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace brisquel::spooler {

// Document formats the suite sends.
inline constexpr const char* kFormatRaw = "application/vnd.cups-raw";        // printer-ready bytes
inline constexpr const char* kFormatRaster = "application/vnd.cups-raster";  // pages for the filter

struct JobOptions {
    std::string title;
    std::string format = kFormatRaw;
    int copies = 1;
    int priority = 0;   // 1..100; 0 leaves the scheduler's default
    std::string media;  // empty leaves the queue's default
};

// One job being streamed to the spooler: the document goes out piece by piece through Write,
// then Finish hands it over. A job that is destroyed, or cancelled, before Finish succeeded
// is cancelled at the scheduler, so an abandoned job never prints a partial document.
// One thread at a time.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    // The scheduler's job id (> 0).
    virtual int Id() const = 0;
    virtual bool Write(std::span<const std::uint8_t> bytes, std::string* error = nullptr) = 0;
    // Ends the document; false (and the job cancelled) when the spooler refused it.
    virtual bool Finish(std::string* error = nullptr) = 0;
    virtual void Cancel() = 0;
};

// A raster stream's write function (cupsRasterOpenIO) that writes into the PrintJob `job`:
// gives `length`, or -1 when the write failed.
ssize_t WritePrintJob(void* job, unsigned char* buffer, std::size_t length);

}  // namespace brisquel::spooler
