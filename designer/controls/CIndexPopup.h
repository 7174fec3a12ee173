#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "designer/controls/ColourPopupRules.h"
#include "designer/controls/PickerMessages.h"

namespace brisquel::designer {

// The drop-down list of a style picker (arrow heads or dashes): marked and highlighted items,
// mouse and keyboard choice. It emits selChange while the highlight moves and exactly one of
// selEndOk or selEndCancel, then deletes itself.
class CIndexPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 3 * kEdge;

    int Highlighted() const { return highlighted_; }
    int Marked() const { return marked_; }
    int Current() const { return current_; }
    QString ToolTipAt(QPoint client) const;
    void EndSelection(bool confirm);

signals:
    void selChange(int value);
    void selEndOk(int value);
    void selEndCancel(int value);

protected:
    CIndexPopup(QPoint position, int initial, QWidget* owner);
    // Lays the pop-up out on the owner's screen and shows it; called by the derived class.
    void Open(QSize size);

    virtual int ItemCount() const = 0;
    virtual QRect ItemRect(int item) const = 0;
    virtual int ItemAt(QPoint client) const = 0;
    virtual std::optional<int> NextItem(PopupKey key, int current) const = 0;
    virtual QString ItemName(int item) const = 0;
    virtual void PaintItem(QPainter& painter, const QRect& content, int item) const = 0;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ChangeHighlight(int item);

    QPoint position_;
    int highlighted_ = -1;
    int marked_ = -1;
    int initial_ = 0;
    int current_ = 0;
    QPointer<QWidget> owner_;
    bool ending_ = false;
};

class CArrowWnd : public CIndexPopup {
    Q_OBJECT
public:
    CArrowWnd(QPoint position, int initial, QWidget* owner);

protected:
    int ItemCount() const override;
    QRect ItemRect(int item) const override;
    int ItemAt(QPoint client) const override;
    std::optional<int> NextItem(PopupKey key, int current) const override;
    QString ItemName(int item) const override;
    void PaintItem(QPainter& painter, const QRect& content, int item) const override;
};

class CLineWnd : public CIndexPopup {
    Q_OBJECT
public:
    CLineWnd(QPoint position, int initial, QWidget* owner);

protected:
    int ItemCount() const override;
    QRect ItemRect(int item) const override;
    int ItemAt(QPoint client) const override;
    std::optional<int> NextItem(PopupKey key, int current) const override;
    QString ItemName(int item) const override;
    void PaintItem(QPainter& painter, const QRect& content, int item) const override;
};

}  // namespace brisquel::designer
