#pragma once

#include <cstdint>

#include "designer/controls/CToolTipDialog.h"
#include "designer/controls/ColourRef.h"
#include "designer/editor/properties/PanelControls.h"
#include "designer/editor/view/ActionView.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;

namespace brisquel::designer {

class CArrowPicker;
class CColourPicker;
class CDrawObj;
class CLinePicker;
class CNetworkView;

// The side panel of rectangle- and polygon-family objects: shape, fill, border and arrow ends
// of the selection, or, with nothing selected, the defaults the drawing tools give new
// objects. Every change of a control is applied at once: to the property it edits on every
// selected object (text objects aside) as one undoable edit, and to the tools' defaults.
// Lives in the main window's object panel group; user-interface thread only.
class CLineProperty : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 331;

    // What one change edits on the selected objects.
    enum class Change {
        Shape,
        Fill,
        Transparency,
        Border,
        Width,
        DashStyle,
        DashCap,
        BeginStyle,
        BeginSize,
        EndStyle,
        EndSize,
        Centre,
        Everything,
    };

    CLineProperty(ui::Prompter& prompter, QWidget* parent = nullptr);

    void SetView(CNetworkView* view, ObjectPtrList* selection);
    void LoadFromObject(const CDrawObj& object);
    // The tools' defaults for the shape about to be drawn: the low byte the shape id, 0x100
    // checks "Lock Aspect Ratio".
    void LoadDefaults(int shapeValue);
    // Reads the controls; edits what `change` names on the selection; stores the defaults.
    void Apply(Change change);

    // "Center" and "Defaults".
    void OnCenter();
    void OnDefaults();

    CColourPicker* FillPicker() const { return fillPicker_; }
    CColourPicker* BorderPicker() const { return borderPicker_; }

private:
    void BuildControls();
    void ConnectControls();
    void SetShapeControls(bool enabled, int shape, bool locked);
    void TakeAttributes(const CDrawObj& source);
    void EnableGroups();
    void ShowMembers();
    bool ReadControls(Change change);
    void WriteAttributes(CDrawObj& object, Change change) const;
    void StoreDefaults() const;
    Argb FillColourArgb() const;
    Argb BorderColourArgb() const;

    ui::Prompter& prompter_;
    QComboBox* shapeList_ = nullptr;
    QPushButton* centre_ = nullptr;
    QCheckBox* lock_ = nullptr;
    CColourPicker* fillPicker_ = nullptr;
    SpinEdit transparencyEdit_;
    QSlider* slider_ = nullptr;
    CColourPicker* borderPicker_ = nullptr;
    SpinEdit sizeEdit_;
    CLinePicker* dashPicker_ = nullptr;
    QComboBox* capList_ = nullptr;
    CArrowPicker* beginPicker_ = nullptr;
    SpinEdit beginSizeEdit_;
    CArrowPicker* endPicker_ = nullptr;
    SpinEdit endSizeEdit_;
    QPushButton* defaults_ = nullptr;
    bool loading_ = false;

    bool centreRequest_ = false;
    int defaultsShape_ = 0;
    bool initialised_ = false;
    ObjectPtrList* selection_ = nullptr;
    CNetworkView* view_ = nullptr;
    int borderSize_ = 1;
    int transparency_ = 0;
    int shapeIndex_ = -1;
    ColorRef borderColour_ = RgbRef(0, 0, 0);
    ColorRef fillColour_ = RgbRef(255, 255, 255);
    bool arrowsEnabled_ = false;
    bool fillDisabled_ = false;
    int dashStyle_ = 0;
    std::uint32_t dashCap_ = 0;
    int beginSize_ = 0;
    int endSize_ = 0;
    int beginStyle_ = 0;
    int endStyle_ = 0;
};

}  // namespace brisquel::designer
