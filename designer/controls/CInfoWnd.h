#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace brisquel::designer {

// The small borderless hint window that a validating edit shows just above itself with the
// error of a failed check. It is a frameless tool window of the tool-tip kind (object name "ST_InfoWnd") that
// never takes the focus, painted in the hint colour with the text in the font of the edit's dialog.
class CInfoWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGapY = 2;  // between the hint and the control's top edge

    explicit CInfoWnd(QColor background = QColor(255, 129, 129));

    // Makes the hint a tool window owned by (and deleted with) the owner.
    void CreateHint(QWidget* owner);

    // Shows the text, with one blank before and after it, above the control. Nothing happens
    // while the hint is visible already or while no widget has the focus.
    void ShowHint(const QWidget* control, const QString& text);
    void HideHint();

    // The text as shown, blanks included.
    QString Text() const { return text_; }

    // The hint's window rectangle in screen coordinates for a control's screen rectangle and the
    // size of the text: the text rectangle starts at the control's left edge and ends kGapY above
    // its top; the window reaches 3 pixels further left and 1 higher than the text rectangle.
    static QRect HintGeometry(const QRect& controlOnScreen, QSize textSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont HintFont() const;

    QColor background_;
    QWidget* owner_ = nullptr;
    QString text_;
};

}  // namespace brisquel::designer
