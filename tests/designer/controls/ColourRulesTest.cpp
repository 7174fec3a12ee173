/*
 * Checks the rules behind the colour controls as plain functions, with no window shown: colour
 * conversion, popup layout, hit testing and keyboard moves, and the mapping between a stored fill
 * and the effects dialog. Entries are numbered in one scheme: 0 to 39 are the cells, eight to a
 * row, and named constants stand for the text entries. Layout, hit test and key table must agree
 * on it.
 */
#include <gtest/gtest.h>

#include "designer/controls/ColourPopupRules.h"
#include "designer/controls/ColourRef.h"
#include "designer/controls/EffectValues.h"
#include "designer/controls/FillPageRules.h"

namespace brisquel::designer {
namespace {

// A reference keeps red in its low byte and blue in the third, while ARGB has them the other way
// round under an alpha byte. Without a given alpha the result is opaque.
TEST(ColourRef, ConvertsBetweenReferenceAndArgbWithAsymmetricChannels) {
    // Red 0x30, green 0x20, blue 0x10: a swapped pair of channels would show at once.
    EXPECT_EQ(RefToArgb(0x00102030u), 0xFF302010u);
    EXPECT_EQ(ArgbToRef(0xFF302010u), 0x00102030u);
    EXPECT_EQ(ArgbToRef(0x00302010u), 0x00102030u);  // alpha dropped
    EXPECT_EQ(RefToArgb(0x00102030u, 0x40), 0x40302010u);
    EXPECT_EQ(argb::ColorWithAlpha(0xFF302010u, 0x12), 0x12302010u);
    const QColor c = RefToQColor(0x00102030u);
    EXPECT_EQ(c, QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(QColorToRef(c), 0x00102030u);
    EXPECT_EQ(ArgbToQColor(0x80302010u), QColor(0x30, 0x20, 0x10, 0x80));
}

TEST(ColourRef, CaptionTurnsBlackFromASumOf385) {
    EXPECT_EQ(CaptionColourFor(RgbRef(128, 128, 128)), RgbRef(255, 255, 255));  // 384
    EXPECT_EQ(CaptionColourFor(RgbRef(129, 128, 128)), RgbRef(0, 0, 0));        // 385
    EXPECT_EQ(CaptionColourFor(RgbRef(0, 0, 0)), RgbRef(255, 255, 255));
    EXPECT_EQ(CaptionColourFor(RgbRef(255, 255, 255)), RgbRef(0, 0, 0));
}

// The index is the cell number, so reordering the table would move colours in the popup. The blank
// after "Pale green" is part of the name.
TEST(ColourPopupRules, TableKeepsOrderNamesAndTrailingBlank) {
    EXPECT_EQ(kPopupColours[0].colour, RgbRef(0, 0, 0));
    EXPECT_STREQ(kPopupColours[9].name, "Orange");
    EXPECT_EQ(kPopupColours[9].colour, RgbRef(255, 104, 32));
    EXPECT_STREQ(kPopupColours[35].name, "Pale green ");
    EXPECT_EQ(kPopupColours[37].colour, RgbRef(104, 131, 139));
    EXPECT_STREQ(kPopupColours[39].name, "White");
}

TEST(ColourPopupRules, MarkedEntry) {
    // The first flag is the clear entry and the second the default entry; the other two are custom
    // and effects.
    const PopupEntries designer{true, false, true, true};  // no default entry
    const PopupEntries withDefault{true, true, true, true};
    const PopupEntries bare{};
    EXPECT_EQ(MarkedEntry(RgbRef(255, 0, 0), designer), 16);
    EXPECT_EQ(MarkedEntry(RgbRef(255, 255, 255), bare), 39);
    EXPECT_EQ(MarkedEntry(kDefaultEntryColour, withDefault), kEntryDefault);
    // No cell is marked: the mark goes to the custom entry (which draws none) or nowhere.
    EXPECT_EQ(MarkedEntry(kDefaultEntryColour, designer), kEntryCustom);
    EXPECT_EQ(MarkedEntry(RgbRef(1, 2, 3), designer), kEntryCustom);
    EXPECT_EQ(MarkedEntry(RgbRef(1, 2, 3), bare), kEntryNone);
    EXPECT_EQ(MarkedEntry(kDefaultEntryColour, bare), kEntryNone);
}

TEST(ColourPopupRules, BoxSizeRaisedWhenTheColourWouldVanish) {
    // 18 - 4 - 2 = 12 leaves enough colour inside the frame. At 11 exactly 5 remain, which is the
    // least allowed, so 11 is kept and 10 is raised to it.
    EXPECT_EQ(PopupBoxSize(18, 2), 18);
    EXPECT_EQ(PopupBoxSize(10, 2), 11);  // 10 - 4 - 2 = 4 < 5
    EXPECT_EQ(PopupBoxSize(11, 2), 11);
}

TEST(ColourPopupRules, LayoutWithoutDefaultEntry) {
    const PopupEntries e{true, false, true, true};
    // The width is 8 cells of 18 plus a margin of 2 on both sides, 148. The height is 5 rows of 18
    // plus 4, 94, and three text entries of 28 each bring it to 178.
    const auto l = LayOutColourPopup(QPoint(100, 200), QSize(60, 14), e, 2, 18);
    // Text extent grows to 64 x 22; the grid is 148 x 94 before the entries.
    EXPECT_EQ(l.window, QRect(100, 200, 148, 178));
    EXPECT_EQ(l.clear, QRect(2, 2, 144, 24));
    EXPECT_EQ(l.custom, QRect(2, 122, 144, 24));
    EXPECT_EQ(l.effects, QRect(2, 150, 144, 24));
    EXPECT_TRUE(l.defaultEntry.isEmpty());
    EXPECT_EQ(l.CellRect(0), QRect(2, 28, 18, 18));
    // Cell 39 is column 7, row 4: x = 2 + 7 * 18 = 128 and y = 28 + 4 * 18 = 100.
    EXPECT_EQ(l.CellRect(39), QRect(128, 100, 18, 18));
}

TEST(ColourPopupRules, LayoutWithEveryEntryAndWideText) {
    const PopupEntries e{true, true, true, true};
    // The text of 200 plus 4 is wider than the grid's 148, so it sets the window's width; the
    // entries are 4 narrower than the window.
    const auto l = LayOutColourPopup(QPoint(0, 0), QSize(200, 14), e, 2, 18);
    EXPECT_EQ(l.window.width(), 204);
    EXPECT_EQ(l.clear.width(), 200);
    EXPECT_EQ(l.defaultEntry, QRect(2, 28, 200, 24));
    EXPECT_EQ(l.CellRect(0).topLeft(), QPoint(2, 56));
    // The default entry moves the cells down by 28 but the custom entry by 30, from 122 to 152.
    EXPECT_EQ(l.custom.top(), 94 + 28 + 30);
    EXPECT_EQ(l.window.height(), 152 + 28 + 28);
}

TEST(ColourPopupRules, HitTest) {
    const auto l =
        LayOutColourPopup(QPoint(0, 0), QSize(60, 14), PopupEntries{true, false, true, true}, 2, 18);
    EXPECT_EQ(l.HitTest(QPoint(10, 10)), kEntryClear);
    EXPECT_EQ(l.HitTest(QPoint(5, 30)), 0);
    // The middle of the last cell, 9 being half of 18.
    EXPECT_EQ(l.HitTest(QPoint(2 + 18 * 7 + 9, 28 + 18 * 4 + 9)), 39);
    EXPECT_EQ(l.HitTest(QPoint(10, 130)), kEntryCustom);
    EXPECT_EQ(l.HitTest(QPoint(10, 160)), kEntryEffects);
    // The cells end before x = 146, so 147 is still in the window but on no entry.
    EXPECT_EQ(l.HitTest(QPoint(147, 40)), kEntryNone);  // right margin
}

TEST(ColourPopupRules, KeepOnScreen) {
    const QRect screen(0, 0, 1024, 768);
    // Moved left until the right edge fits: 1024 - 148 = 876.
    EXPECT_EQ(KeepOnScreen(QRect(1000, 100, 148, 178), screen, 22), QRect(876, 100, 148, 178));
    EXPECT_EQ(KeepOnScreen(QRect(-10, 100, 148, 178), screen, 22), QRect(0, 100, 148, 178));
    // Near the bottom it opens above its 22 pixel high button.
    EXPECT_EQ(KeepOnScreen(QRect(100, 700, 148, 178), screen, 22), QRect(100, 500, 148, 178));
    EXPECT_EQ(KeepOnScreen(QRect(100, 100, 148, 178), screen, 22), QRect(100, 100, 148, 178));
}

TEST(ColourPopupRules, KeyboardTable) {
    const PopupEntries all{true, true, true, true};
    const PopupEntries designer{true, false, true, true};  // no default
    const PopupEntries defaultOnly{false, true, false, false};
    const PopupEntries cellsOnly{};
    const PopupEntries clearOnly{true, false, false, false};
    const int D = kEntryDefault, C = kEntryCustom, N = kEntryNone, X = kEntryClear, E = kEntryEffects;
    using K = PopupKey;
    // Down and Up move by a row of eight, Right and Left by one cell. Leaving the grid forwards
    // tries custom, then default, then cell 0; leaving it backwards tries default, then custom,
    // then cell 39. An entry that is not offered is passed over. Clear is no target from elsewhere
    // in this table, and effects is reached only from Clear or from itself.
    const struct {
        K key;
        int from;
        PopupEntries entries;
        int to;
    } cases[] = {
        {K::Down, 3, all, 11},
        {K::Down, 35, all, C},
        {K::Down, 35, defaultOnly, D},
        {K::Down, 35, cellsOnly, 0},
        {K::Down, D, all, 0},
        {K::Down, C, all, D},
        {K::Down, C, designer, 0},
        {K::Down, N, all, C},
        {K::Down, N, defaultOnly, D},
        {K::Down, N, cellsOnly, 0},
        {K::Down, X, designer, C},
        {K::Down, E, designer, C},
        {K::Up, 11, all, 3},
        {K::Up, 3, all, D},
        {K::Up, 3, designer, C},
        {K::Up, 3, cellsOnly, 39},
        {K::Up, D, all, C},
        {K::Up, D, defaultOnly, 39},
        {K::Up, C, all, 39},
        {K::Up, N, all, D},
        {K::Up, N, designer, C},
        {K::Up, N, cellsOnly, 39},
        {K::Up, E, designer, C},
        {K::Right, 7, all, 8},
        {K::Right, 39, designer, C},
        {K::Right, 39, defaultOnly, D},
        {K::Right, 39, cellsOnly, 0},
        {K::Right, D, all, 0},
        {K::Right, C, all, D},
        {K::Right, C, designer, 0},
        {K::Right, N, designer, C},
        {K::Right, N, cellsOnly, 0},
        {K::Right, X, designer, E},
        {K::Right, X, clearOnly, X},
        {K::Right, E, all, D},
        {K::Right, E, designer, E},
        {K::Left, 9, all, 8},
        {K::Left, 8, all, 7},
        {K::Left, 0, all, D},
        {K::Left, 0, designer, C},
        {K::Left, 0, cellsOnly, 39},
        {K::Left, D, all, C},
        {K::Left, D, defaultOnly, 39},
        {K::Left, C, all, 39},
        {K::Left, N, all, D},
        {K::Left, X, designer, C},
        {K::Left, E, cellsOnly, 39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextColourEntry(c.key, c.from, c.entries), c.to)
            << "key " << static_cast<int>(c.key) << " from " << c.from;
}

TEST(EffectTransfer, ButtonStateToDialog) {
    // One colour is reported when the second colour is black whatever its alpha, so 0x80000000
    // gives 1 and 0xFF000001 gives 2. Kind 3 gives style 4, or 5 when swapped; kind 4 uses its
    // direction as the style; other kinds give 0.
    const struct {
        int kind, direction, swap;
        Argb second;
        int colours, style;
    } cases[] = {
        {3, 2, 0, 0xFF000000u, 1, 4}, {3, 2, 1, 0x80000000u, 1, 5}, {4, 3, 1, 0xFF000001u, 2, 3},
        {1, 2, 0, 0xFFFF0000u, 2, 0}, {0, 1, 1, 0x00010000u, 2, 0},
    };
    for (const auto& c : cases) {
        FillState fill;
        fill.fillKind = c.kind;
        fill.gradientDirection = c.direction;
        fill.centreSwap = static_cast<std::uint8_t>(c.swap);
        fill.fillColour2 = c.second;
        const EffectValues v = EffectValuesFromFill(fill, 5);
        EXPECT_EQ(v.pages, 5);
        EXPECT_EQ(v.colours, c.colours) << c.kind;
        EXPECT_EQ(v.style, c.style) << c.kind;
        EXPECT_EQ(v.gradientDirection, c.direction);
    }
}

TEST(EffectTransfer, PictureAgainstHatch) {
    FillState both;
    both.picture = "a.png";
    both.hatch = 3;
    // Called for its effect on the argument: a fill that holds both a picture and a hatch loses
    // both, so the caller's state changes too.
    EffectValuesFromFill(both, 7);
    EXPECT_TRUE(both.picture.isEmpty());
    EXPECT_EQ(both.hatch, -1);

    // When the dialog returns both, the one that is new wins: a fill that already held a picture
    // takes the hatch, one that did not takes the picture. The loser is reset to empty or -1.
    const struct {
        bool heldPicture;
        const char* dialogPicture;
        int dialogHatch;
        const char* picture;
        int hatch;
    } cases[] = {
        {true, "b.png", 7, "", 7}, {true, "b.png", -1, "b.png", -1}, {false, "b.png", 7, "b.png", -1},
        {false, "", 7, "", 7},     {false, "", -1, "", -1},
    };
    for (const auto& c : cases) {
        FillState fill;
        // Set beforehand to show that applying dialog values ends the cleared state. Style 5 below
        // must come back as the centre swap.
        fill.cleared = 1;
        EffectValues v;
        v.picture = c.dialogPicture;
        v.hatch = c.dialogHatch;
        v.style = 5;
        v.fillKind = 3;
        ApplyEffectValues(fill, v, c.heldPicture);
        EXPECT_EQ(fill.picture, QString(c.picture));
        EXPECT_EQ(fill.hatch, c.hatch);
        EXPECT_EQ(fill.centreSwap, 1);
        EXPECT_EQ(fill.fillKind, 3);
        EXPECT_EQ(fill.cleared, 0);
    }
}

TEST(FillPageRules, TransparencyAlphaAndGrey) {
    EXPECT_EQ(TransparencyFromAlpha(255), 0);
    // Not a mirror of the next line: alpha 0 reads back as 99, while a transparency of 100 gives
    // alpha 0.
    EXPECT_EQ(TransparencyFromAlpha(0), 99);
    EXPECT_EQ(AlphaFromTransparency(100), 0);
    EXPECT_EQ(AlphaFromTransparency(0), 255);
    // Half of 255 is 127.5, and the fraction is dropped here and in the grey value.
    EXPECT_EQ(AlphaFromTransparency(50), 127);
    EXPECT_EQ(GreyFromPosition(50), 127);
    EXPECT_EQ(GreyFromPosition(100), 255);
}

TEST(FillPageRules, GradientStylesAndPlacement) {
    for (int style = 0; style < 6; ++style) {
        // The direction starts at 2 to show that styles 4 and 5 leave it alone; styles 0 to 3
        // overwrite it with their own number.
        int kind = 0, direction = 2;
        ApplyGradientStyle(style, kind, direction);
        EXPECT_EQ(kind, style < 4 ? 4 : 3);
        EXPECT_EQ(direction, style < 4 ? style : 2);
    }
    // The last three placements share wrap 4 and differ only in fit, so the way back to an index
    // needs both values.
    const int wraps[] = {0, 1, 2, 3, 4, 4, 4};
    const int fits[] = {0, 0, 0, 0, 0, 1, 2};
    for (int i = 0; i < kPlacementCount; ++i) {
        EXPECT_EQ(PlacementFor(i).wrap, wraps[i]);
        EXPECT_EQ(PlacementFor(i).fit, fits[i]);
        EXPECT_EQ(PlacementIndex(wraps[i], fits[i]), i);
    }
    // The blank at the end belongs to the name and must not be trimmed.
    EXPECT_STREQ(kPlacementNames[3], "Flip Horizontally and Vertically ");
}

}  // namespace
}  // namespace brisquel::designer
