/*
 * Hosts the fill pages in two dialogs. In both, the first show starts the work, because the caller
 * fills in values or pointers between construction and showing. CEffectDlg makes its pages from
 * the bits in `values.pages` and points each of them into its own `values`, so the pages edit one
 * shared record directly. CPropertiesSheet takes a ready page whose pointers its owner has set,
 * and runs that page's Init.
 */
#include "designer/controls/CEffectDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/controls/CFillGradientDlg.h"
#include "designer/controls/CFillPatternDlg.h"
#include "designer/controls/CFillPictureDlg.h"
#include "designer/controls/CMyTabCtrl.h"
#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

CEffectDlg::CEffectDlg(QWidget* parent) : QDialog(parent), tabs_(new CMyTabCtrl(this)) {
    SetControlId(tabs_, 1154);
    // Named after what it edits, rather than after the program.
    setWindowTitle(QStringLiteral("Fill Effects"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(OkCancel(this));
}

// The body runs before `values` is destroyed, which matters because the pages hold raw pointers
// into it; left to the QWidget base, they would outlive it. Pages that were not made are null, and
// deleting null does nothing.
CEffectDlg::~CEffectDlg() {
    // The pages belong to the dialog, not to the tab control.
    delete gradient_;
    delete pattern_;
    delete picture_;
}

void CEffectDlg::setVisible(bool visible) {
    // The pages are made before the first show lays the dialog out, so it opens at their size.
    if (visible && !created_) {
        CreatePages();
        adjustSize();
    }
    QDialog::setVisible(visible);
}

// Reads `values.pages` on the first call; bits changed after that have no effect.
void CEffectDlg::CreatePages() {
    if (created_) return;
    created_ = true;
    // The three pages share `fillKind`, so the last one to write it decides the kind of fill.
    // Gradient and pattern share both colours as well.
    if (values.pages & kEffectPicture) {
        picture_ = new CFillPictureDlg(this);
        picture_->fillKind = &values.fillKind;
        picture_->wrap = &values.wrap;
        picture_->fit = &values.fit;
        picture_->picture = &values.picture;
        tabs_->AddPage(picture_, QStringLiteral("Picture"), 0);
        // The pointers must be set by now, since Init refuses a null one. That is its one way to
        // fail, so the result is not checked here.
        picture_->Init();
    }
    if (values.pages & kEffectGradient) {
        gradient_ = new CFillGradientDlg(this);
        gradient_->gradientDirection = &values.gradientDirection;
        gradient_->fillColour2 = &values.fillColour2;
        gradient_->fillColour = &values.fillColour;
        gradient_->fillKind = &values.fillKind;
        gradient_->style = &values.style;
        gradient_->colours = &values.colours;
        tabs_->AddPage(gradient_, QStringLiteral("Gradient"), 1);
        gradient_->Init();
    }
    if (values.pages & kEffectPattern) {
        pattern_ = new CFillPatternDlg(this);
        pattern_->fillColour2 = &values.fillColour2;
        pattern_->fillColour = &values.fillColour;
        pattern_->hatch = &values.hatch;
        pattern_->fillKind = &values.fillKind;
        tabs_->AddPage(pattern_, QStringLiteral("Pattern"), 2);
        pattern_->Init();
    }
    // With no page bit set there is nothing to select.
    if (tabs_->count() > 0) tabs_->SelectPage(0);
}

CPropertiesSheet::CPropertiesSheet(QWidget* page, QWidget* parent) : QDialog(parent), page_(page) {
    setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(this);
    if (page != nullptr) {
        page->setParent(this);
        layout->addWidget(page);
    }
    layout->addWidget(OkCancel(this));
}

void CPropertiesSheet::setVisible(bool visible) {
    if (visible && !opened_) {
        // Later shows skip Init, so the controls keep what the user left in them.
        opened_ = true;
        bool ok = true;
        // A null page, or one of another class, matches no cast, leaves `ok` true and lets the
        // sheet open.
        if (auto* gradient = qobject_cast<CFillGradientDlg*>(page_))
            ok = gradient->Init();
        else if (auto* pattern = qobject_cast<CFillPatternDlg*>(page_))
            ok = pattern->Init();
        else if (auto* picture = qobject_cast<CFillPictureDlg*>(page_))
            ok = picture->Init();
        if (!ok) {
            // exec() is not running yet: leave it with a cancel as soon as it starts.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        }
        adjustSize();
    }
    QDialog::setVisible(visible);
}

}  // namespace brisquel::designer
