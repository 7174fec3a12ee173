/*
 * Pins the byte layouts of the clipboard and drag formats, and how their readers treat data cut
 * short or contradicting itself. Most tests store an object through an archive writer, compare the
 * bytes with a hand-built vector, then load those bytes into a fresh object. Fixed bytes matter
 * because a round trip alone would still pass if writer and reader changed in the same way.
 * Multi-byte numbers are little-endian throughout. The last tests cover the table of format names
 * and the choice of drop effect.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jobmanager/controls/CCF_DBFolderList.h"
#include "jobmanager/controls/CCF_FileGroupDescriptor.h"
#include "jobmanager/controls/CCF_HDROP.h"
#include "jobmanager/controls/CCF_RightMenu.h"
#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CCF_WebSites.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "jobmanager/controls/DropEffects.h"

namespace brisquel::controls {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Stored(const CCF_Data& data) {
    archive::Writer writer;
    data.Store(writer);
    return writer.TakeBytes();
}

// Takes the characters alone, without a terminator; expected data adds its zeros explicitly.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(CCF_String, GoldenBytesAndBlockReading) {
    // The writer puts four zero bytes after the text, although the cases below show that one is
    // enough for reading.
    EXPECT_EQ(Stored(CCF_String("abc")), (Bytes{0x61, 0x62, 0x63, 0, 0, 0, 0}));

    // The 260 and 300 character cases fill or exceed one block, so the reader has to join blocks.
    // Anything after the first zero, such as "tail", is ignored. The byte 0xE9 comes back as two
    // UTF-8 bytes.
    const struct {
        Bytes data;
        std::string text;
    } cases[] = {
        {{0x61, 0x62, 0x63, 0, 0, 0, 0}, "abc"},
        {{}, ""},
        {{0x61, 0x62}, "ab"},  // no terminator: the end of the data ends the text
        {Text(std::string(260, 'x')), std::string(260, 'x')},
        {Cat({Text(std::string(300, 'y')), {0}, Text("tail")}), std::string(300, 'y')},
        {{0x63, 0x61, 0x66, 0xE9, 0}, "caf\u00e9"},  // a Windows-1252 byte
    };
    for (const auto& c : cases) {
        archive::Reader reader(c.data);
        // Starting from "old" shows that loading replaces the text, even when the data is empty.
        CCF_String loaded("old");
        EXPECT_TRUE(loaded.Load(reader));
        EXPECT_EQ(loaded.GetText(), c.text);
    }
}

// A full block holds no terminator, so the reader has to ask for more and gets nothing. Running
// into the end this way must not mark the reader as failed.
TEST(CCF_String, ExactlyOneBlockReadsASecondEmptyBlock) {
    const Bytes data = Text(std::string(260, 'z'));
    archive::Reader reader(data);
    CCF_String loaded;
    loaded.Load(reader);
    EXPECT_EQ(loaded.GetText().size(), 260u);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
}

// The header takes 20 bytes and its first number is the offset of the path list. Each path ends in
// a zero and one more zero ends the list, so an empty list stores 20 + 1 = 21 bytes.
TEST(CCF_HDROP, EmptyAndTwoPaths) {
    CCF_HDROP none;
    EXPECT_EQ(Stored(none), (Bytes{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    CCF_HDROP two;
    ASSERT_TRUE(two.AddPath("/a"));
    ASSERT_TRUE(two.AddPath("/b c"));
    // A zero inside a path would end it early in the stored list, so such a path is refused and
    // the count stays at 2.
    EXPECT_FALSE(two.AddPath(std::string("x\0y", 3)));
    // The drop point is stored as signed 32-bit numbers: -2 becomes FE FF FF FF, and 300 = 0x012C
    // becomes 2C 01 00 00. The true flag follows as a 1.
    two.SetDropPoint(-2, 300, true);
    const Bytes expected =
        Cat({{20, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
             Text("/a"),
             {0},
             Text("/b c"),
             {0, 0}});
    EXPECT_EQ(Stored(two), expected);
    EXPECT_EQ(two.Count(), 2u);
}

// Entry 0 is the parent folder and the rest are its children. With the parent alone there is
// nothing to transfer, so nothing is written, not even a header.
TEST(CCF_ShellIDList, CidaWithTwoChildrenAndTheFewerThanTwoCase) {
    CCF_ShellIDList list;
    EXPECT_TRUE(Stored(list).empty());
    const Bytes desktop{0, 0};
    ASSERT_TRUE(list.AddPidl(desktop));
    EXPECT_TRUE(Stored(list).empty());

    const Bytes child1{4, 0, 0xAA, 0xBB, 0, 0};
    // Reading walks the item sizes: 3, then 5, then a zero size that ends the list, giving 3 + 5 +
    // 2 = 10 bytes.
    const Bytes child2{3, 0, 0xCC, 5, 0, 0xDD, 0xEE, 0xFF, 0, 0, 0x99};  // trailing byte not taken
    ASSERT_TRUE(list.AddPidl(child1));
    ASSERT_TRUE(list.AddPidl(child2));
    EXPECT_EQ(list.GetPidl(2)->size(), 10u);
    EXPECT_EQ(list.GetPidl(3), nullptr);

    // n = 3: first offset 4*3 + 8 = 20, then 20 + 2, then 22 + 6.
    const Bytes expected = Cat({{2, 0, 0, 0, 20, 0, 0, 0, 22, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0},
                                desktop,
                                child1,
                                {3, 0, 0xCC, 5, 0, 0xDD, 0xEE, 0xFF, 0, 0}});
    // The leading count is 2 because it leaves out the parent, yet there are three offsets. Count
    // and offsets take 4 + 12 = 16 bytes and four zero bytes follow, which is why the first entry
    // starts at 20.
    const Bytes stored = Stored(list);
    EXPECT_EQ(stored, expected);

    archive::Reader reader(stored);
    CCF_ShellIDList loaded;
    ASSERT_TRUE(loaded.Load(reader));
    ASSERT_EQ(loaded.GetCount(), 3u);
    EXPECT_EQ(*loaded.GetPidl(1), child1);
}

TEST(CCF_ShellIDList, ForeignBlocksAreCheckedAgainstTheirSize) {
    // Eight bytes are the smallest header: a count of 0 and the parent's offset. In the fifth case
    // the item claims 9 bytes while only 4 remain after that header.
    const Bytes bad[] = {
        {},
        {1, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0},             // a count far beyond the block
        {0, 0, 0, 0, 200, 0, 0, 0},                       // offset outside the block
        {0, 0, 0, 0, 8, 0, 0, 0, 9, 0, 1, 2},             // item runs past the end
        {0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0},             // item smaller than its size field
        {1, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 4, 0, 7},  // no terminator
    };
    for (const Bytes& data : bad) {
        archive::Reader reader(data);
        CCF_ShellIDList list;
        EXPECT_FALSE(list.Load(reader)) << data.size();
        // A refused block must leave no entries behind, including those read before the bad one.
        EXPECT_EQ(list.GetCount(), 0u);
    }
    // Adding an entry applies the same check: the item claims four bytes and only three are there.
    EXPECT_FALSE(CCF_ShellIDList().AddPidl(Bytes{4, 0, 1}));
}

TEST(CCF_RightMenu, OneByte) {
    EXPECT_EQ(Stored(CCF_RightMenu(true)), Bytes{1});
    EXPECT_EQ(Stored(CCF_RightMenu(false)), Bytes{0});
    // Only the value 1 reads as true, so 2 gives false. The flag starts as the opposite of the
    // expected value, which proves that loading sets it.
    for (const auto& [data, expected] : {std::pair{Bytes{1}, true}, {Bytes{0}, false}, {Bytes{2}, false}}) {
        archive::Reader reader(data);
        CCF_RightMenu flag(!expected);
        EXPECT_TRUE(flag.Load(reader));
        EXPECT_EQ(flag.Get(), expected);
    }
    archive::Reader empty(std::span<const std::uint8_t>{});
    EXPECT_FALSE(CCF_RightMenu(true).Load(empty));
}

TEST(CCF_FileGroupDescriptor, DescriptorForX) {
    const Bytes stored = Stored(CCF_FileGroupDescriptor("x"));
    ASSERT_EQ(stored.size(), 4u + 332u);
    // A 4-byte count precedes one 332-byte descriptor, whose 260-byte name field starts at 72 (72
    // + 260 = 332). Bytes 0x40 and 0x80 form the flags value 0x8040. The size at offset 68 is 5 +
    // 24 = 29, and everything not set here must be zero.
    Bytes expected(4 + 332, 0);
    expected[0] = 1;
    expected[4] = 0x40;
    expected[5] = 0x80;
    expected[4 + 68] = 5 + 24;
    const std::string name = "x.url";
    std::copy(name.begin(), name.end(), expected.begin() + 4 + 72);
    EXPECT_EQ(stored, expected);

    archive::Reader reader(stored);
    CCF_FileGroupDescriptor loaded;
    ASSERT_TRUE(loaded.Load(reader));
    ASSERT_EQ(loaded.Descriptors().size(), 1u);
    EXPECT_EQ(CCF_FileGroupDescriptor::FileName(loaded.Descriptors()[0]), "x.url");
}

TEST(CCF_FileGroupDescriptor, NoNameAndLongNamesAndShortData) {
    CCF_FileGroupDescriptor unnamed;
    EXPECT_FALSE(unnamed.HasName());
    EXPECT_EQ(Stored(unnamed), (Bytes{0, 0, 0, 0}));

    // The name field keeps one byte for its terminator, leaving 259. The title is cut to 255
    // characters so that the four of ".url" still fit.
    const Bytes longName = Stored(CCF_FileGroupDescriptor(std::string(400, 'n')));
    CCF_FileGroupDescriptor::Descriptor descriptor;
    std::copy(longName.begin() + 4, longName.end(), descriptor.begin());
    const std::string fileName = CCF_FileGroupDescriptor::FileName(descriptor);
    EXPECT_EQ(fileName.size(), 259u);
    EXPECT_TRUE(fileName.ends_with(".url"));

    // The count announces three descriptors but the data holds two. The load fails as a whole and
    // does not keep the two that are present.
    Bytes lying{3, 0, 0, 0};
    lying.resize(4 + 332 * 2);
    archive::Reader reader(lying);
    CCF_FileGroupDescriptor loaded;
    EXPECT_FALSE(loaded.Load(reader));
    EXPECT_TRUE(loaded.Descriptors().empty());
}

TEST(ArchiveStrings, LengthBoundariesInWebSites) {
    // One-byte lengths stop at 254; 255 takes 0xFF and a word; 0xFFFE takes the dword form.
    const struct {
        std::size_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0}},
        {254, {254}},
        {255, {0xFF, 0xFF, 0}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}},
    };
    for (const auto& c : cases) {
        CCF_WebSites sites;
        sites.app.value = 7;
        sites.sites.emplace_back(std::string(c.length, 'w'), "s");
        const Bytes stored = Stored(sites);
        // The head is the number 7 in four bytes, the site count in two, then the length prefix
        // under test.
        const Bytes head = Cat({{7, 0, 0, 0, 1, 0}, c.prefix});
        ASSERT_GE(stored.size(), head.size());
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(head.size())), head)
            << c.length;
        // The final 2 is the string "s" with its length byte. For 254 characters the total is 7 +
        // 254 + 2 = 263 bytes.
        EXPECT_EQ(stored.size(), head.size() + c.length + 2);

        archive::Reader reader(stored);
        CCF_WebSites loaded;
        ASSERT_TRUE(loaded.Load(reader)) << c.length;
        ASSERT_EQ(loaded.sites.size(), 1u);
        EXPECT_EQ(loaded.sites[0].GetFirst().size(), c.length);
        EXPECT_EQ(loaded.sites[0].GetSecond(), "s");
    }
}

// The second string is stored before the first, and the two differ so that a swap shows up in the
// bytes.
TEST(CCF_DBFolderList, RoundTripAndTruncation) {
    CCF_DBFolderList list;
    list.app.value = 3;
    list.text = "db";
    CCF_FolderType folder;
    folder.value = 9;
    folder.first = "first";
    folder.second = "second";
    list.folders.push_back(folder);
    const Bytes stored = Stored(list);
    const Bytes expected =
        Cat({{3, 0, 0, 0, 2}, Text("db"), {1, 0, 9, 0, 0, 0, 6}, Text("second"), {5}, Text("first")});
    EXPECT_EQ(stored, expected);

    archive::Reader reader(stored);
    CCF_DBFolderList loaded;
    ASSERT_TRUE(loaded.Load(reader));
    ASSERT_EQ(loaded.folders.size(), 1u);
    EXPECT_EQ(loaded.folders[0].first, "first");
    EXPECT_EQ(loaded.folders[0].second, "second");

    // Every proper prefix must fail, including the empty one and the one that lacks only the last
    // character.
    for (std::size_t cut = 0; cut < stored.size(); ++cut) {
        archive::Reader shortReader(std::span<const std::uint8_t>(stored).first(cut));
        CCF_DBFolderList partial;
        EXPECT_FALSE(partial.Load(shortReader)) << cut;
    }
}

// Each row takes 40 bytes: two rectangles of 16 and two numbers of 4. Two rows give 8 + 80 + 16 =
// 104 bytes, with the row count at byte 4.
TEST(DragImageBlock, HeaderCountsTheRecordedRowsAndReadsOnlyWhatFits) {
    DragImageBlock block;
    block.viewType = 1;
    block.rows.push_back({{1, 2, 3, 4}, {5, 6, 7, 8}, 9, 10});
    block.rows.push_back({{-1, -2, -3, -4}, {0, 0, 16, 16}, 9, 10});
    block.tail = {11, 12, 13, 24};
    const Bytes bytes = block.Write();
    ASSERT_EQ(bytes.size(), 8u + 80u + 16u);
    EXPECT_EQ(bytes[4], 2);
    const auto back = DragImageBlock::Read(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rows, block.rows);
    EXPECT_EQ(back->tail, block.tail);

    Bytes lying = bytes;
    // Three rows would need 8 + 120 = 128 bytes, more than the 104 present.
    lying[4] = 3;  // announces a row that is not there
    EXPECT_FALSE(DragImageBlock::Read(lying).has_value());
    EXPECT_FALSE(DragImageBlock::Read(Bytes{1, 0, 0}).has_value());
    // The first 88 bytes are the header and both rows. The tail may be missing, unlike a row.
    const Bytes noTail(bytes.begin(), bytes.begin() + 88);
    EXPECT_TRUE(DragImageBlock::Read(noTail).has_value());
}

TEST(CWDClipboardData, NineFormatsByIndex) {
    const auto& table = CWDClipboardData::Get();
    // Repeated calls give the same table object, so references to it can be shared.
    EXPECT_EQ(&table, &CWDClipboardData::Get());
    EXPECT_EQ(table.GetSystemName(CWDClipboardData::kShellIdList), "Shell IDList Array");
    EXPECT_EQ(table.GetSystemName(CWDClipboardData::kRightMenu), "CF_WD_RIGHTMENU");
    for (std::size_t i = 0; i < CWDClipboardData::kCount; ++i)
        EXPECT_TRUE(table.IsKnownFormat(table.GetFormat(i)));
    EXPECT_FALSE(table.IsKnownFormat("text/plain"));
    const std::vector<std::string> privateOnly{"application/x-other", "text/plain"};
    EXPECT_FALSE(table.HasKnownFormat(privateOnly));
    const std::vector<std::string> withDrop{"text/plain",
                                            std::string(table.GetFormat(CWDClipboardData::kHDrop))};
    // One known format among others is enough.
    EXPECT_TRUE(table.HasKnownFormat(withDrop));
}

// Both flags together give a link; neither gives 7, the sum of the usual values 1 for copy, 2 for
// move and 4 for link, which leaves the choice open.
TEST(DropEffects, ProposedFromTheModifierKeys) {
    EXPECT_EQ(ProposedDropEffect(true, true), kDropEffectLink);
    EXPECT_EQ(ProposedDropEffect(true, false), kDropEffectCopy);
    EXPECT_EQ(ProposedDropEffect(false, true), kDropEffectMove);
    EXPECT_EQ(ProposedDropEffect(false, false), 7u);
}

}  // namespace
}  // namespace brisquel::controls
