/*
 * Prints a document into a file by running its pages through the filter's render job in this
 * process. StartDocument opens the file and prepares the base header and the job, WritePage feeds
 * rows to the job, and EndDocument closes the file and hands it to FixPrintFile. AbortDocument
 * drops the job and deletes the file. A non-null job_ marks an open document, and WritePage and
 * EndDocument refuse to run without one.
 */
#include "designer/editor/print/PrnFilePrintBackend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"
#include "designer/editor/print/FixPrintFile.h"
#include "designer/editor/print/RasterPageWriter.h"
#include "driver/plugins/render/ColorDataPath.h"
#include "driver/plugins/render/PageHeaderCheck.h"

namespace brisquel::designer {

namespace {

constexpr double kDpi = 600;

// The printer's description as installed beside the data folder (share/ppd/brisquel).
std::filesystem::path PrinterDescription() {
    return paths::InstalledDataFolder().parent_path() / "ppd" / "brisquel" / "qovas.ppd";
}

}  // namespace

PrnFilePrintBackend::PrnFilePrintBackend(std::filesystem::path path) : path_(std::move(path)) {}

PrnFilePrintBackend::~PrnFilePrintBackend() {
    // Removes the file of a document that was started but not ended; after EndDocument this does
    // nothing.
    AbortDocument();
}

std::optional<PrintDevice> PrnFilePrintBackend::OpenPrinter(const std::string& printer, std::string*) {
    // No device is contacted, so any name is accepted and the resolution is fixed.
    return PrintDevice{printer, kDpi, kDpi};
}

bool PrnFilePrintBackend::WriteError(std::string* error) const {
    if (error != nullptr) *error = "Error Writing: " + path_.string();
    return false;
}

int PrnFilePrintBackend::StartDocument(const PrintDevice& device, const PrintDocument&, std::string* error) {
    AbortDocument();
    printer_ = device.name;
    device_ = device;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error != nullptr) *error = "Error Writing: " + path_.string() + ": " + std::strerror(errno);
        // 0 signals failure; a started document returns 1.
        return 0;
    }
    base_ = RasterHeaderFromPpd(PrinterDescription(), {});
    driver::RenderJobSetup setup;  // a queue without bidi: the job's packets go into the file
    setup.colorDataPath = driver::JobColorDataPath();
    setup.outputFd = fd_;
    job_ = std::make_unique<driver::RenderJob>(setup, hooks_);
    jobStarted_ = false;
    return 1;
}

bool PrnFilePrintBackend::WritePage(const QImage& page, std::string* error) {
    if (!job_) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    const cups_page_header2_t header =
        RasterPageHeader(base_, static_cast<unsigned>(rgb.width()), static_cast<unsigned>(rgb.height()),
                         device_.dpiX, device_.dpiY);
    if (!driver::CheckPageHeader(header, error)) return false;
    // StartJob needs a page header, so the job starts with the first page, not in StartDocument.
    if (!jobStarted_) {
        if (!job_->StartJob(header, error)) return false;
        jobStarted_ = true;
    }
    if (!job_->StartPage(header, error)) return false;
    // Counts pixel bytes only: QImage pads its scan lines to 4 bytes, and that padding must not
    // reach the job.
    const std::size_t rowBytes = std::size_t{header.cupsWidth} * 3;
    for (int y = 0; y < rgb.height(); ++y) {
        job_->FilterGraphics(std::span<const std::uint8_t>(rgb.constScanLine(y), rowBytes));
        if (job_->WriteFailed()) return WriteError(error);
    }
    return true;
}

bool PrnFilePrintBackend::EndDocument(std::string* error) {
    if (!job_) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    std::string ignored;
    // A document without pages never started the job, so there is nothing to end and this counts
    // as success.
    const bool ended = !jobStarted_ || job_->EndJob(false, &ignored);
    // The job writes through fd_, so it goes before the descriptor is closed.
    job_.reset();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!ended || !closed) return WriteError(error);
    return FixPrintFile(path_, printer_, error);
}

void PrnFilePrintBackend::AbortDocument() {
    // Without this return, the destructor would delete the finished file after a successful
    // EndDocument.
    if (!job_ && fd_ < 0) return;
    job_.reset();  // ends the imaging core's job; the file is removed below
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace brisquel::designer
