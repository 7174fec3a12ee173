/*
 * Compares the lists of exported names with one another: the symbols the built library defines,
 * read with an nm program; the names in the export list file; and the catalogue and binding names
 * compiled in from ExportCatalogue.h. Names are held in sets, so order doesn't matter and a
 * difference shows up as a missing or extra name. The paths of the library, the list and the nm
 * program come in as macros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/exports/ExportCatalogue.h"

namespace {

// Names of the functions the built library defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    // The single quotes keep a path with spaces as one shell argument. With -D nm reads the
    // dynamic symbol table, and --defined-only drops the symbols the library merely imports.
    const std::string command = std::string(NM_PROGRAM) + " -D --defined-only '" + library + "'";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    // The empty set then fails the caller's comparison with a non-empty list, so a pipe that can't
    // be opened doesn't pass for a match.
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // "<address> <type> <name>"
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields fails the extraction and is skipped. The type is
        // read only to get past it, so a symbol counts whatever its kind.
        if (fields >> address >> type >> name) names.insert(name);
    }
    // The exit status is checked because a failing command would otherwise only look like a short
    // list of names.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

std::set<std::string> BuiltExports() {
    std::set<std::string> names;
    std::ifstream list(RONDELINECTRL_EXPORT_LIST);
    EXPECT_TRUE(list.is_open()) << RONDELINECTRL_EXPORT_LIST;
    for (std::string name; std::getline(list, name);) {
        // A blank line, such as one at the end of the file, must not become an empty name in the
        // set.
        if (!name.empty()) names.insert(name);
    }
    return names;
}

TEST(LibraryExports, LibraryExportsExactlyTheBuiltExports) {
    const std::set<std::string> built = BuiltExports();
    EXPECT_EQ(DefinedDynamicSymbols(RONDELINECTRL_FILE), built);
}

TEST(LibraryExports, TheLibraryExportsTheWholeCatalogue) {
    const std::set<std::string> catalogue(std::begin(rondelinectrl::kExportNames),
                                          std::end(rondelinectrl::kExportNames));
    // The size is taken after repeats have collapsed, so a name listed twice in place of another
    // would give 94. The assertion stops the test before it compares against a wrong catalogue.
    ASSERT_EQ(catalogue.size(), 95u);
    EXPECT_EQ(BuiltExports(), catalogue);
    EXPECT_EQ(DefinedDynamicSymbols(RONDELINECTRL_FILE), catalogue);
}

TEST(LibraryExports, EveryBuiltExportIsInTheCatalogue) {
    const std::set<std::string_view> catalogue(std::begin(rondelinectrl::kExportNames),
                                               std::end(rondelinectrl::kExportNames));
    EXPECT_EQ(catalogue.size(), 95u);
    // Goes one way only, from the list to the catalogue, and names each stray export in its own
    // message.
    for (const std::string& name : BuiltExports()) EXPECT_TRUE(catalogue.count(name)) << name;
}

TEST(LibraryExports, OnlyTheUnboundNameIsLeftOutOfTheBinding) {
    std::set<std::string_view> unbound(std::begin(rondelinectrl::kExportNames),
                                       std::end(rondelinectrl::kExportNames));
    // Starts from the whole catalogue and strikes out each bound name. The erase returns 1 only
    // while the name is still in the set, so a bound name that is unknown or listed twice fails
    // here.
    for (const char* name : rondelinectrl::kBoundExportNames) EXPECT_EQ(unbound.erase(name), 1u) << name;
    EXPECT_EQ(unbound, (std::set<std::string_view>{"dllSetExtTrackInfo"}));
}

TEST(LibraryExports, TheUnitAndExternalDriveFamiliesAreBuilt) {
    // Robot and unit, printer and labels, burners of a unit, audio files, and the external
    // drive's workers and disc information.
    const std::vector<std::string> families = {
        "dllLoadStart",
        "dllEjectStart",
        "dllTrayFinish",
        "dllGetStatus",
        "dllAction",
        "dllWait",
        "dllPark",
        "dllReConnect",
        "dllGetLastRetVal",
        "dllGetLastError",
        "dllEnableBuzzer",
        "dllGetDeviceInfo",
        "dllGetSettings",
        "dllSetSettings",
        "dllTestCDDetect",
        "dllCheckInk",
        "dllClearInk",
        "dllOpenInk",
        "dllUpdateFirmware",
        "dllGetDriveCount",
        "dllGetInkLevels",
        "dllNeedAlign",
        "dllGetJobStatus",
        "dllPrintPRNFile",
        "dllSendPrint",
        "dllPrintSent",
        "dllCheckPrint",
        "dllCreateBurner",
        "dllLoadBurner",
        "dllEjectBurner",
        "dllGetInsertedDiscType",
        "dllGetBurnerStatus",
        "dllGetDiscInfo",
        "dllGetTrackInfo",
        "dllSetTrackInfo",
        "dllSetDriveSpeeds",
        "dllCancelBurnGrab",
        "dllGetDiscLastRetVal",
        "dllTreeAdd",
        "dllTreeBuildImage",
        "dllSessionAtOnce",
        "dllBurnFromFile",
        "dllBurnFromTree",
        "dllBurnMixed",
        "dllEnableAIN",
        "dllDisableAIN",
        "dllGetCurrentAIN",
        "dllIsAudioFileSupported",
        "dllGetAudioFileSize",
        "dllProcessAudioFile",
        "dllEjectExtBurner",
        "dllLoadExtBurner",
        "dllExtBurnFromFile",
        "dllExtBurnFromTree",
        "dllExtBurnMixed",
        "dllGetExtDiscInfo",
    };
    // Guards the list above against a name entered twice, which the loop below would not notice.
    EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), 56u);
    const std::set<std::string> built = BuiltExports();
    const std::set<std::string> exported = DefinedDynamicSymbols(RONDELINECTRL_FILE);
    for (const std::string& name : families) {
        EXPECT_TRUE(built.count(name)) << name;
        EXPECT_TRUE(exported.count(name)) << name;
    }
}

}  // namespace
