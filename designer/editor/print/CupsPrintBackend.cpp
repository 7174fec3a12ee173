/*
 * Turns the print engine's pages into a CUPS raster job. OpenPrinter finds the queue and its
 * resolution, StartDocument creates the job and a raster writer that streams into it, WritePage
 * feeds the writer, and EndDocument or AbortDocument closes both. The writer works on the job
 * through a raw pointer, so it is dropped before the job. Two libcups queries support this: one
 * for the default resolution, one for the PPD.
 */
#include "designer/editor/print/CupsPrintBackend.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cmath>
#include <tuple>

#include "designer/editor/print/RasterPageWriter.h"

namespace brisquel::designer {
namespace {

constexpr double kFallbackDpi = 600;

// The queue's default resolution, when it reports one.
std::optional<std::pair<double, double>> QueueResolution(const std::string& printer) {
    char uri[HTTP_MAX_URI];
    // Assembled by libcups so that characters of the queue name with a special meaning in a URI
    // are escaped.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-resolution-default");
    // cupsDoRequest frees the request itself, which leaves just the response to delete. A failed
    // request can give null, which ippFindAttribute and ippDelete both accept.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::optional<std::pair<double, double>> result;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(a, 0, &y, &units);
        // Resolutions per centimetre become dots per inch: 236 per cm gives 599.44. If either
        // direction is not positive, the result stays empty and the caller keeps its fallback.
        const double scale = units == IPP_RES_PER_CM ? 2.54 : 1.0;
        if (x > 0 && y > 0) result = std::pair{x * scale, y * scale};
    }
    ippDelete(response);
    return result;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // cupsGetPPD3: see RasterHeaderFromPpd
cups_page_header2_t QueueHeader(const std::string& printer, const CupsPrintBackend::Options& options) {
    char path[1024] = "";
    time_t modified = 0;
    // With an empty path cupsGetPPD3 picks a temporary file, which is the caller's to remove. A
    // queue without a PPD gets the plain header, and then options_ has no effect.
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, printer.c_str(), &modified, path, sizeof path) != HTTP_STATUS_OK)
        return PlainRasterHeader();
    const cups_page_header2_t header = RasterHeaderFromPpd(path, options);
    ::unlink(path);
    return header;
}

#pragma GCC diagnostic pop

}  // namespace

CupsPrintBackend::CupsPrintBackend(spooler::Spooler& spooler, Options options)
    : spooler_(spooler), options_(std::move(options)) {}

CupsPrintBackend::~CupsPrintBackend() {
    AbortDocument();
}

std::string CupsPrintBackend::CustomMediaName(double widthInches, double heightInches) {
    char name[128] = "";
    // PWG sizes are in hundredths of a millimetre, 2540 to the inch: 4 x 6 inches gives 10160 x
    // 15240. Rounding keeps 8.27 inches at 21006 where a plain cast would give 21005.
    const int w = static_cast<int>(std::lround(widthInches * 2540)),
              h = static_cast<int>(std::lround(heightInches * 2540));
    pwgFormatSizeName(name, sizeof name, "custom", nullptr, w, h, nullptr);
    return name;
}

std::optional<PrintDevice> CupsPrintBackend::OpenPrinter(const std::string& printer, std::string* error) {
    if (printer.empty()) {
        if (error != nullptr) *error = "no printer named";
        return std::nullopt;
    }
    const auto info = spooler_.GetPrinter(printer, error);
    if (!info) return std::nullopt;
    PrintDevice device{info->name.empty() ? printer : info->name, kFallbackDpi, kFallbackDpi};
    // A missing resolution is no error; the device then keeps the fallback.
    if (const auto dpi = QueueResolution(printer)) std::tie(device.dpiX, device.dpiY) = *dpi;
    return device;
}

int CupsPrintBackend::StartDocument(const PrintDevice& device, const PrintDocument& document,
                                    std::string* error) {
    // A document still open is cancelled first, so at most one job is held. If CreateJob then
    // fails, job_ and writer_ are both empty and WritePage refuses pages.
    AbortDocument();
    spooler::JobOptions options;
    options.title = document.name;
    options.format = spooler::kFormatRaster;
    options.media = CustomMediaName(document.pageWidth, document.pageHeight);
    job_ = spooler_.CreateJob(device.name, options, error);
    if (!job_) return 0;
    device_ = device;
    writer_ = std::make_unique<RasterPageWriter>(spooler::WritePrintJob, job_.get(),
                                                 QueueHeader(device.name, options_));
    return job_->Id();
}

bool CupsPrintBackend::WritePage(const QImage& page, std::string* error) {
    if (!writer_) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    return writer_->WritePage(page, device_.dpiX, device_.dpiY, error);
}

bool CupsPrintBackend::EndDocument(std::string* error) {
    if (!job_) {
        if (error != nullptr) *error = "no document started";
        return false;
    }
    writer_.reset();  // closes the raster stream before the document ends
    const bool ok = job_->Finish(error);
    // Dropped whether or not Finish succeeded, so a second call reports that no document is
    // started.
    job_.reset();
    return ok;
}

// Does nothing when no document is open, which lets the destructor and StartDocument call it
// freely.
void CupsPrintBackend::AbortDocument() {
    writer_.reset();
    if (job_) job_->Cancel();
    job_.reset();
}

}  // namespace brisquel::designer
