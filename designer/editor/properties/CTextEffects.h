#pragma once

#include <cstdint>

#include "designer/controls/CToolTipDialog.h"
#include "designer/controls/ColourRef.h"
#include "designer/editor/properties/PanelControls.h"

class QCheckBox;
class QComboBox;
class QSlider;

namespace brisquel::designer {

class CColourPicker;
class CDrawText;
class CNetworkView;

// The text panel's effects page: the edge (style, colour, size, blur, transparency) and the
// shadow (on or off, offset, blur, transparency) of the selected text objects. Each change
// edits that one property of the selected texts as one undoable edit and becomes the tools'
// default text effects.
class CTextEffects : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 330;

    enum class Change {
        EdgeStyle,
        EdgeColour,
        EdgeSize,
        EdgeBlur,
        EdgeTransparency,
        Shadow,
        ShadowX,
        ShadowY,
        ShadowBlur,
        ShadowTransparency,
    };

    CTextEffects(ui::Prompter& prompter, QWidget* parent = nullptr);

    void SetView(CNetworkView* view, ObjectPtrList* selection);
    void LoadFromObject(const CDrawText& text);
    void LoadDefaults();
    void Apply(Change change);

    CColourPicker* EdgePicker() const { return edgePicker_; }

private:
    struct Values {
        ColorRef edgeColour = 0;
        int edgeBlur = 0;
        int edgeStyle = -1;
        int shadow = 0;
        int shadowBlur = 0;
        int shadowX = 0;
        int shadowY = 0;
        int edgeTransparency = 0;
        int shadowTransparency = 0;
        int edgeSize = 0;
    };

    void BuildControls();
    void ConnectControls();
    void Take(const Values& values);
    bool ReadControls(Change change);
    void StoreDefaults() const;

    ui::Prompter& prompter_;
    QComboBox* styleList_ = nullptr;
    CColourPicker* edgePicker_ = nullptr;
    SpinEdit sizeEdit_;
    QSlider* edgeBlur_ = nullptr;
    SpinEdit edgeTransparencyEdit_;
    QSlider* edgeTransparency_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QSlider* shadowX_ = nullptr;
    QSlider* shadowY_ = nullptr;
    QSlider* shadowBlur_ = nullptr;
    SpinEdit shadowTransparencyEdit_;
    QSlider* shadowTransparency_ = nullptr;
    bool loading_ = false;

    bool initialised_ = false;
    ObjectPtrList* selection_ = nullptr;
    CNetworkView* view_ = nullptr;
    Values values_;
};

}  // namespace brisquel::designer
