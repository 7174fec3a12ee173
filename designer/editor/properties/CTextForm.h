#pragma once

#include "designer/controls/CToolTipDialog.h"
#include "designer/editor/properties/DataFieldDialogs.h"
#include "designer/editor/view/ActionView.h"
#include "platform/ui/Prompter.h"

namespace brisquel::designer {

class CMyTabCtrl;
class CNetworkView;
class CTextEffects;
class CTextFontPage;
class CTextFormatPage;

// The side panel of text objects: a tab control with the "Format", "Font" and "Effects" pages.
// Showing the panel always brings "Format" forward. The pages are children of the panel.
class CTextForm : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 328;

    CTextForm(ui::Prompter& prompter, DataFieldDialogs& dataFields, QWidget* parent = nullptr);

    void SetView(CNetworkView* view, ObjectPtrList* selection);

    CMyTabCtrl* Tabs() const { return tabs_; }
    CTextFormatPage* FormatPage() const { return format_; }
    CTextFontPage* FontPage() const { return font_; }
    CTextEffects* EffectsPage() const { return effects_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ObjectPtrList* selection_ = nullptr;
    CNetworkView* view_ = nullptr;
    CTextFormatPage* format_ = nullptr;
    CTextFontPage* font_ = nullptr;
    CTextEffects* effects_ = nullptr;
    CMyTabCtrl* tabs_ = nullptr;
};

}  // namespace brisquel::designer
