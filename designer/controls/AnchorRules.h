#pragma once

#include <QRect>

namespace brisquel::designer {

// Anchor flags of a control, combinable.
enum AnchorFlag : int {
    kAnchorFollowRight = 1,   // left and right edges move with the width
    kAnchorFollowBottom = 2,  // top and bottom edges move with the height
    kAnchorStretchRight = 4,  // the right edge moves with the width
    kAnchorStretchDown = 8,   // the bottom edge moves with the height
};

// How far the anchored edges move for one side of the dialog. Without free resize a dialog
// smaller than its initial size counts as its initial size, so shrinking below it moves nothing
// and growing back starts counting at the initial size.
int AnchorChange(int newSize, int lastSize, int initialSize, bool freeResize);

// The control's rectangle after a change of dw x dh. Flags 1 and 4 both move the right edge and
// 2 and 8 both the bottom edge, so combining them adds the change twice.
QRect AnchoredRect(const QRect& rect, int flags, int dw, int dh);

}  // namespace brisquel::designer
