#pragma once

#include <QImage>
#include <QPixmap>

class QLabel;
class QWidget;

// The pictures of the status and popup dialogs. No artwork comes with the driver: each bitmap
// id gets a plain drawn placeholder of the size its control expects, on pure green (the colour
// the dialogs draw transparent).
namespace brisquel::driver::ui {

inline constexpr int kBannerBitmap = 245;

QImage DialogBitmap(int bitmapId);
// The image as a pixmap whose pure green (0, 255, 0) pixels are transparent.
QPixmap WithGreenTransparent(const QImage& image);
// A picture control: object name = the control id, sized to its bitmap.
QLabel* MakePictureControl(int bitmapId, int controlId, QWidget* parent);

}  // namespace brisquel::driver::ui
