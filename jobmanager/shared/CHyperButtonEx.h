#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <cstdint>

namespace brisquel::appshared {

// A button that looks like a web link or a flat picture button: hand cursor, the tip
// "Click Here!", a hover look that ends when the pointer leaves, text in a normal and a hover
// colour with optional underline and bold, an optional picture left of the text (a disabled
// picture, or an embossed grey version of the picture when disabled), and a framed, flat or
// rounded background. Clicking emits clicked() as any push button; the owner opens the link.
class CHyperButtonEx : public QPushButton {
    Q_OBJECT
public:
    enum UnderlineMode { kUnderlineNever = 0, kUnderlineHover = 1, kUnderlineAlways = 2 };

    // Colours as the programs keep them: 0x00BBGGRR.
    static QColor FromColorRef(std::uint32_t colorRef);
    static constexpr std::uint32_t kTextColor = 0x008C0000;
    static constexpr std::uint32_t kHoverTextColor = 0x00FF0000;

    explicit CHyperButtonEx(QWidget* parent = nullptr);
    CHyperButtonEx(const QString& text, QWidget* parent);

    // Flat look; switching it on also clears rounded.
    void SetFlat(bool flat);
    void SetRounded(bool rounded) {
        rounded_ = rounded;
        update();
    }
    void SetFrameless(bool frameless) {
        frameless_ = frameless;
        update();
    }
    void SetBold(bool bold) {
        bold_ = bold;
        update();
    }
    void SetUnderlineMode(int mode) {
        underlineMode_ = mode;
        update();
    }
    void SetTextColors(QColor normal, QColor hover) {
        textColor_ = normal;
        hoverTextColor_ = hover;
        update();
    }
    void SetBackgroundColors(QColor normal, QColor hover) {
        background_ = normal;
        hoverBackground_ = hover;
        update();
    }
    void SetCorners(int width, int height) {
        cornerWidth_ = width;
        cornerHeight_ = height;
        update();
    }
    void SetPicture(QImage picture, QImage disabledPicture = {});

    bool Hovering() const { return hovering_; }
    bool Flat() const { return flat_; }
    bool Rounded() const { return rounded_; }
    // What the drawing uses now: the hover colour while hovering.
    QColor CurrentTextColor() const { return hovering_ ? hoverTextColor_ : textColor_; }
    bool Underlined() const;
    QFont DrawingFont() const;
    // The picture drawn in the current state (the embossed version for a disabled button
    // without a disabled picture).
    QImage CurrentPicture() const;

    // A grey, embossed version of a picture on the button face: the shape in the light
    // colour one pixel down and right, and in the shadow colour on top.
    static QImage Embossed(const QImage& picture, QColor light, QColor shadow);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetHovering(bool hovering);

    bool mouseDown_ = false;
    bool hovering_ = false;
    bool flat_ = false;
    bool rounded_ = true;
    bool frameless_ = true;
    bool bold_ = false;
    int underlineMode_ = kUnderlineNever;
    int cornerWidth_ = 13;
    int cornerHeight_ = 13;
    QColor textColor_;
    QColor hoverTextColor_;
    QColor background_{Qt::white};
    QColor hoverBackground_{Qt::white};
    QImage picture_;
    QImage disabledPicture_;
};

}  // namespace brisquel::appshared
