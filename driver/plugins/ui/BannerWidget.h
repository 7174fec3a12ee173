#pragma once

#include <QStringList>
#include <QWidget>

namespace brisquel::driver::ui {

// The banner control at the top of a dialog: white, bitmap 245 at the right, one bold line and
// further plain ones, laid out by LayoutBanner from the dialog's base units.
class BannerWidget : public QWidget {
    Q_OBJECT
public:
    BannerWidget(int controlId, QWidget* parent);

    void SetTexts(const QStringList& texts);
    const QStringList& texts() const { return texts_; }
    // The dialog's base units: its font's average character width and height.
    QSize BaseUnits() const;
    // Wide enough for every line beside the image.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList texts_;
};

}  // namespace brisquel::driver::ui
