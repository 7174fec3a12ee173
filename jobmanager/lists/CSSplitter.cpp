/*
 * Divides a widget between two panes with a draggable bar, either side by side or one above the
 * other. CreateSplitter chooses the direction, restores the saved position and adopts the panes.
 * SetVerticalSplit and SetHorizontalSplit then work out the rectangles that painting, hit testing
 * and saving rely on. During a drag only a rubber band moves; the panes follow on release.
 * leftWidth_ and bottomHeight_ remember the chosen size, from which resizeEvent rebuilds the
 * layout, and the destructor stores the position.
 */
#include "jobmanager/lists/CSSplitter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

#include "platform/settings/Key.h"

namespace brisquel::lists {
namespace {

constexpr const char* kProfile = "Software\\Trundlebay\\Trundlebay\\splt\\";

// A rectangle from its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) {
    // Edges in the wrong order give a size of 0, so a collapsed pane tests as empty.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

int Right(const QRect& rect) {
    // QRect::right() is one less than this, the last column inside the rectangle.
    return rect.x() + rect.width();
}

std::optional<int> ReadPosition(const std::string& path, std::string_view name) {
    const auto value = settings::Key(settings::Hive::User, path).GetDword(name);
    if (!value) return std::nullopt;
    // Undoes the cast in WritePosition, so a negative position survives the unsigned storage: -3
    // is stored as 4294967293 and read back as -3.
    return static_cast<std::int32_t>(*value);
}

void WritePosition(const std::string& path, std::string_view name, int position) {
    settings::Key key(settings::Hive::User, path);
    key.SetDword(name, static_cast<std::uint32_t>(position));
}

}  // namespace

CSSplitter::CSSplitter(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The splitter takes the focus itself when a drag starts (for Escape), after noting who
    // had it; a click-focus policy would move it before the press could note that.
    setFocusPolicy(Qt::NoFocus);
}

CSSplitter::~CSSplitter() {
    // Still 0 when no direction was ever set, so there is no position to save.
    if (mode_ == 0) return;
    // A collapsed left pane is empty and writes nothing, which leaves the last stored width in
    // place.
    if (!leftRect_.isEmpty()) WritePosition(VerticalProfileKey(id_), "VertSplitPos", Right(leftRect_));
    if (!bottomRect_.isEmpty())
        WritePosition(HorizontalProfileKey(id_), "HorizSplitPos", bottomRect_.height());
}

std::string CSSplitter::VerticalProfileKey(int id) {
    return std::string(kProfile) + "init_v" + std::to_string(id);
}

std::string CSSplitter::HorizontalProfileKey(int id) {
    return std::string(kProfile) + "init_h" + std::to_string(id);
}

bool CSSplitter::CreateSplitter(std::uint32_t style, QWidget* parent, QWidget* first, QWidget* second, int id,
                                const QRect& rect, int firstMinimum, int secondMinimum) {
    setParent(parent);
    setGeometry(rect);
    id_ = id;
    // One pair of minimums serves both directions, as a splitter has only one.
    minLeft_ = minTop_ = firstMinimum;
    minRight_ = minBottom_ = secondMinimum;
    for (QWidget* pane : {first, second})
        if (pane) pane->setParent(this);

    // Vertical wins if the style has both bits.
    if (style & kVertical) {
        mode_ = kVertical;
        left_ = first;
        right_ = second;
        const int edge = ReadPosition(VerticalProfileKey(id), "VertSplitPos").value_or(width() / 2);
        // The stored value is the left pane's edge, while SetVerticalSplit takes a bar position 5
        // further right: edge 195 becomes 200, which gives edge 195 again.
        SetVerticalSplit(ClampPosition(edge + 5));
        leftWidth_ = Right(leftRect_);
    } else if (style & kHorizontal) {
        mode_ = kHorizontal;
        top_ = first;
        bottom_ = second;
        const int height =
            ReadPosition(HorizontalProfileKey(id), "HorizSplitPos").value_or(this->height() / 2);
        // Turns a bottom height into a bar position, the inverse of SetHorizontalSplit: with a
        // height of 300 and a bottom pane of 100 it is 199, and the pane starts at 200.
        SetHorizontalSplit(ClampPosition(this->height() - 1 - height));
        bottomHeight_ = bottomRect_.height();
    }
    // Changing a widget's parent hides it in Qt, so the panes are shown again, now that they have
    // their places.
    for (QWidget* pane : {first, second})
        if (pane) pane->show();
    return true;
}

int CSSplitter::ClampPosition(int position) const {
    const int low = Vertical() ? minLeft_ : minTop_;
    // The limits apply to the bar position, not to the pane's edge: a width of 400 with minimums
    // 100 and 150 allows 100 to 250, so the left pane can be 95 wide.
    const int high = Vertical() ? width() - minRight_ : height() - minBottom_;
    // Minimums larger than the splitter leave the position as it is.
    if (low > high) return position;
    return std::clamp(position, low, high);
}

void CSSplitter::Place(QWidget* pane, const QRect& rect) {
    if (pane) pane->setGeometry(rect);
}

void CSSplitter::SetVerticalSplit(int x) {
    const int w = width(), h = height();
    verticalBar_ = Edges(x - kVerticalBar, 0, x + kVerticalBar, h);
    // At x = 5 or less the left pane has no width, which is how the collapsed state is made and
    // recognised.
    leftRect_ = Edges(0, 0, x - 5, h);
    rightRect_ = Edges(Right(leftRect_) + kVerticalBar, 0, w, h);
    Place(left_, leftRect_);
    Place(right_, rightRect_);
    update();
}

void CSSplitter::SetHorizontalSplit(int y) {
    const int w = width(), h = height();
    horizontalBar_ = Edges(0, y - kHorizontalBar, w, y + kHorizontalBar);
    bottomRect_ = Edges(0, y + 1, w, h);
    // Measured from the bottom pane, so the gap between the two is kHorizontalBar high.
    topRect_ = Edges(0, 0, w, bottomRect_.top() - kHorizontalBar);
    Place(top_, topRect_);
    Place(bottom_, bottomRect_);
    update();
}

int CSSplitter::GetSplitPosition() const {
    // Not the value given to the Set methods: a vertical split at 200 reports 195, a horizontal
    // one at 199 reports 200.
    return Vertical() ? Right(leftRect_) : bottomRect_.top();
}

void CSSplitter::HideTopPane() {
    if (mode_ != kHorizontal || topHidden_ || !top_) return;
    topHidden_ = true;
    // An empty bar cannot be hit, so no drag starts while a pane is hidden. bottomRect_ is left
    // alone, because ShowTopPane takes the height to restore from it.
    horizontalBar_ = QRect();
    top_->hide();
    Place(bottom_, Client());
}

void CSSplitter::HideBottomPane() {
    if (mode_ != kHorizontal || bottomHidden_ || !bottom_) return;
    bottomHidden_ = true;
    horizontalBar_ = QRect();
    bottom_->hide();
    Place(top_, Client());
}

void CSSplitter::ShowTopPane() {
    if (mode_ != kHorizontal) return;
    topHidden_ = false;
    if (!bottomRect_.isEmpty()) bottomHeight_ = bottomRect_.height();
    // Uses the present height, so the bottom pane gets its old size back even if the splitter was
    // resized in the meantime.
    SetHorizontalSplit(height() - 1 - bottomHeight_);
    if (top_) top_->show();
}

void CSSplitter::ShowBottomPane() {
    if (mode_ != kHorizontal) return;
    bottomHidden_ = false;
    if (!bottomRect_.isEmpty()) bottomHeight_ = bottomRect_.height();
    SetHorizontalSplit(height() - 1 - bottomHeight_);
    if (bottom_) bottom_->show();
}

void CSSplitter::MoveBand(int position) {
    // Made on the first drag and then reused; as a child of the splitter it is deleted with it.
    if (!band_) band_ = new QRubberBand(QRubberBand::Line, this);
    if (Vertical())
        band_->setGeometry(position - kVerticalBar / 2, 0, kVerticalBar, height());
    else
        band_->setGeometry(0, position - kHorizontalBar + 1, width(), kHorizontalBar);
    // The panes are its siblings and could otherwise cover it.
    band_->raise();
    band_->show();
}

void CSSplitter::EndTracking() {
    tracking_ = false;
    if (band_) band_->hide();
    unsetCursor();
}

void CSSplitter::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool onBar = (mode_ == kVertical && verticalBar_.contains(at)) ||
                       (mode_ == kHorizontal && horizontalBar_.contains(at));
    if (event->button() != Qt::LeftButton || !onBar) return QWidget::mousePressEvent(event);
    tracking_ = true;
    moved_ = false;
    trackStart_ = Vertical() ? at.x() : at.y();
    // Has to be noted before setFocus makes the splitter the focus widget.
    focusBefore_ = QApplication::focusWidget();
    setFocus(Qt::MouseFocusReason);
    setCursor(Vertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
    MoveBand(ClampPosition(Vertical() ? at.x() : at.y()));
}

void CSSplitter::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (tracking_) {
        // Stays set once the pointer has left its start, so a drag that returns there still counts
        // as one. The raw position is compared, since the clamped one may not change.
        if ((Vertical() ? at.x() : at.y()) != trackStart_) moved_ = true;
        MoveBand(ClampPosition(Vertical() ? at.x() : at.y()));
        return;
    }
    if (mode_ == kVertical && verticalBar_.contains(at))
        setCursor(Qt::SplitHCursor);
    else if (mode_ == kHorizontal && horizontalBar_.contains(at))
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void CSSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const int position = ClampPosition(Vertical() ? at.x() : at.y());
    // The second test catches a release elsewhere that no move event came before.
    const bool moved = moved_ || (Vertical() ? at.x() : at.y()) != trackStart_;
    EndTracking();
    // A click on the bar is no drag: the first click of a double click on a collapsed pane
    // must not pull the bar out to the minimum before the double click restores it.
    if (!moved) return;
    if (Vertical()) {
        SetVerticalSplit(position);
        // Kept for resizeEvent, which would otherwise put the bar back where it was before the
        // drag.
        leftWidth_ = Right(leftRect_);
    } else {
        SetHorizontalSplit(position);
        bottomHeight_ = bottomRect_.height();
    }
}

