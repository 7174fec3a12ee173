#pragma once

#include <map>
#include <memory>
#include <string>

#include "designer/editor/print/PrintBackend.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::designer {

class RasterPageWriter;

// Prints through the CUPS scheduler that libcups is set up for: the job is created first (its
// id is known before any page), then the document streams into it as compressed CUPS raster,
// one page per copy, rendered at the queue's resolution ("printer-resolution-default", else
// 600 dpi). The page header starts from the queue's PPD with `options` marked, so the
// driver's private settings reach the filter as they do from any other program. The job's
// "media" is the template's page as a PWG custom size. Aborting cancels the job.
class CupsPrintBackend final : public PrintBackend {
public:
    using Options = std::map<std::string, std::string>;
    explicit CupsPrintBackend(spooler::Spooler& spooler, Options options = {});
    ~CupsPrintBackend() override;

    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string* error) override;
    int StartDocument(const PrintDevice& device, const PrintDocument& document, std::string* error) override;
    bool WritePage(const QImage& page, std::string* error) override;
    bool EndDocument(std::string* error) override;
    void AbortDocument() override;

    // The PWG self-describing name of a custom page of that size (inches).
    static std::string CustomMediaName(double widthInches, double heightInches);

private:
    spooler::Spooler& spooler_;
    Options options_;
    std::unique_ptr<spooler::PrintJob> job_;
    std::unique_ptr<RasterPageWriter> writer_;
    PrintDevice device_;
};

}  // namespace brisquel::designer
