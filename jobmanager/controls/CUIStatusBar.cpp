/*
 * Shows a row of panes by pairing each CStatusBarPane with a small widget that keeps the pane's
 * text and paints through the bar. AddPane creates both halves, and a repaint runs from the
 * widget's paintEvent to DrawPane, which looks the pane object up again by id. The archive carries
 * the pane objects but not the texts, and Load rebuilds both lists through AddPane, so reloaded
 * panes start with empty text.
 */
#include "jobmanager/controls/CUIStatusBar.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QStyle>

namespace brisquel::controls {

class CUIStatusBar::PaneWidget : public QWidget {
public:
    PaneWidget(CUIStatusBar* bar, std::uint32_t id, int width) : QWidget(bar), id_(id), bar_(bar) {
        setMinimumWidth(width);
    }
    std::uint32_t id_;
    QString text_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        bar_->DrawPane(painter, rect(), id_, text_);
    }

private:
    CUIStatusBar* bar_;
};

CUIStatusBar::CUIStatusBar(QWidget* parent) : QStatusBar(parent) {}

CUIStatusBar::~CUIStatusBar() = default;

// The returned reference survives later AddPane calls, since the vector holds pointers, but ends
// when Load replaces the panes.
CStatusBarPane& CUIStatusBar::AddPane(std::uint32_t id, std::uint32_t style, int width) {
    auto pane = std::make_unique<CStatusBarPane>();
    pane->id = id;
    pane->style = style;
    pane->width = width;
    panes_.push_back(std::move(pane));
    // The bar is the widget's Qt parent and owns it; widgets_ only points to it.
    auto* widget = new PaneWidget(this, id, width);
    widgets_.push_back(widget);
    addPermanentWidget(widget);
    return *panes_.back();
}

CStatusBarPane* CUIStatusBar::FindPane(std::uint32_t id) const {
    // With panes 7 and 9, id 0 finds pane 7; on an empty bar the search simply finds nothing.
    if (id == 0 && !panes_.empty()) id = panes_.front()->id;
    for (const auto& pane : panes_)
        if (pane->id == id) return pane.get();
    return nullptr;
}

// Ids are compared as given, without FindPane's reading of 0; an id that no widget has changes
// nothing.
void CUIStatusBar::SetPaneText(std::uint32_t id, const QString& text) {
    for (PaneWidget* widget : widgets_)
        if (widget->id_ == id) {
            widget->text_ = text;
            widget->update();
        }
}

QString CUIStatusBar::PaneText(std::uint32_t id) const {
    for (const PaneWidget* widget : widgets_)
        if (widget->id_ == id) return widget->text_;
    return {};
}

void CUIStatusBar::DrawPane(QPainter& painter, const QRect& rect, std::uint32_t id,
                            const QString& text) const {
    const CStatusBarPane* pane = FindPane(id);
    if (!pane) return;
    painter.fillRect(rect, palette().color(QPalette::Button));
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    int left = rect.left();
    for (int image : pane->images) {
        // An index outside the image list paints nothing but still takes its step, so the text
        // start depends on the icon count alone.
        if (image >= 0 && image < static_cast<int>(images_.size()))
            images_[static_cast<std::size_t>(image)].paint(&painter,
                                                           QRect(left, rect.top(), iconSize, iconSize));
        left += iconSize + kIconGap;
    }
    QRect textRect = rect;
    // Two 16-pixel icons from a left edge of 0 put the text at 2 * (16 + 5) = 42.
    textRect.setLeft(TextLeft(rect.left(), static_cast<int>(pane->images.size()), iconSize));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                     text);
}

void CUIStatusBar::Store(archive::Writer& writer) const {
    writer.WriteCount(panes_.size());
    for (const auto& pane : panes_) {
        writer.WriteObjectTag(CStatusBarPane::kClassName, 0);
        pane->Store(writer);
    }
}

bool CUIStatusBar::Load(archive::Reader& reader) {
    reader.AllowClass(CStatusBarPane::kClassName, 0);
    // A pane takes at least a tag word and its 12 bytes.
    const std::size_t count = reader.ReadCount(14);
    // Panes are read into a local list first, so a failed read leaves the bar's own panes and
    // widgets untouched.
    std::vector<std::unique_ptr<CStatusBarPane>> panes;
    for (std::size_t i = 0; i < count && !reader.Failed(); ++i) {
        const auto tag = reader.ReadObjectTag();
        if (!tag) {
            reader.Fail("status bar pane missing");
            break;
        }
        auto pane = std::make_unique<CStatusBarPane>();
        if (pane->Load(reader)) panes.push_back(std::move(pane));
    }
    if (reader.Failed()) return false;
    // removeWidget hides the widget and takes it out of the bar without deleting it, hence the
    // separate delete.
    for (PaneWidget* widget : widgets_) {
        removeWidget(widget);
        delete widget;
    }
    widgets_.clear();
    panes_.clear();
    for (auto& pane : panes) {
        const CStatusBarPane& added = AddPane(pane->id, pane->style, pane->width);
        (void)added;
    }
    return true;
}

// Accepting the event without showing a menu keeps it from travelling on to the parent widget.
void CUIStatusBar::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

}  // namespace brisquel::controls
