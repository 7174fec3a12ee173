#pragma once

#include <QImage>

namespace brisquel::designer {

// An image whose pixels start all zero (transparent black), for the large bitmaps of a printed
// page and its layers. Big ones are mapped straight from the system in huge pages where it has
// them: a fresh page bitmap of tens of megabytes is otherwise thousands of page faults before
// the first pixel is drawn. Null when there is no memory for it.
QImage NewZeroedImage(int width, int height, QImage::Format format);

// A zeroed image whose memory is taken from the system only as its rows are written, for a
// page made a band of rows at a time. Its rows start on memory-page boundaries, so that a band's
// memory can be moved on to the next band (MoveRowsDown). Null when there is no address space.
QImage NewSparseImage(int width, int height, QImage::Format format);

// Hands the memory of rows [top, top + rows) of an image from NewSparseImage, written and done
// with, to the rows below them, which then hold those rows' old pixels (the caller paints them
// over): the next band costs no fresh memory. The rows moved from read as zero after. Where
// the memory cannot be moved it is given back to the system instead.
void MoveRowsDown(QImage& image, int top, int rows);
}  // namespace brisquel::designer
