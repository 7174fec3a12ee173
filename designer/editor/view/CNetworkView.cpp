/*
 * Passes Qt mouse and key events to the current drawing tool, paints the document and keeps the
 * selection that the tools edit. The tool is looked up again for each event, so a tool that
 * changes the current shape hands the next event to another tool. InvalidateObject allows room for
 * handles only around objects still in the selection, so code that deselects with a repaint
 * invalidates before it erases. The document reports removals and redraws through hooks that the
 * view installs for its own lifetime.
 */
#include "designer/editor/view/CNetworkView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>

#include "designer/document/DrawText.h"
#include "designer/editor/view/CMAction.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/LabelClipboard.h"
#include "platform/ui/Pictures.h"

namespace brisquel::designer {
namespace {

// Qt's buttons() gives the state after the event, so on a release the released button is already
// missing from the flags. Tools must not expect the left-button flag in OnLButtonUp.
unsigned FlagsOf(const QMouseEvent& event) {
    unsigned flags = 0;
    if (event.buttons() & Qt::LeftButton) flags |= kFlagLeftButton;
    if (event.buttons() & Qt::RightButton) flags |= kFlagRightButton;
    if (event.modifiers() & Qt::ShiftModifier) flags |= kFlagShift;
    if (event.modifiers() & Qt::ControlModifier) flags |= kFlagControl;
    if (event.modifiers() & Qt::AltModifier) flags |= kFlagAlt;
    return flags;
}

// The pen of the drawing tools (cursor 154, its point at the bottom left) and the magnifier
// of the zoom tool (149) with a plus, or a minus, its hot spot at the lens's centre.
QCursor DrawnCursor(ToolCursor cursor, qreal devicePixelRatio) {
    if (cursor == ToolCursor::Drawing) return ui::PictureCursor("cursor-pen", QPoint(3, 29), devicePixelRatio);
    return ui::PictureCursor(cursor == ToolCursor::ZoomIn ? "cursor-zoom-in" : "cursor-zoom-out", QPoint(12, 12),
                             devicePixelRatio);
}

QCursor CursorOf(ToolCursor cursor, qreal devicePixelRatio) {
    switch (cursor) {
        case ToolCursor::Arrow:
            return Qt::ArrowCursor;
        case ToolCursor::Cross:
            return Qt::CrossCursor;
        case ToolCursor::Drawing:
        case ToolCursor::ZoomIn:
        case ToolCursor::ZoomOut:
            return DrawnCursor(cursor, devicePixelRatio);
        case ToolCursor::SizeNWSE:
            return Qt::SizeFDiagCursor;
        case ToolCursor::SizeNS:
            return Qt::SizeVerCursor;
        case ToolCursor::SizeNESW:
            return Qt::SizeBDiagCursor;
        case ToolCursor::SizeWE:
            return Qt::SizeHorCursor;
        case ToolCursor::SizeAll:
            return Qt::SizeAllCursor;
    }
    // Keeps a value outside the enumerators from running off the end of the function.
    return Qt::ArrowCursor;
}

}  // namespace

CNetworkView::CNetworkView(CDrawDoc& doc, ui::Prompter& prompter, QWidget* parent)
    : CZoomView(doc, parent),
      doc_(doc),
      prompter_(prompter),
      fillDialogs_(std::make_unique<SheetFillDialogs>(this)) {
    // Without tracking, Qt sends move events only while a button is down, and tools could not
    // change the cursor on hover.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    doc_.onObjectRemoved = [this](CDrawObj* object) { RemoveFromSelection(object); };
    doc_.onInvalidate = [this] { InvalidateAll(); };
    doc_.onObjectInvalidated = [this](CDrawObj* object) { InvalidateObject(object); };
}

CNetworkView::~CNetworkView() {
    // Runs while the hooks are still in place. They capture this view and the document is only
    // referenced, so they are then cleared, or a later change to the document would call into a
    // destroyed view.
    EndDrawing();
    doc_.onObjectRemoved = nullptr;
    doc_.onInvalidate = nullptr;
    doc_.onObjectInvalidated = nullptr;
}

CDrawTool* CNetworkView::CurrentTool() const {
    return CDrawTool::FindTool(TheToolState().currentShape);
}

// Replaces or extends the selection and brings the panels into line with it. An object that is
// already selected is not added twice, but the panels still load its values.
void CNetworkView::Select(CDrawObj* object, bool add) {
    if (!add) {
        // Must come before the clear: a null list means the current selection, and its handles
        // have to be repainted away.
        Update(kHintList, nullptr, nullptr);
        selection_.clear();
    }
    if (object == nullptr) {
        ResetDefaults();
        if (panels_ != nullptr) {
            panels_->LoadLineDefaults(TheToolState().currentShape);
            panels_->LoadTextDefaults();
        }
        return;
    }
    if (panels_ != nullptr) {
        if (auto* text = dynamic_cast<CDrawText*>(object))
            panels_->LoadTextFromObject(*text);
        else
            panels_->LoadLineFromObject(*object);
    }
    if (!IsSelected(object)) {
        // Added before the invalidation, so that the repainted area includes the new handles.
        selection_.push_back(object);
        InvalidateObject(object);
    }
}

void CNetworkView::Update(int hint, CDrawObj* object, const ObjectPtrList* list) {
    switch (hint) {
        case kHintAll:
            InvalidateAll();
            break;
        case kHintObject:
            if (object != nullptr) InvalidateObject(object);
            break;
        case kHintList:
            for (CDrawObj* o : list != nullptr ? *list : selection_) InvalidateObject(o);
            break;
        case kHintRemoved:
            // Passing the selection itself is refused because the loop below erases from
            // selection_, which would invalidate the iteration over the same vector.
            if (list == nullptr || list == &selection_) break;
            for (CDrawObj* o : *list) {
                InvalidateObject(o);
                std::erase(selection_, o);
            }
            break;
        default:
            break;
    }
}

void CNetworkView::InvalidateAll() {
    viewport()->update();
}

void CNetworkView::TakeFocus() {
    setFocus(Qt::OtherFocusReason);
}

ViewContext CNetworkView::Context() {
    ViewContext context;
    // The callback captures this view, so a context must not outlive it.
    context.invalidate = [this](CDrawObj& object) { InvalidateObject(&object); };
    return context;
}

std::optional<std::vector<std::uint8_t>> CNetworkView::ClipboardObjects() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // No value means that the clipboard lacks this format; a present but empty entry gives an
    // empty vector instead.
    if (data == nullptr || !data->hasFormat(kLabelClipboardMime)) return std::nullopt;
    const QByteArray bytes = data->data(kLabelClipboardMime);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

LabelPoint CNetworkView::ClientToDoc(QPoint client) {
    // The conversion rewrites the point in place. It works on the by-value parameter, so the
    // caller's point is untouched.
    ClientToLogical(&client, 1);
    return {client.x(), client.y()};
}

QRect CNetworkView::DocToClient(const LabelRect& rect) const {
    const QPoint a = LogicalToClient(QPoint(rect.left, rect.top));
    const QPoint b = LogicalToClient(QPoint(rect.right, rect.bottom));
    // Document y grows upwards and client y downwards, so the mapped corners can come out in
    // reverse order; normalizing gives a rectangle with positive size.
    return QRect(a, b).normalized();
}

// Schedules a repaint of the object's extent in client pixels, widened for its handles when the
// view is active and the object is selected.
void CNetworkView::InvalidateObject(CDrawObj* object) {
    if (object == nullptr) return;
    QRect r = DocToClient(object->GetExtent(object->position));
    if (active_ && IsSelected(object)) {
        // The handles stand 12 units out from the frame: cover them at every zoom.
        const int units = DocToClient({0, 0, 13, 13}).width();
        // Takes the larger of a zoom-based margin and the mapped handle distance. At a zoom of 2
        // the first is 10 pixels, so it counts only if 13 units span fewer than that.
        const int margin = std::max(static_cast<int>(5 * zoomFactor), units);
        r.adjust(-margin, -margin, margin, margin);
    }
    // Even without handles there is a border of at least one pixel, which absorbs rounding in the
    // conversion and antialiased edges. A zoom of 0.5 truncates to 0 and is raised to 1; a zoom of
    // 3.7 gives 3.
    const int inflate = std::max(1, static_cast<int>(zoomFactor));
    r.adjust(-inflate, -inflate, inflate, inflate);
    viewport()->update(r);
}

void CNetworkView::SetToolCursor(ToolCursor cursor) {
    if (cursor == shownCursor_) return;  // moves repeat the same cursor
    shownCursor_ = cursor;
    viewport()->setCursor(CursorOf(cursor, devicePixelRatioF()));
}

void CNetworkView::ShowMarquee(std::optional<QRect> rect) {
    if (!rect) {
        // The band is hidden and kept for the next drag; the viewport, as its parent, deletes it.
        if (marquee_ != nullptr) marquee_->hide();
        return;
    }
    if (marquee_ == nullptr)
        marquee_ = new QRubberBand(QRubberBand::Rectangle, viewport());  // child of the viewport
    // A drag up or to the left gives a rectangle of negative size, which a widget cannot have.
    marquee_->setGeometry(rect->normalized());
    marquee_->show();
}

void CNetworkView::SelectWithinRect(QRect client, bool add) {
    // Selecting no object also resets the tools' defaults and the panels, even if nothing turns
    // out to lie inside the rectangle.
    if (!add) Select(nullptr, false);
    // QRect's bottomRight is the last pixel inside: a 20 by 20 rectangle at (10, 10) gives the
    // corners (10, 10) and (29, 29).
    const LabelPoint a = ClientToDoc(client.topLeft()), b = ClientToDoc(client.bottomRight());
    const LabelRect area{a.x, a.y, b.x, b.y};
    for (const auto& object : doc_.Objects())
        if (object->IsInside(area)) Select(object.get(), true);
}

void CNetworkView::Deselect(CDrawObj* object) {
    if (!IsSelected(object)) return;
    InvalidateObject(object);
    std::erase(selection_, object);
}

void CNetworkView::RemoveFromSelection(CDrawObj* object) {
    // No repaint is requested here, unlike in Deselect: this only drops the pointer, so that the
    // selection does not keep an object the document has removed.
    std::erase(selection_, object);
}

void CNetworkView::SelectAll() {
    for (const auto& object : doc_.Objects()) Select(object.get(), true);
}

bool CNetworkView::IsBackMostSelected() const {
    const ObjectList& list = doc_.Objects();
    return !selection_.empty() && !list.empty() && ActionView::IsSelected(list.front().get());
}

bool CNetworkView::IsFrontMostSelected() const {
    const ObjectList& list = doc_.Objects();
    return !selection_.empty() && !list.empty() && ActionView::IsSelected(list.back().get());
}

void CNetworkView::SetActive(bool active) {
    if (active == active_) return;
    // The flag is true during the update in both directions, because InvalidateObject adds the
    // handle margin only while the view is active. On deactivation it is lowered afterwards;
    // lowering it first would leave the outer parts of the handles on screen.
    if (active) active_ = true;
    // The handles appear or disappear.
    if (!selection_.empty()) Update(kHintList, nullptr, nullptr);
    active_ = active;
}

void CNetworkView::ZoomAt(QPoint client, bool in, double factor) {
    QPoint logical = client;
    // The tools work in client pixels, but the zoom functions take their fixed argument as a
    // logical point.
    ClientToLogical(&logical, 1);
    if (in)
        ZoomIn(&logical, factor);
    else
        ZoomOut(&logical, factor);
}

void CNetworkView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PrepareLogicalPainter(painter);
    AreaView view;
    view.active = active_;
    // The painter gets its own copy of the selection for this one pass.
    view.selection.assign(selection_.begin(), selection_.end());
    doc_.Draw(painter, logicalResolution.width(), logicalResolution.height(), false, true, false, &view);
}

