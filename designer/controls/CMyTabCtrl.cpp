/*
 * Keeps a guarded pointer to each page added, so that surviving pages can be handed back when the
 * control goes.
 */
#include "designer/controls/CMyTabCtrl.h"

namespace brisquel::designer {

CMyTabCtrl::CMyTabCtrl(QWidget* parent) : QTabWidget(parent) {}

CMyTabCtrl::~CMyTabCtrl() {
    for (const QPointer<QWidget>& page : pages_) {
        // A page deleted earlier reads as null; reparenting saves the others from being deleted as
        // the control's children.
        if (!page) continue;
        page->hide();
        page->setParent(parentWidget());
    }
}

int CMyTabCtrl::AddPage(QWidget* page, const QString& title, int image) {
    const int index = static_cast<int>(pages_.size());
    const QIcon icon =
        image >= 0 && static_cast<std::size_t>(image) < images_.size() ? images_[image] : QIcon();
    insertTab(index, page, icon, title);
    pages_.emplace_back(page);
    if (index == 0) SelectPage(0);
    return index;
}

void CMyTabCtrl::SelectPage(int index) {
    setCurrentIndex(index);
}

}  // namespace brisquel::designer
