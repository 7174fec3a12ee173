/*
 * Runs the updater from version check to installer start against a loopback HTTP server, with
 * scripted answers in place of a user. The fixture sets up a running version, a download folder, a
 * signing key and an installer that is really a shell script. Offer publishes the version text,
 * installer and signature, and a test then replaces single replies or options to provoke one
 * outcome. Results are read from the prompter's log, the files in the download folder, the
 * settings key and a marker file that the script writes when it runs.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "TestSigner.h"
#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "jobmanager/shared/CAutoUpdater.h"
#include "jobmanager/shared/InstallerStart.h"
#include "jobmanager/shared/UpdateCheck.h"
#include "jobmanager/shared/UpdateServerSettings.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::appshared {
namespace {

using test::LoopbackHttpServer;
using ui::PromptAnswer;

// Must equal the path that UpdateBaseAddress builds from the names in Base(), or the server
// answers 404.
constexpr const char* kFolder = "/downloads/Software/Updates_Trundlebay/Chan/";

// Keeps the reported steps in order; an empty optional stands for progress of unknown size. With
// cancelAfterFirst set, Cancelled turns true once a step has been recorded, so the cancel falls
// within a transfer that has begun.
class RecordingProgress final : public DownloadProgress {
public:
    void SetProgress(std::optional<unsigned> percent) override {
        std::lock_guard lock(mutex);
        steps.push_back(percent);
    }
    bool Cancelled() const override { return cancelAfterFirst && !steps.empty(); }
    mutable std::mutex mutex;
    std::vector<std::optional<unsigned>> steps;
    bool cancelAfterFirst = false;
};

// The shell expands "$*" only when the script runs, so the marker shows the arguments the
// installer was started with. The padding sits behind a '#', where the shell ignores it.
std::string Installer(const std::filesystem::path& marker, std::size_t padding) {
    // A script that records its arguments; the comment makes it large enough for many blocks.
    return "#!/bin/sh\necho \"args:$*\" > '" + marker.string() + "'\nexit 0\n#" + std::string(padding, 'x') +
           "\n";
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    UpdateDownloadTest() : signer(3), otherSigner(4) {
        running.major = 2;
        running.release = 2;
        options.host = server.Address();
        options.folder = root / "data";
        options.running = running;
        options.publicKey = signer.PublicKey();
        installer = Installer(root / "marker", 200000);
    }

    std::string Base() const { return UpdateBaseAddress(server.Address(), "Updates_Trundlebay", "Chan"); }

    // The server offers `version` with an installer signed for `signedVersion` by `by`.
    void Offer(const std::string& version, const std::string& signedVersion, const test::TestSigner& by) {
        // The braces build a Reply from its first member, the body, leaving status 200 and a
        // truthful Content-Length.
        server.Set(std::string(kFolder) + "update.txt", {version});
        server.Set(std::string(kFolder) + "update.exe", {installer});
        server.Set(std::string(kFolder) + "update.exe.sig", {by.Sign(signedVersion, installer)});
    }

    bool Exists(const char* name) const { return std::filesystem::exists(options.folder / name); }

    test::TempRoot root;
    LoopbackHttpServer server;
    test::TestSigner signer;
    test::TestSigner otherSigner;
    VersionInfo running;
    CAutoUpdater::Options options;
    ui::ScriptedPrompter prompter;
    std::string installer;
};

TEST_F(UpdateDownloadTest, NewerVersionOfferedAndDownloadedWithProgress) {
    Offer("2.0.3", "2.0.3", signer);
    // Answers are queued ahead of the question; this one accepts the offer made in CheckForUpdate.
    prompter.QueueAnswer(PromptAnswer::Yes);
    CAutoUpdater updater(prompter, options);
    ASSERT_TRUE(updater.CheckForUpdate(Base()));
    RecordingProgress progress;
    ASSERT_TRUE(updater.DownloadInstaller(Base(), &progress));

    const auto log = prompter.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "A new update is now available. Download the update?");
    EXPECT_EQ(log[0].caption, "Trundlebay Update");
    EXPECT_EQ(log[0].buttons, ui::PromptButtons::YesNo);
    for (const std::string& agent : server.Agents()) EXPECT_EQ(agent, "AutoUpdateAgent");

    // The installer has a little over 200000 bytes, enough for the download to report more than
    // ten separate steps.
    ASSERT_GT(progress.steps.size(), 10u);
    for (std::size_t i = 1; i < progress.steps.size(); ++i) {
        ASSERT_TRUE(progress.steps[i]);
        // Strictly greater, so a percentage that has not changed must not be reported twice.
        EXPECT_GT(*progress.steps[i], *progress.steps[i - 1]);
    }
    EXPECT_EQ(progress.steps.back(), 100u);
    std::string saved;
    ASSERT_TRUE(ReadFileBytes(options.folder / "update.exe", &saved));
    EXPECT_EQ(saved, installer);
    // The signature and version files stay beside the installer because it is verified against
    // them again before it starts.
    EXPECT_TRUE(Exists("update.exe.sig"));
    EXPECT_TRUE(Exists("update.txt"));
}

TEST_F(UpdateDownloadTest, NotNewerOrMalformedIsNotOffered) {
    for (const char* version : {"2.0.2", "2.0.2.0", "1.9", "2.0.3\r\n", "2.0.3 beta"}) {
        server.Set(std::string(kFolder) + "update.txt", {version});
        CAutoUpdater updater(prompter, options);
        EXPECT_FALSE(updater.CheckForUpdate(Base())) << version;
    }
    // Neither an old nor a malformed version is reported to the user; the check just returns
    // false.
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(UpdateDownloadTest, CheckFailuresAreShown) {
    CAutoUpdater updater(prompter, options);
    EXPECT_FALSE(updater.CheckForUpdate(Base()));  // 404
    // A reply that arrives but has no text gives a different message from a 404.
    server.Set(std::string(kFolder) + "update.txt", {""});
    EXPECT_FALSE(updater.CheckForUpdate(Base()));
    // Port 1 on the loopback address is expected to have no listener, so the connection is refused
    // at once.
    options.host = "127.0.0.1:1";
    CAutoUpdater unreachable(prompter, options);
    EXPECT_FALSE(unreachable.CheckForUpdate(UpdateBaseAddress("127.0.0.1:1", "Updates_Trundlebay", "Chan")));
    EXPECT_EQ(
        prompter.MessageTexts(),
        (std::vector<std::string>{"Unable to connect to " + server.Address() + "!",
                                  "Unable to check for updates!", "Unable to connect to 127.0.0.1:1!"}));
}

TEST_F(UpdateDownloadTest, UnknownSizeShowsUnknownProgressAndTheCapBoundsIt) {
    Offer("2.0.3", "2.0.3", signer);
    // The third member is sendLength: without a Content-Length the client can't work out a
    // percentage.
    server.Set(std::string(kFolder) + "update.exe", {installer, 200, false});
    prompter.QueueAnswer(PromptAnswer::Yes);
    {
        CAutoUpdater updater(prompter, options);
        ASSERT_TRUE(updater.CheckForUpdate(Base()));
        RecordingProgress progress;
        ASSERT_TRUE(updater.DownloadInstaller(Base(), &progress));
        ASSERT_FALSE(progress.steps.empty());
        for (const auto& step : progress.steps) EXPECT_FALSE(step);
    }
    prompter.QueueAnswer(PromptAnswer::Yes);
    // The cap is about half the installer's size. As no length is announced, the excess can only
    // be noticed while the data arrives.
    options.maxDownloadBytes = 100000;
    CAutoUpdater capped(prompter, options);
    ASSERT_TRUE(capped.CheckForUpdate(Base()));
    EXPECT_FALSE(capped.DownloadInstaller(Base(), nullptr));
    // The first download had left an update.exe here, so this also shows that a failed attempt
    // doesn't leave the earlier file in place.
    EXPECT_FALSE(Exists("update.exe"));
    EXPECT_EQ(prompter.MessageTexts().back(), "Download failed!");
}

TEST_F(UpdateDownloadTest, RefusedDownloadsLeaveNoFile) {
    struct Case {
        const char* name;
        const char* signedVersion;
        bool otherKey;
        std::size_t announcedExtra;
        bool cancel;
    };
    const Case cases[] = {
        {"bad signature", "2.0.3", true, 0, false},
        {"signature over another version", "2.0.2.1", false, 0, false},
        {"truncated download", "2.0.3", false, 5000, false},
        {"cancelled", "2.0.3", false, 0, true},
    };
    for (const Case& c : cases) {
        Offer("2.0.3", c.signedVersion, c.otherKey ? otherSigner : signer);
        server.Set(std::string(kFolder) + "update.exe", {installer, 200, true, c.announcedExtra});
        // A new prompter for each case, so the last message checked below can't be left over from
        // an earlier one.
        ui::ScriptedPrompter asked;
        asked.QueueAnswer(PromptAnswer::Yes);
        CAutoUpdater updater(asked, options);
        ASSERT_TRUE(updater.CheckForUpdate(Base())) << c.name;
        RecordingProgress progress;
        progress.cancelAfterFirst = c.cancel;
        EXPECT_FALSE(updater.DownloadInstaller(Base(), &progress)) << c.name;
        EXPECT_FALSE(Exists("update.exe")) << c.name;
        EXPECT_FALSE(Exists("update.exe.sig")) << c.name;
        EXPECT_EQ(asked.MessageTexts().back(), "Download failed!") << c.name;
    }
}

// The whole cycle as a program runs it: the update thread checks, downloads and asks; at
// exit the installer starts, with "-restart" only when the user chose to install now.
TEST_F(UpdateDownloadTest, InstallerStartsAtExitWithRestartOnlyAfterYes) {
    for (const bool installNow : {true, false}) {
        // Removed so that the second round can't read the marker written in the first.
        std::filesystem::remove(root / "marker");
        Offer("2.0.3", "2.0.3", signer);
        settings::Key profile(settings::Hive::User, "Software\\Test\\Settings");
        ui::ScriptedPrompter asked;
        // The first answer accepts the download, the second answers whether to install now.
        asked.QueueAnswer(PromptAnswer::Yes);
        asked.QueueAnswer(installNow ? PromptAnswer::Yes : PromptAnswer::No);
        std::atomic<int> closes{0};
        {
            UpdateCheck::Config config;
            config.updater = options;
            config.channel = "Chan";
            UpdateCheck check(asked, profile, config);
            check.Start(nullptr, [&] { ++closes; });
            EXPECT_TRUE(check.Running());
            // Join waits for the update thread, so the phase, the close count and the settings
            // below are final when read.
            check.Join();
            EXPECT_FALSE(check.Running());
            EXPECT_EQ(check.GetPhase(), UpdateCheck::kIdle);
        }
        EXPECT_EQ(closes.load(), installNow ? 1 : 0);
        // Update is set after either answer, as the installer starts at exit in both cases.
        // UpdateRestart records the Yes, and may be absent after a No.
        EXPECT_EQ(profile.GetDword("Update"), 1u);
        EXPECT_EQ(profile.GetDword("UpdateRestart").value_or(0), installNow ? 1u : 0u);
        ASSERT_EQ(asked.MessageTexts().size(), 2u);
        EXPECT_EQ(
            asked.MessageTexts()[1],
            "A new update has been downloaded.\r\nWould you like to install it now?\r\n\r\nNOTE: This will "
            "cancel any active jobs");

        InstallerStartOptions start{options.folder, running, signer.PublicKey()};
        const std::optional<pid_t> pid = StartDownloadedInstaller(profile, start, asked);
        ASSERT_TRUE(pid);
        int status = 0;
        // Waiting for the child also guarantees that the script has finished writing the marker
        // before it is read.
        ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string marker;
        ASSERT_TRUE(ReadFileBytes(root / "marker", &marker));
        // With no argument "$*" is empty, which leaves just "args:".
        EXPECT_EQ(marker, installNow ? "args:-restart\n" : "args:\n");
        EXPECT_EQ(profile.GetDword("Update"), 0u);
        EXPECT_EQ(profile.GetDword("UpdateRestart").value_or(0), 0u);
        // Started once: the flag is gone.
        EXPECT_FALSE(StartDownloadedInstaller(profile, start, asked));
    }
}

TEST_F(UpdateDownloadTest, ClosingDuringTheDownloadAsksNothing) {
    Offer("2.0.3", "2.0.3", signer);
    settings::Key profile(settings::Hive::User, "Software\\Test\\Settings");
    prompter.QueueAnswer(PromptAnswer::Yes);
    UpdateCheck::Config config;
    config.updater = options;
    config.channel = "Chan";
    UpdateCheck check(prompter, profile, config);
    // Set before Start, so the closing state is already in force when the download ends, with no
    // race against the thread.
    check.SetClosing();
    check.Start(nullptr, nullptr);
    check.Join();
    // The one message is the offer to download; the question about installing now is left out.
    EXPECT_EQ(prompter.MessageTexts().size(), 1u);
    // The finished download is still marked, so the installer can start at exit.
    EXPECT_EQ(profile.GetDword("Update"), 1u);
}

TEST_F(UpdateDownloadTest, InstallerThatDoesNotVerifyAtExitIsNotStarted) {
    struct Case {
        const char* name;
        std::string version;  // update.txt kept beside the installer
        std::string installerBytes;
        std::string signedVersion;
    };
    const std::string swapped = Installer(root / "marker", 10);
    // In the first case the file on disk is not the one that was signed. In the other two the
    // signature is valid, but the version is older than or equal to the running one: a correct
    // signature alone must not allow a downgrade or a reinstall.
    const Case cases[] = {
        {"installer swapped after the download", "2.0.3", swapped, "2.0.3"},
        {"validly signed older installer", "2.0.1", installer, "2.0.1"},
        {"validly signed same version", "2.0.2.0", installer, "2.0.2.0"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(options.folder);
        ASSERT_TRUE(SaveFileAtomically(options.folder / "update.exe", c.installerBytes));
        // Made executable, so that a refusal can't be due to missing execute permission.
        std::filesystem::permissions(options.folder / "update.exe", std::filesystem::perms::owner_all);
        ASSERT_TRUE(SaveFileAtomically(options.folder / "update.txt", c.version));
        // Signs the fixture's installer, not c.installerBytes; that is what makes the swapped file
        // fail.
        ASSERT_TRUE(
            SaveFileAtomically(options.folder / "update.exe.sig", signer.Sign(c.signedVersion, installer)));
        settings::Key profile(settings::Hive::User, "Software\\Test\\Settings");
        // Puts the settings in the state that a completed download leaves behind.
        profile.SetDword("Update", 1);
        ui::ScriptedPrompter asked;
        EXPECT_FALSE(StartDownloadedInstaller(profile, {options.folder, running, signer.PublicKey()}, asked))
            << c.name;
        EXPECT_EQ(asked.MessageTexts(), std::vector<std::string>{"Error starting Update.exe"}) << c.name;
        // The flag is cleared on refusal too, so the next exit doesn't try the same files again.
        EXPECT_EQ(profile.GetDword("Update"), 0u);
    }
    // Both scripts write this marker when run, so its absence shows that none was started.
    EXPECT_FALSE(std::filesystem::exists(root / "marker"));
}

}  // namespace
}  // namespace brisquel::appshared
