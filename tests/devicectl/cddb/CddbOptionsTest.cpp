/*
 * Checks how the CDDB options are loaded from the machine settings: defaults apply where nothing
 * is stored, and a stored value replaces its default when it is usable. Each test sets up a
 * temporary root first and then reads the options through LoadCddbOptions.
 */
#include <gtest/gtest.h>

#include "devicectl/cddb/CddbOptions.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::cddb {
namespace {

TEST(CddbOptions, DefaultsWithoutSettings) {
    test::TempRoot root;
    const CddbOptions options = LoadCddbOptions();
    EXPECT_FALSE(options.host.empty());
    EXPECT_EQ(options.port, 80);
    EXPECT_EQ(options.scriptPath, "/~cddb/cddb.cgi");
    EXPECT_EQ(options.readTimeoutMs, 2000u);
    EXPECT_TRUE(options.helloUser.empty());
    EXPECT_TRUE(options.helloHost.empty());
}

TEST(CddbOptions, SettingsReplaceTheDefaultsWhenUsable) {
    test::TempRoot root;
    settings::Key key(settings::Hive::Machine, kCddbSettingsKey);
    ASSERT_TRUE(key.SetString("Host", "cddb.example.org"));
    ASSERT_TRUE(key.SetDword("Port", 8880));
    ASSERT_TRUE(key.SetString("ScriptPath", "/cgi-bin/cddb"));
    ASSERT_TRUE(key.SetDword("ReadTimeout", 500));
    ASSERT_TRUE(key.SetDword("TotalTimeout", 9000));
    ASSERT_TRUE(key.SetString("HelloUser", "studio"));
    ASSERT_TRUE(key.SetString("HelloHost", "burner1"));
    CddbOptions options = LoadCddbOptions();
    EXPECT_EQ(options.host, "cddb.example.org");
    EXPECT_EQ(options.port, 8880);
    EXPECT_EQ(options.scriptPath, "/cgi-bin/cddb");
    EXPECT_EQ(options.readTimeoutMs, 500u);
    EXPECT_EQ(options.totalTimeoutMs, 9000u);
    EXPECT_EQ(options.helloUser, "studio");
    EXPECT_EQ(options.helloHost, "burner1");

    // Unusable values fall back to their defaults: 70000 is above the 16-bit limit of 65535 (cut
    // to 16 bits it would become 4464), and a time-out of 0 or an empty host counts as not set.
    // The second load also shows that changed settings are read afresh.
    ASSERT_TRUE(key.SetDword("Port", 70000));
    ASSERT_TRUE(key.SetDword("ReadTimeout", 0));
    ASSERT_TRUE(key.SetString("Host", ""));
    options = LoadCddbOptions();
    EXPECT_EQ(options.port, 80);
    EXPECT_EQ(options.readTimeoutMs, 2000u);
    EXPECT_EQ(options.host, CddbOptions{}.host);
}

}  // namespace
}  // namespace brisquel::cddb
