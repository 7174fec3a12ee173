#pragma once

#include <QImage>

namespace brisquel::designer {

// An image whose pixels start all zero (transparent black), for the large bitmaps of a printed
// page and its layers. Big ones are mapped straight from the system in huge pages where it has
// them: a fresh page bitmap of tens of megabytes is otherwise thousands of page faults before
// the first pixel is drawn. Null when there is no memory for it.
QImage NewZeroedImage(int width, int height, QImage::Format format);

}  // namespace brisquel::designer
