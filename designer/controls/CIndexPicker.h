#pragma once

#include <QPointer>
#include <QPushButton>

#include "designer/controls/PickerMessages.h"

namespace brisquel::designer {

class CIndexPopup;

// A drop-down button choosing one of a few styles by index. A click opens its pop-up list;
// every step is emitted as notify(code, value, controlId) with the picker's own five codes.
class CIndexPicker : public QPushButton {
    Q_OBJECT
public:
    // Stores the selection without repainting.
    void SetSelection(int value) { selection = value; }
    int GetSelection() const { return selection; }

    void DropDown();
    CIndexPopup* Popup() const;
    QRect ArrowRect() const;
    QRect InnerRect() const;
    QSize sizeHint() const override;

    int popupOpen = 0;
    int trackSelection = 0;
    int selection = 0;

signals:
    void notify(int code, int value, int controlId);

protected:
    CIndexPicker(PickerCodes codes, QWidget* parent);
    ~CIndexPicker() override;

    virtual CIndexPopup* MakePopup(QPoint position, int initial) = 0;
    virtual void PaintSelection(QPainter& painter, const QRect& inner) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    PickerCodes codes_;
    QPointer<CIndexPopup> popup_;
};

class CArrowPicker : public CIndexPicker {
    Q_OBJECT
public:
    explicit CArrowPicker(QWidget* parent = nullptr);

protected:
    CIndexPopup* MakePopup(QPoint position, int initial) override;
    void PaintSelection(QPainter& painter, const QRect& inner) override;
};

class CLinePicker : public CIndexPicker {
    Q_OBJECT
public:
    explicit CLinePicker(QWidget* parent = nullptr);

protected:
    CIndexPopup* MakePopup(QPoint position, int initial) override;
    void PaintSelection(QPainter& painter, const QRect& inner) override;
};

// Dialog data exchange: saving reads the picker's selection, loading stores it.
void DDX_PickerIndex(QWidget* dialog, bool saving, int controlId, int& value);

}  // namespace brisquel::designer