void CNetworkView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    // A left press takes the keyboard focus even while the view is inactive, though the press then
    // reaches no tool.
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    if (!active_) return;
    // A click ends a run of arrow-key nudges.
    if (CAction* pending = PendingAction();
        pending != nullptr && !pending->IsFinalized() && pending->NameId() == kNameMoveByArrows)
        pending->Finalize();
    CDrawTool* tool = CurrentTool();
    if (tool == nullptr) return;
    if (event->button() == Qt::LeftButton)
        tool->OnLButtonDown(*this, FlagsOf(*event), point);
    else
        tool->OnRButtonDown(*this, FlagsOf(*event), point);
}

void CNetworkView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active_) return;
    if (CDrawTool* tool = CurrentTool())
        tool->OnLButtonUp(*this, FlagsOf(*event), event->position().toPoint());
}

void CNetworkView::mouseMoveEvent(QMouseEvent* event) {
    if (!active_) return;
    if (CDrawTool* tool = CurrentTool())
        tool->OnMouseMove(*this, FlagsOf(*event), event->position().toPoint());
}

void CNetworkView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active_) return;
    if (CDrawTool* tool = CurrentTool())
        tool->OnLButtonDblClk(*this, FlagsOf(*event), event->position().toPoint());
}

void CNetworkView::keyPressEvent(QKeyEvent* event) {
    int key = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            key = kKeyLeft;
            break;
        case Qt::Key_Up:
            key = kKeyUp;
            break;
        case Qt::Key_Right:
            key = kKeyRight;
            break;
        case Qt::Key_Down:
            key = kKeyDown;
            break;
        default:
            break;
    }
    // Arrows go to the tool only when something is selected; otherwise key handling falls through
    // to the base view. The event is accepted even when no tool matches the current shape.
    if (key != 0 && !selection_.empty()) {
        if (CDrawTool* tool = CurrentTool()) tool->OnKeyDown(*this, key);
        event->accept();  // the arrows nudge; they do not also scroll
        return;
    }
    CZoomView::keyPressEvent(event);
}

void CNetworkView::changeEvent(QEvent* event) {
    CZoomView::changeEvent(event);
    // Follows the activation of the whole window, not keyboard focus, so moving the focus to
    // another widget in the same window keeps the handles visible.
    if (event->type() == QEvent::ActivationChange) SetActive(isActiveWindow());
}

}  // namespace brisquel::designer
