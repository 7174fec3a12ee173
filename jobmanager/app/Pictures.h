#pragma once

#include <QImage>

namespace brisquel::jobmanager {

// The main dialog's pictures, drawn here rather than shipped as files: the GO and stop
// pictures of the GO button (184, 185) and the wizard pictures (172-179, 183).
QImage GoButtonImage();
QImage StopButtonImage();
QImage WizardPicture(int bitmap);

}  // namespace brisquel::jobmanager
