#pragma once

#include <QLineEdit>

namespace brisquel::lists {

// A path field: a double click selects the whole text rather than the word under the
// pointer, so that a path with blanks and slashes is replaced or copied at once.
class CSelectEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace brisquel::lists
