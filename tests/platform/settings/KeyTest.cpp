/*
 * Checks that settings keys are folders on disk, each with one text file of values, and that every
 * access goes through that disk state. Each test gets a fresh temporary root that both hives
 * resolve under, then writes through one Key and reads back through another, or through raw file
 * access that bypasses Key. The raw helpers plant damaged, stale or foreign content and confirm
 * the exact bytes written. Tests that expect warnings or silence capture stderr around the access,
 * and refusals are checked by both the returned false and the error text.
 */
#include "platform/settings/Key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockedFolder.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Plants text behind Key's back. The parent folders are made first, so the key need not exist yet.
// Binary mode and the explicit size keep line ends and NUL bytes as given, and the temporary
// stream closes at the end of the statement, so a read that follows sees the whole text.
void WriteRaw(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file, so compare
// against non-empty text when presence matters.
std::string ReadRaw(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path ValuesFile(const Key& key) {
    return key.folder() / std::string(keyfile::kValuesFileName);
}

class KeyTest : public ::testing::Test {
protected:
    // Built anew for each test before its body runs, so no key or file carries over from one test
    // to the next.
    test::TempRoot root_;
};

TEST_F(KeyTest, EveryValueTypeRoundTrips) {
    std::string everyByte;
    // Starts at 1 because a NUL is refused in strings; the binary below has no such limit and
    // includes 0. The counter is an int since an 8-bit one could never reach 256.
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    Bytes allBytes;
    for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<std::uint8_t>(c));
    // Large values, together within what a key's values file may hold (1 MiB).
    const std::string hugeString(1 << 18, 'x');
    // In the hex:01,02 form a byte takes about three characters, so this is some 393216
    // characters; with the 262144 of the string that makes about 655360 of the 1048576 allowed.
    const Bytes hugeBinary(1 << 17, 0xa5);

    // The names and strings hold characters that the line format itself uses, such as =, quotes,
    // backslashes and line breaks, so they survive only if they are escaped on writing. The empty
    // name is valid too.
    const Values table = {
        {"Zero", std::uint32_t{0}},
        {"Max", std::uint32_t{0xffffffff}},
        {"EmptyBinary", Bytes{}},
        {"AllBytes", allBytes},
        {"HugeBinary", hugeBinary},
        {"EmptyString", ""s},
        {"EveryByte", everyByte},
        {"Lines", "first\r\nsecond\n=third=\n\"quoted\"\\"s},
        {"HugeString", hugeString},
        {"", "default value"s},
        {"with space", std::uint32_t{1}},
        {"back\\slash/and=equals", std::uint32_t{2}},
        {"@", std::uint32_t{3}},
        {"[x] ;y #z", std::uint32_t{4}},
        {"\xC3\xBCml\xC3\xA4ut", "\xE2\x82\xAC"s},
    };
    Key writer(Hive::User, "Software\\Torvane\\OFN1");
    ASSERT_TRUE(writer.Valid());
    for (const auto& [name, value] : table) {
        std::string error;
        ASSERT_TRUE(writer.Set(name, value, &error)) << name << ": " << error;
    }

    // Damaged lines are reported on stderr when read, so silence here shows that everything the
    // writer produced parses cleanly, not merely that the values match.
    testing::internal::CaptureStderr();
    Key reader(Hive::User, "Software\\Torvane\\OFN1");
    EXPECT_EQ(reader.GetAll(), table);
    for (const auto& [name, value] : table) EXPECT_EQ(reader.Get(name), value) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(reader.GetDword("Max"), 0xffffffffu);
    EXPECT_EQ(reader.GetString("HugeString"), hugeString);
    EXPECT_EQ(reader.GetBinary("AllBytes"), allBytes);
    // A value of another type, or none, is nullopt rather than a conversion.
    EXPECT_EQ(reader.GetDword("EmptyString"), std::nullopt);
    EXPECT_EQ(reader.GetString("Zero"), std::nullopt);
    EXPECT_EQ(reader.GetBinary("Lines"), std::nullopt);
    EXPECT_EQ(reader.Get("Missing"), std::nullopt);
    EXPECT_EQ(reader.Get("zero"), std::nullopt);  // names are exact

    // Overwriting changes the type too.
    ASSERT_TRUE(writer.SetString("Zero", "now a string"));
    ASSERT_TRUE(writer.SetBinary("Max", Bytes{1, 2}));
    // The reader was made before these two writes and must still see them.
    EXPECT_EQ(reader.GetString("Zero"), "now a string");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(reader.GetBinary("Max"), (Bytes{1, 2}));
}

TEST_F(KeyTest, KeysAreFoldersWithOneValuesFile) {
    Key key(Hive::User, "Software\\Torvane\\OFN1");
    EXPECT_EQ(key.folder(), paths::UserHiveFolder() / "Software" / "Torvane" / "OFN1");
    ASSERT_TRUE(key.SetDword("CartLeft", 42));
    // Pins the exact file format: 42 is 0x2a, padded to eight lowercase hex digits, with a newline
    // at the end and no header.
    EXPECT_EQ(ReadRaw(ValuesFile(key)), "CartLeft=dword:0000002a\n");

    // A sub-key may carry any valid name, including the values file's name without its backslash.
    Key sub(Hive::User, "Software\\Torvane\\OFN1\\values.ini");
    ASSERT_TRUE(sub.SetString("a", "b"));
    // The sub-key's folder lies in the same folder as the parent's values file, so a name clash
    // would show up here as a lost value or a missing sub-key.
    EXPECT_EQ(key.GetAll(), (Values{{"CartLeft", std::uint32_t{42}}}));
    EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"values.ini"}));
}

