#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace brisquel::editors {

// The disc space bar along the bottom of the project editors: a progress bar drawn in three
// zones (green, yellow from the first limit of the range, red from the second) with a centred
// text such as "412.50 Mbytes used" or "52:30". The project views feed it byte counts
// (SetUsed) and the audio lists play time (SetTime); the bar's range and position work as a
// progress bar's. A change that leaves the bar's length in pixels as it is does not repaint.
// Colours left unset follow the palette (highlight for the bar, base for the background).
// GUI thread only.
class CSpaceUsedCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFirstLimit = 0.67;
    static constexpr double kSecondLimit = 0.9;
    // Bytes that fill 90 % of the range by default (870 MiB).
    static constexpr std::int64_t kDefaultCapacity = 912261120;

    explicit CSpaceUsedCtrl(QWidget* parent = nullptr, bool vertical = false);

    void SetRange(int lower, int upper);
    int GetLower() const { return lower_; }
    int GetUpper() const { return upper_; }
    // Each returns the previous position.
    int SetPos(int position);
    int DeltaPos(int delta) { return SetPos(position_ + delta); }
    int StepIt() { return SetPos(position_ + step_); }
    int GetPos() const { return position_; }
    // Returns the previous step.
    int SetStep(int step);

    // Unset colours (nullopt) go back to the defaults; each returns the previous setting.
    std::optional<QColor> SetBarColor(std::optional<QColor> colour);
    std::optional<QColor> SetBkColor(std::optional<QColor> colour);
    std::optional<QColor> SetTextColor(std::optional<QColor> colour);
    void SetShowText(bool show);
    bool ShowText() const { return showText_; }
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

    void SetCapacity(std::int64_t bytes) { capacity_ = bytes; }
    std::int64_t Capacity() const { return capacity_; }
    // Position bytes × 90 / capacity and the byte count as text. A capacity of 0 leaves the
    // bar empty and still shows the text.
    void SetUsed(std::int64_t bytes);
    // Position (minutes × 60 + seconds) / 6600 × 100 (110 minutes fill the bar) and
    // "mm:ss".
    void SetTime(unsigned minutes, unsigned seconds);

    bool Vertical() const { return vertical_; }
    // The bar's length in pixels at the last position change; -1 before the first.
    int DrawnLength() const { return drawnLength_; }
    // Paints so far (tests look at it to see that a repaint was left out).
    int PaintCount() const { return paintCount_; }

    // The zone lengths as fractions of the range for a fraction f of it.
    struct Zones {
        double green = 0;
        double yellow = 0;
        double red = 0;
    };
    static Zones ZonesFor(double fraction, double firstLimit = kFirstLimit,
                          double secondLimit = kSecondLimit);
    // The text shown for a byte count.
    static QString UsedText(std::int64_t bytes);
    static QString TimeText(unsigned minutes, unsigned seconds);

    QSize sizeHint() const override { return vertical_ ? QSize(18, 120) : QSize(300, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int BarLength() const;
    QColor BarColor() const;
    QColor BackgroundColor() const;

    std::int64_t capacity_ = kDefaultCapacity;
    std::optional<QColor> textColour_;
    std::optional<QColor> barColour_;
    std::optional<QColor> backgroundColour_;
    int position_ = 0;
    int step_ = 1;
    int upper_ = 100;
    int lower_ = 0;
    QString text_;
    bool showText_ = true;
    int drawnLength_ = -1;
    bool vertical_;
    int paintCount_ = 0;
};

}  // namespace brisquel::editors
