/*
 * Forwards the editing view's load requests to the line panel and to the pages of the text panel.
 * Construction comes first: it makes both panels, gives them the view and its selection list, then
 * fills them with the defaults. Afterwards a text request goes to the format, font and effects
 * pages in turn.
 */
#include "designer/editor/properties/CPropertyPanels.h"

#include "designer/editor/properties/CLineProperty.h"
#include "designer/editor/properties/CTextEffects.h"
#include "designer/editor/properties/CTextFontPage.h"
#include "designer/editor/properties/CTextForm.h"
#include "designer/editor/properties/CTextFormatPage.h"
#include "designer/editor/view/CNetworkView.h"

namespace brisquel::designer {

// dataFields must not be null, since it is dereferenced for the text form; dataFields_ is declared
// first so that it is already set by then.
CPropertyPanels::CPropertyPanels(CNetworkView& view, ui::Prompter& prompter, QWidget* parent,
                                 std::unique_ptr<DataFieldDialogs> dataFields)
    : dataFields_(std::move(dataFields)),
      line_(new CLineProperty(prompter, parent)),
      text_(new CTextForm(prompter, *dataFields_, parent)) {
    line_->SetView(&view, &view.Selection());
    text_->SetView(&view, &view.Selection());
    line_->LoadDefaults(0);
    LoadTextDefaults();
}

CPropertyPanels::~CPropertyPanels() = default;

void CPropertyPanels::LoadLineDefaults(int shapeValue) {
    line_->LoadDefaults(shapeValue);
}

void CPropertyPanels::LoadLineFromObject(CDrawObj& object) {
    line_->LoadFromObject(object);
}

void CPropertyPanels::LoadTextDefaults() {
    text_->FormatPage()->LoadDefaults();
    text_->FontPage()->LoadDefaults();
    text_->EffectsPage()->LoadDefaults();
}

void CPropertyPanels::LoadTextFromObject(CDrawText& text) {
    text_->FormatPage()->LoadFromObject(text);
    text_->FontPage()->LoadFromObject(text);
    text_->EffectsPage()->LoadFromObject(text);
}

}  // namespace brisquel::designer
