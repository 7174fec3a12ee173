#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "designer/editor/print/PrintBackend.h"

namespace brisquel::designer {

class RasterPageWriter;

// Prints into a file instead of a queue: the document is the CUPS raster stream a queue would
// get (same header and pages), written to the path; the job id is always 1. Any printer name
// is taken, at the resolution given. For tests and for looking at what would be printed.
class FilePrintBackend final : public PrintBackend {
public:
    FilePrintBackend(std::filesystem::path path, double dpiX = 600, double dpiY = 600);
    ~FilePrintBackend() override;

    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string* error) override;
    int StartDocument(const PrintDevice& device, const PrintDocument& document, std::string* error) override;
    bool WritePage(const QImage& page, std::string* error) override;
    bool EndDocument(std::string* error) override;
    void AbortDocument() override;

private:
    std::filesystem::path path_;
    double dpiX_, dpiY_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<RasterPageWriter> writer_;
};

}  // namespace brisquel::designer
