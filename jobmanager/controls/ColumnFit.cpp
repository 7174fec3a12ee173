#include "jobmanager/controls/ColumnFit.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace brisquel::controls {

std::vector<int> ShareColumns(int available, std::span<const int> needs, std::span<const int> wants) {
    std::vector<int> widths(needs.begin(), needs.end());
    if (widths.empty()) return widths;
    const auto want = [&](std::size_t column) {
        return std::max(needs[column], column < wants.size() ? wants[column] : 0);
    };
    int wanted = widths[0];
    for (std::size_t column = 1; column < widths.size(); ++column) wanted += want(column);
    if (wanted <= available) {
        for (std::size_t column = 1; column < widths.size(); ++column) widths[column] = want(column);
    }
    int others = 0;
    for (std::size_t column = 1; column < widths.size(); ++column) others += widths[column];
    widths[0] = std::max(needs[0], available - others);
    return widths;
}

void FitColumnsToWidth(QTableView& view, int width) {
    QHeaderView& header = *view.horizontalHeader();
    // Room is kept for a vertical scroll bar, so that the last caption stays whole when the
    // rows outgrow the list.
    const int available =
        width - 2 * view.frameWidth() - view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    std::vector<int> needs, wants;
    for (int column = 0; column < header.count(); ++column) {
        needs.push_back(header.sectionSizeHint(column));
        // The width the column's texts and caption take (the view measures them only by
        // sizing the column).
        view.resizeColumnToContents(column);
        wants.push_back(header.sectionSize(column));
    }
    const std::vector<int> widths = ShareColumns(available, needs, wants);
    for (int column = 0; column < static_cast<int>(widths.size()); ++column)
        header.resizeSection(column, widths[column]);
}

}  // namespace brisquel::controls
