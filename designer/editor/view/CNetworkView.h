#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "designer/editor/print/CZoomView.h"
#include "designer/editor/view/CDrawTool.h"
#include "designer/editor/view/FillDialogs.h"
#include "designer/editor/view/PanelSink.h"
#include "designer/editor/view/ToolView.h"
#include "platform/ui/Prompter.h"

class QMenu;
class QRubberBand;

namespace brisquel::designer {

// Command ids of the view's own commands.
enum ViewCommand : int {
    kCommandDelete = 57632,
    kCommandCopy = 57634,
    kCommandCut = 57635,
    kCommandPaste = 57637,
    kCommandClone = 1103,
    kCommandFillImage = 32771,
    kCommandFillPattern = 32772,
    kCommandFillGradient = 32773,
};

// The file types a picture fill and the picture tool offer: those the picture reader decodes
// (no metafiles, which it cannot read).
inline constexpr const char* kPictureFilter =
    "All Image "
    "Types(*.jpg,*.jpeg,*.bmp,*.gif,*.tif,*.tiff,*.exif,*.png)|*.jpg;*.jpeg;*.bmp;*.gif;*.tif;"
    "*.tiff;*.exif;*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp|Graphics "
    "Interchange Format (*.gif)|*.gif|Exchangeable Image File(*.Exif)|*.exif|Tag Image File "
    "Format(*.tif,*.tiff)|*.tif;*.tiff|Portable Network Graphics "
    "(*.PNG)|*.png|All Files (*.*)|*.*|";

// The designer's editing view: shows the current area of the label, keeps the selection,
// hands mouse and arrow keys to the current drawing tool, and serves the clipboard,
// reordering, fill and undo commands. Every change it makes is an undoable action. It takes
// the document's object notifications for its life. User-interface thread only.
class CNetworkView : public CZoomView, public ToolView {
    Q_OBJECT
public:
    CNetworkView(CDrawDoc& doc, ui::Prompter& prompter, QWidget* parent = nullptr);
    ~CNetworkView() override;

    // The line and text panels (null: none yet); the fill sheets (replaceable for tests).
    void SetPanels(PanelSink* panels) { panels_ = panels; }
    void SetFillDialogs(std::unique_ptr<FillDialogs> dialogs) { fillDialogs_ = std::move(dialogs); }

    // ActionView.
    CDrawDoc& Document() override { return doc_; }
    ObjectPtrList& Selection() override { return selection_; }
    void Select(CDrawObj* object, bool add) override;
    void Update(int hint, CDrawObj* object, const ObjectPtrList* list) override;
    void InvalidateAll() override;
    void TakeFocus() override;
    ViewContext Context() override;
    std::optional<std::vector<std::uint8_t>> ClipboardObjects() override;

    // ToolView.
    LabelPoint ClientToDoc(QPoint client) override;
    void CaptureMouse() override { captured_ = true; }
    void ReleaseMouse() override { captured_ = false; }
    bool HasCapture() override { return captured_; }
    void SetToolCursor(ToolCursor cursor) override;
    void ShowMarquee(std::optional<QRect> rect) override;
    void SelectWithinRect(QRect client, bool add) override;
    void Deselect(CDrawObj* object) override;
    int ZoomMode() override { return zoomMode; }
    void ZoomAt(QPoint client, bool in, double factor) override;
    std::optional<std::string> ChoosePictureFile() override;
    void ShowMessage(const std::string& text) override;
    void ChoosePicture(CDrawObj& object) override;
    void EditPattern(CDrawObj& object) override;
    void EditGradient(CDrawObj& object) override;

    // Selection.
    bool IsSelected(const CDrawObj* object) const { return ActionView::IsSelected(object); }
    void RemoveFromSelection(CDrawObj* object);
    void SelectAll();
    bool IsBackMostSelected() const;
    bool IsFrontMostSelected() const;
    // Repaints what the object covers now (its handles too while selected) and what it covered
    // when it was last invalidated.
    void InvalidateObject(CDrawObj* object);
    // The client rectangle a document rectangle covers, normalised.
    QRect DocToClient(const LabelRect& rect) const;

    // Activation: handles show only in the active view.
    void SetActive(bool active);
    bool IsActive() const { return active_; }

    // Commands.
    void OnCommand(int command);
    void OnDelete();
    void OnCopy();
    void OnPaste();
    void OnFillImage();
    void OnFillPattern();
    void OnFillGradient();
    void OnMoveBackward();
    void OnMoveForward();
    void OnMoveToBack();
    void OnMoveToFront();
    // A shape tool (0 to 10, 14), the text tool (11), the selection tool (12).
    void OnToolCommand(int shapeId);
    void OnZoomCommand(bool in);
    void OnZoomToFit();
    void OnGrid();
    void OnUndo();
    void OnRedo();
    // An arrow key (37 to 40) that the main dialog caught before the view.
    void OnDialogKey(int key);
    // The history was cleared (before a save, on new and open): the pending action is gone,
    // and an object being drawn may be too.
    void OnHistoryCleared();

    // The context menu at a client point, with its greying applied (the selection follows the
    // object under the point). Its actions run the view's commands.
    std::unique_ptr<QMenu> BuildContextMenu(QPoint client);

    std::string documentPath;
    // Told after the view has handled a click or a key: the tool may have changed by itself
    // (the picture and drawing tools hand back to the selection tool).
    std::function<void()> afterInput;

protected:
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CDrawTool* CurrentTool() const;
    void ReloadPanels();
    void EndDrawing();
    void RedrawAndEmptySelection();
    // What the object paints, in document units: its extent and, while selected here, its handles.
    LabelRect PaintedArea(const CDrawObj& object) const;

    CDrawDoc& doc_;
    ui::Prompter& prompter_;
    PanelSink* panels_ = nullptr;
    std::unique_ptr<FillDialogs> fillDialogs_;
    ObjectPtrList selection_;
    bool active_ = false;
    bool captured_ = false;
    std::optional<ToolCursor> shownCursor_;
    QRubberBand* marquee_ = nullptr;
    std::unordered_map<const CDrawObj*, LabelRect> shownAreas_;
};

}  // namespace brisquel::designer
