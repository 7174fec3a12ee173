#pragma once

#include <QIcon>
#include <QPointer>
#include <QTabWidget>
#include <vector>

namespace brisquel::designer {

// A tab control whose tabs each show a page (a child dialog). Only the page of the selected tab
// is visible; a change of tab is always allowed. The pages belong to the dialog that made them:
// the control never deletes one, and hands any page still on it back to its own parent widget
// when it goes away before the dialog does.
class CMyTabCtrl : public QTabWidget {
    Q_OBJECT
public:
    explicit CMyTabCtrl(QWidget* parent = nullptr);
    ~CMyTabCtrl() override;

    // The tab images, addressed by the image index of AddPage.
    void SetImageList(std::vector<QIcon> images) { images_ = std::move(images); }

    // Appends a tab; the first page added is shown, later ones stay hidden until selected.
    int AddPage(QWidget* page, const QString& title, int image);
    // Shows that tab's page and hides every other.
    void SelectPage(int index);

private:
    std::vector<QIcon> images_;
    std::vector<QPointer<QWidget>> pages_;
};

}  // namespace brisquel::designer
