/*
 * Copies each value it receives into the edit's text and repaints.
 */
#include "designer/controls/CSeekEdit.h"

namespace brisquel::designer {

void CSeekEdit::OnSeekChange(int, int value) {
    value_ = value;
    setText(QString::number(value));
    repaint();
}

}  // namespace brisquel::designer
