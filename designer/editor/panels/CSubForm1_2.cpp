/*
 * Builds the sheet-template panel and keeps its area list, the template miniature and the
 * document's current area in step. Without a view FillAreaList only empties the list; it runs
 * again after a template is chosen. Both it and OnArea write currentArea first and refit the view
 * afterwards, so the view is fitted with the new area already current.
 */
#include "designer/editor/panels/CSubForm1_2.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "designer/controls/CTemplateButton.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/panels/PanelRules.h"
#include "designer/editor/view/CNetworkView.h"

namespace brisquel::designer {

CSubForm1_2::CSubForm1_2(QWidget* parent) : QDialog(parent) {
    setFixedSize(DluRect(0, 0, 127, 153).size());
    auto* select = new QPushButton(QStringLiteral("Select Template"), this);
    SetControlId(select, 1057);
    select->setGeometry(DluRect(5, 3, 117, 16));
    button_ = new CTemplateButton(this);
    SetControlId(button_, 1244);
    button_->setGeometry(DluRect(5, 23, 117, 111));
    areas_ = new QComboBox(this);
    SetControlId(areas_, 1245);
    areas_->setGeometry(DluRect(5, 137, 117, 12));
    connect(select, &QPushButton::clicked, this, &CSubForm1_2::OnSelectTemplate);
    connect(areas_, &QComboBox::activated, this, &CSubForm1_2::OnArea);
    runSelector = [](CTemplateSelector& selector) { return selector.exec() == QDialog::Accepted; };
}

void CSubForm1_2::FillAreaList() {
    const QSignalBlocker block(areas_);
    areas_->clear();
    if (view_ == nullptr) return;
    CDrawDoc& doc = view_->Document();
    button_->SetDocument(&doc);
    button_->SetTemplate(doc.GetTemplateIndex());
    if (const CTemplateFile* shown = doc.GetTemplate()) {
        int previous = -1;
        // A new entry starts where areaNumber differs from the object before it. Numbers 0, 0, 1,
        // 1, 0 give three entries, and -1 as the start value lets a first object of area 0 open
        // one.
        for (const auto& object : shown->objects) {
            if (object.areaNumber != previous) areas_->addItem(QString::fromStdString(object.name));
            previous = object.areaNumber;
        }
    }
    doc.currentArea = 0;
    areas_->setCurrentIndex(areas_->count() > 0 ? 0 : -1);
    FitView();
}

void CSubForm1_2::OnArea(int index) {
    if (view_ == nullptr) return;
    // A template that lists an area twice gives more entries than the document has areas:
    // an entry past them selects nothing rather than an area that does not exist.
    if (index < 0 || index >= kAreaCount) return;
    // The entry's position is used as the area number, not the areaNumber of the run it was made
    // from.
    view_->Document().currentArea = index;
    FitView();
}

// Has no null check of its own: both callers return earlier when there is no view.
void CSubForm1_2::FitView() {
    view_->InitZoom();
    view_->ZoomToFit();
    view_->InvalidateAll();
}

void CSubForm1_2::OnSelectTemplate() {
    if (view_ == nullptr) return;
    CTemplateSelector selector(this);
    selector.SetDocument(&view_->Document());
    if (!runSelector(selector)) return;
    FillAreaList();
    if (onTemplateChosen) onTemplateChosen();
}

}  // namespace brisquel::designer
