/*
 * Draws one page either from the document's own objects or from a picture that stands in as
 * background.
 */
#include "designer/editor/print/PrintPage.h"

#include "designer/document/DataField.h"

namespace brisquel::designer {

void PrintPage(CDrawDoc& doc, QPainter& painter, double dpiX, double dpiY, const std::string& picture,
               bool wholePage) {
    if (picture.empty()) {
        doc.Draw(painter, dpiX, dpiY, true, true, false);
        // The document is marked modified only when a data field really advanced.
        if (AdvanceDataFields(TheDataFieldList())) doc.SetModifiedFlag(true);
        return;
    }
    // Copied before SetBackgroundPicture changes the settings, so SetPaper can restore them.
    const PAPERINFO saved = doc.Paper();
    doc.SetBackgroundPicture(picture);
    doc.Draw(painter, dpiX, dpiY, true, false, wholePage);
    doc.SetPaper(saved);
}

}  // namespace brisquel::designer
