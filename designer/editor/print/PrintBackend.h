#pragma once

#include <optional>
#include <string>

#include <QImage>

namespace brisquel::designer {

// A printer as the print engine uses it: its name and the resolution pages are rendered at.
struct PrintDevice {
    std::string name;
    double dpiX = 600, dpiY = 600;
};

// What one print job is made of: the document name and the page size in inches.
struct PrintDocument {
    std::string name;
    double pageWidth = 0, pageHeight = 0;  // inches
};

// Where the print engine sends its pages. One document at a time: StartDocument, then
// WritePage once per page, then EndDocument or AbortDocument. Errors carry their reason.
class PrintBackend {
public:
    virtual ~PrintBackend() = default;

    // The named printer, or nothing when it cannot be used (unknown, unreachable).
    virtual std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string* error) = 0;
    // The spooler's job id (> 0), or 0 when the job could not be started.
    virtual int StartDocument(const PrintDevice& device, const PrintDocument& document,
                              std::string* error) = 0;
    // One page, RGB888 at the device's resolution and the document's page size.
    virtual bool WritePage(const QImage& page, std::string* error) = 0;
    virtual bool EndDocument(std::string* error) = 0;
    // Withdraws the document: nothing of it prints.
    virtual void AbortDocument() = 0;
};

}  // namespace brisquel::designer
