#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "designer/editor/print/PrintBackend.h"

namespace brisquel::designer {

// Print to file: each page goes through the printer driver's imaging core and command
// formatter into the printer-ready command stream (.prn), which the device library can replay
// to the printer as it stands. Pages are rendered at 600 dpi and printed at Presentation
// quality with the four-ink set on plain media, one complete printer job per page. At the end
// the file gets the fix-up its printer model needs.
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
    std::filesystem::path path_;
    std::string printer_;
    std::FILE* file_ = nullptr;
};

}  // namespace brisquel::designer
