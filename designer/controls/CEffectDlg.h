#pragma once

#include <QDialog>

#include "designer/controls/EffectValues.h"

namespace brisquel::designer {

class CFillGradientDlg;
class CFillPatternDlg;
class CFillPictureDlg;
class CMyTabCtrl;

// The fill-effects dialog. The caller sets the page bits and the fill values, runs it, and on
// OK reads `values` back. The pages are made when the dialog first shows, in the order
// picture, gradient, pattern; the first one added is the one shown. Pages write into the
// values at once, so a cancelled dialog has changed values its caller simply does not read.
class CEffectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEffectDlg(QWidget* parent = nullptr);
    ~CEffectDlg() override;

    // Makes the pages for the page bits (done by the first show; once only).
    void CreatePages();

    CMyTabCtrl* Tabs() const { return tabs_; }
    CFillGradientDlg* GradientPage() const { return gradient_; }
    CFillPatternDlg* PatternPage() const { return pattern_; }
    CFillPictureDlg* PicturePage() const { return picture_; }

    EffectValues values;

    void setVisible(bool visible) override;

private:
    CMyTabCtrl* tabs_;
    CFillGradientDlg* gradient_ = nullptr;
    CFillPatternDlg* pattern_ = nullptr;
    CFillPictureDlg* picture_ = nullptr;
    bool created_ = false;
};

// A "Properties" dialog holding one page alone (the gradient or pattern page editing an
// object's fill or the page background); the page stays owned by the sheet.
class CPropertiesSheet : public QDialog {
    Q_OBJECT
public:
    // The page's owner sets its pointers before the sheet first shows; the first show opens
    // the page, and a page that cannot open (missing pointers) closes the sheet as cancelled.
    explicit CPropertiesSheet(QWidget* page, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

private:
    QWidget* page_;
    bool opened_ = false;
};

}  // namespace brisquel::designer
