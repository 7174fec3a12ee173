/*
 * Checks the settings kept for a drive and the audio files prepared for it. The auto insert tests
 * build AutoRunPolicy objects over a temporary root and follow one setting through the stored
 * value, the udev rule file and the texts shown to the user. The mode page tests work on a created
 * burner and compare the bytes sent to the fake drive. The last tests write small WAV files and
 * follow them from recognition to conversion.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BurnerFixture.h"
#include "devicectl/burner/AutoRunPolicy.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

using brisquel::settings::Hive;
using brisquel::settings::Key;

// Catches what a policy would show to the user: statements go to messages, yes-or-no questions go
// to questions and are answered with answer. gtest builds a new object for each test, so none of
// this carries over.
class AutoRunTest : public ::testing::Test {
protected:
    // The lambdas hold this, so a policy must not outlive the test object. They read answer when
    // the question is asked, so a test can change the reply between two calls on the same policy.
    AutoRunPolicy Policy(std::string path) {
        BurnerPrompter prompter;
        prompter.message = [this](std::string_view text) { messages.emplace_back(text); };
        prompter.askYesNo = [this](std::string_view text) {
            questions.emplace_back(text);
            return answer;
        };
        return AutoRunPolicy(path, prompter);
    }
    // Opens the same key the policy uses, so a test can check or plant a value without going
    // through the policy.
    Key PolicyKey() const { return Key(Hive::User, AutoRunPolicy::kKey); }

    brisquel::test::TempRoot root;
    std::vector<std::string> messages, questions;
    bool answer = true;
};

TEST_F(AutoRunTest, DisableAsksThenEnableClearsWithoutAsking) {
    auto policy = Policy("/dev/sr0");
    EXPECT_EQ(policy.GetCurrentAIN(), 0);
    // A refused question must leave the setting at 0.
    answer = false;
    policy.DisableAIN();
    EXPECT_EQ(policy.GetCurrentAIN(), 0);
    answer = true;
    policy.DisableAIN();
    EXPECT_EQ(questions,
              (std::vector<std::string>(2, "Disable Auto Insert Notification on drive /dev/sr0: ?")));
    EXPECT_EQ(PolicyKey().GetDword("/dev/sr0"), 1u);
    EXPECT_EQ(messages.back(),
              "Auto Insert Notification has been disabled on drive /dev/sr0:\r\nFor settings to take effect "
              "you must reboot");
    EXPECT_EQ(policy.GetCurrentAIN(), 1);
    // The setting is already 1, so this third call asks nothing and the count stays at the two
    // questions asked before.
    policy.DisableAIN();
    EXPECT_EQ(questions.size(), 2u);

    // Turning the notification back on needs no consent: the stored value reads 0 afterwards and
    // only a message is shown.
    policy.EnableAIN();
    EXPECT_EQ(PolicyKey().GetDword("/dev/sr0"), 0u);
    EXPECT_EQ(messages.back(),
              "Auto Insert Notification has been enabled on drive /dev/sr0:\r\nFor settings to take effect "
              "you must reboot");
    EXPECT_EQ(questions.size(), 2u);
}

// Every drive path starts with '/': each drive still has a setting of its own.
TEST_F(AutoRunTest, EachDriveIsKeyedByItsWholePath) {
    // Separate Policy objects are used on purpose: the 1 read back can only have come through the
    // stored setting.
    Policy("/dev/sr1").DisableAIN();
    EXPECT_EQ(Policy("/dev/sr1").GetCurrentAIN(), 1);
    EXPECT_EQ(Policy("/dev/sr0").GetCurrentAIN(), 0);
    EXPECT_EQ(Policy("stdio:/tmp/disc.iso").GetCurrentAIN(), 0);
}

TEST_F(AutoRunTest, TheDesktopIsToldToLeaveTheDriveAloneByAUdevRuleBelowTheRoot) {
    // The path starts at the temporary root, so the system's own rules folder is not touched, and
    // the file name ends in the device name.
    const auto rule = root / "etc/udev/rules.d/70-brisquel-noautorun-sr0.rules";
    ASSERT_EQ(AutoRunPolicy::RuleFile("/dev/sr0"), rule);
    Policy("/dev/sr0").DisableAIN();
    std::ifstream in(rule);
    // Reads the whole file. If it could not be opened the text is empty and the search below
    // fails.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("SUBSYSTEM==\"block\", KERNEL==\"sr0\", ENV{UDISKS_IGNORE}=\"1\""), std::string::npos)
        << text;
    // Enabling takes the rule file away again instead of rewriting it.
    Policy("/dev/sr0").EnableAIN();
    EXPECT_FALSE(std::filesystem::exists(rule));

    // A path below /dev/disk is a link, not a kernel device name, so the rule matches it by
    // SYMLINK with the leading /dev/ removed.
    EXPECT_NE(AutoRunPolicy::RuleText("/dev/disk/by-id/usb-drive-0:0")
                  ->find("SYMLINK==\"disk/by-id/usb-drive-0:0\""),
              std::string::npos);
    // A virtual drive needs no rule; a name a rule cannot carry as it is gets none.
    EXPECT_FALSE(AutoRunPolicy::RuleFile("stdio:/tmp/disc.iso"));
    // The quote in this name would close the match string, and the rest would be read as another
    // key of the rule.
    EXPECT_FALSE(AutoRunPolicy::RuleFile("/dev/sr0\", RUN+=\"/bin/sh"));
    EXPECT_FALSE(AutoRunPolicy::RuleFile("/dev/../etc/passwd"));
    // Having no rule file is not an error here: the user gets the ordinary message, without a
    // warning about the desktop.
    Policy("stdio:/tmp/disc.iso").DisableAIN();
    EXPECT_EQ(
        messages.back(),
        "Auto Insert Notification has been disabled on drive stdio:/tmp/disc.iso:\r\nFor settings to take "
        "effect you must reboot");
}

TEST_F(AutoRunTest, ARulesFolderThatCannotBeWrittenIsReportedPlainly) {
    // The rules folder's place is taken by a file: no rule can be written there, even by root.
    std::filesystem::create_directories(root / "etc/udev");
    std::ofstream(root / "etc/udev/rules.d") << "";
    Policy("/dev/sr0").DisableAIN();
    // The setting is stored although the rule could not be written; what changes is the message.
    EXPECT_EQ(PolicyKey().GetDword("/dev/sr0"), 1u);
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 tests for a prefix. The end of the message is left open because it
    // follows "cannot write " and depends on the run.
    EXPECT_EQ(
        messages.back().rfind("Auto Insert Notification is set off for drive /dev/sr0, but the desktop may "
                              "still mount and open its discs: cannot write ",
                              0),
        0u)
        << messages.back();
}

TEST_F(AutoRunTest, EmptyPathAndUnreadableValue) {
    EXPECT_EQ(Policy("").GetCurrentAIN(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Drive volume not initialized properly"});
    // Text is planted where a number is expected. The policy has to stop before its question and
    // leave the value as it found it.
    ASSERT_TRUE(PolicyKey().SetString("/dev/sr5", "not a number"));
    Policy("/dev/sr5").DisableAIN();
    EXPECT_EQ(messages.back(), "Error reading drive /dev/sr5: Auto Insert Notification settings");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(PolicyKey().GetString("/dev/sr5"), "not a number");
}

class ModePageTest : public BurnerFixture {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can rely on a created
    // drive.
    void SetUp() override { ASSERT_TRUE(burner->Create(4, 0)); }
};

TEST_F(ModePageTest, RecoveryPageFieldsGoToTheirBytes) {
    CDVDBurnerGrabber::RecoveryParameters p;
    p.readRetryCount = 7;
    p.writeRetryCount = 9;
    p.awre = true;
    p.dcr = true;
    p.per = true;
    p.emcdr = 2;
    p.recoveryTimeLimit = 0x1234;
    EXPECT_TRUE(burner->SetReadWriteErrorRecoveryParameter(p));
    const auto& page = kit.Script().lastWrittenData;
    // The data is an 8-byte header followed by a 12-byte page, which is why the page offsets below
    // are written as 8 plus something.
    ASSERT_EQ(page.size(), 20u);
    EXPECT_EQ(page[8], 1);
    // The three flags share this byte: awre is 0x80, per is 0x04 and dcr is 0x01, together 0x85.
    EXPECT_EQ(page[8 + 2], 0x85);
    EXPECT_EQ(page[8 + 3], 7);
    EXPECT_EQ(page[8 + 7], 2);
    EXPECT_EQ(page[8 + 8], 9);
    // The time limit is sent high byte first, 0x12 and then 0x34.
    EXPECT_EQ(page[8 + 10], 0x12);
    EXPECT_EQ(page[8 + 11], 0x34);
    // 90 and 85 are 0x5A and 0x55, the SCSI commands MODE SENSE(10) and MODE SELECT(10). One
    // setting therefore costs two reads and one write.
    EXPECT_EQ(kit.CountCalls("ExecuteGeneric(90)"), 2u);
    EXPECT_EQ(kit.CountCalls("ExecuteGeneric(85)"), 1u);
}

TEST_F(ModePageTest, TimeoutPageAndADriveThatIgnoresTheSelect) {
    CDVDBurnerGrabber::TimeoutParameters p;
    p.tmoe = true;
    p.swpp = true;
    p.group1Timeout = 0x0102;
    p.group2Timeout = 0x0304;
    EXPECT_TRUE(burner->SetTimeoutAndProtectParameter(p));
    // A copy, unlike the reference in the test above, so a later write cannot change the bytes
    // being checked.
    const auto page = kit.Script().lastWrittenData;
    ASSERT_EQ(page.size(), 18u);
    // tmoe is 0x04 and swpp is 0x01, which gives 0x05.
    EXPECT_EQ(page[8 + 4], 0x05);
    // Bytes 14 to 17 are page bytes 6 to 9: 0x0102 and 0x0304, both high byte first.
    EXPECT_EQ((std::vector<std::uint8_t>(page.begin() + 14, page.begin() + 18)),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    kit.Script().ignoreDataWrites = true;
    // The value must differ from the one sent before: success is judged by what the drive holds
    // afterwards, and an unchanged page could pass for a completed write.
    p.group1Timeout = 0x0909;
    EXPECT_FALSE(burner->SetTimeoutAndProtectParameter(p));
}

TEST_F(ModePageTest, AutoRunThroughTheBurnerUsesItsDrivePath) {
    brisquel::test::TempRoot root;
    // The value is planted under "E:", so the burner can answer 1 only by asking for its own drive
    // path.
    ASSERT_TRUE(Key(Hive::User, AutoRunPolicy::kKey).SetDword("E:", 1));
    EXPECT_EQ(burner->GetCurrentAIN(), 1);
}

TEST_F(ModePageTest, AudioFilesTheKitBurnsAsTheyAre) {
    brisquel::test::TempRoot root;
    const auto wav = root / "song.wav";
    {
        // A 44-byte header for PCM with 2 channels, 44100 Hz (0xAC44) and 16 bits. The last four
        // bytes give the data length, 0x2710 or 10000, low byte first.
        std::vector<std::uint8_t> header{'R', 'I', 'F',  'F',  0,   0,   0,   0,    'W',  'A', 'V',
                                         'E', 'f', 'm',  't',  ' ', 16,  0,   0,    0,    1,   0,
                                         2,   0,   0x44, 0xAC, 0,   0,   0,   0,    0,    0,   4,
                                         0,   16,  0,    'd',  'a', 't', 'a', 0x10, 0x27, 0,   0};
        header.resize(header.size() + 10000, 0);
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    std::ofstream(root / "notes.txt") << "not audio";
    EXPECT_EQ(burner->IsAudioFileSupported(wav), 1);
    std::uint64_t size = 0;
    EXPECT_TRUE(burner->GetAudioAudioFileSize(wav, &size));
    // The size is that of the sound data alone; the 44 header bytes are not counted.
    EXPECT_EQ(size, 10000u);
    EXPECT_EQ(burner->IsAudioFileSupported(root / "notes.txt"), 0);
    EXPECT_FALSE(burner->GetAudioAudioFileSize(root / "notes.txt", &size));
    kit.SetStarted(false);
    EXPECT_EQ(burner->IsAudioFileSupported(wav), 0);
}

// Receives the progress calls of a conversion and keeps their code and value. The checks use
// EXPECT because ASSERT cannot be used in a function that returns a value.
struct AudioProgress {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        EXPECT_EQ(device, 2);
        EXPECT_EQ(kind, RobotEventKind::AudioProgress);
        // The context comes back unchanged as the 99 handed to ConvertAudioFile.
        EXPECT_EQ(context, 99u);
        reports.emplace_back(code, value);
        return 1;
    }
};

TEST_F(ModePageTest, ConversionMakesAFileTheKitBurns) {
    brisquel::test::TempRoot root;
    // 22050 Hz mono PCM: libsndfile reads it, the kit does not take it as it is.
    const auto wav = root / "voice.wav";
    {
        // One second of sound: 22050 samples of 2 bytes make 44100 data bytes.
        const std::uint32_t samples = 22050;
        std::vector<std::uint8_t> file{'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                                       't',  ' ',  16,  0,   0, 0, 1,  0, 1,   0,   0x22, 0x56, 0,   0,
                                       0x44, 0xAC, 0,   0,   2, 0, 16, 0, 'd', 'a', 't',  'a'};
        const std::uint32_t bytes = samples * 2;
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(bytes >> (8 * i)));
        for (std::uint32_t i = 0; i < samples; ++i) {
            // A sawtooth that climbs from -10000 to 9800 in steps of 200 and starts over every 100
            // samples. The bytes are stored low byte first.
            const auto v = static_cast<std::int16_t>((i % 100) * 200 - 10000);
            file.push_back(static_cast<std::uint8_t>(v & 0xFF));
            file.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        // The RIFF length leaves out its own first 8 bytes, so it is known only now: 44 + 44100 -
        // 8 = 44136.
        const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    // 2 marks a file that has to be converted first, as opposed to 1 for one the kit takes as it
    // is and 0 for one that cannot be used.
    ASSERT_EQ(burner->IsAudioFileSupported(wav), 2);
    AudioProgress progress;
    const auto status =
        burner->ConvertAudioFile(wav, 4, 99, MakeRobotCallback<&AudioProgress::OnRobot>(progress));
    EXPECT_EQ(status, 0u);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().first, 100u);
    // The same path is asked about again and now gives 1, so the converted sound has taken the
    // place of the source file.
    EXPECT_EQ(burner->IsAudioFileSupported(wav), 1);
}

}  // namespace
}  // namespace rondelinectrl::test
