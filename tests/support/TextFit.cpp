/*
 * Measures, with each widget's own style and font, how much room a text needs and reports every
 * one that has less. ClippedTexts walks the root and all its descendants and hands one vector to
 * the checks, which only append to it. Combo boxes and headers compare a needed width with the
 * present one, while labels and group box titles are compared as rectangles among siblings. The
 * sizes are those of the current layout, so the widgets must be shown and laid out before the
 * call.
 */
#include "tests/support/TextFit.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>

namespace brisquel::test {
namespace {

// Starts from the class name, so that a widget without an object name can still be found by its
// text and its parent's class, as in: QLabel 'size' "Width" in QGroupBox.
std::string Name(const QWidget& widget) {
    std::string name = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) name += " '" + widget.objectName().toStdString() + "'";
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        name += " \"" + label->text().toStdString() + '"';
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        name += " \"" + group->title().toStdString() + '"';
    if (const QWidget* parent = widget.parentWidget())
        name += " in " + std::string(parent->metaObject()->className());
    return name;
}

std::string Quoted(const QString& text) {
    return '"' + text.toStdString() + '"';
}

// As the combo box sizes itself to its contents: the text, the icon with its gap, then the
// style's frame, margins and arrow.
int ComboWidthFor(const QComboBox& combo, int index) {
    QStyleOptionComboBox option;
    // initFrom fills in only what all widgets share, such as state, palette and font metrics. What
    // the style reads for a combo box in particular has to be set by hand.
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.currentText = combo.itemText(index);
    option.currentIcon = combo.itemIcon(index);
    option.iconSize = combo.iconSize();
    // A trailing blank shows nothing: measured as the combo box measures its items, without it.
    QString shown = option.currentText;
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    int width = combo.fontMetrics().horizontalAdvance(shown);
    // With a 16 px wide icon, a text of 60 px asks for 80 px before the style adds its own parts.
    if (!option.currentIcon.isNull()) width += combo.iconSize().width() + 4;
    const QSize contents(width, combo.fontMetrics().height());
    return combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &combo).width();
}

void CheckCombo(const QComboBox& combo, std::vector<std::string>& clipped) {
    for (int index = 0; index < combo.count(); ++index) {
        const int needed = ComboWidthFor(combo, index);
        // Each item counts, not just the current one, since another may be chosen later. An item
        // that needs exactly the present width fits.
        if (needed > combo.width())
            clipped.push_back(Name(combo) + ": item " + Quoted(combo.itemText(index)) + " needs " +
                              std::to_string(needed) + " px, has " + std::to_string(combo.width()));
    }
}

void CheckHeader(const QHeaderView& header, std::vector<std::string>& clipped) {
    // Without a model there are no captions, and the headerData call below would go through a null
    // pointer.
    if (header.isHidden() || header.model() == nullptr) return;
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || header.sectionSize(section) == 0) continue;
        QStyleOptionHeader option;
        option.initFrom(&header);
        option.section = section;
        option.text = header.model()->headerData(section, header.orientation()).toString();
        if (option.text.isEmpty()) continue;
        option.orientation = header.orientation();
        // The arrow takes room beside the caption, so the option has to say that there is one.
        // SortDown is set whichever way the header sorts.
        if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const QSize contents(header.fontMetrics().horizontalAdvance(option.text),
                             header.fontMetrics().height());
        // A header that draws its captions itself tells its own need.
        const int needed = std::max(
            header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, contents, &header).width(),
            header.sectionSizeHint(section));
        if (needed > header.sectionSize(section))
            clipped.push_back(Name(header) + ": column " + Quoted(option.text) + " needs " +
                              std::to_string(needed) + " px, has " +
                              std::to_string(header.sectionSize(section)));
    }
}

// Where a group box draws its title, in its parent's coordinates.
QRect TitleRect(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect local =
        group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    // The style answers in the group box's own coordinates. For a box at (10, 40), a title at (8,
    // 0) becomes (18, 40), which can be compared with the labels beside the box.
    return local.translated(group.pos());
}

// A label's text as drawn: its width at the label's alignment, within the label.
QRect TextRect(const QLabel& label) {
    const QRect inside = label.contentsRect();
    // TextShowMnemonic keeps the ampersand that marks a shortcut key from being measured as a
    // character.
    const QRect text = label.fontMetrics().boundingRect(
        inside, static_cast<int>(label.alignment()) | Qt::TextShowMnemonic, label.text());
    // The bounding rectangle may be larger than the label. The part outside is not drawn, so it
    // must not count as running into a neighbour.
    return text.intersected(inside).translated(label.pos());
}

// Two texts closer than this read as one.
constexpr int kTextGap = 4;

void CheckLabels(const QWidget& parent, std::vector<std::string>& clipped) {
    std::vector<std::pair<const QWidget*, QRect>> texts;
    // Only direct children are collected, because their rectangles share this parent's
    // coordinates. Deeper ones get their turn when ClippedTexts passes their own parent.
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget == nullptr || !widget->isVisible()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && !label->text().isEmpty() && label->pixmap().isNull())
            texts.emplace_back(label, TextRect(*label));
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget);
                 group && !group->title().isEmpty())
            texts.emplace_back(group, TitleRect(*group));
    }
    // The inner loop starts after the outer one, so a pair is reported once. The first text is
    // widened sideways only: if its last pixel column is 100 it reaches to 104, so a neighbour
    // starting at 104 is reported and one starting at 105 is not. Lines stacked closely are no
    // collision.
    for (std::size_t first = 0; first < texts.size(); ++first)
        for (std::size_t second = first + 1; second < texts.size(); ++second)
            if (texts[first].second.adjusted(-kTextGap, 0, kTextGap, 0).intersects(texts[second].second))
                clipped.push_back(Name(*texts[first].first) + " runs into " + Name(*texts[second].first));
}

}  // namespace

std::vector<std::string> ClippedTexts(const QWidget& root,
                                      const std::function<bool(const QWidget&)>& exempt) {
    std::vector<std::string> clipped;
    QList<const QWidget*> widgets{&root};
    // findChildren goes down through all levels but leaves out the root itself, which is why the
    // list starts with it.
    for (const QWidget* child : root.findChildren<const QWidget*>()) widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        // An empty `exempt`, the default, must be tested first, since calling an empty
        // std::function throws.
        if (!widget->isVisible() || (exempt && exempt(*widget))) continue;
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) CheckCombo(*combo, clipped);
        if (const auto* header = qobject_cast<const QHeaderView*>(widget)) CheckHeader(*header, clipped);
        CheckLabels(*widget, clipped);
    }
    return clipped;
}

}  // namespace brisquel::test
