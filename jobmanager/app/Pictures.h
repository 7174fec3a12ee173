#pragma once

#include <QImage>
#include <QPixmap>

namespace brisquel::jobmanager {

// The main dialog's pictures from the programs' picture table, for a screen of the given
// device pixel ratio: the GO and stop pictures of the GO button (184, 185) and the wizard's
// job-type pictures (172-179, 183).
QImage GoButtonImage(qreal devicePixelRatio = 1.0);
QImage StopButtonImage(qreal devicePixelRatio = 1.0);
QPixmap WizardPicture(int bitmap, qreal devicePixelRatio = 1.0);

}  // namespace brisquel::jobmanager
