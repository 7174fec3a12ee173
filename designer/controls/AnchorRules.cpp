/*
 * Works out how a control follows its dialog's size: AnchorChange gives the change for one side,
 * and AnchoredRect applies it to the edges.
 */
#include "designer/controls/AnchorRules.h"

#include <algorithm>

namespace brisquel::designer {

int AnchorChange(int newSize, int lastSize, int initialSize, bool freeResize) {
    if (freeResize) return newSize - lastSize;
    // With an initial size of 100, growing from 80 to 120 gives 120 - 100 = 20, and shrinking from
    // 90 to 80 gives 0.
    return std::max(newSize, initialSize) - std::max(lastSize, initialSize);
}

QRect AnchoredRect(const QRect& rect, int flags, int dw, int dh) {
    int left = rect.left(), top = rect.top();
    // These edges lie one past the last pixel, unlike QRect::right() and bottom(), so differences
    // are plain sizes.
    int right = left + rect.width(), bottom = top + rect.height();
    if (flags & kAnchorFollowRight) {
        left += dw;
        right += dw;
    }
    if (flags & kAnchorFollowBottom) {
        top += dh;
        bottom += dh;
    }
    if (flags & kAnchorStretchRight) right += dw;
    if (flags & kAnchorStretchDown) bottom += dh;
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace brisquel::designer
