#pragma once

#include <QIcon>
#include <QStatusBar>
#include <cstdint>
#include <memory>
#include <vector>

#include "jobmanager/controls/CStatusBarPane.h"

namespace brisquel::controls {

// A status bar whose panes are described by the pane objects it owns: each pane keeps its
// id, style and width and may show small icons before its text. The panes archive as a
// count and the pane objects. GUI thread only.
class CUIStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kIconGap = 5;

    explicit CUIStatusBar(QWidget* parent = nullptr);
    ~CUIStatusBar() override;

    CStatusBarPane& AddPane(std::uint32_t id, std::uint32_t style, int width);
    // The pane with this id (0: the first pane's id), or null.
    CStatusBarPane* FindPane(std::uint32_t id) const;
    void SetPaneText(std::uint32_t id, const QString& text);
    QString PaneText(std::uint32_t id) const;
    void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }

    // Draws the pane `id` into `rect`: its icons from the left at the top, each followed by
    // a step of the small-icon width + 5, then the text in the rest. Nothing without a pane
    // object.
    void DrawPane(QPainter& painter, const QRect& rect, std::uint32_t id, const QString& text) const;
    // Where the text of a pane with `icons` icons starts.
    static int TextLeft(int left, int icons, int smallIconWidth) {
        return left + icons * (smallIconWidth + kIconGap);
    }

    void Store(archive::Writer& writer) const;
    // Replaces the panes with those read; false (panes unchanged) on malformed data.
    bool Load(archive::Reader& reader);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class PaneWidget;
    std::vector<std::unique_ptr<CStatusBarPane>> panes_;
    std::vector<PaneWidget*> widgets_;
    std::vector<QIcon> images_;
};

}  // namespace brisquel::controls
