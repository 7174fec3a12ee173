#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace brisquel::controls {

// The one-line editor that the list opens over a cell (row >= 0) or a header item (row -1).
// It starts with the cell's text selected; Enter ends the edit, Escape cancels it; typing
// past its width widens it up to the parent's right edge. Losing the focus ends the edit:
// EditEnded carries the text, or nothing when cancelled, and the editor deletes itself.
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    CInPlaceEdit(int row, int column, const QString& initialText, QWidget* parent);

    int Row() const { return row_; }
    int Column() const { return column_; }
    bool Cancelled() const { return cancelled_; }

signals:
    void EditEnded(int row, int column, std::optional<QString> text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Finish();
    void Widen();

    int row_;
    int column_;
    bool cancelled_ = false;
    bool finished_ = false;
};

}  // namespace brisquel::controls
