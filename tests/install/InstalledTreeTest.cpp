// The suite as `cmake --install` lays it out in a prefix of its own, and staged below DESTDIR:
// every program, library and data file in its place, valid desktop entries, and installed
// programs that find their libraries and data from the prefix rather than the build tree.
#include <cups/raster.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "tests/install/ShellCommand.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace brisquel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using installtest::Outcome;
using installtest::Quoted;
using installtest::Shell;

// `cmake --install` of the whole build tree; DESTDIR stages it when not empty.
Outcome Install(const fs::path& prefix, const fs::path& destdir = {}) {
    std::string command;
    if (!destdir.empty()) command = "DESTDIR=" + Quoted(destdir.string()) + " ";
    command += Quoted(BRISQUEL_CMAKE_COMMAND) + " --install " + Quoted(test::BuildDir().string()) +
               " --prefix " + Quoted(prefix.string());
    return Shell(command);
}

std::string Mode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// The value of `key` in a desktop entry's [Desktop Entry] group.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    const std::regex line("(^|\n)" + key + "=([^\n]*)");
    std::smatch match;
    return std::regex_search(entry, match, line) ? match[2].str() : std::string();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c != separator) {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

class InstalledTree : public ::testing::Test {
protected:
    fs::path Prefix() const { return root_ / "prefix"; }

    // The machine hive's folders as the installed tmpfiles.d entry has systemd-tmpfiles make
    // them, in a root of their own that BRISQUEL_ROOT then names. Needs root and the installed tree.
    void MakeHive() {
        const fs::path machine = root_ / "machine";
        fs::create_directories(machine / "etc");
        fs::copy_file("/etc/passwd", machine / "etc" / "passwd");
        fs::copy_file("/etc/group", machine / "etc" / "group");
        const Outcome made =
            Shell(Quoted(BRISQUEL_SYSTEMD_TMPFILES) + " --create --root=" + Quoted(machine.string()) + " " +
                  Quoted((Prefix() / "lib/tmpfiles.d/brisquel.conf").string()));
        ASSERT_EQ(made.status, 0) << made.output;
        for (const fs::path& up : {root_.path(), machine}) ASSERT_EQ(::chmod(up.c_str(), 0755), 0);
        ::setenv("BRISQUEL_ROOT", machine.c_str(), 1);
    }

    test::TempRoot root_;  // the programs' profile, hives and data stay in here
};

TEST_F(InstalledTree, LaysOutEveryDeliverableWithItsMode) {
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    const struct {
        const char* path;
        const char* mode;  // nullptr: any
    } expected[] = {
        {"bin/trundlebay", "0755"},
        {"bin/glimmerpad", "0755"},
        {"bin/qovasui", "0755"},
        {"bin/sim-unit", "0755"},
        {"bin/sim-robot", "0755"},
        {"bin/prn-dump", "0755"},
        {"bin/qovas-print", "0755"},
        {"bin/glimmerpad-render", "0755"},
        {"bin/qlbdump", "0755"},
        {"bin/jobdump", "0755"},
        {"bin/mkctable", "0755"},
        {"sbin/qovaslm", "0755"},
        {"lib/librondelinectrl.so", nullptr},
        {"lib/libqovasui.so", nullptr},
        {"lib/libqovasdic.so", nullptr},
        {"lib/libqovafcic.so", nullptr},
        // The scheduler refuses filters and backends that others may change, and runs a
        // backend others may not run as root (the printer daemon takes job starts from root).
        {"lib/cups/backend/qovas", "0700"},
        {"lib/cups/filter/rastertoqovas", "0755"},
        {"lib/systemd/system/qovaslm.service", "0644"},
        {"lib/tmpfiles.d/brisquel.conf", "0644"},
        {"share/ppd/brisquel/qovas.ppd", "0644"},
        {"share/applications/trundlebay.desktop", "0644"},
        {"share/applications/glimmerpad.desktop", "0644"},
        {"etc/xdg/autostart/qovasui-notifier.desktop", "0644"},
        {"share/icons/hicolor/scalable/apps/trundlebay.svg", nullptr},
        {"share/icons/hicolor/scalable/apps/glimmerpad.svg", nullptr},
        {"share/icons/hicolor/scalable/mimetypes/application-x-glimmerpad-label.svg", nullptr},
        {"share/mime/packages/trundlebay.xml", nullptr},
        {"share/mime/packages/glimmerpad-label.xml", nullptr},
        {"share/brisquel/fonts", nullptr},
        {"share/brisquel/manuals", nullptr},
    };
    for (const auto& file : expected) {
        const std::string mode = Mode(Prefix() / file.path);
        EXPECT_NE(mode, "missing") << file.path;
        if (file.mode != nullptr && mode != "missing") {
            EXPECT_EQ(mode, file.mode) << file.path;
        }
    }
    // Every data file that the build tree's programs read is installed (the sample picture
    // is the demo's input, not the programs' data).
    const fs::path built = test::BuildDir() / "share" / "brisquel";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(built)) {
        const fs::path relative = fs::relative(entry.path(), built);
        if (!entry.is_regular_file() || *relative.begin() == "samples") continue;
        // The maintenance command files of the build tree are test data: never installed.
        if (entry.path().extension() == ".out") {
            EXPECT_FALSE(fs::exists(Prefix() / "share" / "brisquel" / relative)) << relative;
            continue;
        }
        ++files;
        EXPECT_TRUE(fs::is_regular_file(Prefix() / "share" / "brisquel" / relative)) << relative;
    }
    EXPECT_GE(files, 10);
    EXPECT_FALSE(fs::exists(Prefix() / "share" / "brisquel" / "samples"));
    // The service starts the daemon of this installation.
    EXPECT_NE(ReadText(Prefix() / "lib/systemd/system/qovaslm.service")
                  .find("\nExecStart=" + (Prefix() / "sbin" / "qovaslm").string() + "\n"),
              std::string::npos);
}

