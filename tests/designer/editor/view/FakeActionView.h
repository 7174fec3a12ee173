#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "designer/document/DrawRect.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/ActionView.h"

namespace brisquel::designer::test {

// A document with a history and a view that records what it is asked to redraw.
class FakeActionView : public ActionView {
public:
    struct Redraw {
        int hint;
        LabelRect where;  // the object's position when it was redrawn (hint 1)
    };

    FakeActionView() {
        SetTheUndoManager(&undo);
        doc.OnNewDocument();
        doc.onObjectRemoved = [this](CDrawObj* object) { std::erase(selection, object); };
    }
    ~FakeActionView() override { SetTheUndoManager(nullptr); }

    CDrawDoc& Document() override { return doc; }
    ObjectPtrList& Selection() override { return selection; }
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
        if (hint == kHintRemoved && list != nullptr && list != &selection)
            for (CDrawObj* o : *list) std::erase(selection, o);
    }
    void InvalidateAll() override { ++wholeRedraws; }
    void TakeFocus() override { ++focusTaken; }
    ViewContext Context() override { return {}; }
    std::optional<std::vector<std::uint8_t>> ClipboardObjects() override { return clipboard; }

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
    int focusTaken = 0;
    int defaultsLoaded = 0;
};

}  // namespace brisquel::designer::test
