// The programs the system runs with privileges or on outside input, and the driver libraries
// they load, are built with the distribution's usual hardening; the daemon's service runs in
// a sandbox that leaves it only what its work needs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/install/ShellCommand.h"
#include "tests/support/TempRoot.h"

namespace brisquel::hardening {
namespace {

namespace fs = std::filesystem;

using installtest::Outcome;
using installtest::Quoted;
using installtest::Shell;

bool Found(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

TEST(Hardening, ProgramsAndDriverLibrariesAreBuiltHardened) {
    ASSERT_EQ(Shell("readelf --version").status, 0) << "install the Debian package binutils";
    const struct {
        const char* file;
        bool program;
    } built[] = {
        {"bin/qovaslm", true},         {"bin/qovas", true},           {"bin/rastertoqovas", true},
        {"bin/libqovasdic.so", false}, {"bin/libqovafcic.so", false},
    };
    for (const auto& b : built) {
        const std::string file = Quoted((test::BuildDir() / b.file).string());
        SCOPED_TRACE(b.file);
        const Outcome dynamic = Shell("readelf -dW " + file);
        ASSERT_EQ(dynamic.status, 0) << dynamic.output;
        // Full RELRO: the relocations are all made at load, then the table is read-only.
        EXPECT_TRUE(Found(dynamic.output, R"(\(FLAGS\)\s+.*\bBIND_NOW\b|\(FLAGS_1\)\s+.*\bNOW\b)"))
            << dynamic.output;
        const Outcome segments = Shell("readelf -lW " + file);
        EXPECT_TRUE(Found(segments.output, R"(\bGNU_RELRO\b)")) << segments.output;
        if (b.program) {
            // Position-independent: loaded at a random address.
            EXPECT_TRUE(Found(segments.output, R"(Elf file type is DYN)")) << segments.output;
            EXPECT_TRUE(Found(dynamic.output, R"(\(FLAGS_1\)\s+.*\bPIE\b)")) << dynamic.output;
        }
        const Outcome symbols = Shell("readelf --dyn-syms -W " + file);
        ASSERT_EQ(symbols.status, 0) << symbols.output;
        EXPECT_TRUE(Found(symbols.output, R"(\bUND\s+__stack_chk_fail\b)")) << "no stack protector";
#if BRISQUEL_FORTIFIED
        // The programs print and copy strings; a library may have no call that has a checked form.
        if (b.program) {
            EXPECT_TRUE(Found(symbols.output, R"(\bUND\s+__\w+_chk\b)"))
                << "no checked string or stdio calls";
        }
#endif
    }
}

// The exposure systemd rates for the installed unit, or a negative value with the reason.
double Exposure(const fs::path& unit, std::string* output) {
    const Outcome analyzed =
        Shell("systemd-analyze security --offline=true --no-pager " + Quoted(unit.string()));
    *output = analyzed.output;
    std::smatch match;
    if (!std::regex_search(analyzed.output, match,
                           std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
        return -1;
    return std::stod(match[1].str());
}

TEST(Hardening, TheDaemonsServiceIsSandboxed) {
    if (Shell("command -v systemd-analyze").status != 0)
        GTEST_SKIP() << "systemd-analyze is not installed (the Debian package systemd)";
    test::TempRoot root;
    const fs::path prefix = root / "prefix";
    const Outcome install = Shell(Quoted(BRISQUEL_CMAKE_COMMAND) + " --install " +
                                  Quoted(test::BuildDir().string()) + " --prefix " + Quoted(prefix.string()));
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path unit = prefix / "lib/systemd/system/qovaslm.service";
    // Every setting is one systemd knows and takes: a misspelt one is ignored with a warning,
    // and would leave its part of the sandbox out.
    const Outcome verified = Shell("systemd-analyze verify --man=no " + Quoted(unit.string()));
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
    std::string said;
    const double exposure = Exposure(unit, &said);
    ASSERT_GE(exposure, 0.0) << said;
    EXPECT_LE(exposure, 4.0) << said;
}

}  // namespace
}  // namespace brisquel::hardening
