#pragma once

#include <string>

#include <QPainter>

#include "designer/document/DrawDoc.h"

namespace brisquel::designer {

// One printed page of the label, drawn into a painter whose origin is the print origin and
// whose units are device pixels. Without a picture: the document with its objects, then the
// data fields step on, so every copy gets the next values (the document is then modified).
// With a picture: the picture as the current area's background for this page only (the
// area's own background settings are put back afterwards), drawn without objects;
// `wholePage` puts it on the page unscaled, one pixel per 1/300 inch, centred.
void PrintPage(CDrawDoc& doc, QPainter& painter, double dpiX, double dpiY, const std::string& picture,
               bool wholePage);

}  // namespace brisquel::designer
