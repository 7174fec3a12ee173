/*
 * Sends a file to a printer queue as one raw job, wrapped in wake, job-start and job-end packets.
 * The queue and the file are checked before the job is created, so those failures leave no job
 * behind. After that, each failure returns before Finish and drops the job object.
 */
#include "driver/plugins/common/CommandFileJob.h"

#include <fstream>
#include <vector>

namespace brisquel::driver {
namespace {

CommandFileResult Failed(std::uint32_t code, std::string detail) {
    CommandFileResult result;
    result.error = code;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

CommandFileResult SendCommandFile(spooler::Spooler& spooler, std::string_view printer,
                                  const std::filesystem::path& file) {
    std::string error;
    if (!spooler.GetPrinter(printer, &error)) return Failed(kErrorPrinterNotFound, error);

    std::ifstream in(file, std::ios::binary);
    if (!in) return Failed(kErrorFileNotFound, "cannot open " + file.string());
    std::vector<std::uint8_t> buffer(kCommandFileReadSize);

    spooler::JobOptions options;
    options.title = std::string(kCommandFileJobTitle);
    options.format = spooler::kFormatRaw;
    options.copies = 1;
    options.priority = kCommandFileJobPriority;
    std::unique_ptr<spooler::PrintJob> job = spooler.CreateJob(printer, options, &error);
    if (!job) return Failed(kErrorStartDocFailed, error);

    auto write = [&](std::span<const std::uint8_t> bytes) { return job->Write(bytes, &error); };
    if (!write(kCommandFileWake) || !write(kCommandFileJobStart)) return Failed(kErrorWriteFault, error);
    // A short last read sets the stream's fail state but still delivers bytes, so gcount decides
    // what is written: 5000 bytes go out as 2048, 2048 and 904. An empty file sends only the
    // framing packets.
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        if (!write(std::span(buffer).first(got))) return Failed(kErrorWriteFault, error);
    }
    // The loop ends alike on end of file and on a read error; bad() separates them, so a truncated
    // file does not get the job-end packet.
    if (in.bad()) return Failed(kErrorFileNotFound, "cannot read " + file.string());
    if (!write(kCommandFileJobEnd)) return Failed(kErrorWriteFault, error);
    if (!job->Finish(&error)) return Failed(kErrorWriteFault, error);

    CommandFileResult result;
    result.ok = true;
    result.jobId = job->Id();
    return result;
}

}  // namespace brisquel::driver