TEST_F(KeyTest, EveryAccessRereadsTheFile) {
    Key key(Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings");
    ASSERT_TRUE(key.SetDword("Queue", 0));
    WriteRaw(ValuesFile(key), "Queue=dword:00000001\nAdvanced=dword:00000001\n");
    EXPECT_EQ(key.GetDword("Queue"), 1u);
    EXPECT_EQ(key.GetDword("Advanced"), 1u);
    // Only the file goes and the key's folder stays, so this covers a key that exists but has no
    // values file.
    fs::remove(ValuesFile(key));
    EXPECT_TRUE(key.GetAll().empty());
}

TEST_F(KeyTest, BothHivesFollowTheEnvironment) {
    Key machine(Hive::Machine, "Printers\\Disc A");
    Key user(Hive::User, "Printers\\Disc A");
    EXPECT_EQ(machine.folder(), root_.path() / "var/lib/brisquel/registry/Printers/Disc A");
    EXPECT_EQ(user.folder(), root_.path() / "config/brisquel/registry/Printers/Disc A");
    ASSERT_TRUE(machine.SetDword("AlignNeed", 1));
    ASSERT_TRUE(user.SetDword("AlignNeed", 2));
    EXPECT_EQ(Key(Hive::Machine, "Printers\\Disc A").GetDword("AlignNeed"), 1u);
    EXPECT_EQ(Key(Hive::User, "Printers\\Disc A").GetDword("AlignNeed"), 2u);
    EXPECT_TRUE(fs::is_regular_file(ValuesFile(machine)));
    EXPECT_TRUE(fs::is_regular_file(ValuesFile(user)));

    test::TempRoot other;
    // The second root now decides where hives lie, so a Key made from here on finds an empty hive
    // instead of the 1 stored above.
    EXPECT_EQ(Key(Hive::Machine, "Printers\\Disc A").GetDword("AlignNeed"), std::nullopt);
    EXPECT_EQ(Key(Hive::User, "Printers\\Disc A").folder(),
              other.path() / "config/brisquel/registry/Printers/Disc A");
}

TEST_F(KeyTest, RefusesBadKeyPathsWithoutTouchingTheDisk) {
    // Covers empty components (doubled, leading or trailing backslash), the components . and ..,
    // any slash, and a NUL. The s suffix matters: as a plain literal "a\0b" would end at the NUL
    // and become the valid path "a".
    const std::string refused[] = {
        "a\\\\b", "\\a",   "a\\",  ".",         "..",    "a\\..\\b", "a\\.",
        "a/b",    "../up", "/abs", "a\\b/c\\d", "a\0b"s, "\\",
    };
    for (const auto& path : refused) {
        Key key(Hive::User, path);
        EXPECT_FALSE(key.Valid()) << path;
        std::string error;
        EXPECT_FALSE(key.SetDword("x", 1, &error)) << path;
        EXPECT_THAT(error, testing::HasSubstr("invalid settings key path"));
        error.clear();
        EXPECT_FALSE(key.Update([](Values& v) { v["x"] = std::uint32_t{1}; }, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(key.Remove(&error));
        EXPECT_FALSE(key.Exists());
        EXPECT_TRUE(key.GetAll().empty());
        EXPECT_TRUE(key.SubKeyNames().empty());
    }
    // Checked once after all the refused calls: had any of them created a folder or a lock file,
    // the hive folder would now exist.
    EXPECT_FALSE(fs::exists(paths::UserHiveFolder()));

    // The empty path names the hive itself. Dots are refused only when a whole component is . or
    // .., so "..." and "a..b" pass.
    const std::string accepted[] = {"", "a", "a b\\c.d", "...", ".hidden", "a..b", "\xC3\xA9t\xC3\xA9"};
    for (const auto& path : accepted) EXPECT_TRUE(Key(Hive::User, path).Valid()) << path;
}

TEST_F(KeyTest, RefusesNulInNamesAndStrings) {
    Key key(Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings");
    ASSERT_TRUE(key.SetDword("Units", 1));
    struct Case {
        std::string name;
        Value value;
    };
    const Case cases[] = {
        {"a\0b"s, std::uint32_t{1}},
        {"\0"s, Bytes{}},
        {"PrinterName", "Disc\0A"s},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(key.Set(c.name, c.value, &error));
        EXPECT_THAT(error, testing::HasSubstr("NUL"));
        error.clear();
        // Update hands out the whole map, so a bad name or string can enter without passing
        // through Set; the map has to be checked after the callback returns.
        EXPECT_FALSE(key.Update([&](Values& v) { v[c.name] = c.value; }, &error));
        EXPECT_THAT(error, testing::HasSubstr("NUL"));
    }
    std::string error;
    // Cut at its NUL this name would read "Units" and delete the real value, which the next check
    // expects to find still there.
    EXPECT_FALSE(key.DeleteValue("Units\0"s, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(key.GetAll(), (Values{{"Units", std::uint32_t{1}}}));
}

TEST_F(KeyTest, UpdateAndDeleteValue) {
    Key key(Hive::Machine, "Printers\\Disc A");
    int calls = 0;
    ASSERT_TRUE(key.Update([&](Values& v) {
        ++calls;
        v["Counter1"] = std::uint32_t{5};
        v["CartLeft"] = "std"s;
    }));
    // The callback must run exactly once, or a relative change such as the += 2 below would be
    // applied twice.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(key.Update([](Values& v) {
        // Relies on the stored values being loaded into the map before the callback: 5 + 2 gives
        // the 7 expected below.
        std::get<std::uint32_t>(v["Counter1"]) += 2;
        v.erase("CartLeft");
    }));
    EXPECT_EQ(key.GetAll(), (Values{{"Counter1", std::uint32_t{7}}}));

    EXPECT_TRUE(key.DeleteValue("Missing"));
    EXPECT_TRUE(key.DeleteValue("Counter1"));
    EXPECT_TRUE(key.GetAll().empty());
    EXPECT_TRUE(key.Exists());  // a key without values stays a key

    // An Update that changes nothing still creates the key, but writes no file.
    Key fresh(Hive::Machine, "Printers\\Disc B");
    EXPECT_TRUE(fresh.Update([](Values&) {}));
    EXPECT_TRUE(fresh.Exists());
    EXPECT_FALSE(fs::exists(ValuesFile(fresh)));
}

TEST_F(KeyTest, SubKeysAndRemove) {
    // The deepest key is written first, so its parents A and A\B have to be created on the way.
    ASSERT_TRUE(Key(Hive::User, "A\\B\\C").SetDword("x", 1));
    ASSERT_TRUE(Key(Hive::User, "A\\B").SetDword("y", 2));
    ASSERT_TRUE(Key(Hive::User, "A\\D").SetDword("z", 3));
    ASSERT_TRUE(Key(Hive::User, "A").SetDword("w", 4));
    Key a(Hive::User, "A");
    // Only direct children are listed, in sorted order: not C, and not the lock or values file
    // that lie in the same folder.
    EXPECT_EQ(a.SubKeyNames(), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(Key(Hive::User, "").SubKeyNames(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Key(Hive::User, "A\\B\\C").Exists());
    EXPECT_FALSE(Key(Hive::User, "A\\E").Exists());
    EXPECT_TRUE(Key(Hive::User, "A\\E").SubKeyNames().empty());

    ASSERT_TRUE(Key(Hive::User, "A\\B").Remove());
    EXPECT_FALSE(Key(Hive::User, "A\\B").Exists());
    EXPECT_FALSE(Key(Hive::User, "A\\B\\C").Exists());
    EXPECT_TRUE(Key(Hive::User, "A\\B\\C").GetAll().empty());
    EXPECT_EQ(a.SubKeyNames(), (std::vector<std::string>{"D"}));
    EXPECT_EQ(a.GetDword("w"), 4u);
    EXPECT_EQ(Key(Hive::User, "A\\D").GetDword("z"), 3u);
    // Nothing of the removed key is left in its parent.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(a.folder())) entries.push_back(e.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"D", LockedFolder::kLockFileName,
                                                 std::string(keyfile::kValuesFileName)}));

    EXPECT_TRUE(Key(Hive::User, "A\\B").Remove());  // already gone
    std::string error;
    // The empty path is valid for reading, but the hive itself cannot be removed.
    EXPECT_FALSE(Key(Hive::User, "").Remove(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(a.Exists());
}

TEST_F(KeyTest, DamagedFilesReadAsMissingValuesWithAWarning) {
    struct Case {
        std::string text;
        Values expected;
    };
    // What precedes the damage is kept, as with Good before Bad, while A below the [Values] line
    // is dropped. Of two lines with the same name the first wins, so A stays 1. The ELF literal is
    // split because E is a hex digit and would otherwise join the \x7f escape.
    const Case cases[] = {
        {"\x00\xff\x01\x02"s, {}},
        {"\x7f"
         "ELF\x02\x01\x01\n\x00\x00\x00"s,
         {}},
        {"Good=dword:00000001\nBad=dword:nothex\n", {{"Good", std::uint32_t{1}}}},
        {"Text=\"cut off", {}},
        {"Bin=hex:01,0\n", {}},
        {"[Values]\nA=dword:00000001\n", {}},
        {"A=dword:00000001\nA=dword:00000002\n", {{"A", std::uint32_t{1}}}},
        {"=dword:00000001\nno equals sign\n", {}},
    };
    Key key(Hive::Machine, "Printers\\Damaged");
    for (const auto& c : cases) {
        WriteRaw(ValuesFile(key), c.text);
        testing::internal::CaptureStderr();
        Values values = key.GetAll();
        std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(values, c.expected) << c.text;
        EXPECT_THAT(warnings, testing::HasSubstr("warning: " + ValuesFile(key).string() + ":")) << c.text;
    }

    // The next write keeps what could be read and leaves a clean file.
    WriteRaw(ValuesFile(key), "Good=dword:00000001\nBad=hex:zz\n");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(key.SetDword("New", 2));
    EXPECT_EQ(key.GetAll(), (Values{{"Good", std::uint32_t{1}}, {"New", std::uint32_t{2}}}));
    std::string warnings = testing::internal::GetCapturedStderr();
    // One line in total: SetDword warns while reading the damaged file, and GetAll then stays
    // silent because the rewritten file no longer holds the Bad line.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}

// A values file that cannot be read is never overwritten: a writer fails, naming it; root's
// writer sets it aside whole, under a name nobody reads, says so, and writes the key anew.
TEST_F(KeyTest, AnUnreadableValuesFileIsNeverOverwritten) {
    Key key(Hive::User, "Software\\Unreadable");
    // A folder cannot be read as a file even by root, whom permission bits would not stop.
    fs::create_directories(ValuesFile(key));  // a folder where the file should be
    WriteRaw(ValuesFile(key) / "inside", "kept");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(key.GetAll().empty());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("warning"));
    std::string error;
    testing::internal::CaptureStderr();
    const bool written = key.SetDword("x", 1, &error);
    const std::string warnings = testing::internal::GetCapturedStderr();
    // The outcome depends on the effective user: others are refused and the folder stays in place,
    // and the checks after this block apply to root only.
    if (::geteuid() != 0) {
        EXPECT_FALSE(written);
        EXPECT_THAT(error, testing::HasSubstr(ValuesFile(key).string()));
        EXPECT_TRUE(fs::is_directory(ValuesFile(key)));
        return;
    }
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(key.GetAll(), (Values{{"x", std::uint32_t{1}}}));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(key.folder()))
        if (entry.path().filename().string().starts_with(ValuesFile(key).filename().string() + ".refused-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadRaw(aside[0] / "inside"), "kept");
    EXPECT_THAT(warnings, testing::HasSubstr("set aside as " + aside[0].filename().string()));
}

TEST_F(KeyTest, WriteErrorsAreReported) {
    // The hive folder's place is taken by a file: nothing can be created below it.
    WriteRaw(paths::UserHiveFolder(), "not a folder");
    std::string error;
    EXPECT_FALSE(Key(Hive::User, "Software\\X").SetDword("x", 1, &error));
    EXPECT_THAT(error, testing::HasSubstr("cannot create the folder"));
}

TEST_F(KeyTest, TemporaryFilesOfDeadWritersAreCleanedUp) {
    Key key(Hive::User, "Software\\Stale");
    ASSERT_TRUE(key.SetDword("x", 1));
    const fs::path stale = key.folder() / (std::string(keyfile::kValuesFileName) + ".tmp-99999-1");
    WriteRaw(stale, "x=dword:00000002\n");
    // The leftover holds 2, so reading 1 shows that readers ignore it; the next write to the key
    // deletes it.
    EXPECT_EQ(key.GetDword("x"), 1u);
    ASSERT_TRUE(key.SetDword("x", 3));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(key.GetDword("x"), 3u);
}

// The installed machine hive shares the printers' keys with the spooler's filter group: a
// key made below a set-group-id folder is that group's to write too, whatever the writer's
// umask, and its values stay readable by everybody.
TEST_F(KeyTest, KeysBelowASharedFolderStayTheGroupsToWrite) {
    const fs::path shared = paths::MachineHiveFolder() / "Software" / "Torvane";
    fs::create_directories(shared);
    // Set with chmod because the mode of a newly made folder is cut down by the umask, and chmod's
    // is not.
    ASSERT_EQ(::chmod(shared.c_str(), 03775), 0);
    const mode_t saved = ::umask(077);  // the scheduler's filters run with this one
    Key key(Hive::Machine, "Software\\Torvane\\Disc A\\Sub");
    // The result is kept and asserted only after the umask is restored. The umask belongs to the
    // whole process, and a failing ASSERT returns at once, which would leave 077 in force for
    // later tests.
    const bool written = key.SetDword("InkCounter", 5);
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat info {};
    // One write made both folders, so the shared mode must pass from each new folder to the next.
    // The 07777 mask strips the file type bits.
    for (const fs::path& folder : {shared / "Disc A", shared / "Disc A" / "Sub"}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // Sticky: another member of the group cannot rename over a file of the key's account.
        EXPECT_EQ(info.st_mode & 07777, 03775u) << folder;
    }
    ASSERT_EQ(::stat(ValuesFile(key).c_str(), &info), 0);
    // Under umask 077 an ordinary file could get at most 0600.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Elsewhere the writer's umask holds as before.
    ::umask(077);
    // A sibling of the shared folder whose parent is not set-group-id, so the plain rule applies:
    // 0777 without the 077 bits is 0700.
    Key other(Hive::Machine, "Software\\Other");
    const bool otherWritten = other.SetDword("x", 1);
    ::umask(saved);
    ASSERT_TRUE(otherWritten);
    ASSERT_EQ(::stat(other.folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace brisquel::settings
