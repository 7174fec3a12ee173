#pragma once

#include <optional>
#include <string>

#include <QPoint>
#include <QRect>

#include "designer/editor/view/ActionView.h"

namespace brisquel::designer {

// Mouse flags as the tools read them.
enum ToolFlag : unsigned {
    kFlagLeftButton = 0x01,
    kFlagRightButton = 0x02,
    kFlagShift = 0x04,
    kFlagControl = 0x08,
    kFlagAlt = 0x20,
};

// Arrow keys as the tools read them: left, up, right, down.
enum ToolKey : int { kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40 };

// The cursors the tools show; the handle cursors come from the object.
enum class ToolCursor { Arrow, Cross, Drawing, ZoomIn, ZoomOut, SizeNWSE, SizeNS, SizeNESW, SizeWE, SizeAll };
ToolCursor CursorOfHandle(HandleCursor cursor);

// What the drawing tools need of the editing view beyond what actions need. Points are client
// coordinates (pixels, y down); the view converts them to document units (1/300 inch, y up).
class ToolView : public ActionView {
public:
    virtual LabelPoint ClientToDoc(QPoint client) = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual bool HasCapture() = 0;
    virtual void SetToolCursor(ToolCursor cursor) = 0;
    // The rubber band of a marquee selection in client coordinates; nothing hides it.
    virtual void ShowMarquee(std::optional<QRect> rect) = 0;
    // Selects every object wholly inside the client rectangle (adding to the selection).
    virtual void SelectWithinRect(QRect client, bool add) = 0;
    virtual void Deselect(CDrawObj* object) = 0;
    // The zoom tool's mode: 1 zoom in, 2 zoom out; and a zoom around a client point.
    virtual int ZoomMode() = 0;
    virtual void ZoomAt(QPoint client, bool in, double factor) = 0;
    // The picture tool's file question; nothing when the user cancels.
    virtual std::optional<std::string> ChoosePictureFile() = 0;
    // A message with an OK button (a picture that cannot be placed).
    virtual void ShowMessage(const std::string& text) = 0;
    // The fill commands of the selection tool on one object.
    virtual void ChoosePicture(CDrawObj& object) = 0;
    virtual void EditPattern(CDrawObj& object) = 0;
    virtual void EditGradient(CDrawObj& object) = 0;
    // Logical units per inch of the view's mapping.
    virtual double LogicalPerInch() { return 300.0; }

    // The topmost object of the current area at a document point.
    CDrawObj* ObjectAt(LabelPoint point);
};

}  // namespace brisquel::designer
