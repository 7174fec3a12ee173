#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include "designer/controls/ColourPopupRules.h"

namespace brisquel::designer {

class CColourPicker;

// The colour palette that drops down from a colour button: 40 named cells and up to four text
// entries (Clear, default, custom, effects). It emits selChange while the highlight moves and
// exactly one of selEndOk or selEndCancel when the choice ends, then deletes itself.
class CColourPopupWnd : public QWidget {
    Q_OBJECT
public:
    // Shows the pop-up with its top-left corner at the screen position. `owner` may be null;
    // a CColourPicker owner has its fill state updated by the ending.
    CColourPopupWnd(QPoint position, ColorRef initial, QWidget* owner, const QString& defaultText,
                    const QString& customText, const QString& effectsText, const QString& clearText);
    ~CColourPopupWnd() override;

    const ColourPopupLayout& Layout() const { return layout_; }
    int Highlighted() const { return highlighted_; }
    int Marked() const { return marked_; }
    ColorRef Current() const { return current_; }
    ColorRef Initial() const { return initial_; }
    // The tool tip at a client point (a cell's colour name), empty elsewhere.
    QString ToolTipAt(QPoint client) const;

    // Ends the choice as a release inside (confirm) or a cancel does.
    void EndSelection(bool confirm);

signals:
    void selChange(quint32 colour);
    void selEndOk(quint32 colour);
    void selEndCancel(quint32 colour);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOut(QPoint position);
    void ChangeHighlight(int entry);
    bool RunEffects(CColourPicker& picker);
    QRect EntryRect(int entry) const;
    QString EntryText(int entry) const;

    int highlighted_ = kEntryNone;
    int marked_ = kEntryNone;
    QString defaultText_, customText_, effectsText_, clearText_;
    ColourPopupLayout layout_;
    QFont font_;
    ColorRef initial_ = 0;
    ColorRef current_ = 0;
    QPointer<QWidget> owner_;
    bool ending_ = false;
};

}  // namespace brisquel::designer
