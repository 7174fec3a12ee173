/*
 * Keeps the look of one list row in parallel vectors indexed by cell. The constructor fixes their
 * sizes and the other methods only overwrite entries, so a cell that is valid once stays valid.
 * Single-cell access goes through Check with the size of the vector concerned; a cell of -1 is
 * handled before that, where a method gives it a meaning.
 */
#include "jobmanager/controls/CUIListCtrlData.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace brisquel::controls {
namespace {

QColor WindowColour() {
    return QGuiApplication::palette().color(QPalette::Base);
}

QColor WindowTextColour() {
    return QGuiApplication::palette().color(QPalette::Text);
}

}  // namespace

CUIListCtrlData::CUIListCtrlData(int columns) : columns_(std::max(columns, 0)) {
    const auto n = static_cast<std::size_t>(columns_);
    const auto cells = std::max<std::size_t>(n, kMinCells);
    background_.assign(n, WindowColour());
    text_.assign(cells, QColor(0, 0, 0, 0));
    // For 4 columns, cells 0 to 3 get the palette's text colour and cells 4 to 49 stay fully
    // transparent.
    std::fill_n(text_.begin(), n, WindowTextColour());
    fonts_.resize(cells);
    drawers_.resize(cells);
}

CUIListCtrlData::~CUIListCtrlData() = default;

// The size is passed in because the vectors differ: in a row of 4 columns, cell 10 is valid for a
// font and throws for a background.
std::size_t CUIListCtrlData::Check(int cell, std::size_t size) const {
    if (cell < 0 || static_cast<std::size_t>(cell) >= size)
        throw std::out_of_range("cell " + std::to_string(cell) + " outside a row of " + std::to_string(size));
    return static_cast<std::size_t>(cell);
}

bool CUIListCtrlData::HasFont(int cell) const {
    // Covers the spare cells too, so fonts on all 4 cells of a 4-column row still give false.
    if (cell == -1)
        return std::all_of(fonts_.begin(), fonts_.end(), [](const auto& f) { return f.has_value(); });
    return fonts_[Check(cell, fonts_.size())].has_value();
}

void CUIListCtrlData::SetCellFont(int cell, const QFont& font) {
    fonts_[Check(cell, fonts_.size())] = font;
}

void CUIListCtrlData::SetFont(const QFont& font, int cell) {
    if (cell == -1) {
        for (auto& entry : fonts_) entry = font;
        return;
    }
    SetCellFont(cell, font);
}

std::optional<QFont> CUIListCtrlData::Font(int cell) const {
    return fonts_[Check(cell, fonts_.size())];
}

int CUIListCtrlData::SetTextColor(const QColor& colour, int cell) {
    if (cell == -1) {
        std::fill(text_.begin(), text_.end(), colour);
        return static_cast<int>(text_.size());
    }
    text_[Check(cell, text_.size())] = colour;
    return cell;
}

QColor CUIListCtrlData::TextColor(int cell) const {
    return text_[Check(cell, text_.size())];
}

void CUIListCtrlData::SetBackgroundColor(const QColor& colour, int cell) {
    background_[Check(cell, background_.size())] = colour;
}

QColor CUIListCtrlData::BackgroundColor(int cell) const {
    return background_[Check(cell, background_.size())];
}

void CUIListCtrlData::SetDrawingObject(int cell, std::unique_ptr<CellDrawer> drawer) {
    // The cell's previous drawer is destroyed here, so pointers DrawingObject returned for it
    // become invalid.
    drawers_[Check(cell, drawers_.size())] = std::move(drawer);
}

CellDrawer* CUIListCtrlData::DrawingObject(int cell) const {
    return drawers_[Check(cell, drawers_.size())].get();
}

}  // namespace brisquel::controls
