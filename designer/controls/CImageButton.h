#pragma once

#include <QPixmap>

#include "designer/controls/CSeekButton.h"

namespace brisquel::designer {

// A button painted from three pictures: normal, "hot" (the pointer is over it, or the owner
// marked it pressed, as the current tool) and "down" (held with the mouse). A disabled button
// lies under a grey veil; an enabled one with rounded corners has its corners outside a rounded
// rectangle shaded. It keeps the seek button's behaviour: with a target it steps a value while
// held, without one its clicks arrive as those of any push button.
class CImageButton : public CSeekButton {
    Q_OBJECT
public:
    static constexpr int kVeilAlpha = 0x34;

    explicit CImageButton(QWidget* parent = nullptr);

    // Stores the pictures and their size; does not repaint.
    void SetBitmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& hot, int width, int height,
                    bool roundedCorners);
    // Repaints at once, and only when the mark changes.
    void SetPressed(bool pressed);
    bool Pressed() const { return pressed_; }
    bool Hover() const { return hover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool roundedCorners_ = false;
    int height_ = 0;
    int width_ = 0;
    bool pressed_ = false;
    QPixmap normal_;
    QPixmap hot_;
    QPixmap down_;
    bool hover_ = false;
};

}  // namespace brisquel::designer
