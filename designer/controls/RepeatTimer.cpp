/*
 * Forwards each QTimer expiry to Tick(), which calls the handler set then.
 */
#include "designer/controls/RepeatTimer.h"

namespace brisquel::designer {

QtRepeatTimer::QtRepeatTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

}  // namespace brisquel::designer
