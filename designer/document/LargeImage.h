#pragma once

#include <QImage>

namespace brisquel::designer {

// An image whose pixels start all zero (transparent black), for the large bitmaps of a printed
// page and its layers. Big ones are mapped straight from the system in huge pages where it has
// them: a fresh page bitmap of tens of megabytes is otherwise thousands of page faults before
// the first pixel is drawn. Null when there is no memory for it.
QImage NewZeroedImage(int width, int height, QImage::Format format);

// A zeroed image whose memory is taken from the system only as its rows are written, for a
// page made a band of rows at a time. Null when there is no address space for it.
QImage NewSparseImage(int width, int height, QImage::Format format);

// Gives the memory of rows [0, end) of an image from NewSparseImage back to the system: those
// rows read as zero after. Whole memory pages only; a page shared with row `end` is kept.
void ReleaseRowsAbove(QImage& image, int end);

}  // namespace brisquel::designer
