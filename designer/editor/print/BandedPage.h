#pragma once

#include <QImage>

#include "designer/document/DrawDoc.h"
#include "designer/editor/print/PrintMapping.h"

namespace brisquel::designer {

// The label's printed page as PrintPage paints it onto a white page of `size` with the print
// origin at `origin`, in 8-bit RGB: the same bytes as that one-thread render, made in bands
// of rows on `threads` threads at once (0: every core this process may run on). The memory
// is the label's bitmap and one band per thread: a page of the label's width is made in the
// label's own pixels. The data fields step on after.
QImage RenderLabelPageInBands(CDrawDoc& doc, PixelSize size, DevicePoint origin, double dpiX, double dpiY,
                              unsigned threads = 0);

}  // namespace brisquel::designer