TEST_F(InstalledTree, DesktopEntriesAreValidAndNameWhatIsInstalled) {
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    ASSERT_EQ(Shell("command -v desktop-file-validate").status, 0)
        << "desktop-file-validate is missing: install the Debian package desktop-file-utils";
    std::string mimeTypes;
    for (const auto& entry : fs::directory_iterator(Prefix() / "share" / "mime" / "packages"))
        mimeTypes += ReadText(entry.path());
    int entries = 0;
    for (const fs::path& folder :
         {Prefix() / "share" / "applications", Prefix() / "etc" / "xdg" / "autostart"}) {
        for (const auto& file : fs::directory_iterator(folder)) {
            ++entries;
            const Outcome validate = Shell("desktop-file-validate " + Quoted(file.path().string()));
            EXPECT_EQ(validate.status, 0) << file.path();
            EXPECT_EQ(validate.output, "") << file.path();
            const std::string entry = ReadText(file.path());
            const auto exec = Split(DesktopValue(entry, "Exec"), ' ');
            ASSERT_FALSE(exec.empty()) << file.path();
            EXPECT_EQ(Mode(Prefix() / "bin" / exec.front()), "0755") << file.path() << ": " << exec.front();
            const std::string icon = DesktopValue(entry, "Icon");
            if (entry.find("\nNoDisplay=true") == std::string::npos) {
                EXPECT_TRUE(fs::exists(Prefix() / "share/icons/hicolor/scalable/apps" / (icon + ".svg")))
                    << file.path() << ": " << icon;
            }
            for (const std::string& type : Split(DesktopValue(entry, "MimeType"), ';'))
                EXPECT_NE(mimeTypes.find("type=\"" + type + "\""), std::string::npos)
                    << file.path() << ": " << type;
        }
    }
    EXPECT_GE(entries, 3);
    // The file types the programs open: labels, jobs and queues.
    for (const char* glob : {"*.qlb", "*.vkj", "*.vkq"})
        EXPECT_NE(mimeTypes.find(glob), std::string::npos) << glob;
}

