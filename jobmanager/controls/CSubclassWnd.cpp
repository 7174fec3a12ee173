#include "jobmanager/controls/CSubclassWnd.h"

namespace brisquel::controls {

CSubclassWnd::~CSubclassWnd() {
    HookWindow(nullptr);
}

bool CSubclassWnd::HookWindow(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    // Qt calls the filter installed last first, which is the order of a hook chain.
    if (window_) window_->installEventFilter(this);
    return true;
}

bool CSubclassWnd::WindowProc(QObject*, QEvent*) {
    return false;
}

bool CSubclassWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    return WindowProc(watched, event);
}

}  // namespace brisquel::controls
