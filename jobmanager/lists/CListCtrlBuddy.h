#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>

namespace brisquel::lists {

class CXListCtrl;

// The strip of four picture buttons above the job queue: New Job, Delete Job, Move Up and
// Move Down, flush with the right edge. A button's command runs only when it is pressed and
// released on the same button; it acts on the bound list, whose own guards decide what
// happens. GUI thread only.
class CListCtrlBuddy : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1012;
    static constexpr int kButtonWidth = 22;
    static constexpr int kButtonHeight = 20;
    static constexpr int kButtonCount = 4;
    static constexpr int kNone = 4;  // no hot button
    enum Button : int { kNewJob = 0, kDeleteJob = 1, kMoveUp = 2, kMoveDown = 3 };

    explicit CListCtrlBuddy(QWidget* parent = nullptr);

    void SetList(CXListCtrl* list) { list_ = list; }
    CXListCtrl* List() const { return list_; }

    // The button's rectangle for the current size (empty out of range).
    QRect ButtonRect(int button) const;
    // The button under a point, kNone when there is none.
    int ButtonAt(const QPoint& point) const;
    // The tooltip of a button (empty out of range).
    static QString ToolTipText(int button);

    int HotButton() const { return hot_; }
    bool Pressed() const { return pressed_; }

    // Runs a button's command on the bound list.
    void RunCommand(int button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetHot(int button);

    QPointer<CXListCtrl> list_;
    QPixmap pictures_;
    int hot_ = kNone;
    bool pressed_ = false;
};

}  // namespace brisquel::lists
