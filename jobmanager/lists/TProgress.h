#pragma once

#include <QProgressBar>
#include <QRect>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel {
class TraceWriter;
}

namespace brisquel::lists {

// The filled fraction of a bar: (position - minimum) / (maximum - minimum), the position
// clamped into the range; 0 for an empty or inverted range.
double ProgressFraction(int position, int minimum, int maximum);

// The corner radii of the trough: 3, or half the side (truncated) when it is 6 or less.
QSize TroughRadii(int width, int height);

// The filled blocks of a bar in a client area (0, 0, width, height): one block with the
// smooth style, else trunc(18 x fraction + 0.9) blocks trunc((side - 18) / 18) long, 2 apart,
// from the left (or, vertical, from the bottom upward). Blocks of no size are left out.
std::vector<QRect> ProgressBlocks(int width, int height, double fraction, bool smooth, bool vertical);

// The drive progress bar of the main window: a rounded white trough, a blue bar and a line
// of text over it, in the highlight-text colour over the fill and the window text colour
// beside it. Operations write their trace line ("TProgress::SetPos" ...) when a trace is
// given. GUI thread only: the disc-progress callbacks reach it through the program's bridge.
class TProgress : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent = nullptr, TraceWriter* trace = nullptr);
    ~TProgress() override;

    // Positions outside the range are clamped into it.
    void SetPos(int position);
    // Stores the text and repaints, also when the text is unchanged. UTF-8.
    void SetText(std::string_view text);
    std::string GetText() const;

    // Without the smooth style the bar is drawn as blocks.
    void SetSmooth(bool smooth);
    bool Smooth() const { return smooth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Trace(std::string_view operation) const;

    TraceWriter* trace_;
    QString text_;
    bool smooth_ = false;
};

}  // namespace brisquel::lists
