/*
 * Runs one print from request to finished or aborted job. PrintLabel opens the printer, sizes the
 * page, starts a document on the backend, then renders and writes one image per copy, telling the
 * progress object as it goes. Failures before the document starts return early; later ones set
 * aborted, and a single place after the loop closes the document.
 */
#include "designer/editor/print/PrintEngine.h"

#include <filesystem>

#include "designer/editor/print/BandedPage.h"
#include "designer/editor/print/PrintMapping.h"
#include "designer/editor/print/PrintPage.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {

std::string PrintDocumentName(const std::string& title, const std::string& picture) {
    // A picture "cat.png" in any folder gives the title plus ": cat.png". A path ending in a slash
    // has no file name and gives the title alone.
    const std::string file = std::filesystem::path(picture).filename().string();
    return file.empty() ? title : title + ": " + file;
}

PrintOffsets ReadPrintOffsets(const std::string& printerName) {
    const settings::Key key(settings::Hive::User,
                            "Software\\Glimmerpad\\Glimmerpad\\" + CDrawDoc::GetSectionName(printerName));
    // A value missing from the settings keeps its default of 27000.
    PrintOffsets offsets;
    // Stored values are read as unsigned, as they always were.
    if (const auto x = key.GetDword("XOffset")) offsets.x = ClampPrintOffset(*x);
    if (const auto y = key.GetDword("YOffset")) offsets.y = ClampPrintOffset(*y);
    return offsets;
}

PrintOutcome PrintLabel(CDrawDoc& doc, const PrintRequest& request, PrintBackend& backend,
                        PrintProgress* progress) {
    PrintOutcome outcome;
    const auto device = backend.OpenPrinter(request.printer, &outcome.error);
    // Up to the Begin call a failure returns with jobId still -1, and the progress object has not
    // been told anything.
    if (!device || device->name.empty()) return outcome;
    const CTemplateFile* t = doc.GetTemplate();
    if (t == nullptr) {
        outcome.error = "no label template";
        return outcome;
    }
    const PixelSize size = doc.GetPageSize(device->dpiX, device->dpiY);
    if (size.width <= 0 || size.height <= 0) {
        outcome.error = "the template gives no page";
        return outcome;
    }
    const int copies = request.copies > 0 ? request.copies : 1;
    const std::string name = PrintDocumentName(request.title, request.picture);
    // Once Begin is called, each way out has to call End, including the failed start below.
    if (progress != nullptr) progress->Begin(copies, request.title, device->name);

    const int jobId = backend.StartDocument(*device, {name, t->pageWidth, t->pageHeight}, &outcome.error);
    if (jobId <= 0) {
        if (progress != nullptr) progress->End();
        outcome.jobId = -2;
        return outcome;
    }
    outcome.jobId = jobId;
    const PrintOffsets offsets = ReadPrintOffsets(doc.GetPrinterName());
    const DevicePoint origin =
        PrintOrigin(device->dpiX, device->dpiY, offsets.x, offsets.y, t->originX, t->originY);
    for (int page = 1; page <= copies && !outcome.aborted; ++page) {
        // Integer percent, told before the page is drawn: page 2 of 3 shows 66, and the last page
        // shows 100 while it is still being rendered.
        if (progress != nullptr) progress->Page(page, page * 100 / copies);
        QImage image;
        if (request.picture.empty()) {
            // The label on every core, in bands.
            image = RenderLabelPageInBands(doc, size, origin, device->dpiX, device->dpiY);
        } else {
            image = QImage(size.width, size.height, QImage::Format_RGB32);
            // QImage is null when its memory cannot be had, so it is filled only if it exists; the
            // check below handles both kinds of page.
            if (!image.isNull()) image.fill(Qt::white);
        }
        if (image.isNull()) {
            outcome.error = "out of memory for the page";
            outcome.aborted = true;
            break;
        }
        // The block ends the painter before the image is handed to the backend.
        if (!request.picture.empty()) {
            QPainter painter(&image);
            painter.translate(origin.x, origin.y);
            PrintPage(doc, painter, device->dpiX, device->dpiY, request.picture, request.wholePage);
        }
        if (!backend.WritePage(image, &outcome.error)) outcome.aborted = true;
        // Asked after the last page too, so a late Cancel still withdraws the whole job.
        if (progress != nullptr && progress->Cancelled()) outcome.aborted = true;
    }
    if (outcome.aborted) {
        backend.AbortDocument();
    } else if (!backend.EndDocument(&outcome.error)) {
        // jobId stays positive here; aborted and error tell the caller that the job did not end
        // well.
        outcome.aborted = true;
    }
    if (progress != nullptr) progress->End();
    return outcome;
}

}  // namespace brisquel::designer
