/*
 * Keeps the typeface, size and style of text in face_, size_ and style_, and moves them between
 * the controls, the selected texts and the tools' defaults. Loading sets these members first and
 * ShowMembers then shows them, with loading_ holding back Apply. A user's choice updates the
 * member concerned, and Apply writes that one property to the selected texts and all three members
 * to the defaults. Change::None skips the objects and only stores the defaults.
 */
#include "designer/editor/properties/CTextFontPage.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "designer/document/DrawText.h"
#include "designer/editor/properties/PropertyMappings.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawDefaults.h"

namespace brisquel::designer {
namespace {

// The picture before each font name: a scalable-font mark, 12 pixels wide.
QIcon FontPicture() {
    QPixmap pixmap(12, 12);
    // A new QPixmap starts with undefined contents, so it is cleared before the letter is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pixmap);
}

// Selects the entry whose text is exactly `text`; with none, clears the selection and keeps
// the text in the edit field.
void SelectExact(QComboBox* list, const QString& text) {
    const int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        if (list->currentIndex() != index) list->setCurrentIndex(index);
        return;
    }
    // Clearing the selection also empties the edit field, so the text has to be put back after it,
    // not before.
    list->setCurrentIndex(-1);
    list->setEditText(text);
}

}  // namespace

CTextFontPage::CFontCombo::CFontCombo(QWidget* parent) : QComboBox(parent), picture_(FontPicture()) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setIconSize(QSize(12, 12));
}

// The list is searched again for each name, so repeats within the given families are dropped as
// well. The match is case-sensitive: Arial, Arial, arial added to an empty list gives two entries
// and returns 2.
int CTextFontPage::CFontCombo::AddFamilies(const QStringList& families) {
    int added = 0;
    for (const QString& family : families) {
        if (findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) continue;
        addItem(picture_, family);
        ++added;
    }
    return added;
}

// The first entries are selected for display only; face_, size_ and style_ stay empty or zero
// until LoadDefaults or LoadFromObject runs. One of these must come before the first change, since
// Apply stores all three members as defaults.
CTextFontPage::CTextFontPage(ui::Prompter& prompter, QWidget* parent)
    : CToolTipDialog(parent), prompter_(prompter) {
    setWindowFlags(Qt::Widget);
    BuildControls();
    OnInitDialog();
    loading_ = true;
    FillFontList(QFontDatabase::families());
    fontList_->setCurrentIndex(fontList_->count() > 0 ? 0 : -1);
    sizeList_->setCurrentIndex(0);
    styleList_->setCurrentIndex(0);
    loading_ = false;
    ConnectControls();
    initialised_ = true;
}

void CTextFontPage::BuildControls() {
    setFixedSize(184, 200);
    MakeGroup(this, "Font", QRect(2, 2, 180, 194));
    fontList_ = MakeControl<CFontCombo>(this, 1009, QRect(8, 22, 168, 24));
    MakeLabel(this, "Style", QRect(8, 52, 80, 20));
    styleList_ = MakeControl<QComboBox>(this, 1011, QRect(8, 72, 100, 24));
    styleList_->setEditable(true);
    styleList_->setInsertPolicy(QComboBox::NoInsert);
    // The order is part of the style encoding: ComputeStyle uses the index as the low two bits, so
    // Bold is 1, Italic is 2 and Bold Italic is their sum, 3.
    styleList_->addItems({"Regular", "Bold", "Italic", "Bold Italic"});
    MakeLabel(this, "Size", QRect(114, 52, 60, 20));
    sizeList_ = MakeControl<QComboBox>(this, 1014, QRect(114, 72, 62, 24));
    sizeList_->setEditable(true);
    sizeList_->setInsertPolicy(QComboBox::NoInsert);
    for (const int size : FontSizes()) sizeList_->addItem(QString::asprintf("%d", size), size);
    strikeout_ = MakeControl<QCheckBox>(this, 1002, QRect(8, 104, 160, 22));
    strikeout_->setText("Stri&keout");
    underline_ = MakeControl<QCheckBox>(this, 1004, QRect(8, 130, 160, 22));
    underline_->setText("&Underline");
}

void CTextFontPage::FillFontList(const QStringList& families) {
    if (families.isEmpty()) {
        prompter_.Ok("No TRUETYPE Fonts found", "", ui::PromptIcon::Warning);
        return;
    }
    fontList_->AddFamilies(families);
}

