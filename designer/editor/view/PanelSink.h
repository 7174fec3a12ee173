#pragma once

namespace brisquel::designer {

class CDrawObj;
class CDrawText;

// The side panels as the editing view drives them: the line panel shows the tools' defaults
// for a shape (the shape id; 0x100 set for the aspect-locked ellipse, arc and halo) or a
// selected rectangle- or polygon-family object, the text pages the text defaults or a
// selected text. The property panels implement it.
class PanelSink {
public:
    virtual ~PanelSink() = default;
    virtual void LoadLineDefaults(int shapeValue) = 0;
    virtual void LoadLineFromObject(CDrawObj& object) = 0;
    virtual void LoadTextDefaults() = 0;
    virtual void LoadTextFromObject(CDrawText& text) = 0;
};

}  // namespace brisquel::designer
