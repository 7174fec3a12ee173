#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QPushButton>

#include "designer/controls/ColourRef.h"
#include "designer/controls/FillState.h"
#include "designer/controls/PickerMessages.h"
#include "designer/document/PictureCache.h"

namespace brisquel::designer {

class CColourPopupWnd;
class CEffectDlg;

// The designer's colour button: a swatch of the colour (or of the whole fill) it carries, with
// a drop-down arrow at its right. A click opens a CColourPopupWnd; every step of the choice
// is emitted as notify(code, colour, controlId) with the UWM_COLOUR_* codes.
class CColourPicker : public QPushButton {
    Q_OBJECT
public:
    explicit CColourPicker(QWidget* parent = nullptr);
    ~CColourPicker() override;

    // The caption colour in text mode (mode 1), else the face colour.
    ColorRef GetColour() const;
    // Sets the caption colour to the readable one for the colour, then stores the colour as
    // the caption colour in text mode, else as the face colour.
    void SetColour(ColorRef colour);
    void SetFaceColour(ColorRef colour);
    void SetCaptionColour(ColorRef colour);
    // A null text empties the entry, removing it from the pop-up.
    void SetEffectsText(const QString& text);
    void SetHideEffects(bool hide);
    void SetShowPicture(bool show);

    // Runs the custom colour dialog from the initial colour; nullopt when cancelled.
    using CustomColourChooser = std::function<std::optional<ColorRef>(ColorRef initial, QWidget* parent)>;
    // Runs the filled fill-effects dialog; true when confirmed.
    using EffectsRunner = std::function<bool(CEffectDlg& dialog)>;
    // The system colour dialog, the chooser every button starts with.
    static std::optional<ColorRef> SystemColourDialog(ColorRef initial, QWidget* parent);
    void SetCustomColourChooser(CustomColourChooser chooser) { customChooser_ = std::move(chooser); }
    void SetEffectsRunner(EffectsRunner runner) { effectsRunner_ = std::move(runner); }
    const CustomColourChooser& CustomChooser() const { return customChooser_; }
    const EffectsRunner& EffectsDialogRunner() const { return effectsRunner_; }

    // Opens the pop-up as a click does.
    void DropDown();
    CColourPopupWnd* Popup() const;
    QRect ArrowRect() const;
    QRect SwatchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    int popupOpen = 0;
    int trackSelection = 0;
    ColorRef faceColour;
    ColorRef captionColour;
    int mode = 2;  // 1 text mode, any other value background mode
    int showPicture = 1;
    int hideEffects = 0;
    QString defaultText;
    QString customText = QStringLiteral("More Colors...");
    QString effectsText = QStringLiteral("Picture/Gradient/Pattern");
    QString clearText = QStringLiteral("Clear");
    int effectPages = 0;  // 1 gradient, 2 pattern, 4 picture
    FillState fill;

signals:
    void notify(int code, quint32 colour, int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Repaint();
    void OnSelChange(ColorRef colour);
    void OnSelEndOk(ColorRef colour);
    void OnSelEndCancel(ColorRef colour);
    const QImage* SwatchPicture();

    QPointer<CColourPopupWnd> popup_;
    CustomColourChooser customChooser_;
    EffectsRunner effectsRunner_;
    // The picture of a picture fill, decoded once per path and modification time.
    std::optional<PictureCache> pictures_;
    QString picturePath_;
    QDateTime pictureStamp_;
};

// Dialog data exchange: saving reads the button's colour, loading sets it.
void DDX_PickerColour(QWidget* dialog, bool saving, int controlId, ColorRef& value);

}  // namespace brisquel::designer
