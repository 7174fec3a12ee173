#include "designer/editor/properties/CTextForm.h"

#include "designer/controls/CMyTabCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/properties/CTextEffects.h"
#include "designer/editor/properties/CTextFontPage.h"
#include "designer/editor/properties/CTextFormatPage.h"
#include "platform/ui/Pictures.h"

namespace brisquel::designer {
namespace {

// The three tab images: the text's format, its font and its effects.
std::vector<QIcon> TabImages() {
    std::vector<QIcon> images;
    for (const char* name : {"tab-text-format", "tab-font", "tab-text-effects"})
        images.push_back(ui::PictureIcon(name));
    return images;
}

}  // namespace

CTextForm::CTextForm(ui::Prompter& prompter, DataFieldDialogs& dataFields, QWidget* parent)
    : CToolTipDialog(parent) {
    setWindowFlags(Qt::Widget);
    setFixedSize(192, 480);
    tabs_ = new CMyTabCtrl(this);  // owned by the panel
    SetControlId(tabs_, 1184);
    tabs_->setGeometry(rect());
    tabs_->SetImageList(TabImages());
    // The three tabs share the panel's width without scrolling.
    tabs_->setIconSize(QSize(10, 10));
    tabs_->setUsesScrollButtons(false);
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 2px 3px; font-size: 11px; }"));
    OnInitDialog();
    format_ = new CTextFormatPage(prompter, dataFields, this);
    tabs_->AddPage(format_, "Format", 0);
    font_ = new CTextFontPage(prompter, this);
    tabs_->AddPage(font_, "Font", 1);
    effects_ = new CTextEffects(prompter, this);
    tabs_->AddPage(effects_, "Effects", 2);
}

void CTextForm::SetView(CNetworkView* view, ObjectPtrList* selection) {
    view_ = view;
    selection_ = selection;
    format_->SetView(view, selection);
    font_->SetView(view, selection);
    effects_->SetView(view, selection);
}

void CTextForm::showEvent(QShowEvent* event) {
    tabs_->SelectPage(0);
    CToolTipDialog::showEvent(event);
}

}  // namespace brisquel::designer
