/*
 * Lets the user pick a template and edit its bleed, working on copies until OK. SetDocument copies
 * the current index and bleed and fills the list; a row change then updates the index, the preview
 * and the bleed controls together, while bleed edits arrive through textChanged. accept writes
 * both values back, so the document must live that long. The bleed is held in inches whichever
 * unit is shown.
 */
#include "designer/controls/CTemplateSelector.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/CTemplateButton.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/UnitsSetting.h"
#include "designer/document/DrawDoc.h"

namespace brisquel::designer {

CTemplateSelector::CTemplateSelector(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Template"));
    list_ = new QTreeWidget(this);
    SetControlId(list_, 1130);
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Template")});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    preview_ = new CTemplateButton(this);
    SetControlId(preview_, 1244);
    preview_->setMinimumSize(180, 180);
    bleedLabel_ = new QLabel(QStringLiteral("Bleed:"), this);
    SetControlId(bleedLabel_, 1250);
    bleedEdit_ = new CAutoEdit(this);
    SetControlId(bleedEdit_, 1248);
    bleedSpin_ = new CNumSpinCtrl(this);
    SetControlId(bleedSpin_, 1249);
    unit_ = new QLabel(this);
    SetControlId(unit_, 1254);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);

    auto* grid = new QGridLayout(this);
    grid->addWidget(list_, 0, 0, 3, 1);
    grid->addWidget(preview_, 0, 1, 1, 4);
    grid->addWidget(bleedLabel_, 1, 1);
    grid->addWidget(bleedEdit_, 1, 2);
    grid->addWidget(bleedSpin_, 1, 3);
    grid->addWidget(unit_, 1, 4);
    grid->addWidget(ok, 3, 3);
    grid->addWidget(cancel, 3, 4);

    bleedEdit_->SetTextLimit(5);
    bleedEdit_->SetValidChars(QStringLiteral(".0123456789"));
    bleedEdit_->SetValidator(&bleedValidate_);
    bleedEdit_->SetDefaultText(QStringLiteral("0"));
    // Arrow steps change the buddy's text and so reach OnBleedChanged through textChanged; the
    // spin's own valueChanged needs no connection.
    bleedSpin_->SetBuddy(bleedEdit_);
    bleedSpin_->SetTrimTrailingZeros(false);

    connect(ok, &QPushButton::clicked, this, &CTemplateSelector::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bleedEdit_, &QLineEdit::textChanged, this, &CTemplateSelector::OnBleedChanged);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The current item is null when the list has no current row; the last index is then kept.
        if (item == nullptr) return;
        templateIndex_ = item->data(0, Qt::UserRole).toInt();
        preview_->SetTemplate(templateIndex_);
        ShowBleedControls(templateIndex_);
    });
}

void CTemplateSelector::SetDocument(CDrawDoc* document) {
    document_ = document;
    templateIndex_ = document ? document->GetTemplateIndex() : 0;
    InitControls();
}

void CTemplateSelector::InitControls() {
    if (document_ == nullptr) return;
    const double bleed = document_->GetTemplateBleed();
    // Must be set before the text is written, because OnBleedChanged converts by it.
    units_ = UnitsSetting();
    if (units_ == 0) {
        bleedSpin_->SetDecimalPlaces(1);
        bleedSpin_->SetRangeAndDelta(0, 10, 0.1);
        unit_->setText(QStringLiteral("mm"));
        // A bleed of 0.125 inches is 3.175 mm and shows as 3.2, which would read back as about
        // 0.126.
        bleedEdit_->SetText(QString::asprintf("%3.1f", bleed * 25.4));
    } else {
        bleedSpin_->SetDecimalPlaces(3);
        bleedSpin_->SetRangeAndDelta(0, 0.5, 0.01);
        unit_->setText(QStringLiteral("inches"));
        bleedEdit_->SetText(QString::asprintf("%0.3f", bleed));
    }
    bleed_ = bleed;  // the text above reads back rounded; the stored value stands until typed
    preview_->SetDocument(document_);
    preview_->SetTemplate(templateIndex_);
    const int current = templateIndex_;
    ShowBleedControls(current);

    // While the list's signals are blocked, refilling and selecting cannot run the row handler, so
    // the preview and the bleed controls are set directly above.
    QSignalBlocker block(list_);
    list_->clear();
    for (int i = 0; i < document_->GetTemplateCount(); ++i) {
        auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(document_->GetTemplate(i)->name)});
        // The row handler reads the template index back from here.
        item->setData(0, Qt::UserRole, i);
        item->setToolTip(0, item->text(0));
    }
    // Rows are added in template order, so the row number is the template index. An index with no
    // row selects nothing and leaves templateIndex_ as it is.
    if (QTreeWidgetItem* item = list_->topLevelItem(current)) {
        list_->setCurrentItem(item);
        item->setSelected(true);
        list_->scrollToItem(item);
    }
}

void CTemplateSelector::SelectTemplate(int index) {
    // Signals are live here, so the row handler updates the index, preview and bleed controls. An
    // index outside the list is ignored.
    if (QTreeWidgetItem* item = list_->topLevelItem(index)) list_->setCurrentItem(item);
}

void CTemplateSelector::ShowBleedControls(int index) {
    const CTemplateFile* shown = document_ ? document_->GetTemplate(index) : nullptr;
    // A missing template counts as no sheet, so the bleed controls are hidden then too.
    const bool sheet = shown != nullptr && shown->kind == CTemplateFile::Sheet;
    // The casts give the list's elements one common type, which the loop needs.
    for (QWidget* control : {static_cast<QWidget*>(bleedLabel_), static_cast<QWidget*>(bleedEdit_),
                             static_cast<QWidget*>(bleedSpin_), static_cast<QWidget*>(unit_)}) {
        control->setVisible(sheet);
        control->setEnabled(sheet);
    }
}

void CTemplateSelector::OnBleedChanged(const QString& text) {
    const double value = text.toDouble();
    // For example, 2.54 typed in millimetres is kept as 0.1.
    bleed_ = units_ == 0 ? value / 25.4 : value;
}

void CTemplateSelector::accept() {
    // Without a document nothing is stored, but the dialog still closes as accepted.
    if (document_ != nullptr) {
        document_->SetTemplateIndex(templateIndex_);
        document_->SetTemplateBleed(bleed_);
    }
    QDialog::accept();
}

}  // namespace brisquel::designer
