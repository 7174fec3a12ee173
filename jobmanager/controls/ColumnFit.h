#pragma once

#include <span>
#include <vector>

class QTableView;

namespace brisquel::controls {

// The columns' widths in a view `available` pixels wide: each column but the first as wide as
// its caption needs (`needs`), or as its texts want (`wants`) when every column can have that
// and stay in view; the first column the rest, never less than its caption.
std::vector<int> ShareColumns(int available, std::span<const int> needs, std::span<const int> wants);

// Sizes the report view's columns by ShareColumns for a list `width` pixels wide (the view's
// frame and room for a vertical scroll bar taken off), so that every caption is whole and in
// view while the captions fit at all.
void FitColumnsToWidth(QTableView& view, int width);

}  // namespace brisquel::controls