TEST_F(InstalledTree, StagesBelowDestdirForItsFinalPrefix) {
    const fs::path stage = root_ / "stage";
    const Outcome install = Install("/usr", stage);
    ASSERT_EQ(install.status, 0) << install.output;
    for (const char* file : {"bin/trundlebay", "lib/librondelinectrl.so", "lib/cups/filter/rastertoqovas",
                             "share/brisquel/devicectl/units.ini", "share/applications/glimmerpad.desktop"})
        EXPECT_TRUE(fs::exists(stage / "usr" / file)) << file;
    // The /usr prefix keeps its configuration in /etc, as GNUInstallDirs lays it out; nothing
    // else lands outside the staged prefix, and the unit names the final path.
    EXPECT_TRUE(fs::exists(stage / "etc/xdg/autostart/qovasui-notifier.desktop"));
    EXPECT_FALSE(fs::exists(stage / "usr/etc"));
    for (const auto& entry : fs::directory_iterator(stage))
        EXPECT_TRUE(entry.path().filename() == "usr" || entry.path().filename() == "etc") << entry.path();
    EXPECT_NE(
        ReadText(stage / "usr/lib/systemd/system/qovaslm.service").find("\nExecStart=/usr/sbin/qovaslm\n"),
        std::string::npos);
    // The PPD's filter is where the system install puts it. The checker wants it root's too,
    // which only an install by root gives: installed by another user, its owner is said as a
    // warning, and a missing filter still is one.
    const bool root = ::geteuid() == 0;
    const Outcome ppd =
        Shell(std::string("cupstestppd ") + (root ? "" : "-W filters ") + "-R " + Quoted(stage.string()) +
              " " + Quoted((stage / "usr/share/ppd/brisquel/qovas.ppd").string()));
    EXPECT_EQ(ppd.status, 0) << ppd.output;
    EXPECT_EQ(ppd.output.find("Missing cupsFilter"), std::string::npos) << ppd.output;
}

// One page of 8-bit RGB raster, as the scheduler hands it to the filter.
void WriteRaster(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    cups_page_header2_t h{};
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.cupsWidth = h.cupsHeight = 600;
    h.cupsBytesPerLine = h.cupsWidth * 3;
    h.cupsPageSize[0] = h.cupsPageSize[1] = 72.0f;
    h.PageSize[0] = h.PageSize[1] = 72;
    h.NumCopies = 1;
    cupsRasterWriteHeader2(raster, &h);
    std::vector<unsigned char> row(h.cupsBytesPerLine);
    for (unsigned y = 0; y < h.cupsHeight; ++y) {
        for (unsigned x = 0; x < h.cupsWidth; ++x) {
            row[3 * x] = static_cast<unsigned char>(x * 255 / h.cupsWidth);
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / h.cupsHeight);
            row[3 * x + 2] = 128;
        }
        cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine);
    }
    cupsRasterClose(raster);
    ::close(fd);
}

TEST_F(InstalledTree, TheFilterPrintsWithTheColourDataOfItsPrefix) {
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path raster = root_ / "page.ras";
    WriteRaster(raster);
    const fs::path stream = root_ / "page.prn";
    const Outcome filter =
        Shell("CONTENT_TYPE=application/vnd.cups-raster " +
              Quoted((Prefix() / "lib/cups/filter/rastertoqovas").string()) + " 1 user title 1 '' " +
              Quoted(raster.string()) + " > " + Quoted(stream.string()));
    EXPECT_EQ(filter.status, 0) << filter.output;
    EXPECT_EQ(filter.output.find("ERROR:"), std::string::npos) << filter.output;
    EXPECT_GT(fs::file_size(stream), 10000u);
}

TEST_F(InstalledTree, TheJobManagerLoadsTheDeviceLibraryOfItsPrefix) {
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    // No unit and no scheduler: the start-up runs in the library and finds nothing.
    std::ofstream(root_ / "devices.ini").flush();
    ::setenv("BRISQUEL_DEVICE_TREE", (root_ / "devices.ini").c_str(), 1);
    ::setenv("CUPS_SERVER", (root_ / "no-scheduler.sock").c_str(), 1);
    ::unsetenv("RONDELINECTRL_LIBRARY");
    const fs::path data = root_ / "data" / "Brisquel" / "Trundlebay";
    fs::create_directories(data);
    std::ofstream(data / "guidebug.txt").flush();  // tracing on

    const std::string program = (Prefix() / "bin" / "trundlebay").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The library's start-up reports through the program's callbacks only once it is loaded.
    bool started = false;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !started && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(50ms);
        started = ReadText(data / "guidebug.txt").find(":DoStartup ") != std::string::npos;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
    }
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(started) << ReadText(data / "guidebug.txt");
}

