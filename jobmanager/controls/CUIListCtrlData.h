#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brisquel::controls {

// An object that draws one cell itself, with a 32-bit value of its own. No class of the
// system supplies one; the list only calls them.
class CellDrawer {
public:
    virtual ~CellDrawer() = default;
    virtual void Draw(QPainter& painter, const QRect& rect, bool selected) = 0;
    // Returns the previous value.
    std::uint32_t SetValue(std::uint32_t value) {
        const std::uint32_t old = value_;
        value_ = value;
        return old;
    }
    std::uint32_t Value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

// A row's own object that the row record owns and deletes with itself.
class RowObject {
public:
    virtual ~RowObject() = default;
};

// The record of one list row: per-cell colours, fonts and drawing objects and the owner's
// value for the row. Made for n columns; fonts, text colours and drawing objects take cells
// up to max(n, 50) - 1, background colours only the n cells. A cell outside its array
// throws std::out_of_range and changes nothing. GUI thread only.
class CUIListCtrlData {
public:
    static constexpr int kMinCells = 50;

    explicit CUIListCtrlData(int columns);
    virtual ~CUIListCtrlData();
    CUIListCtrlData(const CUIListCtrlData&) = delete;
    CUIListCtrlData& operator=(const CUIListCtrlData&) = delete;

    // For a cell, whether it has a font; for -1, whether every cell of the font array has one.
    bool HasFont(int cell) const;
    void SetCellFont(int cell, const QFont& font);
    // One cell, or every cell of the font array for -1.
    void SetFont(const QFont& font, int cell);
    std::optional<QFont> Font(int cell) const;

    // One cell, or every entry for -1; returns the cell or the count.
    int SetTextColor(const QColor& colour, int cell);
    QColor TextColor(int cell) const;
    void SetBackgroundColor(const QColor& colour, int cell);
    QColor BackgroundColor(int cell) const;

    void SetDrawingObject(int cell, std::unique_ptr<CellDrawer> drawer);
    CellDrawer* DrawingObject(int cell) const;

    std::uintptr_t UserData() const { return userData_; }
    void SetUserData(std::uintptr_t value) { userData_ = value; }
    // The record owns this object and deletes it with itself.
    void SetOwnedUserData(std::unique_ptr<RowObject> object) { owned_ = std::move(object); }
    RowObject* OwnedUserData() const { return owned_.get(); }
    bool OwnsUserData() const { return owned_ != nullptr; }

    bool DeleteMark() const { return deleteMark_; }
    void SetDeleteMark(bool mark) { deleteMark_ = mark; }

    int ColumnCount() const { return columns_; }

private:
    std::size_t Check(int cell, std::size_t size) const;

    int columns_;
    std::vector<QColor> background_;
    std::vector<QColor> text_;
    std::vector<std::optional<QFont>> fonts_;
    std::vector<std::unique_ptr<CellDrawer>> drawers_;
    std::uintptr_t userData_ = 0;
    std::unique_ptr<RowObject> owned_;
    bool deleteMark_ = false;
};

}  // namespace brisquel::controls
