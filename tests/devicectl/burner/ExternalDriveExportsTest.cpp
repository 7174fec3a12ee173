// The external drive's exports, called in the loaded library as the job manager calls them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "devicectl/exports/ExportCatalogue.h"
#include "tests/support/TempRoot.h"

namespace {

// Loads the built library at run time and finds its functions by name, so a missing or renamed
// export shows up here.
class ExternalDriveExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's functions while loading, so an unresolved one fails here
        // and not in the middle of a test.
        library = ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(),
                           RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when library is still null.
        if (library) ::dlclose(library);
    }
    template <class F>
    F* Get(const char* name) {
        // dlsym gives null for an unknown name, so the test checks its pointers before calling.
        return reinterpret_cast<F*>(::dlsym(library, name));
    }

    // TearDown runs before members are destroyed, so the library is closed while this folder still
    // exists.
    brisquel::test::TempRoot root;
    void* library = nullptr;
};

TEST_F(ExternalDriveExportsTest, TrackTableRoundTripAndDriveWithoutHandle) {
    auto set = Get<decltype(dllSetExtTrackInfo)>("dllSetExtTrackInfo");
    auto get = Get<decltype(dllGetExtTrackInfo)>("dllGetExtTrackInfo");
    auto status = Get<decltype(dllGetExtBurnerStatus)>("dllGetExtBurnerStatus");
    auto type = Get<decltype(dllGetExtInsertedDiscType)>("dllGetExtInsertedDiscType");
    auto speeds = Get<decltype(dllSetExtDriveSpeeds)>("dllSetExtDriveSpeeds");
    auto cancel = Get<decltype(dllCancelExtBurnGrab)>("dllCancelExtBurnGrab");
    ASSERT_TRUE(set && get && status && type && speeds && cancel);

    set(0, 0, "/music/track one.wav", "artist", "title", 3, 0, 1, 0x10, 0x1);
    set(0, 0, "/too/far.wav", "", "", 100, 0, 1, 1, 0);
    // Filled with "x" so that an empty answer can be told from a buffer nobody wrote to.
    char file[64] = "x", second[8] = "x", third[8] = "x";
    int32_t mode = -1, session = -1;
    uint64_t size = 0;
    get(file, sizeof file, second, sizeof second, third, sizeof third, 3, &mode, &session, &size);
    EXPECT_STREQ(file, "/music/track one.wav");
    EXPECT_STREQ(second, "");
    EXPECT_STREQ(third, "");
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(session, 1);
    // The size is passed as two halves: 0x10 low and 0x1 high.
    EXPECT_EQ(size, 0x100000010ull);
    char shortBuffer[6];
    get(shortBuffer, sizeof shortBuffer, nullptr, 0, nullptr, 0, 3, nullptr, nullptr, nullptr);
    // Six bytes hold five characters and the closing zero.
    EXPECT_STREQ(shortBuffer, "/musi");
    get(file, sizeof file, nullptr, 0, nullptr, 0, 100, nullptr, nullptr, nullptr);
    // Track 100 was not stored, so it reads back empty.
    EXPECT_STREQ(file, "");

    // No drive handle yet: the tray cannot be read and nothing runs to cancel.
    EXPECT_EQ(status(), 255u);
    EXPECT_EQ(type(), 0);
    EXPECT_EQ(cancel(), 0u);
    EXPECT_EQ(speeds(0, 1, 17, 17, 0, 11), 1u);
}

}  // namespace
