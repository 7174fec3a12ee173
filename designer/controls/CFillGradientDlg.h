#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QWidget>

#include "designer/controls/ColourRef.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;

namespace brisquel::designer {

class CColourPicker;
class CNumSpinCtrl;
class CSampleButton;

// The gradient page: one colour with a grey level or two colours, a transparency at each end,
// and one of six styles. It writes through the pointers its owner sets before Init.
class CFillGradientDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFillGradientDlg(QWidget* parent = nullptr);

    int* gradientDirection = nullptr;
    Argb* fillColour2 = nullptr;
    Argb* fillColour = nullptr;
    int* fillKind = nullptr;
    std::uint8_t* style = nullptr;
    int* colours = nullptr;

    // Opens the page on the values pointed at; false (after telling the user) when a pointer
    // is missing.
    bool Init();
    // Recomputes both fill colours, the kind and the direction from the controls.
    void RecomputeColours();

    // What the controls make, written nowhere: the preview shows it from the start, also
    // while the fill is not yet a gradient. Nothing without a style.
    struct Shown {
        int fillKind = 0;
        int style = 0;
        Argb colour = 0;
        Argb colour2 = 0;
    };
    std::optional<Shown> ShownGradient() const;

    // Shows a failure to the user (a message box unless replaced, for tests).
    std::function<void(const QString&)> showMessage;

private:
    void ChooseColours(int count);
    void ChooseStyle(int style);
    void BarMoved(QScrollBar* bar, QLineEdit* edit);
    // Both end colours as the controls give them.
    std::pair<Argb, Argb> ColoursShown() const;

    QRadioButton* oneColour_;
    QRadioButton* twoColours_;
    CColourPicker* first_;
    CColourPicker* second_;
    QScrollBar* shade_;
    QLabel* dark_;
    QLabel* light_;
    QScrollBar* fromBar_;
    QLineEdit* fromEdit_;
    CNumSpinCtrl* fromSpin_;
    QScrollBar* toBar_;
    QLineEdit* toEdit_;
    CNumSpinCtrl* toSpin_;
    std::array<QRadioButton*, 6> styles_{};
    CSampleButton* preview_;
};

}  // namespace brisquel::designer
