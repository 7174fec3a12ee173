#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "platform/spooler/PrintJob.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::devicectl {

class PrinterMaintenance;

// The unit's inkjet printer as the library sees it: a spooler queue by name. It sends
// printer files (.prn) as raw jobs, reads a job's status word, and reads the cartridges, ink
// levels and alignment flag that the driver keeps in the printer's settings key.
//
// One lives in each unit record. Name and drive type may be read and set from any thread;
// the other calls keep no state and run on the caller's thread.
class CPrinter {
public:
    // Capacity of the caller's buffer for an instance id, its terminating NUL included.
    static constexpr std::size_t kInstanceIdCapacity = 1024;

    // Reads bytes of an open file: the count read, 0 at its end, -1 on a read error.
    using ReadSome = std::function<std::ptrdiff_t(std::span<std::uint8_t>)>;

    // The printer talks to the user's default scheduler.
    CPrinter();
    explicit CPrinter(std::shared_ptr<spooler::Spooler> spooler);
    // `clock` times the maintenance steps; a null spooler is the user's default scheduler.
    CPrinter(std::shared_ptr<spooler::Spooler> spooler, Clock& clock);
    virtual ~CPrinter();
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    void SetName(std::string_view name);
    std::string GetName() const;
    // 0: the unit has no burner that the jobs should use.
    void SetDriveType(std::int32_t driveType);
    std::int32_t GetDriveType() const;

    // The identity that start-up matches units by, from the queue's port (device URI): the
    // device path of "qovas:<absolute path>", the serial number of "qovas://usb/<serial>".
    // 1 with the id, 0 when the queue cannot be read, is not the unit's kind of queue or the
    // id would not fit kInstanceIdCapacity.
    int GetInstanceID(std::string_view printerName, std::string* instanceId) const;
    // The port (device URI) of the printer's queue; empty when the spooler does not know it.
    std::string PortName() const;

    // The model texts of the colour (left) and black (right) cartridge and the ink left in
    // each, in percent (0 to 100). 0 when the printer's settings key or its cartridge values
    // cannot be read (nothing changed); else both texts are first emptied and a cartridge of
    // an unknown type leaves its text empty and its levels untouched. A missing counter
    // counts as nothing used.
    int GetInkLevels(std::string* colourModel, std::string* blackModel, double* cyan, double* magenta,
                     double* yellow, double* black) const;
    // The printer's AlignNeed value, 0 when it cannot be read.
    std::uint32_t NeedAlign() const;

    // The job's status word (see JobStatusWord.h): -1 when the spooler cannot be reached,
    // 87 << 16 when it does not know the job.
    std::int32_t GetJobStatus(int jobId) const;
    // The pages the job's filter reported done, as the spooler keeps them; unset when the
    // spooler cannot be asked, does not know the job or did not say.
    std::optional<int> JobPagesDone(int jobId) const;
    // Cancels the job at the spooler; false when the spooler refuses or cannot be reached.
    bool CancelJob(int jobId) const;
    // The queue's jobs that have not ended, oldest first; none when the spooler cannot be asked.
    std::vector<spooler::JobInfo> OpenJobs() const;
    // What the spooler says of job `jobId` (its owner included); nullopt when it does not know it.
    std::optional<spooler::JobInfo> JobDetails(int jobId) const;
    // The highest job id the spooler knows (every queue, every state); unset when it cannot be
    // asked. A job with a higher id reached the spooler after this was asked.
    std::optional<int> HighestJobId() const;

    // Replays the printer file into a raw job titled "Trundlebay Label : <name>.<ext>" on
    // this printer; the job id, or -1 when the file cannot be read to its end, the job cannot
    // be started or the spooler refuses it (a job that was started is then cancelled).
    int PrintPRNFile(const std::filesystem::path& path) const;
    // Replays what `read` gives into `job`; false on a read or write failure (the caller
    // cancels the job).
    static bool SendFile(const ReadSome& read, spooler::PrintJob& job);

    // The document name of a printer file's job.
    static std::string JobTitle(const std::filesystem::path& path);

    // Maintenance of the printer as the library's callers run it (see PrinterMaintenance):
    // one run per unit at a time; the calls come from the caller's thread, one after the
    // other, and are serialised against each other.
    //
    // The nozzle check: 1 when the cleaning file went out, 0 otherwise (also when the
    // printer needs alignment first).
    int CheckPrinterNozzels();
    // Opens the cartridge wizard and keeps the cartridges the printer reports (the second
    // entry of each list with `next`): the cartridge bits, with the alignment form open for
    // the next calls; or the selection's result below 1 (the run ended), -1 when the run
    // could not start, -2 when the choice could not be stored and sent, -3 when the
    // alignment print did not go out (the run stays open for ClosePrinterProperties).
    int ChangeInkCartridges(bool next);
    // The alignment form's OK and Cancel: 1, or 0 (and the run ends).
    int SetPrinterAlignment(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                            std::uint32_t cartridgeBits);
    int ClosePrinterAlignment();
    // Ends the run: 1, or 0 when none was open.
    int ClosePrinterProperties();
    // Cancels the driver's dialogs for this printer until none is left (within one step's
    // budget).
    void ClosePrinterWarning();

private:
    std::shared_ptr<spooler::Spooler> spooler_;
    Clock& clock_;
    std::mutex maintenanceMutex_;
    std::unique_ptr<PrinterMaintenance> maintenance_;
    mutable std::mutex mutex_;
    std::string name_;
    std::int32_t driveType_ = 0;
};

// The instance id in a queue's device URI (see GetInstanceID); empty when it holds none.
std::string InstanceIdFromDeviceUri(std::string_view deviceUri);

}  // namespace brisquel::devicectl
