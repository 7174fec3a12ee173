#pragma once

#include <cstdint>
#include <string>

#include <QComboBox>
#include <QIcon>

#include "designer/controls/CToolTipDialog.h"
#include "designer/editor/properties/PanelControls.h"

class QCheckBox;

namespace brisquel::designer {

class CDrawText;
class CNetworkView;

// The text panel's font page: typeface, style and size of the selected text objects. Each
// change edits that one property of the selected texts as one undoable edit and becomes the
// tools' default text font.
class CTextFontPage : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 329;

    // The font list: every family once, each drawn with the font picture before its name, in
    // the order the families come.
    class CFontCombo : public QComboBox {
    public:
        explicit CFontCombo(QWidget* parent = nullptr);
        // Adds the families not yet in the list; gives the number added.
        int AddFamilies(const QStringList& families);

    private:
        QIcon picture_;
    };

    enum class Change { None, Face, Size, Style, Underline, Strikeout };

    CTextFontPage(ui::Prompter& prompter, QWidget* parent = nullptr);

    void SetView(CNetworkView* view, ObjectPtrList* selection);
    void LoadFromObject(const CDrawText& text);
    void LoadDefaults();
    void Apply(Change change);

    // Fills the font list from font families (the page starts with those of the application's
    // font database: the installed fonts and the system's); "No TRUETYPE Fonts found" when
    // there are none.
    void FillFontList(const QStringList& families);

    std::string FaceName() const { return face_; }
    int Size() const { return size_; }
    std::uint32_t Style() const { return style_; }

private:
    void BuildControls();
    void ConnectControls();
    void ShowMembers();
    void OnSizeTyped(const QString& text);
    void ComputeStyle();

    ui::Prompter& prompter_;
    CFontCombo* fontList_ = nullptr;
    QComboBox* styleList_ = nullptr;
    QComboBox* sizeList_ = nullptr;
    QCheckBox* strikeout_ = nullptr;
    QCheckBox* underline_ = nullptr;
    bool loading_ = false;

    bool initialised_ = false;
    ObjectPtrList* selection_ = nullptr;
    CNetworkView* view_ = nullptr;
    std::string face_;
    int size_ = 0;
    std::uint32_t style_ = 0;
};

}  // namespace brisquel::designer
