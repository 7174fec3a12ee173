#pragma once

#include <string>

#include "designer/document/DrawDoc.h"
#include "designer/editor/print/PrintBackend.h"

namespace brisquel::designer {

// The base name of every print job; a printed picture adds ": " and its file name.
inline constexpr const char* kDocumentTitle = "Glimmerpad Label ";

// The job's document name: the title, plus ": " and the picture's file name when it has one.
std::string PrintDocumentName(const std::string& title, const std::string& picture);

// What the user sees of a print while it runs (the status window); the print engine tells it
// each page before the page is drawn and asks it between pages whether to stop.
class PrintProgress {
public:
    virtual ~PrintProgress() = default;
    virtual void Begin(int copies, const std::string& document, const std::string& device) = 0;
    // `page` counts from 1; `percent` = page * 100 / copies.
    virtual void Page(int page, int percent) = 0;
    virtual bool Cancelled() = 0;
    virtual void End() = 0;
};

struct PrintRequest {
    std::string printer;  // the device to print on
    std::string picture;  // empty: the label document; else this picture as the page
    bool wholePage = false;
    int copies = 1;
    std::string title = kDocumentTitle;
};

// How a print ended. `jobId` > 0 when the document was started (also when it was then
// aborted), -1 when no printer could be used, -2 when the document could not be started.
struct PrintOutcome {
    int jobId = -1;
    bool aborted = false;
    std::string error;
};

// Prints the document (or the picture) as `copies` pages at the printer's resolution, each at
// the template's page size with the label's origin at the print mapping's point: the
// calibration of the document's printer section and the template's origin. A page that
// cannot be written, or Cancel between pages, aborts the document. `progress` may be null
// (no window: print mode).
PrintOutcome PrintLabel(CDrawDoc& doc, const PrintRequest& request, PrintBackend& backend,
                        PrintProgress* progress = nullptr);

// The calibration of a printer section (XOffset, YOffset), each limited to 0..54000.
struct PrintOffsets {
    int x = 27000, y = 27000;
};
PrintOffsets ReadPrintOffsets(const std::string& printerName);

}  // namespace brisquel::designer
