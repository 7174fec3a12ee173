#pragma once

#include <cups/raster.h>

#include <filesystem>
#include <memory>
#include <string>

#include "designer/editor/print/PrintBackend.h"
#include "driver/plugins/render/RenderHooks.h"
#include "driver/plugins/render/RenderJob.h"

namespace brisquel::designer {

// Print to file: the pages go through the rendering filter's job path in this process, as the
// queue's filter prints the same raster, into the printer-ready command stream (.prn) that the
// device library can replay to the printer as it stands. Pages are rendered at 600 dpi with
// the settings the printer description gives by default; the whole document is one printer
// job. At the end the file gets the fix-up its printer model needs.
class PrnFilePrintBackend final : public PrintBackend {
public:
    explicit PrnFilePrintBackend(std::filesystem::path path);
    ~PrnFilePrintBackend() override;

    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string* error) override;
    int StartDocument(const PrintDevice& device, const PrintDocument& document, std::string* error) override;
    bool WritePage(const QImage& page, std::string* error) override;
    bool EndDocument(std::string* error) override;
    void AbortDocument() override;

private:
    bool WriteError(std::string* error) const;

    std::filesystem::path path_;
    std::string printer_;
    PrintDevice device_;
    int fd_ = -1;
    cups_page_header2_t base_{};
    // A file has no queue: no settings are read or written, nobody is asked anything.
    driver::RenderHooks hooks_;
    std::unique_ptr<driver::RenderJob> job_;
    bool jobStarted_ = false;
};

}  // namespace brisquel::designer
