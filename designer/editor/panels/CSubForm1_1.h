#pragma once

#include <array>
#include <functional>

#include "designer/controls/CRealValidate.h"
#include "designer/controls/CToolTipDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace brisquel::designer {

class CAutoEdit;
class CNetworkView;
class CNumSpinCtrl;
class CTemplateSelector;
class StepSlider;

// The disc settings panel, shown for a disc-printer template: the disc type (1056) and the hole
// (1013, spin 1234, unit 1251, slider 1010), outer (1016/1235/1252/1015) and business-card
// (1035/1236/1253/1033) diameters, and "Select Template" (1057). The sliders work in
// thousandths of an inch; the edits in the "Units" setting's unit.
//
// A typed diameter changes the document at once, but reaches the printer's profile only once a
// slider or the disc type has been used since the last LoadDiameters (the write flag).
class CSubForm1_1 : public CToolTipDialog {
    Q_OBJECT
public:
    enum Diameter { Hole = 0, Outer = 1, Business = 2 };

    explicit CSubForm1_1(QWidget* parent = nullptr);
    ~CSubForm1_1() override;

    // Before the first SetUnits.
    void SetView(CNetworkView* view) { view_ = view; }

    // Applies the "Units" setting to the unit labels, decimals, ranges and steps.
    void SetUnits();
    // Clears the write flag and shows the document's diameters; leaves the document unmodified.
    void LoadDiameters();

    bool WriteFlag() const { return writeFlag_; }

    // "Select Template": the selector runs modally (replaceable for tests); after OK the main
    // window chooses the upper panel again (onTemplateChosen) and the view fits the new page.
    std::function<bool(CTemplateSelector& selector)> runSelector;
    std::function<void()> onTemplateChosen;
    void OnSelectTemplate();

    // A disc type chosen as by the user.
    void OnDiscType(int index);

private:
    void OnEditChanged(int which);
    void OnSliderMoved(int which, int position);
    void SelectMatchingDiscType();
    void ShowDiameter(int which, double inches);

    bool writeFlag_ = false;
    CNetworkView* view_ = nullptr;
    int units_ = 1;
    std::array<QLabel*, 3> unitLabels_{};
    std::array<CNumSpinCtrl*, 3> spins_{};
    QComboBox* discType_;
    std::array<StepSlider*, 3> sliders_{};
    std::array<CAutoEdit*, 3> edits_{};
    std::array<CRealValidate, 3> validators_;
};

}  // namespace brisquel::designer
