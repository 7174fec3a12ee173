/*
 * Draws the pictures by their number in the shared picture table at the screen's pixel ratio; the
 * GO button's two are returned as images, the wizard's as pixmaps.
 */
#include "jobmanager/app/Pictures.h"

#include "platform/ui/Pictures.h"

namespace brisquel::jobmanager {
namespace {

constexpr int kGoPicture = 184;
constexpr int kStopPicture = 185;

}  // namespace

QImage GoButtonImage(qreal devicePixelRatio) {
    return ui::RenderPicture(kGoPicture, {}, devicePixelRatio).toImage();
}

QImage StopButtonImage(qreal devicePixelRatio) {
    return ui::RenderPicture(kStopPicture, {}, devicePixelRatio).toImage();
}

QPixmap WizardPicture(int bitmap, qreal devicePixelRatio) {
    return ui::RenderPicture(bitmap, {}, devicePixelRatio);
}

}  // namespace brisquel::jobmanager
