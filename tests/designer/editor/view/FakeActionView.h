/*
 * Stands in for the editor's window so that actions and tools can run without one. What the code
 * under test reads, such as the clipboard, is set by the test beforehand, and what it asks for,
 * such as redraws or messages, is noted for checking afterwards. The document and the undo manager
 * are real, and the selection holds bare pointers into the document.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "designer/document/DrawRect.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/ToolView.h"

namespace brisquel::designer::test {

// A document with a history and a view that records what it is asked to redraw. Its client
// coordinates are document units with y down (client (x, y) is document (x, -y)).
class FakeActionView : public ToolView {
public:
    struct Redraw {
        int hint;
        LabelRect where;  // the object's position when it was redrawn (hint 1)
    };

    FakeActionView() {
        SetTheUndoManager(&undo);
        doc.OnNewDocument();
        // The selection does not own its objects; without this hook it would keep pointers to
        // objects that left the document.
        doc.onObjectRemoved = [this](CDrawObj* object) { std::erase(selection, object); };
    }
    // The manager is a member, so the global pointer to it is cleared before it is destroyed.
    ~FakeActionView() override { SetTheUndoManager(nullptr); }

    CDrawDoc& Document() override { return doc; }
    ObjectPtrList& Selection() override { return selection; }
    // A null object selects nothing and counts as loading the defaults; with add false the
    // selection is cleared as well. An object already selected is not added twice.
    void Select(CDrawObj* object, bool add) override {
        if (!add) selection.clear();
        if (object == nullptr) {
            ++defaultsLoaded;
        } else if (!IsSelected(object)) {
            selection.push_back(object);
        }
    }
    void Update(int hint, CDrawObj* object, const ObjectPtrList* list) override {
        if (hint == kHintObject && object != nullptr)
            redraws.push_back({hint, object->position});
        else
            redraws.push_back({hint, {}});
        // The list may be the selection itself; erasing from it while walking it would invalidate
        // the loop, so that case is left out.
        if (hint == kHintRemoved && list != nullptr && list != &selection)
            for (CDrawObj* o : *list) std::erase(selection, o);
    }
    void InvalidateAll() override { ++wholeRedraws; }
    void TakeFocus() override { ++focusTaken; }
    ViewContext Context() override { return {}; }
    std::optional<std::vector<std::uint8_t>> ClipboardObjects() override { return clipboard; }

    LabelPoint ClientToDoc(QPoint client) override { return {client.x(), -client.y()}; }
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    bool HasCapture() override { return captured; }
    void SetToolCursor(ToolCursor c) override { cursor = c; }
    void ShowMarquee(std::optional<QRect> rect) override { marquee = rect; }
    void SelectWithinRect(QRect client, bool add) override {
        if (!add) Select(nullptr, false);
        // A top left corner of (10, 20) becomes document (10, -20). QRect's bottomRight is the
        // last pixel inside, one less than left plus width.
        const LabelPoint a = ClientToDoc(client.topLeft()), b = ClientToDoc(client.bottomRight());
        for (const auto& o : doc.Objects())
            if (o->IsInside({a.x, a.y, b.x, b.y})) Select(o.get(), true);
    }
    void Deselect(CDrawObj* object) override { std::erase(selection, object); }
    int ZoomMode() override { return zoomMode; }
    // Zooming out is noted as the reciprocal, so a factor of 1.25 reads 0.8.
    void ZoomAt(QPoint client, bool in, double factor) override {
        zooms.push_back({client, in ? factor : 1 / factor});
    }
    std::optional<std::string> ChoosePictureFile() override { return pictureAnswer; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ChoosePicture(CDrawObj&) override {}
    void EditPattern(CDrawObj&) override {}
    void EditGradient(CDrawObj&) override {}

    // Needs the manager to have a history for doc, as Find's result is dereferenced directly.
    CActionManager& History() { return *undo.Find(&doc); }
    void Undo() { undo.Undo(&doc, 1); }
    void Redo() { undo.Redo(&doc, 1); }

    CDrawObj* AddRect(LabelRect r) { return doc.AddObject(std::make_unique<CDrawRect>(r)); }

    CUndoManager undo;
    CDrawDoc doc;
    ObjectPtrList selection;
    std::vector<Redraw> redraws;
    std::optional<std::vector<std::uint8_t>> clipboard;
    int wholeRedraws = 0;
    bool captured = false;
    ToolCursor cursor = ToolCursor::Arrow;
    std::optional<QRect> marquee;
    int zoomMode = 0;
    struct Zoom {
        QPoint at;
        double factor;
    };
    std::vector<Zoom> zooms;
    std::optional<std::string> pictureAnswer;
    std::vector<std::string> messages;
    int focusTaken = 0;
    int defaultsLoaded = 0;
};

}  // namespace brisquel::designer::test
