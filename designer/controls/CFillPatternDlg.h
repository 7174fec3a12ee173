#pragma once

#include <functional>

#include <QWidget>

#include "designer/controls/ColourRef.h"

class QLabel;

namespace brisquel::designer {

class CColourPicker;
class CHatchWellWnd;
class CSampleButton;

// The pattern page: the hatch well with foreground and background colour buttons. Painting
// its preview writes the opaque colours and the well's selection back through the pointers.
class CFillPatternDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFillPatternDlg(QWidget* parent = nullptr);

    Argb* fillColour2 = nullptr;
    Argb* fillColour = nullptr;
    int* hatch = nullptr;
    int* fillKind = nullptr;

    bool Init();
    // Writes the Foreground and Background colours (opaque) and the well's selection back.
    void WriteBack();

    CHatchWellWnd* Well() const { return well_; }
    std::function<void(const QString&)> showMessage;

private:
    void HatchChosen(int hatch);
    void ColourConfirmed();

    CHatchWellWnd* well_;
    CSampleButton* preview_;
    CColourPicker* background_;
    CColourPicker* foreground_;
    QLabel* name_;
};

}  // namespace brisquel::designer