void CTextFontPage::ConnectControls() {
    connect(fontList_, &QComboBox::activated, this, [this](int index) {
        face_ = fontList_->itemText(index).toStdString();
        Apply(Change::Face);
    });
    // Typing a name selects the entry it matches; the face follows the list's choices only.
    connect(fontList_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int index = fontList_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index != fontList_->currentIndex()) {
            loading_ = true;
            fontList_->setCurrentIndex(index);
            loading_ = false;
        }
        Apply(Change::None);
    });
    connect(styleList_, &QComboBox::activated, this, [this] { Apply(Change::Style); });
    // Typing a style name only moves the list. Apply with None does not call ComputeStyle, so
    // style_ keeps its value until a style is chosen or a check box clicked.
    connect(styleList_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int index = styleList_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index != styleList_->currentIndex()) styleList_->setCurrentIndex(index);
        Apply(Change::None);
    });
    connect(sizeList_, &QComboBox::activated, this, [this](int index) {
        const QString text = sizeList_->itemText(index);
        if (!text.isEmpty()) size_ = text.toInt();
        Apply(Change::Size);
    });
    connect(sizeList_->lineEdit(), &QLineEdit::textEdited, this, &CTextFontPage::OnSizeTyped);
    connect(strikeout_, &QCheckBox::clicked, this, [this] { Apply(Change::Strikeout); });
    connect(underline_, &QCheckBox::clicked, this, [this] { Apply(Change::Underline); });
}

// SelectExact may rewrite the edit field, which moves the cursor to the end, so the position is
// saved and restored; otherwise typing in the middle of a number would jump. loading_ must be
// false again before the Apply at the end, or the new size would be ignored.
void CTextFontPage::OnSizeTyped(const QString& text) {
    const int cursor = sizeList_->lineEdit()->cursorPosition();
    loading_ = true;
    SelectExact(sizeList_, text);
    sizeList_->lineEdit()->setCursorPosition(cursor);
    loading_ = false;
    if (text.isEmpty()) return;
    bool ok = false;
    const int size = text.toInt(&ok);
    // A size no text can take is not applied; the field keeps what was typed.
    if (!ok || size < CDrawText::kMinFontSize || size > CDrawText::kMaxFontSize) return;
    size_ = size;
    Apply(Change::Size);
}

void CTextFontPage::SetView(CNetworkView* view, ObjectPtrList* selection) {
    view_ = view;
    selection_ = selection;
}

void CTextFontPage::ShowMembers() {
    loading_ = true;
    SelectExact(fontList_, QString::fromStdString(face_));
    SelectExact(sizeList_, QString::asprintf("%u", static_cast<unsigned>(size_)));
    underline_->setChecked((style_ & kStyleUnderline) != 0);
    strikeout_->setChecked((style_ & kStyleStrikeout) != 0);
    // Masks out underline and strikeout, which have their own boxes, and keeps the low two bits as
    // a list index from 0 to 3.
    styleList_->setCurrentIndex(static_cast<int>(style_ & ~(kStyleUnderline | kStyleStrikeout) & 3));
    loading_ = false;
}

void CTextFontPage::LoadFromObject(const CDrawText& text) {
    face_ = text.fontName;
    size_ = text.fontSize;
    style_ = text.fontStyle;
    ShowMembers();
    // Makes the object's font the tools' default without editing the selection. ShowMembers has
    // already cleared loading_, so this call is not held back.
    Apply(Change::None);
}

void CTextFontPage::LoadDefaults() {
    const DrawDefaults& d = TheDrawDefaults();
    face_ = d.fontName;
    size_ = d.fontSize;
    style_ = d.fontStyle;
    ShowMembers();
}

// Rebuilds style_ from the controls alone, so other bits loaded from an object are dropped here; a
// list without a selection counts as Regular.
void CTextFontPage::ComputeStyle() {
    style_ = static_cast<std::uint32_t>(std::max(0, styleList_->currentIndex())) |
             (underline_->isChecked() ? kStyleUnderline : 0) |
             (strikeout_->isChecked() ? kStyleStrikeout : 0);
}

// The caller must have set face_ or size_ before a Face or Size change; only the style is read
// from the controls here.
void CTextFontPage::Apply(Change change) {
    if (!initialised_ || loading_) return;
    if (change == Change::Style || change == Change::Underline || change == Change::Strikeout) ComputeStyle();
    if (change != Change::None && view_ != nullptr && selection_ != nullptr && !selection_->empty()) {
        EditSelection(*view_, *selection_, [this, change](CDrawObj& object) {
            auto* text = dynamic_cast<CDrawText*>(&object);
            if (text == nullptr) return;  // cloned into the step, left alone
            std::string face = text->fontName;
            std::int32_t size = text->fontSize;
            std::uint32_t style = text->fontStyle;
            switch (change) {
                case Change::Face:
                    face = face_;
                    break;
                case Change::Size:
                    size = size_;
                    break;
                case Change::Style:
                    // Replaces just the two weight and slant bits. Choosing Bold for an underlined
                    // Italic text turns 2 into 1 in those bits and leaves the underline on, and
                    // the two cases below spare the other bits in the same way.
                    style = (style & ~3u) | (style_ & 3u);
                    break;
                case Change::Underline:
                    style = (style & ~kStyleUnderline) | (style_ & kStyleUnderline);
                    break;
                case Change::Strikeout:
                    style = (style & ~kStyleStrikeout) | (style_ & kStyleStrikeout);
                    break;
                case Change::None:
                    break;
            }
            text->SetFont(std::move(face), size, style);
        });
    }
    DrawDefaults& d = TheDrawDefaults();
    d.fontName = face_;
    d.fontSize = size_;
    d.fontStyle = style_;
}

}  // namespace brisquel::designer