// The machine hive's folders as the installed tmpfiles.d entry has systemd-tmpfiles make them
// (in a root of their own): the spooler's filter user (lp) adds and rewrites the printers'
// keys and nothing else; the keys that the formatter, the imaging core and the device library
// read for every user stay root's, and no key of another can be replaced.
TEST_F(InstalledTree, TheHiveLetsTheFilterUserWriteOnlyThePrintersKeys) {
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path conf = Prefix() / "lib/tmpfiles.d/brisquel.conf";

    // The rules: the only folders of group lp are the two that hold printers' keys, each
    // set-group-id and sticky; every other folder is root's, written by root only.
    std::map<std::string, std::array<std::string, 3>> rules;  // path: mode, user, group
    std::istringstream lines(ReadText(conf));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string type, path, mode, user, group;
        if (!(words >> type >> path >> mode >> user >> group) || type.starts_with("#")) continue;
        EXPECT_EQ(type, "d") << line;
        rules[path] = {mode, user, group};
    }
    const std::string registry = "/var/lib/brisquel/registry/";
    for (const auto& [path, rule] : rules) {
        SCOPED_TRACE(path);
        EXPECT_EQ(rule[1], "root");
        if (rule[2] == "lp") {
            EXPECT_EQ(rule[0], "3775");
            EXPECT_TRUE(path == registry + "Printers" || path == registry + "Software/Torvane");
        } else {
            EXPECT_EQ(rule[2], "root");
            EXPECT_EQ(std::stoul(rule[0], nullptr, 8) & 07022, 0u);
        }
    }
    for (const char* programKey : {"qovafcic", "qovasdic", "RondelineCtrl"}) {
        EXPECT_EQ(rules[registry + "Software/Torvane/" + programKey],
                  (std::array<std::string, 3>{"0755", "root", "root"}))
            << programKey;
    }

    if (::geteuid() != 0) GTEST_SKIP() << "applying the rules with their owners and acting as lp needs root";
    ASSERT_NO_FATAL_FAILURE(MakeHive());
    const fs::path torvane = paths::MachineHiveFolder() / "Software" / "Torvane";
    struct stat info {};
    ASSERT_EQ(::stat(torvane.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 03775u);

    // Root's writes: the firmware setting, and a printer's answer in a key it makes first.
    using settings::Hive;
    using settings::Key;
    ASSERT_TRUE(
        Key(Hive::Machine, "Software\\Torvane\\qovafcic").SetString("FirmwareBlockFile", "/x/fw.blk"));
    ASSERT_TRUE(Key(Hive::Machine, "Software\\Torvane\\Disc A USB1").SetDword("CommNotAvailCanceled", 0));

    const test::ChildRun lp = test::RunInChild(
        [&] {
            std::string results;
            for (const char* path : {"Software\\Torvane\\Disc A USB1", "Software\\Torvane\\Disc B USB2",
                                     "Printers\\Disc B\\PrinterDriverData", "Software\\Torvane\\qovafcic",
                                     "Software\\Torvane\\qovasdic", "Software\\Torvane\\RondelineCtrl\\CDDB",
                                     "Software\\Torvane\\RondelineCtrl", "Software\\Brisquel\\Update"})
                results += std::string(path) +
                           (Key(Hive::Machine, path).SetString("Host", "lp") ? ": written\n" : ": refused\n");
            for (const char* name : {"qovafcic", "Disc A USB1"}) {
                const bool moved = ::rename((torvane / name).c_str(), (torvane / "moved").c_str()) == 0;
                results += std::string(name) + (moved ? ": moved\n" : ": stays\n");
            }
            return results;
        },
        "lp");
    ASSERT_TRUE(lp.ended);
    EXPECT_EQ(lp.text,
              "Software\\Torvane\\Disc A USB1: written\n"
              "Software\\Torvane\\Disc B USB2: written\n"
              "Printers\\Disc B\\PrinterDriverData: written\n"
              "Software\\Torvane\\qovafcic: refused\n"
              "Software\\Torvane\\qovasdic: refused\n"
              "Software\\Torvane\\RondelineCtrl\\CDDB: refused\n"
              "Software\\Torvane\\RondelineCtrl: refused\n"
              "Software\\Brisquel\\Update: refused\n"
              "qovafcic: stays\n"
              "Disc A USB1: stays\n");
    EXPECT_EQ(Key(Hive::Machine, "Software\\Torvane\\qovafcic").GetAll(),
              (settings::Values{{"FirmwareBlockFile", std::string("/x/fw.blk")}}));
    // Root still writes the key the filter user made.
    EXPECT_TRUE(Key(Hive::Machine, "Software\\Torvane\\Disc B USB2").SetDword("CommNotAvailCanceled", 1));
}

