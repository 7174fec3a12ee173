#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QRubberBand;

namespace brisquel::lists {

// Two panes with a bar between them that the user drags: side by side (vertical bar, 10
// pixels) or one above the other (horizontal bar, 3 pixels). The splitter adopts both
// panes; a pane may itself be a splitter. The bar's position is kept in the user's profile
// per splitter identifier and written when the splitter is destroyed. Rectangles are in
// client coordinates with exclusive right and bottom edges. GUI thread only.
class CSSplitter : public QWidget {
    Q_OBJECT
public:
    enum Style : std::uint32_t { kVertical = 1, kHorizontal = 2 };
    static constexpr int kVerticalBar = 10;
    static constexpr int kHorizontalBar = 3;

    explicit CSSplitter(QWidget* parent = nullptr);
    ~CSSplitter() override;

    // Places the splitter at `rect` in `parent`, adopts both panes and restores the bar from
    // the profile (the middle by default, clamped to the minimum sizes). Style bit 1 splits
    // side by side (first pane left), bit 2 one above the other (first pane on top); with
    // both bits the vertical split is made. Always true.
    bool CreateSplitter(std::uint32_t style, QWidget* parent, QWidget* first, QWidget* second, int id,
                        const QRect& rect, int firstMinimum, int secondMinimum);

    void SetVerticalSplit(int x);
    void SetHorizontalSplit(int y);
    // The left pane's right edge (vertical) or the bottom pane's top (horizontal).
    int GetSplitPosition() const;

    void HideTopPane();
    void HideBottomPane();
    void ShowTopPane();
    void ShowBottomPane();

    bool Tracking() const { return tracking_; }

    // The profile keys of a splitter identifier.
    static std::string VerticalProfileKey(int id);
    static std::string HorizontalProfileKey(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Vertical() const { return mode_ == kVertical; }
    int ClampPosition(int position) const;
    void MoveBand(int position);
    void EndTracking();
    static void Place(QWidget* pane, const QRect& rect);
    QRect Client() const { return QRect(0, 0, width(), height()); }

    std::uint32_t mode_ = 0;
    int id_ = 0;
    QPointer<QWidget> left_, right_, top_, bottom_;
    int minLeft_ = 0, minRight_ = 0, minTop_ = 0, minBottom_ = 0;
    int leftWidth_ = 0;
    int bottomHeight_ = 0;
    int collapsedEdge_ = 0;
    QRect leftRect_, rightRect_, topRect_, bottomRect_, verticalBar_, horizontalBar_;
    bool topHidden_ = false, bottomHidden_ = false;
    bool tracking_ = false;
    bool moved_ = false;
    int trackStart_ = 0;
    QPointer<QWidget> focusBefore_;
    QRubberBand* band_ = nullptr;
};

}  // namespace brisquel::lists
