/*
 * Checks the trace monitors by running them against a temporary folder and comparing the text they
 * leave there. The monitor or the printer that owns one lives in an inner scope where its output
 * is examined, so it is destroyed before Read loads the file. Further tests cover the six-bit data
 * code, the cases in which Init must refuse, and the switches that Parse_Trace_Config and
 * Load_Trace_Config hand to the monitors.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "driver/core/Hbp_Trace_Monitor.h"
#include "driver/core/Inkjet_Printer.h"
#include "driver/core/Trace_Config.h"
#include "driver/core/Trace_Monitor.h"
#include "platform/settings/Settings.h"
#include "tests/support/TempRoot.h"

namespace brisquel::core {
namespace {

// A file that cannot be opened yields an empty string, so a missing trace shows up as a failed
// text search rather than as an error here.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TraceMonitor, SixBitCode) {
    const uint8_t zeros[3] = {0, 0, 0}, ones[3] = {255, 255, 255}, abc[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Encode_Six_Bit(zeros), "    ");
    EXPECT_EQ(Encode_Six_Bit(ones), "____");
    // Each character is 32 plus a six-bit value, taken from the low bits first. 'a' is 0x61, whose
    // low six bits are 33, giving 'A'; its top two bits joined to the low four of 'b' give 18,
    // hence '2'. The last two values are 27 and 24.
    EXPECT_EQ(Encode_Six_Bit(abc), "A2;8");
    // A short last group is padded, never dropped.
    const uint8_t four[4] = {'a', 'b', 'c', 'a'}, two[2] = {'a', 'b'};
    EXPECT_EQ(Encode_Six_Bit(four).size(), 8u);
    EXPECT_EQ(Encode_Six_Bit(four).substr(0, 4), "A2;8");
    EXPECT_EQ(Encode_Six_Bit(two).size(), 4u);
    // Two input bytes fully determine only the first two characters; the third already mixes in
    // padding, so it is left unchecked.
    EXPECT_EQ(Encode_Six_Bit(two).substr(0, 2), "A2");
}

TEST(TraceMonitor, WritesSectionsIntoAPrivateFile) {
    test::TempRoot root;
    const auto folder = root / "trace";
    {
        Core_Trace_Monitor m;
        // A path in the switches is reduced to its file name inside the private folder.
        ASSERT_TRUE(m.Init({true, "/tmp/../etc/moncore.txt", 0}, folder));
        EXPECT_EQ(m.Path(), folder / "moncore.txt");
        m.Begin_Section("Outer");
        m.Write_Enum("Print_Quality", 3, "Best");
        m.Begin_Section("Inner");
        m.Write_Byte("b", 200);
        const uint8_t abc[3] = {'a', 'b', 'c'};
        m.Write_Data("data", abc);
        m.End_Section();
        m.End_Section();
    }
    const std::string text = Read(folder / "moncore.txt");
    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // the version and printer sections.
    EXPECT_EQ(text.rfind("MONCORE\n{\n\tversion = 1.0\n}\n\nPRINTERINFO\n{\n\tPrinter_Dots_per_Inch\n\t{\n"
                         "\t\t(300, 300), (300, 300)\n",
                         0),
              0u);
    EXPECT_NE(text.find("\t\t(0, 0), (0, 0)\n\t}\n}\n"), std::string::npos);
    // The nested section is set off by a blank line and indented one tab deeper, and the three
    // data bytes appear in the six-bit code.
    EXPECT_NE(
        text.find(
            "\nOuter\n{\n\tPrint_Quality = 3, Best\n\n\tInner\n\t{\n\t\tb = 200\n\t\tdata = A2;8\n\t}\n}\n"),
        std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "moncore.txt").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: owner only, for the file and
    // for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TraceMonitor, OffWritesNothingAndLinksAreRefused) {
    test::TempRoot root;
    Core_Trace_Monitor off;
    EXPECT_FALSE(off.Init({false, "moncore.out", 1}, root / "trace"));
    // A write after a refused Init must be harmless and must not create the file late.
    off.Write_Int("x", 1);
    EXPECT_FALSE(std::filesystem::exists(root / "trace" / "moncore.out"));

    std::filesystem::create_directories(root / "trace");
    std::ofstream(root / "victim") << "keep";
    // The empty file name in the switches selects the default monhbp.out, so the link has to sit
    // under exactly that name. Init must fail, and the link's target must keep its content.
    std::filesystem::create_symlink(root / "victim", root / "trace" / "monhbp.out");
    Hbp_Trace_Monitor linked;
    EXPECT_FALSE(linked.Init({true, "", 0}, root / "trace"));
    EXPECT_EQ(Read(root / "victim"), "keep");
}

TEST(TraceMonitor, RecordDumpOnlyWhenTheComparedFieldsChange) {
    test::TempRoot root;
    {
        Hbp_Trace_Monitor m;
        ASSERT_TRUE(m.Init({true, "", 0}, root.path()));
        DVDATAREC r{};
        m.Dump_Record(r);  // equal to the all-zero copy: nothing
        r.bQuality = 4;
        m.Dump_Record(r);
        m.Dump_Record(r);
        r.bContinuousFeed = 1;  // behind bEdgeDetect: not compared
        m.Dump_Record(r);
        r.wSwathWidth = 2400;
        m.Dump_Record(r);
    }
    const std::string text = Read(root / "monhbp.out");
    size_t dumps = 0;
    for (size_t at = text.find("DVDATAREC"); at != std::string::npos; at = text.find("DVDATAREC", at + 1))
        ++dumps;
    // Of the five calls only the second (bQuality 0 to 4) and the fifth (wSwathWidth 0 to 2400)
    // differ from the last copy in a compared field.
    EXPECT_EQ(dumps, 2u);
    EXPECT_NE(text.find("\tbQuality = 4\n"), std::string::npos);
    EXPECT_NE(text.find("\twSwathWidth = 2400\n"), std::string::npos);
    // The second dump was made with bContinuousFeed set to 1, so this also shows that the field is
    // not printed.
    EXPECT_EQ(text.find("bContinuousFeed"), std::string::npos);
}

TEST(TraceMonitor, ThePrinterTracesItsCalls) {
    test::TempRoot root;
    Trace_Config config;
    config.core = {true, "", 0};
    config.folder = root / "trace";
    {
        Inkjet_Printer printer({}, config);
        printer.Media().set_Size(Size_A4);
        printer.Cart().Set_Inkset(CMYKcm);
        printer.Set_Job_Aborted_Flag(1);
    }
    const std::string text = Read(root / "trace" / "moncore.out");
    // Enum arguments are traced as number and name, plain integers as the number alone. The
    // searches are not anchored, so other sections in the file do not disturb them.
    EXPECT_NE(text.find("Media_Info::set_Size\n{\n\tvalue = 1, Size_A4\n}"), std::string::npos);
    EXPECT_NE(text.find("Cartridge::Set_Inkset\n{\n\tnew_inkset = 3, CMYKcm\n}"), std::string::npos);
    EXPECT_NE(text.find("Inkjet_Printer::Set_Job_Aborted_Flag\n{\n\tnew_value = 1\n}"), std::string::npos);
}

TEST(TraceConfig, SwitchesFromTheIniText) {
    const auto config = Parse_Trace_Config(
        "[MONCORE]\nenable=1\nfilename=c:/core.out\n[MONHBP]\nenable = 0\nfilename=hbp.out\nimagedata=1\n",
        "/x");
    EXPECT_TRUE(config.core.enable);
    // The parser keeps the path as written; cutting it down to a file name is left to the
    // monitor's Init.
    EXPECT_EQ(config.core.filename, "c:/core.out");
    EXPECT_EQ(config.core.imageData, 0u);  // image data only when asked for
    EXPECT_FALSE(config.formatter.enable);
    EXPECT_EQ(config.folder, "/x");
    // A nonzero enable other than 1 also switches tracing on.
    const auto withData = Parse_Trace_Config("[MONHBP]\nenable=7\nimagedata=1\n", "/x");
    EXPECT_TRUE(withData.formatter.enable);
    EXPECT_EQ(withData.formatter.imageData, 1u);
    EXPECT_FALSE(Parse_Trace_Config("", "/x").core.enable);
}

TEST(TraceConfig, TheIniFolderComesFromASetting) {
    test::TempRoot root;
    // This has to run before the setting is written below, or it would find the ini file.
    EXPECT_FALSE(Load_Trace_Config().core.enable);  // no ini anywhere
    const auto iniFolder = root / "ini";
    std::filesystem::create_directories(iniFolder);
    std::ofstream(iniFolder / "tomvel.ini") << "[MONCORE]\nenable=1\n";
    ASSERT_TRUE(
        settings::Key(settings::Hive::Machine, kTraceSettingsKey).SetString("IniFolder", iniFolder.string()));
    const auto config = Load_Trace_Config();
    EXPECT_TRUE(config.core.enable);
    EXPECT_FALSE(config.formatter.enable);
    // The trace folder is not the ini folder: the setting moves only the place where the switches
    // are read.
    EXPECT_EQ(config.folder.filename(), "qovasdic");
}

}  // namespace
}  // namespace brisquel::core
