/*
 * Tests how list texts, header captions and row records are measured, drawn and owned, and how
 * clipboard objects reach Qt's mime data. Text shortening and the sort mark are plain
 * calculations, checked with made-up metrics and coordinates. The header test draws a real table
 * view and compares pixels. The record tests check cell bounds and count destructor calls to see
 * who deletes attached data.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <stdexcept>
#include <string>
#include <vector>

#include <QMimeData>
#include <QUrl>
#include "tests/support/QtApp.h"

#include "jobmanager/controls/CCF_FileGroupDescriptor.h"
#include "jobmanager/controls/CCF_HDROP.h"
#include "jobmanager/controls/CODHeaderCtrl.h"
#include "jobmanager/controls/CUIListModel.h"
#include "jobmanager/controls/CUIObjList.h"
#include "jobmanager/controls/CUIStrListCtrlData.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/TextShortening.h"

namespace brisquel::controls {
namespace {

// Fake metrics: every character is 10 pixels wide, "..." 6.
int FakeExtent(std::string_view text) {
    // The ellipsis is tested first; counted as characters it would be 30 wide instead of 6.
    if (text == "...") return 6;
    int characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return 10 * characters;
}

TEST(ShortenText, TableWithFakeMetrics) {
    // Text is kept whole if its extent plus the margin is within the width. In the fourth case 60
    // + 10 = 70 exceeds 69, so one letter goes and 50 + 6 + 10 = 66 fits. Empty text stays empty
    // even where the margin alone is too wide, and gets no ellipsis.
    const struct {
        const char* text;
        int width;
        int margin;
        const char* shown;
    } cases[] = {
        {"abcdef", 64, 4, "abcdef"},                             // 60 + 4 fits exactly
        {"abcdef", 63, 4, "abcde..."},                           // 50 + 6 + 4
        {"abcdef", 40, 4, "abc..."},                             // 30 + 6 + 4
        {"abcdef", 69, 10, "abcde..."},                          // at most all characters but the last
        {"abcdef", 5, 4, "a..."},                                // nothing fits: one character is kept
        {"abcdef", 30, 12, "a..."},                              // 10 + 6 + 12
        {"\u00e9\u00e9\u00e9\u00e9", 37, 4, "\u00e9\u00e9..."},  // whole UTF-8 characters only
        {"", 0, 4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenText(c.text, c.width, c.margin, FakeExtent), c.shown) << c.text << " " << c.width;
}

TEST(SortMark, AscendingPointsUpAndDescendingDown) {
    // Here the apex of the upward mark is (84, 7) and its base runs from (78, 12) to (88, 12).
    // Since y grows downward, the smaller y is the higher point.
    const int r = 100, b = 20, m = 8;
    const SortMark up = SortMarkLines(r, b, m, true);
    // The apex (the highlight's first point) is at the top, the base at the bottom.
    EXPECT_EQ(up.highlight[0], QPoint(r - 2 * m, m - 1));
    EXPECT_EQ(up.highlight[1], QPoint(r - 3 * m / 2, b - m));
    EXPECT_EQ(up.highlight[2], QPoint(r - 5 * m / 2 - 2, b - m));
    EXPECT_LT(up.highlight[0].y(), up.highlight[1].y());
    const SortMark down = SortMarkLines(r, b, m, false);
    EXPECT_EQ(down.highlight[1], QPoint(r - 2 * m - 1, b - m + 1));
    EXPECT_GT(down.highlight[1].y(), down.highlight[0].y());
    EXPECT_EQ(down.shadowPoints, 3);
}

// A column sized to its contents shows its whole caption: drawn at that width, the caption's
// pixels are those it has in a column 100 pixels wider (an elided caption ends in "..." there).
// The sort column keeps room for its mark too.
TEST(HeaderCaptions, AColumnSizedToItsContentsShowsItsWholeCaption) {
    test::EnsureQtApp();
    // The model is declared before the view and so outlives it when the test ends.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Filename", "Time", "Title", "Author"});
    QTableView view;
    auto* header = new CODHeaderCtrl(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    header->SetSortImage(3, true);
    view.resize(900, 200);
    view.show();
    // Fits each column to its contents, adds the extra width, and grabs the header. Each image is
    // then cut back by the same extra, so the images of both runs have equal sizes and can be
    // compared.
    const auto sections = [&](int extra) {
        for (int column = 0; column < model.columnCount(); ++column) {
            view.resizeColumnToContents(column);
            header->resizeSection(column, header->sectionSize(column) + extra);
        }
        // Pending layout and paint events have to run before the grab, or it could show the old
        // widths.
        QCoreApplication::processEvents();
        std::vector<QImage> images;
        const QImage whole = header->grab().toImage();
        for (int column = 0; column < model.columnCount(); ++column)
            images.push_back(whole.copy(header->sectionViewportPosition(column), 0,
                                        header->sectionSize(column) - extra, whole.height()));
        return images;
    };
    // The narrow run comes first. Fitting again at the start of the second run keeps the extra
    // width from building up.
    const std::vector<QImage> fitted = sections(0), wide = sections(100);
    // On the sort column this strip is left out of the comparison, because the mark moves with the
    // column's right edge.
    const int mark = 8 * header->fontMetrics().horizontalAdvance(QLatin1Char(' '));  // mark and margins
    for (int column = 0; column < model.columnCount(); ++column) {
        // Up to the dividing line, and on the sort column up to its mark.
        const int compared = fitted[column].width() - (column == header->SortColumn() ? mark : 1);
        EXPECT_EQ(fitted[column].copy(0, 0, compared, fitted[column].height()),
                  wide[column].copy(0, 0, compared, wide[column].height()))
            << model.horizontalHeaderItem(column)->text().toStdString();
    }
}

TEST(RowRecords, CellArraysAndOutOfRangeCells) {
    test::EnsureQtApp();
    // Text and background cells are limited by the 3 columns given here, while fonts and text
    // colors go up to cell 49 whatever that number is. Index -1 addresses the row as a whole.
    CUIStrListCtrlData record(3);
    record.SetCellFont(49, QFont("Sans", 9));
    EXPECT_TRUE(record.HasFont(49));
    EXPECT_FALSE(record.HasFont(-1));
    EXPECT_EQ(record.SetTextColor(Qt::red, 49), 49);
    record.SetBackgroundColor(Qt::blue, 2);
    EXPECT_THROW(record.SetBackgroundColor(Qt::blue, 3), std::out_of_range);
    EXPECT_THROW(record.SetCellFont(50, QFont()), std::out_of_range);
    EXPECT_THROW(record.GetText(3), std::out_of_range);
    // SetText returns 0 when cell 0 is first set and 1 when it is set again, so the result is not
    // the cell index.
    EXPECT_EQ(record.SetText(0, "a"), 0);
    EXPECT_EQ(record.SetText(0, "b"), 1);
    EXPECT_EQ(record.SetText(-1, "c"), 0);
    record.SetFont(QFont("Sans", 9), -1);
    EXPECT_TRUE(record.HasFont(-1));
    // SetTextColor returns the slot it used: the cell's own index, or 50, just past the last cell,
    // for the whole row.
    EXPECT_EQ(record.SetTextColor(Qt::green, -1), 50);
}

struct Counted : RowObject {
    explicit Counted(int* counter) : counter(counter) {}
    // Counts through a pointer, so the counter has to outlive the object.
    ~Counted() override { ++*counter; }
    int* counter;
};

TEST(RowRecords, RemovingRecordsDeletesOnlyOwnedUserData) {
    test::EnsureQtApp();
    int deleted = 0;
    // This object lives on the stack. A list that deleted it would destroy it twice and raise the
    // count, whereas its own destructor runs only after the last check.
    Counted notOwned(&deleted);
    CUIObjList list;
    auto owning = std::make_unique<CUIListCtrlData>(1);
    owning->SetOwnedUserData(std::make_unique<Counted>(&deleted));
    auto plain = std::make_unique<CUIListCtrlData>(1);
    // The address is stored as a bare number, which passes no ownership to the record.
    plain->SetUserData(reinterpret_cast<std::uintptr_t>(&notOwned));
    const CUIListCtrlData* first = list.AddTail(std::move(owning));
    list.AddTail(std::move(plain));
    list.AddTail(std::make_unique<CUIListCtrlData>(1))->SetOwnedUserData(std::make_unique<Counted>(&deleted));
    EXPECT_TRUE(list.Remove(first));
    // The list no longer holds that record, so the same pointer is reported as not found.
    EXPECT_FALSE(list.Remove(first));
    EXPECT_EQ(deleted, 1);
    list.RemoveAll();
    // One owned object went with Remove and the other with RemoveAll. The plain record is gone
    // too, but its user data was left alone.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(CacheFormatObject, OffersTheFormatsAndTheirLinuxForms) {
    test::EnsureQtApp();
    QMimeData data;
    // An object with nothing to offer is refused and must leave the mime data without any format.
    EXPECT_FALSE(
        CacheFormatObject(data, CCF_FileGroupDescriptor(""), CWDClipboardData::kFileGroupDescriptor));
    EXPECT_TRUE(data.formats().isEmpty());
    EXPECT_TRUE(
        CacheFormatObject(data, CCF_FileGroupDescriptor("x"), CWDClipboardData::kFileGroupDescriptor));
    const auto format = CWDClipboardData::Get().GetFormat(CWDClipboardData::kFileGroupDescriptor);
    // The name is passed with its length rather than relying on a terminator. The size is the
    // count plus one descriptor: 4 + 332 = 336.
    EXPECT_EQ(data.data(QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size()))).size(),
              336);

    CCF_HDROP drop;
    drop.AddPath("/tmp/a b.wav");
    drop.AddPath("/tmp/c.wav");
    EXPECT_TRUE(CacheFormatObject(data, drop, CWDClipboardData::kHDrop));
    // The path list is also offered as file URLs, which is the form other Linux programs read.
    ASSERT_EQ(data.urls().size(), 2);
    EXPECT_EQ(data.urls()[0].toLocalFile(), "/tmp/a b.wav");
    // kCount lies one past the last format index and is refused, even though the object itself has
    // data.
    EXPECT_FALSE(CacheFormatObject(data, drop, CWDClipboardData::kCount));
}

}  // namespace
}  // namespace brisquel::controls
