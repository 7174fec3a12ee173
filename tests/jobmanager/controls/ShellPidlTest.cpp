/*
 * Checks the item identifier lists that name shell objects, and the folders that create and
 * resolve them. The first tests work on bare bytes: building, cutting, joining and rejecting
 * lists, plus the name order used for sorting. Next an in-memory namespace shows how paths, lists,
 * names and attributes convert into each other. The last tests cover the real file system, with
 * the mount table given as text and the home folder, desktop and volumes replaced through a
 * configuration. Throughout, a null list (no bytes) and an empty list (the terminator alone) are
 * different things.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CShellPidl.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

namespace fs = std::filesystem;

Pidl Item(ItemKind kind, std::string_view name) {
    return CShellPidl::MakeItemID(kind, name);
}

TEST(ShellPidlTest, ItemsCarryTheirSizeKindAndName) {
    const Pidl item = Item(ItemKind::kFolder, "ab");
    // The item starts with its own size as two little-endian bytes: 2 for the size, 1 for the kind
    // and 2 for the name make 5. Two zero bytes end the list and bring it to 7.
    EXPECT_EQ(item, (Pidl{5, 0, 2, 'a', 'b', 0, 0}));
    EXPECT_EQ(CShellPidl::GetPidlSize(item), 7u);
    EXPECT_EQ(CShellPidl::ItemNameOf(item), "ab");
    EXPECT_EQ(CShellPidl::ItemKindOf(item), ItemKind::kFolder);
    // A name containing a zero byte is refused and gives a null list.
    EXPECT_TRUE(CShellPidl::MakeItemID(ItemKind::kFile, std::string_view("a\0b", 3)).empty());
}

TEST(ShellPidlTest, ArithmeticOnEmptyNullAndLongLists) {
    // The empty list is a valid list without items and stands for the desktop itself, while {}
    // holds no list at all.
    const Pidl empty{0, 0};
    const Pidl a = Item(ItemKind::kFolder, "a");
    const Pidl b = Item(ItemKind::kFolder, "bb");
    const Pidl c = Item(ItemKind::kFile, "c");
    const Pidl abc = CShellPidl::ConcatPidls(CShellPidl::ConcatPidls(a, b), c);

    EXPECT_EQ(CShellPidl::GetPidlSize(empty), 2u);
    EXPECT_EQ(CShellPidl::GetPidlSize({}), 0u);
    // Both the empty and the null list act as neutral when joined.
    EXPECT_EQ(CShellPidl::ConcatPidls(empty, b), b);
    EXPECT_EQ(CShellPidl::ConcatPidls({}, b), b);
    EXPECT_EQ(CShellPidl::GetItemCount(abc), 3u);
    // Each item takes 3 bytes plus its name, so 4, 5 and 4, and the shared terminator adds 2: 15
    // bytes. Joining must drop the terminators between the parts.
    EXPECT_EQ(CShellPidl::GetPidlSize(abc), 4u + 5u + 4u + 2u);
    EXPECT_EQ(CShellPidl::CopyLastItemID(abc), c);
    // Copies keep the difference: an empty list gives an empty one, a null list gives null.
    EXPECT_EQ(CShellPidl::CopyLastItemID(empty), empty);
    EXPECT_TRUE(CShellPidl::CopyLastItemID({}).empty());
    // Positions count from 1, so 2 is b. 0 also gives the first item, and a position past the end
    // gives the last.
    EXPECT_EQ(CShellPidl::CopyItemID(abc, 0), a);
    EXPECT_EQ(CShellPidl::CopyItemID(abc, 2), b);
    EXPECT_EQ(CShellPidl::CopyItemID(abc, 9), c);
    EXPECT_TRUE(CShellPidl::CopyItemID(empty, 1).empty());
    EXPECT_EQ(CShellPidl::CopyFirstItems(abc, 2), CShellPidl::ConcatPidls(a, b));
    EXPECT_EQ(CShellPidl::ParentPidl(abc), CShellPidl::ConcatPidls(a, b));
    // The parent of a single item is the desktop, thus the empty list and not null.
    EXPECT_EQ(CShellPidl::ParentPidl(a), empty);
    const PidlView next = CShellPidl::GetNextItemID(abc);
    EXPECT_EQ(Pidl(next.begin(), next.end()), CShellPidl::ConcatPidls(b, c));
    // There is nothing after the terminator, so the result is null.
    EXPECT_TRUE(CShellPidl::GetNextItemID(empty).empty());
}

TEST(ShellPidlTest, MalformedListsCountAsNull) {
    const Pidl cases[] = {
        {0},             // no terminator
        {5, 0, 2, 'a'},  // item runs past the end
        {2, 0, 0, 0},    // item shorter than size and kind
        {4, 0, 1, 'x'},  // no terminator after the item
    };
    for (const Pidl& bytes : cases) {
        // A size of 0 marks a malformed list. It cannot be mistaken for the empty list, whose
        // terminator already counts 2 bytes.
        EXPECT_EQ(CShellPidl::GetPidlSize(bytes), 0u);
        EXPECT_EQ(CShellPidl::GetItemCount(bytes), 0u);
        EXPECT_TRUE(CShellPidl::CopyPidl(bytes).empty());
    }
}

TEST(ShellPidlTest, NaturalOrderComparesDigitRunsAsNumbersWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "a2" comes before "a10" because 2 is less than 10, and "x007" equals "x7" because leading
    // zeros do not change the value. When one text is the start of the other, the shorter comes
    // first.
    const Case cases[] = {
        {"a2", "a10", -1}, {"A", "b", -1},  {"track 9", "Track 10", -1}, {"x007", "x7", 0}, {"abc", "ABC", 0},
        {"b", "a", 1},     {"a", "a1", -1},
    };
    for (const Case& c : cases) {
        // Just the sign of the result is specified, so it is reduced to -1, 0 or 1 before
        // comparing.
        const int result = NaturalCompare(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

class FakeNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }
    void SetUp() override {
        space_ = FakeShellNamespace::Create();
        // The names "b", "A" and "a.txt" are chosen so that sorting by letter case, or without
        // regard to kind, would give another order.
        space_->AddFolder("/b");
        space_->AddFolder("/A");
        space_->AddFile("/a.txt", 10);
        space_->AddFolder("/b/inner");
        desktop_ = space_->Desktop();
    }
    std::shared_ptr<FakeShellNamespace> space_;
    std::shared_ptr<ShellFolder> desktop_;
};

TEST_F(FakeNamespaceTest, FoldersSortFirstAndSamePidlNeedsBothLists) {
    CShellPidl pidl(desktop_);
    const Pidl a = Item(ItemKind::kFolder, "A");
    const Pidl b = Item(ItemKind::kFolder, "b");
    const Pidl file = Item(ItemKind::kFile, "a.txt");
    EXPECT_LT(desktop_->CompareIDs(0, a, b), 0);
    // The folder goes first although "a.txt" comes before "b" by name.
    EXPECT_LT(desktop_->CompareIDs(0, b, file), 0);
    // A null list on either side is never the same as a real one.
    EXPECT_FALSE(pidl.IsSamePidl(nullptr, {}, a));
    EXPECT_FALSE(pidl.IsSamePidl(nullptr, a, {}));
    // A copy is passed so that the contents are compared and not the address.
    EXPECT_TRUE(pidl.IsSamePidl(nullptr, a, Pidl(a)));
    // Identity respects case, although the sort order treats "A" and "a" as equal.
    EXPECT_FALSE(pidl.IsSamePidl(nullptr, a, Item(ItemKind::kFolder, "a")));
}

TEST_F(FakeNamespaceTest, ParsesBindsAndNamesPaths) {
    CShellPidl pidl(desktop_);
    const auto inner = pidl.PathToPidl("/b/inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(CShellPidl::GetItemCount(*inner), 2u);
    // The parsing form gives the full path, whereas the default form gives the name of the last
    // item.
    EXPECT_EQ(pidl.GetDisplayName(*inner, nullptr, NameForm::kForParsing), "/b/inner");
    EXPECT_EQ(pidl.GetDisplayName(*inner), "inner");
    EXPECT_EQ(pidl.GetFolder(*inner)->FolderPath(), "/b/inner");
    EXPECT_FALSE(pidl.PathToPidl("/b/missing"));
    // The mask limits the check to two attributes, as the folder may report others as well.
    EXPECT_EQ(pidl.GetAttributes(nullptr, *pidl.PathToPidl("/b")) & (kAttrFolder | kAttrHasSubfolder),
              kAttrFolder | kAttrHasSubfolder);
    // An item that cannot be found has no attributes, yet the question about copy, move and link
    // below answers 7 for it, so a failed lookup does not rule out an effect.
    EXPECT_EQ(pidl.GetAttributes(nullptr, Item(ItemKind::kFolder, "missing")), 0u);
    EXPECT_EQ(pidl.GetCopyMoveLink(nullptr, Item(ItemKind::kFolder, "missing")), 7u);
}

TEST_F(FakeNamespaceTest, DataObjectEffectsAreTheDraggedItemsCommonAbilities) {
    CShellPidl pidl(desktop_);
    QMimeData none;
    // Data without an identifier list, and no data at all, also leave the effects unrestricted.
    EXPECT_EQ(pidl.GetDataObjectEffects(&none), 7u);
    EXPECT_EQ(pidl.GetDataObjectEffects(nullptr), 7u);
    CCF_ShellIDList list;
    // The first list added is the parent folder, here the desktop, and the following ones are
    // items relative to it. The order of the calls is therefore part of the format.
    list.AddPidl(Pidl{0, 0});
    list.AddPidl(Item(ItemKind::kFolder, "b"));
    list.AddPidl(Item(ItemKind::kFile, "a.txt"));
    QMimeData data;
    CacheFormatObject(data, list, CWDClipboardData::kShellIdList);
    EXPECT_EQ(pidl.GetDataObjectEffects(&data), 7u);
    // An unreadable list leaves every effect open.
    const auto format = CWDClipboardData::Get().GetFormat(CWDClipboardData::kShellIdList);
    // One byte is too short even for the four-byte count at the start of an identifier list.
    QMimeData broken;
    broken.setData(QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size())),
                   QByteArray("\x05", 1));
    EXPECT_EQ(pidl.GetDataObjectEffects(&broken), 7u);
}

TEST(MountTableTest, KeepsFixedNetworkAndRamVolumes) {
    // Four of the eight entries must stay. The proc entry, the stick that the callback reports as
    // removable, the tmpfs below /run and the squashfs image are dropped.
    const std::string table =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/stick vfat rw 0 0\n"
        "/dev/sdc1 /srv/data\\040disk xfs rw 0 0\n"
        "server:/x /mnt/nfs nfs4 rw 0 0\n"
        "tmpfs /scratch tmpfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "/dev/loop3 /snap/core squashfs ro 0 0\n";
    const auto volumes =
        ParseMountTable(table, [](std::string_view device) { return device == "/dev/sdb1"; });
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    // The mount table writes a space as the octal escape \040, which has to be decoded to get a
    // usable path.
    EXPECT_EQ(volumes[1].mountPoint, "/srv/data disk");
    EXPECT_EQ(volumes[2].mountPoint, "/mnt/nfs");
    EXPECT_EQ(volumes[2].kind, ItemKind::kNetworkVolume);
    EXPECT_EQ(volumes[3].kind, ItemKind::kRamVolume);
    // An empty table still yields the root volume, and the callback may be null when there is no
    // device to ask about.
    EXPECT_EQ(ParseMountTable("", nullptr).front().mountPoint, "/");
}

TEST(PosixNamespaceTest, DesktopHoldsHomeDesktopAndComputerAndParsesPaths) {
    test::EnsureQtApp();
    test::TempRoot root;
    const fs::path home = root / "home";
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "music/.cache");
    std::ofstream(home / "music/song.wav") << "x";
    fs::create_symlink(home / "music", home / "link");
    // The configuration replaces the real home folder, desktop and volumes, so the result does not
    // depend on the account running the test.
    PosixNamespace config;
    config.home = home;
    config.desktop = home / "Desktop";
    config.volumes = [] { return std::vector<PosixVolume>{{"/", ItemKind::kVolume}}; };
    const auto desktop = PosixShellFolder::Desktop(config);
    CShellPidl pidl(desktop);

    const auto items = desktop->EnumObjects(kEnumFolders);
    ASSERT_TRUE(items);
    // The size is asserted because the lines below index the items.
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ(pidl.GetDisplayName((*items)[0]), "Home");
    EXPECT_EQ(pidl.GetDisplayName((*items)[1]), "Desktop");
    EXPECT_EQ(pidl.GetDisplayName((*items)[2]), "Computer");

    const auto song = pidl.PathToPidl((home / "music/song.wav").string());
    ASSERT_TRUE(song);
    // The kind is that of the first item. A path inside the home folder starts at "Home" and
    // continues with "music" and "song.wav", which makes three items.
    EXPECT_EQ(CShellPidl::ItemKindOf(*song), ItemKind::kHome);
    EXPECT_EQ(CShellPidl::GetItemCount(*song), 3u);
    EXPECT_EQ(pidl.GetDisplayName(*song, nullptr, NameForm::kForParsing), (home / "music/song.wav").string());
    EXPECT_FALSE(pidl.PathToPidl((home / "missing").string()));
    // Parsing needs an absolute path, as there is no current folder to resolve a relative one
    // against.
    EXPECT_FALSE(pidl.PathToPidl("relative/path"));

    // Outside the home folder a path lies on a volume of "Computer".
    const auto tmp = pidl.PathToPidl(fs::temp_directory_path().string());
    ASSERT_TRUE(tmp);
    EXPECT_EQ(CShellPidl::ItemKindOf(*tmp), ItemKind::kComputer);

    const auto music = pidl.GetFolder(*pidl.PathToPidl((home / "music").string()));
    ASSERT_TRUE(music);
    // The hidden folder ".cache" is left out without its flag, so the song is the single entry.
    EXPECT_EQ(music->EnumObjects(kEnumFolders | kEnumNonFolders)->size(), 1u);
    // Asking for folders with the hidden ones included leaves out the song and returns ".cache",
    // which must be marked as ghosted.
    const auto hidden = music->EnumObjects(kEnumFolders | kEnumIncludeHidden);
    ASSERT_EQ(hidden->size(), 1u);
    EXPECT_TRUE(*music->GetAttributesOf(hidden->front()) & kAttrGhosted);
    // The link must be reported as a link, although its target is a folder.
    EXPECT_TRUE(pidl.GetAttributes(nullptr, *pidl.PathToPidl((home / "link").string())) & kAttrLink);
    // A foreign item that would climb out of its folder names nothing.
    EXPECT_FALSE(music->BindToObject(Item(ItemKind::kFolder, "..")));
    // The path behind this name does exist, so the refusal has to come from the name itself and
    // not from a failed lookup.
    EXPECT_FALSE(music->GetAttributesOf(Item(ItemKind::kFile, "../music/song.wav")));
}

}  // namespace
}  // namespace brisquel::controls
