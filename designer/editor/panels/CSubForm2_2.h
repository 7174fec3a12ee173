#pragma once

#include <functional>

#include "designer/controls/CIntValidate.h"
#include "designer/controls/CRealValidate.h"
#include "designer/controls/CToolTipDialog.h"

class QPushButton;

namespace brisquel::designer {

class CAutoEdit;
class CImageButton;
class CNetworkView;
class CNumSpinCtrl;
class CSeekEdit;
class StepSlider;

// The background adjustment panel: the current area's picture or pattern moved by the nudge
// buttons (up 1027, left 1020, right 1024, down 1022; held, they repeat) or the X (1042) and
// Y (1031) edits, and a picture scaled by the edit 1018, its spin 1239 and the slider 1017
// (thousandths). The changes go straight into the document; "Finish" (1107) records them as the
// one undo step that "Adjust Background" opened. The fields are refilled from the current area
// each time the panel is shown.
class CSubForm2_2 : public CToolTipDialog {
    Q_OBJECT
public:
    enum Nudge { Up = 0, Left = 1, Right = 2, Down = 3 };

    explicit CSubForm2_2(QWidget* parent = nullptr);
    ~CSubForm2_2() override;

    void SetView(CNetworkView* view) { view_ = view; }

    int pictureMode = 0;  // 1 a picture is adjusted, 0 a pattern
    // Switches the lower panel group (0 the settings panel).
    std::function<void(int index)> showLowerPanel;

    // Executes the pending paper action and goes back to the settings panel.
    void OnFinish();
    // Fills the fields from the current area and enables the scale controls for a picture.
    void LoadFromDocument();

    CImageButton* NudgeButton(Nudge which) const { return nudges_[which]; }
    int X() const { return x_; }
    int Y() const { return y_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnSeek(int controlId, int value);
    void OnXChanged();
    void OnYChanged();
    void OnScaleChanged();
    void OnScaleSlider(int position);
    void PlacePicture();

    CNetworkView* view_ = nullptr;
    CNumSpinCtrl* scaleSpin_;
    QPushButton* finish_;
    int y_ = 0;
    int x_ = 0;
    CIntValidate yValidate_;
    CIntValidate xValidate_;
    CRealValidate scaleValidate_;
    CSeekEdit* yEdit_;
    CSeekEdit* xEdit_;
    CAutoEdit* scaleEdit_;
    StepSlider* scaleSlider_;
    CImageButton* nudges_[4];
    bool loading_ = false;
};

}  // namespace brisquel::designer
