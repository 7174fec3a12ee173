/*
 * Carries out the editor view's commands on the selection: clipboard, delete, fills, drawing
 * order, tools, zoom, undo and the context menu. Edits to objects run as actions so they can be
 * undone. The fill commands share one path: ask the user, begin an action, change the objects,
 * invalidate, commit. The ordering commands act on the first selected object alone. Undo, redo, a
 * tool change and a cleared history first end a polygon still being drawn.
 */
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include "designer/controls/PictureFolders.h"
#include "designer/document/DrawPoly.h"
#include "designer/document/DrawText.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/LabelClipboard.h"
#include "designer/editor/view/ObjectActions.h"
#include "designer/editor/view/OrderActions.h"
#include "designer/editor/view/PropertyActions.h"

namespace brisquel::designer {
namespace {

constexpr const char* kCannotMoveBackward = "Cannot move backward, because it is already the last one!";
constexpr const char* kCannotMoveForward = "Cannot move forward, because it is already the first one!";
constexpr const char* kCaption = "Glimmerpad";

ui::FileRequest PictureRequest(const char* defaultExtension, int startupView) {
    ui::FileRequest request;
    request.folder = PictureStartFolder("Clip Art").string();
    request.defaultExtension = defaultExtension;
    request.filter = kPictureFilter;
    request.startupView = startupView;
    return request;
}

}  // namespace

void CNetworkView::OnCommand(int command) {
    switch (command) {
        case kCommandDelete:
            OnDelete();
            break;
        case kCommandCopy:
            OnCopy();
            break;
        case kCommandCut:
            // Copy comes first because it encodes the objects in selection_, which the delete then
            // takes out of the document.
            OnCopy();
            OnDelete();
            break;
        case kCommandPaste:
            OnPaste();
            break;
        case kCommandClone:
            // Clone goes through the clipboard and so replaces what was there. The copy sets
            // pasteCount back to 0, so the clone lands 10 units from the original.
            OnCopy();
            OnPaste();
            break;
        case kCommandFillImage:
            OnFillImage();
            break;
        case kCommandFillPattern:
            OnFillPattern();
            break;
        case kCommandFillGradient:
            OnFillGradient();
            break;
        default:
            break;
    }
}

// With one polygon-family object selected and a point picked in it (selectedPoint is not -1), only
// that point goes. Otherwise the selected objects are deleted.
void CNetworkView::OnDelete() {
    Update(kHintRemoved, nullptr, &selection_);
    Update(kHintList, nullptr, nullptr);
    if (selection_.size() == 1) {
        auto* poly = dynamic_cast<CDrawPoly*>(selection_.front());
        if (poly != nullptr && poly->selectedPoint != -1) {
            // Removing a point is an edit like any other: undoable, and the label is modified.
            auto action = BeginAction<CEditMultiAction>(*this, selection_);
            // The number of points before and after tells whether RemovePoint took one out.
            const std::size_t before = poly->points.size();
            const ViewContext context = Context();
            poly->RemovePoint(&context);
            // A shape at its minimum keeps its points: then nothing is recorded.
            if (poly->points.size() != before) CommitAction(*this, std::move(action));
            // Returns even when no point was removed, so a shape at its minimum is not deleted
            // whole instead.
            return;
        }
    }
    if (!selection_.empty()) CreateAction<CDeleteAction>(*this, selection_);
}

void CNetworkView::OnCopy() {
    const std::vector<std::uint8_t> bytes = EncodeClipboardObjects(selection_);
    // A fresh copy starts the paste offsets again: the next paste shifts by 10 units, the one
    // after by 20.
    pasteCount = 0;
    auto data = std::make_unique<QMimeData>();
    data->setData(kLabelClipboardMime, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data.release());  // the clipboard takes it
}

void CNetworkView::OnPaste() {
    CreateAction<CPasteAction>(*this);
}

void CNetworkView::ChoosePicture(CDrawObj& object) {
    const auto path = prompter_.OpenFile(PictureRequest(".jpg", 3));
    // Cancel leaves before an action exists, so it adds no undo step.
    if (!path) return;
    // The action is begun before the fill changes and committed after it; keep the change between
    // the two calls.
    auto action = BeginAction<CEditMultiAction>(*this, ObjectPtrList{&object});
    object.SetPictureFill(*path);
    InvalidateObject(&object);
    CommitAction(*this, std::move(action));
}

void CNetworkView::EditPattern(CDrawObj& object) {
    // The fields follow the order of PatternChoice: foreground, background, hatch, kind.
    PatternChoice choice{object.fillColour, object.fillColour2, object.hatchStyle,
                         static_cast<int>(object.fillKind)};
    if (!fillDialogs_->EditPattern(choice)) return;
    auto action = BeginAction<CEditMultiAction>(*this, ObjectPtrList{&object});
    // SetPatternFill takes the background colour first, the reverse of the order in PatternChoice.
    // The kind in the choice is not passed on.
    object.SetPatternFill(choice.colour2, choice.colour, choice.hatch);
    InvalidateObject(&object);
    CommitAction(*this, std::move(action));
}

void CNetworkView::EditGradient(CDrawObj& object) {
    // The dialog works on this choice, not on the object, so nothing changes until OK.
    GradientChoice choice = object.GetGradientChoice();
    if (!fillDialogs_->EditGradient(choice)) return;
    auto action = BeginAction<CEditMultiAction>(*this, ObjectPtrList{&object});
    object.SetGradientFill(choice);
    InvalidateObject(&object);
    CommitAction(*this, std::move(action));
}

std::optional<std::string> CNetworkView::ChoosePictureFile() {
    return prompter_.OpenFile(PictureRequest(".gif", 3));
}

void CNetworkView::ShowMessage(const std::string& text) {
    prompter_.Ok(text, "Glimmerpad");
}

void CNetworkView::OnFillImage() {
    if (selection_.size() == 1) {
        ChoosePicture(*selection_.front());
        return;
    }
    // Several objects share one question and one action, so a single undo takes the picture off
    // all of them.
    const auto path = prompter_.OpenFile(PictureRequest(".jpg", 2));
    if (!path) return;
    auto action = BeginAction<CEditMultiAction>(*this, selection_);
    for (CDrawObj* object : selection_) object->SetPictureFill(*path);
    InvalidateAll();
    CommitAction(*this, std::move(action));
}

void CNetworkView::OnFillPattern() {
    if (selection_.empty()) return;
    if (selection_.size() == 1) {
        EditPattern(*selection_.front());
        return;
    }
    // The dialog opens with the values of the first selected object, and on OK its result goes to
    // the whole selection, replacing fills that differed.
    const CDrawObj& first = *selection_.front();
    PatternChoice choice{first.fillColour, first.fillColour2, first.hatchStyle,
                         static_cast<int>(first.fillKind)};
    if (!fillDialogs_->EditPattern(choice)) return;
    auto action = BeginAction<CEditMultiAction>(*this, selection_);
    for (CDrawObj* object : selection_) object->SetPatternFill(choice.colour2, choice.colour, choice.hatch);
    InvalidateAll();
    CommitAction(*this, std::move(action));
}

void CNetworkView::OnFillGradient() {
    if (selection_.empty()) return;
    if (selection_.size() == 1) {
        EditGradient(*selection_.front());
        return;
    }
    // As with patterns, the first object supplies the starting values and the result is set on
    // each selected object.
    GradientChoice choice = selection_.front()->GetGradientChoice();
    if (!fillDialogs_->EditGradient(choice)) return;
    auto action = BeginAction<CEditMultiAction>(*this, selection_);
    for (CDrawObj* object : selection_) object->SetGradientFill(choice);
    InvalidateAll();
    CommitAction(*this, std::move(action));
}

// Does nothing when the object is already at the back, where OnMoveToBack shows a message instead.
void CNetworkView::OnMoveBackward() {
    if (selection_.empty() || IsBackMostSelected()) return;
    CreateAction<CMoveOneStepAction>(*this, false, selection_.front());
}

void CNetworkView::OnMoveForward() {
    if (selection_.empty() || IsFrontMostSelected()) return;
    CreateAction<CMoveOneStepAction>(*this, true, selection_.front());
}

void CNetworkView::OnMoveToBack() {
    if (selection_.empty()) return;
    if (IsBackMostSelected()) {
        prompter_.Ok(kCannotMoveBackward, kCaption);
        return;
    }
    CDrawObj* first = selection_.front();
    // The neighbour is looked up here, before the action is made and while the object is still at
    // its old place.
    CreateAction<CMoveStepsAction>(*this, false, doc_.GetNextObject(first), first);
}

void CNetworkView::OnMoveToFront() {
    if (selection_.empty()) return;
    // Checked before any action is made, so a refused move leaves no undo step.
    if (IsFrontMostSelected()) {
        prompter_.Ok(kCannotMoveForward, kCaption);
        return;
    }
    CDrawObj* first = selection_.front();
    CreateAction<CMoveStepsAction>(*this, true, doc_.GetNextObject(first), first);
}

void CNetworkView::RedrawAndEmptySelection() {
    // Runs while selection_ still holds the objects that are about to be dropped.
    Update(kHintList, nullptr, nullptr);
    selection_.clear();
}

void CNetworkView::EndDrawing() {
    // A polygon-family object being drawn is finished as it stands, before anything (an undo)
    // can take it out of the document under the tool.
    for (int id : {kShapePolygon, kShapeCurve, kShapeClosedCurve, kShapePolyline}) {
        // The tools are looked up by shape id rather than through the current tool. A tool that is
        // not drawing is left alone.
        CDrawTool* tool = CDrawTool::FindTool(id);
        if (tool != nullptr && tool->IsDrawing()) {
            captured_ = false;
            tool->OnCancel(*this);
        }
    }
}

void CNetworkView::OnDialogKey(int key) {
    if (selection_.empty()) return;
    if (CDrawTool* tool = CurrentTool()) tool->OnDialogKey(*this, key);
}

// The held action is forgotten rather than recorded as in OnUndo, since the history it would join
// has been cleared.
void CNetworkView::OnHistoryCleared() {
    EndDrawing();
    ForgetPendingAction();
}

void CNetworkView::OnToolCommand(int shapeId) {
    // The unfinished shape is ended while its own tool is still current; currentShape changes only
    // at the end.
    EndDrawing();
    RedrawAndEmptySelection();
    if (shapeId == kShapeText) {
        if (panels_ != nullptr) panels_->LoadTextDefaults();
    } else if (shapeId != kShapeSelection && panels_ != nullptr) {
        // The panels get the shape id, with two exceptions: ellipse, arc and halo also carry the
        // 0x100 bit, and the picture, shape 14, is passed as 0.
        int value = shapeId;
        if (shapeId == kShapeEllipse || shapeId == kShapeArc || shapeId == kShapeHalo) value |= 0x100;
        if (shapeId == kShapePicture) value = 0;
        panels_->LoadLineDefaults(value);
    }
    TheToolState().currentShape = shapeId;
}

void CNetworkView::OnZoomCommand(bool in) {
    TheToolState().currentShape = kShapeZoom;
    // Mode 1 zooms in, mode 2 zooms out.
    SetZoomMode(in ? 1 : 2);
    shownCursor_.reset();  // the zoom view has set a cursor of its own
}

void CNetworkView::OnZoomToFit() {
    ZoomToFit();
}

void CNetworkView::OnGrid() {
    // Switched directly on the document without an action, so undo does not bring the grid back.
    doc_.gridShown = !doc_.gridShown;
    InvalidateAll();
}

// The panels follow the first selected object: a text fills the text panel, anything else the line
// panel. With nothing selected they keep what they show.
void CNetworkView::ReloadPanels() {
    if (selection_.empty() || panels_ == nullptr) return;
    if (auto* text = dynamic_cast<CDrawText*>(selection_.front()))
        panels_->LoadTextFromObject(*text);
    else
        panels_->LoadLineFromObject(*selection_.front());
}

void CNetworkView::OnUndo() {
    EndDrawing();
    // A held drag move is recorded first, so the undo takes back what the user last did.
    FinalizePendingAction();
    CUndoManager* undo = TheUndoManager();
    // Asked only after the held action is recorded; asked earlier, a move that is the only step so
    // far would not be counted.
    if (undo != nullptr && undo->CanUndo(&doc_, 1)) undo->Undo(&doc_, 1);
    // The step may have changed the object whose values the panels show.
    ReloadPanels();
}

void CNetworkView::OnRedo() {
    EndDrawing();
    // Recorded first, as in OnUndo, so the undo manager sees the history complete before it is
    // asked about a redo.
    FinalizePendingAction();
    CUndoManager* undo = TheUndoManager();
    if (undo != nullptr && undo->CanRedo(&doc_, 1)) undo->Redo(&doc_, 1);
    ReloadPanels();
}

// A click on an unselected object selects it alone, so the commands act on what was clicked. A
// click on an object already selected keeps the whole selection, and a click on empty space leaves
// it as it is.
std::unique_ptr<QMenu> CNetworkView::BuildContextMenu(QPoint client) {
    CDrawObj* object = ObjectAt(ClientToDoc(client));
    if (object != nullptr && !IsSelected(object)) {
        Select(object, false);
        viewport()->update();
    }
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [&](const char* text, int command) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        // The inner lambda runs long after add has returned, so it must capture command by value.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        return action;
    };
    // Qt shows the text after the tab in the shortcut column; it does not bind the key.
    QAction* cut = add("Cu&t\tCtrl+T", kCommandCut);
    QAction* copy = add("&Copy\tCtrl+C", kCommandCopy);
    QAction* paste = add("&Paste", kCommandPaste);
    QAction* remove = add("&Delete\tDel", kCommandDelete);
    QAction* image = add("Select Fill &Image", kCommandFillImage);
    QAction* pattern = add("Select Fill P&attern", kCommandFillPattern);
    QAction* gradient = add("Select Fill &Gradient", kCommandFillGradient);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Paste is greyed out when the clipboard holds only other formats, such as plain text.
    if (data != nullptr && !data->hasFormat(kLabelClipboardMime)) paste->setEnabled(false);
    // With no object under the click only Paste can stay enabled.
    if (object == nullptr) {
        for (QAction* action : {cut, copy, remove, image, pattern, gradient}) action->setEnabled(false);
    } else if (dynamic_cast<CDrawText*>(object) != nullptr) {
        // A text object gets no fill commands. The clicked object decides this, not the rest of
        // the selection.
        for (QAction* action : {image, pattern, gradient}) action->setEnabled(false);
    }
    return menu;
}

void CNetworkView::contextMenuEvent(QContextMenuEvent* event) {
    // BuildContextMenu needs viewport coordinates because it passes them to ClientToDoc.
    const QPoint client = viewport()->mapFromGlobal(event->globalPos());
    std::unique_ptr<QMenu> menu = BuildContextMenu(client);
    // Blocks until the menu closes, so the menu outlives the choice made in it.
    menu->exec(event->globalPos());
}

}  // namespace brisquel::designer
