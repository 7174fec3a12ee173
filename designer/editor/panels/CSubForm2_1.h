#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "designer/controls/CToolTipDialog.h"

class QPushButton;

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::designer {

class CColourPicker;
class CNetworkView;
class CSubForm2_2;
class FillDialogs;

// The background settings panel of the current area: "Background Image" (1003), "Background
// Pattern" (1007), "Adjust Background" (1005) and the background colour picker (1000). Every
// change is one "change Background" undo step; "Adjust Background" leaves its step open
// (pending, not executed) until the adjustment panel's "Finish".
class CSubForm2_1 : public CToolTipDialog {
    Q_OBJECT
public:
    explicit CSubForm2_1(QWidget* parent = nullptr);
    ~CSubForm2_1() override;

    void SetView(CNetworkView* view) { view_ = view; }
    void SetAdjustPanel(CSubForm2_2* panel) { adjust_ = panel; }

    // The picture file dialog (view 3, ".jpg", the backgrounds folder) is asked of the prompter;
    // the pattern sheet is replaceable for tests.
    void SetPrompter(ui::Prompter* prompter) { prompter_ = prompter; }
    void SetFillDialogs(std::unique_ptr<FillDialogs> dialogs);
    // Switches the lower panel group (0 this panel, 1 the adjustment panel).
    std::function<void(int index)> showLowerPanel;

    void OnBackgroundImage();
    void OnBackgroundPattern();
    void OnAdjustBackground();
    // The picker's notifications (only those of control 1000 count).
    void OnPickerNotify(int code, quint32 colour, int controlId);

    // "Adjust Background" is enabled while the current area has a pattern or a picture.
    void UpdateAdjustButton();
    CColourPicker* Picker() const { return picker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPaperColour();

    CNetworkView* view_ = nullptr;
    ui::Prompter* prompter_ = nullptr;
    CSubForm2_2* adjust_ = nullptr;
    QPushButton* adjustButton_;
    QPushButton* imageButton_;
    QPushButton* patternButton_;
    CColourPicker* picker_;
    std::unique_ptr<FillDialogs> fillDialogs_;
    // Whether the confirmed choice of the open pop-up also puts the picture back in place.
    bool resetPlacement_ = false;
};

}  // namespace brisquel::designer
