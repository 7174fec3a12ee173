#include "jobmanager/lists/CSelectEdit.h"

#include <QMouseEvent>

namespace brisquel::lists {

void CSelectEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLineEdit::mouseDoubleClickEvent(event);
    // Selecting from the start leaves the caret at the end, which scrolls it into view.
    setSelection(0, static_cast<int>(text().size()));
}

}  // namespace brisquel::lists