void CSSplitter::mouseDoubleClickEvent(QMouseEvent* event) {
    if (mode_ != kVertical) return QWidget::mouseDoubleClickEvent(event);
    const int edge = Right(leftRect_);
    if (edge != 0) {
        // Remembered for the next double click: edge 195 collapses to 0 through position 5, and
        // position 200 then restores 195.
        collapsedEdge_ = edge;
        SetVerticalSplit(5);
    } else {
        SetVerticalSplit(collapsedEdge_ + 5);
    }
    leftWidth_ = Right(leftRect_);
}

void CSSplitter::keyPressEvent(QKeyEvent* event) {
    if (!tracking_ || event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    // The split was not touched during the drag, so hiding the band is enough to cancel. With
    // tracking_ off, the release that follows changes nothing.
    EndTracking();
    if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
}

void CSSplitter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (mode_ == kVertical) {
        // The left pane keeps its width and the right one takes the change. There is no clamping,
        // which would pull a collapsed pane out to its minimum.
        SetVerticalSplit(leftWidth_ + 5);
    } else if (mode_ == kHorizontal) {
        if (topHidden_)
            Place(bottom_, Client());
        else if (bottomHidden_)
            Place(top_, Client());
        else
            SetHorizontalSplit(ClampPosition(height() - 1 - bottomHeight_));
    }
}

void CSSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Active, QPalette::Button));
    if (mode_ != kVertical) return;
    painter.setPen(QColor(128, 128, 128));
    const int barLeft = verticalBar_.left();
    const int m = height() / 2;
    // These lines and their mirror images below form chevrons pointing left. The innermost pair,
    // -15 and 15, meets at mid-height: with m = 100, one runs from y 85 to 100 and the other from
    // 115 to 100.
    for (int a : {-30, -25, -20, -15}) painter.drawLine(barLeft + 15, m + a, barLeft + 5, m + a + 15);
    for (int a : {30, 25, 20, 15}) painter.drawLine(barLeft + 15, m + a, barLeft + 5, m + a - 15);
}

}  // namespace brisquel::lists
