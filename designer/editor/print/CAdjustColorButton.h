#pragma once

#include <QImage>
#include <QPushButton>

namespace brisquel::designer {

// The print dialog's preview: the label page with the saturation and gamma applied exactly as
// printing applies them (CDrawDoc::AdjustColours), at its own scale from the top-left corner.
// Without a picture it draws nothing.
class CAdjustColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CAdjustColorButton(QWidget* parent = nullptr);

    double gamma = 1.0;
    double saturation = 1.0;
    void SetPicture(QImage picture) { picture_ = std::move(picture); }
    const QImage& Picture() const { return picture_; }
    // The picture as the preview shows it now.
    QImage Adjusted() const;
    int paintCount = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace brisquel::designer
