/*
 * Loads the built library at run time, calls its version export through a looked-up pointer and
 * compares the outputs with the version data of the build. The same run checks the trace the
 * library writes while loading, during the call and while unloading. The order of steps matters:
 * the temporary root, the folder and the trace file must exist before the load, and the library
 * must be unloaded before the trace is read.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Paths.h"
#include "common/VersionInfo.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "tests/support/TempRoot.h"

namespace {

// The built library, loaded for one test inside a temporary root, so that its start-up
// makes its folders there.
class LoadedLibrary {
public:
    // RTLD_NOW resolves undefined symbols during the load, so a missing one gives a null handle
    // here and not a failure at a later call. The test must check the handle before using it.
    LoadedLibrary() : handle_(dlopen(RONDELINECTRL_FILE, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_) dlclose(handle_);
    }
    // A copy would close the same handle a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    void* handle() const { return handle_; }

private:
    void* handle_;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VersionExport, GivesTheProductTextsAndTheVersionAndTracesTheCall) {
    brisquel::test::TempRoot root;
    const auto folder = brisquel::paths::AppDataFolder("RondelineCtrl");
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the 'x' is in the file before
    // the load. It also serves as a marker: if it is still at the front afterwards, the file was
    // not started afresh.
    std::ofstream(folder / "debug.txt").put('x');  // tracing is on when the file exists

    {
        // The enclosing block ends before the trace is read, because closing the library is what
        // adds the exit line.
        LoadedLibrary library;
        ASSERT_NE(library.handle(), nullptr) << dlerror();
        // The decltype needs only the declaration of the function, so the test takes its type
        // without linking to it.
        auto getVersion =
            reinterpret_cast<decltype(&dllGetDLLVersion)>(dlsym(library.handle(), "dllGetDLLVersion"));
        ASSERT_NE(getVersion, nullptr);

        const auto expected = brisquel::VersionInfo::FromBuild("Rondelinectrl");
        char product[256];
        char legal[256];
        // Starting from -1 keeps an output the call didn't write from passing for a version number
        // of 0.
        std::int32_t major = -1, minor = -1, release = -1, build = -1;
        getVersion(product, sizeof product, legal, sizeof legal, &major, &minor, &release, &build);
        EXPECT_EQ(std::string(product), expected.productName);
        EXPECT_EQ(std::string(legal), expected.copyright);
        EXPECT_EQ(major, static_cast<std::int32_t>(expected.major));
        EXPECT_EQ(minor, static_cast<std::int32_t>(expected.minor));
        EXPECT_EQ(release, static_cast<std::int32_t>(expected.release));
        EXPECT_EQ(build, static_cast<std::int32_t>(expected.build));

        // Short buffers get a cut, terminated text; missing outputs are skipped.
        char shortProduct[5];
        std::memset(shortProduct, '#', sizeof shortProduct);
        // Capacity 4 leaves room for three letters and the zero. The fifth byte lies past it and
        // must keep its '#'.
        getVersion(shortProduct, 4, nullptr, 0, nullptr, nullptr, nullptr, &build);
        EXPECT_EQ(std::string(shortProduct), expected.productName.substr(0, 3));
        EXPECT_EQ(shortProduct[4], '#');
    }

    // Loading started the trace afresh; the export traced its name; unloading closed it.
    const std::string trace = ReadFile(folder / "debug.txt");
    const auto init = trace.find(":CMyRondelinectrlApp::InitInstance\r\n");
    const auto call = trace.find(":dllGetDLLVersion\r\n");
    const auto exit = trace.find(":CMyRondelinectrlApp::ExitInstance\r\n");
    // A reverse search from position 0 can match only at the very start of the text, so this asks
    // whether the trace begins with 'x'.
    EXPECT_EQ(trace.rfind('x', 0), std::string::npos) << "the trace starts empty at every load";
    ASSERT_NE(init, std::string::npos) << trace;
    ASSERT_NE(call, std::string::npos) << trace;
    ASSERT_NE(exit, std::string::npos) << trace;
    EXPECT_LT(init, call);
    EXPECT_LT(call, exit);
}

}  // namespace