// The daemon writes a printer's keys with no more privilege than its service unit leaves it
// (its capability bounding set, its umask). A key folder it makes in the shared folders keeps
// their group and set-group-id bit, so that the filter user can write the keys it made.
TEST_F(InstalledTree, KeysTheDaemonMakesUnderItsServicesPrivilegesAreTheFilterUsersToWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "dropping capabilities and acting as lp needs root";
    if (Shell("command -v setpriv").status != 0) GTEST_SKIP() << "setpriv is not installed (util-linux)";
    const Outcome install = Install(Prefix());
    ASSERT_EQ(install.status, 0) << install.output;
    ASSERT_NO_FATAL_FAILURE(MakeHive());

    // The unit's capabilities, as setpriv's bounding set: "-all,+dac_override,...".
    std::string bounding = "-all";
    std::string umask = "0022";
    std::istringstream unit(ReadText(Prefix() / "lib/systemd/system/qovaslm.service"));
    for (std::string line; std::getline(unit, line);) {
        if (line.starts_with("UMask=")) umask = line.substr(6);
        if (!line.starts_with("CapabilityBoundingSet=")) continue;
        for (std::string capability : Split(line.substr(line.find('=') + 1), ' ')) {
            if (!capability.starts_with("CAP_")) continue;
            for (char& c : capability) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bounding += ",+" + capability.substr(4);
        }
    }
    ASSERT_NE(bounding, "-all") << "the unit names no capability";

    const char* const keys[] = {"Printers\\Disc C\\PrinterDriverData", "Software\\Torvane\\Disc C USB3"};
    for (const char* key : keys) {
        const Outcome written =
            Shell("umask " + umask + " && BRISQUEL_ROOT=" + Quoted(getenv("BRISQUEL_ROOT")) +
                  " setpriv --bounding-set=" + bounding + " " + Quoted(BRISQUEL_WRITE_KEY) + " " +
                  Quoted(key) + " CommNotAvailCanceled 1");
        ASSERT_EQ(written.status, 0) << key << ": " << written.output;
        EXPECT_EQ(written.output, "") << key;
    }
    const fs::path hive = paths::MachineHiveFolder();
    const gid_t lpGroup = ::getgrnam("lp")->gr_gid;
    for (const fs::path& folder : {hive / "Printers/Disc C", hive / "Printers/Disc C/PrinterDriverData",
                                   hive / "Software/Torvane/Disc C USB3"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 02775u) << folder;
        EXPECT_EQ(info.st_gid, lpGroup) << folder;
    }
    const test::ChildRun lp = test::RunInChild(
        [&] {
            std::string results;
            for (const char* key : keys) {
                std::string error;
                results +=
                    std::string(key) + ": " +
                    (settings::Key(settings::Hive::Machine, key).SetDword("LevelK", 5, &error) ? "written"
                                                                                               : error) +
                    "\n";
            }
            return results;
        },
        "lp");
    ASSERT_TRUE(lp.ended);
    EXPECT_EQ(lp.text, std::string(keys[0]) + ": written\n" + keys[1] + ": written\n");
}

}  // namespace
}  // namespace brisquel
