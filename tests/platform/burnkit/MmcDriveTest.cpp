// The Linux kit's drive facts answered by a drive: replies recorded from the multimedia
// command set's reply formats, played back through the command transport.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/LinuxKitDrive.h"
#include "platform/burnkit/MediaFormats.h"
#include "platform/burnkit/MmcReplies.h"
#include "tests/platform/burnkit/ReplayTransport.h"

namespace brisquel::burnkit {
namespace {

using test::Bytes;
using test::FixedSense;
using test::ReplayAnswer;
using test::ReplayTransport;
namespace MF = MediaFormat;

// Stores the low 16 bits of v with the high byte first, the byte order of the command set's
// multi-byte fields. It writes in place and never grows the vector, so at + 2 must not exceed the
// size of b. For example, 0x0043 at offset 6 gives 00 43 in bytes 6 and 7.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// Writes the high half first, so four bytes must already exist from at. The end address 2295104 is
// 0x00230540 and is stored as 00 23 05 40.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// Holds only the body of a feature; Configuration puts the four header bytes in front, so the
// length is derived from data and cannot disagree with it.
struct Feature {
    std::uint16_t code;
    Bytes data;
};

// GET CONFIGURATION reply: header, profile list, then the features.
Bytes Configuration(std::uint16_t current, std::initializer_list<std::uint16_t> profiles,
                    std::initializer_list<Feature> features) {
    Bytes reply(8, 0);
    Put16(reply, 6, current);
    // Appends one feature: code, flag byte, body length, body. The offset is taken before the
    // resize, and is an index because growing the vector may move its storage. The length field is
    // a single byte, so a body may have at most 255 bytes.
    auto add = [&](std::uint16_t code, const Bytes& data) {
        const std::size_t at = reply.size();
        reply.resize(at + 4);
        Put16(reply, at, code);
        reply[at + 2] = 0x03;  // persistent, current
        reply[at + 3] = static_cast<std::uint8_t>(data.size());
        reply.insert(reply.end(), data.begin(), data.end());
    };
    Bytes list;
    // Each profile takes four bytes: its number, a current flag and a zero. With 0x1A current,
    // that entry is 00 1A 01 00 while 0x1B gets 00 1B 00 00. A current value absent from the list
    // would appear in the header alone.
    for (auto p : profiles)
        list.insert(list.end(), {static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                                 static_cast<std::uint8_t>(p == current), 0});
    add(0x0000, list);
    for (const auto& f : features) add(f.code, f.data);
    // The length is set last, once the size is final, and leaves out its own four bytes. The DVD
    // reader's reply has 8 header bytes, 4 for the profile feature and 8 for two profiles, so 20
    // bytes with a length of 16.
    Put32(reply, 0, static_cast<std::uint32_t>(reply.size() - 4));
    return reply;
}

// GET PERFORMANCE reply of write speed descriptors: (read, write) in KB/s.
Bytes Performance(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> speeds) {
    // With no speeds the reply is just this 8-byte header with length 4, a valid answer that holds
    // no descriptors. Each speed adds 16 bytes, so three give 56 bytes and a length of 52.
    Bytes reply(8, 0);
    for (auto [read, write] : speeds) {
        const std::size_t at = reply.size();
        reply.resize(at + 16);
        Put32(reply, at + 4, 2295104);  // end address
        Put32(reply, at + 8, read);
        Put32(reply, at + 12, write);
    }
    Put32(reply, 0, static_cast<std::uint32_t>(reply.size() - 4));
    return reply;
}

// MODE SENSE(10) reply holding one page (code byte with its saveable bit, as drives send it).
Bytes ModePage(std::uint8_t code, Bytes page) {
    // The page follows the 8-byte header directly because the block descriptor length in bytes 6
    // and 7 stays zero. Page byte n is therefore reply byte 8 + n, which the tests rely on when
    // they patch or check single bytes.
    Bytes reply(8, 0);
    // The page is a copy, so its first two bytes can be overwritten here; callers leave them free
    // and must pass at least two. The page length excludes those two bytes: 30 for a 32-byte page.
    page[0] = static_cast<std::uint8_t>(0x80 | code);
    page[1] = static_cast<std::uint8_t>(page.size() - 2);
    reply.insert(reply.end(), page.begin(), page.end());
    // The mode data length is two bytes wide and does not count itself, so a 32-byte page gives 40
    // bytes in total and a length of 38.
    Put16(reply, 0, static_cast<std::uint32_t>(reply.size() - 2));
    return reply;
}

// Capabilities page: max read, current read, max write, selected write (KB/s); a page of 22
// bytes (older drives) carries the current write speed at 20.
Bytes Capabilities(std::uint32_t maxRead, std::uint32_t read, std::uint32_t maxWrite, std::uint32_t write,
                   std::size_t pageBytes = 32) {
    Bytes page(pageBytes, 0);
    Put16(page, 8, maxRead);
    Put16(page, 14, read);
    Put16(page, 18, maxWrite);
    // The selected write speed goes to byte 28 only when the page reaches past it. The 22-byte
    // page takes the other branch, where bytes 20 and 21 are its last two, so pageBytes must be at
    // least 22.
    Put16(page, pageBytes >= 30 ? 28 : 20, write);
    return ModePage(0x2A, page);
}

// Builds the page that serves both as current values and as the mask of changeable bits, depending
// on the command it answers. Byte 2 is 0x41 with bufe and 0x01 without. The 0x04 in byte 3 lets a
// test see whether unrelated settings survive a change.
Bytes WriteParameters(bool bufe) {
    Bytes page(52, 0);
    page[2] = static_cast<std::uint8_t>(0x01 | (bufe ? 0x40 : 0));  // track-at-once
    page[3] = 0x04;
    return ModePage(0x05, page);
}

// ReplayTransport compares whole command blocks, so these constants must match what the kit sends
// byte for byte, allocation lengths included. A block that differs in one byte finds no answer and
// is refused as an invalid operation code.
const Bytes kConfigurationCdb{0x46, 0, 0, 0, 0, 0, 0, 0xFF, 0xF8, 0};
const Bytes kPerformanceCdb{0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0x03, 0};
const Bytes kCapabilitiesCdb{0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0};
const Bytes kWriteParametersCdb{0x5A, 0, 0x05, 0, 0, 0, 0, 0, 0xFF, 0};
// The same page as 0x05, with 0x40 added to ask for the changeable bits instead of the current
// values.
const Bytes kWriteParametersMaskCdb{0x5A, 0, 0x45, 0, 0, 0, 0, 0, 0xFF, 0};
const Bytes kOpcCdb{0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kDiscInformationCdb{0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0};

const Feature kCdTao{0x002D, {0x4E, 0, 0, 0}};
const Feature kCdMastering{0x002E, {0x7F, 0, 0, 0}};
const Feature kDvdMinusWrite{0x002F,
                             {0x4E, 0, 0, 0}};  // buffer-underrun free, test write, DVD-RW, dual layer
const Feature kDvdPlusRw{0x002A, {0x01, 0, 0, 0}};
const Feature kDvdPlusR{0x002B, {0x01, 0, 0, 0}};
const Feature kDvdPlusRDl{0x003B, {0x01, 0, 0, 0}};
// The empty body still yields a feature of four header bytes with a length of zero.
const Feature kRestrictedOverwrite{0x0026, {}};
const Feature kRandomWritable{0x0020, {0, 0, 0x08, 0, 0, 0, 0, 0}};
// This body and the next are all zero, yet the bd-re case expects BD read and write flags, so
// those flags cannot depend on bits set in either body.
const Feature kBdRead{0x0040, Bytes(28, 0)};
const Feature kBdWrite{0x0041, Bytes(20, 0)};

struct DriveCase {
    const char* name;
    Bytes configuration;
    std::vector<std::size_t> formats;  // flags that must be 1; all others 0
    // Replies to GET PERFORMANCE; an answer with sense data instead of a reply makes the command
    // fail for that drive.
    std::vector<ReplayAnswer> performance;
    Bytes capabilities;
    // Expected values in the order maximum read, maximum write, current read, current write, which
    // is not the argument order of Capabilities.
    Speeds speeds;
};

// The cases cover both sources of speeds. The DVD writer's page claims a maximum of 8467, but its
// descriptors reach 22160, so 22160 is expected; the current speeds 16620 and 11080 still come
// from the page. Its first descriptor writes at only 5540, so taking the first instead of the
// largest would fail. The bd-re drive uses the 22-byte page to exercise the older place of the
// write speed.
std::vector<DriveCase> Drives() {
    return {
        {"cd-rw writer",
         Configuration(0x0A, {0x0A, 0x09, 0x08}, {kCdTao, kCdMastering}),
         {MF::CdRomRead, MF::CdRRead, MF::CdRWrite, MF::CdRwRead, MF::CdRwWrite},
         {{{}, FixedSense(0x05, 0x20, 0x00)}},  // no GET PERFORMANCE: the page alone
         Capabilities(7056, 7056, 8467, 5645),
         {7056, 8467, 7056, 5645}},
        {"dvd-rw writer",
         Configuration(0x1A, {0x1B, 0x1A, 0x2B, 0x14, 0x13, 0x11, 0x15, 0x10, 0x0A, 0x09, 0x08},
                       {kCdTao, kCdMastering, kDvdMinusWrite, kDvdPlusRw, kDvdPlusR, kDvdPlusRDl,
                        kRestrictedOverwrite}),
         {MF::CdRomRead, MF::CdRRead, MF::CdRWrite, MF::CdRwRead, MF::CdRwWrite, MF::DvdRomRead, MF::DvdRRead,
          MF::DvdRWrite, MF::DvdRwRead, MF::DvdRwWrite, MF::DvdPlusRRead, MF::DvdPlusRWrite,
          MF::DvdPlusRwRead, MF::DvdPlusRwWrite, MF::DvdRDlRead, MF::DvdRDlWrite, MF::DvdPlusRDlRead,
          MF::DvdPlusRDlWrite},
         {{Performance({{22160, 5540}, {22160, 11080}, {22160, 22160}}), {}}},
         Capabilities(8467, 16620, 8467, 11080),
         {22160, 22160, 16620, 11080}},
        {"bd-re writer",
         Configuration(
             0x43,
             {0x43, 0x42, 0x41, 0x40, 0x1B, 0x1A, 0x2B, 0x14, 0x13, 0x12, 0x11, 0x15, 0x10, 0x0A, 0x09, 0x08},
             {kCdTao, kCdMastering, kDvdMinusWrite, kDvdPlusRw, kDvdPlusR, kDvdPlusRDl, kRestrictedOverwrite,
              kRandomWritable, kBdRead, kBdWrite}),
         {MF::CdRomRead,    MF::CdRRead,       MF::CdRWrite,      MF::CdRwRead,       MF::CdRwWrite,
          MF::DvdRomRead,   MF::DvdRRead,      MF::DvdRWrite,     MF::DvdRwRead,      MF::DvdRwWrite,
          MF::DvdPlusRRead, MF::DvdPlusRWrite, MF::DvdPlusRwRead, MF::DvdPlusRwWrite, MF::DvdRamRead,
          MF::DvdRamWrite,  MF::DvdRDlRead,    MF::DvdRDlWrite,   MF::DvdPlusRDlRead, MF::DvdPlusRDlWrite,
          MF::BdRomRead,    MF::BdRRead,       MF::BdRWrite,      MF::BdReRead,       MF::BdReWrite},
         {{Performance({{35960, 8990}, {35960, 17980}, {35960, 35960}}), {}}},
         Capabilities(8467, 35960, 8467, 17980, 22),
         {35960, 35960, 35960, 17980}},
        {"dvd reader",
         Configuration(0x10, {0x10, 0x08}, {}),
         {MF::CdRomRead, MF::DvdRomRead},
         {{Performance({}), {}}},  // no descriptors: the page's maxima
         Capabilities(7056, 7056, 0, 0),
         {7056, 0, 7056, 0}},
    };
}

class MmcDriveTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test uses a kit that did
    // not start.
    void SetUp() override { ASSERT_TRUE(kit.Start()); }

    // Each call makes a drive with its own answers, but all of them record into the fixture's one
    // log. The transport keeps a reference to it, so the drive must not outlive the fixture; the
    // tests hold it in a local variable.
    std::unique_ptr<LinuxKitDrive> Drive(ReplayTransport::Answers answers) {
        auto drive = std::make_unique<LinuxKitDrive>(kit, "/dev/recorded", nullptr, nullptr);
        drive->UseTransport(std::make_unique<ReplayTransport>(std::move(answers), log));
        return drive;
    }

    LinuxBurnKit kit;
    // Tests that inspect it empty it by assignment, which keeps the same object and so leaves a
    // transport's reference valid.
    ReplayTransport::Log log;
};

TEST_F(MmcDriveTest, EachDriveReportsItsMediaFormatsAndSpeeds) {
    for (const auto& c : Drives()) {
        SCOPED_TRACE(c.name);
        log = {};
        auto drive = Drive({{kConfigurationCdb, {{c.configuration, {}}}},
                            {kPerformanceCdb, c.performance},
                            {kCapabilitiesCdb, {{c.capabilities, {}}}}});
        std::array<std::uint8_t, kMediaFormatCount> flags{};
        KitError error;
        ASSERT_EQ(drive->GetAdvancedSupportedMediaFormats(flags, error), kExceptionNone) << error.text;
        // The whole array is compared, so a flag set in excess fails the test just as a missing
        // one does.
        std::array<std::uint8_t, kMediaFormatCount> expected{};
        for (auto at : c.formats) expected[at] = 1;
        EXPECT_EQ(flags, expected);

        Speeds speeds;
        ASSERT_EQ(drive->GetSpeeds(speeds, error), kExceptionNone) << error.text;
        EXPECT_EQ(speeds.maxRead, c.speeds.maxRead);
        EXPECT_EQ(speeds.maxWrite, c.speeds.maxWrite);
        EXPECT_EQ(speeds.currentRead, c.speeds.currentRead);
        EXPECT_EQ(speeds.currentWrite, c.speeds.currentWrite);
    }
}

// Checks the exact blocks and their order. The queries' results are ignored: the transport records
// a block before it looks for an answer, so even a refused command is seen here.
TEST_F(MmcDriveTest, EachQuerySendsItsCommandBlocks) {
    struct Case {
        const char* name;
        std::function<void(LinuxKitDrive&)> query;
        std::vector<Bytes> commands;
    };
    const std::vector<Case> cases = {
        {"media formats",
         [](LinuxKitDrive& d) {
             std::array<std::uint8_t, kMediaFormatCount> f;
             KitError e;
             d.GetAdvancedSupportedMediaFormats(f, e);
         },
         {kConfigurationCdb}},
        {"disc type",
         [](LinuxKitDrive& d) { d.GetInsertedDiscType(); },
         {{0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}}},
        {"speeds",
         [](LinuxKitDrive& d) {
             // GET PERFORMANCE has no answer in this test and is refused, yet the capabilities
             // page must still be asked for, so two commands are expected.
             Speeds s;
             KitError e;
             d.GetSpeeds(s, e);
         },
         {kPerformanceCdb, kCapabilitiesCdb}},
        {"underrun protection",
         [](LinuxKitDrive& d) {
             bool s, e;
             KitError error;
             d.GetBUP(s, e, error);
         },
         {kWriteParametersCdb, kWriteParametersMaskCdb}},
        {"power calibration",
         [](LinuxKitDrive& d) {
             KitError e;
             d.SendOPC(e);
         },
         {kOpcCdb}},
        {"disc information",
         [](LinuxKitDrive& d) {
             DiscInformation i;
             KitError e;
             d.GetDiscInformation(i, e);
         },
         {kDiscInformationCdb}},
        {"track information",
         [](LinuxKitDrive& d) {
             TrackInformation i;
             KitError e;
             // The track number is sent as four bytes in 2 to 5 of the block, and 36 is the room
             // offered for the reply.
             d.GetTrackInformation(1, i, e);
         },
         {{0x52, 1, 0, 0, 0, 1, 0, 0, 36, 0}}},
        {"table of contents",
         [](LinuxKitDrive& d) {
             // The room offered is 0x0324, or 804 bytes: a 4-byte header and 100 descriptors of 8
             // bytes.
             TocInformation t;
             KitError e;
             d.GetTOCInformation(t, e);
         },
         {{0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0}}},
        {"region state",
         [](LinuxKitDrive& d) {
             std::array<std::uint8_t, 5> v;
             KitError e;
             d.GetRPC(v, e);
         },
         {{0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, commands of the earlier cases would still be in the log and the comparison
        // below would fail.
        log = {};
        // Only what is sent counts here; the write parameters page is there so that the
        // underrun query goes on to its second command.
        auto drive = Drive({{kWriteParametersCdb, {{WriteParameters(true), {}}}},
                            {kWriteParametersMaskCdb, {{WriteParameters(true), {}}}}});
        c.query(*drive);
        EXPECT_EQ(log.commands, c.commands);
    }
}

TEST_F(MmcDriveTest, UnderrunProtectionRoundTripsThroughTheWriteParametersPage) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        log = {};
        // The first read returns the opposite setting, so SetBUP has a bit to change. The
        // transport does not apply what is written; the second answer, which then repeats, plays
        // the drive that kept the change. MODE SELECT needs its one empty answer to succeed, since
        // an empty list is refused. Its length of 60 is the 8-byte header plus the 52-byte page.
        auto drive = Drive({{kWriteParametersCdb, {{WriteParameters(!on), {}}, {WriteParameters(on), {}}}},
                            {kWriteParametersMaskCdb, {{WriteParameters(true), {}}}},
                            {{0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, {{}}}});
        KitError error;
        ASSERT_EQ(drive->SetBUP(on, error), kExceptionNone) << error.text;
        ASSERT_EQ(log.written.size(), 1u);
        const Bytes& data = log.written[0];
        EXPECT_EQ(data[0], 0);  // mode data length is reserved in MODE SELECT
        EXPECT_EQ(data[1], 0);
        EXPECT_EQ(data[8], 0x05);  // the page without its saveable bit
        // Only bit 0x40 may differ; the low bit, track-at-once, has to survive in both directions.
        EXPECT_EQ(data[10], on ? 0x41 : 0x01);
        EXPECT_EQ(data[11], 0x04);  // the rest of the page as the drive had it

        // Enabled starts as the opposite of what is expected, so a GetBUP that leaves it untouched
        // fails.
        bool supported = false, enabled = !on;
        ASSERT_EQ(drive->GetBUP(supported, enabled, error), kExceptionNone) << error.text;
        EXPECT_TRUE(supported);
        EXPECT_EQ(enabled, on);
    }
}

// The mask shows the bit as not changeable. MODE SELECT would succeed if sent, so the refusal must
// come from the pages read and not from a failed write. GetBUP itself succeeds here, because lack
// of support is a valid answer to that question.
TEST_F(MmcDriveTest, UnderrunProtectionTheDriveDoesNotKeepIsNotSupported) {
    auto drive = Drive({{kWriteParametersCdb, {{WriteParameters(false), {}}}},
                        {kWriteParametersMaskCdb, {{WriteParameters(false), {}}}},
                        {{0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, {{}}}});
    KitError error;
    EXPECT_EQ(drive->SetBUP(true, error), kExceptionNotSupported);
    bool supported = true, enabled = true;
    ASSERT_EQ(drive->GetBUP(supported, enabled, error), kExceptionNone);
    EXPECT_FALSE(supported);
    EXPECT_FALSE(enabled);
}

TEST_F(MmcDriveTest, RefusedCommandsAreFailuresNeverSuccess) {
    struct Case {
        const char* name;
        Bytes sense;
        std::int32_t exception;
        const char* text;
    };
    // Sense 5/20/00 means the drive does not know the command and maps to not supported; the
    // medium error must remain a command failure, so a caller can tell the two apart.
    const Case cases[] = {
        {"opc unknown to the drive", FixedSense(0x05, 0x20, 0x00), kExceptionNotSupported,
         "Power calibration is not supported by the drive: Invalid command operation code"},
        {"opc failed on the medium", FixedSense(0x03, 0x73, 0x03), kExceptionCommand,
         "Power calibration area error (sense key 3, ASC 73, ASCQ 03)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto drive = Drive({{kOpcCdb, {{{}, c.sense}}}});
        KitError error;
        EXPECT_EQ(drive->SendOPC(error), c.exception);
        EXPECT_EQ(error.exception, c.exception);
        // Only the beginning is compared, so the text may go on after it; a text shorter than the
        // expected one still fails.
        EXPECT_EQ(error.text.substr(0, std::string(c.text).size()), c.text);
        EXPECT_EQ(error.failure[0], 1);  // the record still holds command and sense
        // 0x54 is the operation code, the first byte of the command block that failed.
        EXPECT_EQ(error.failure[2], 0x54);
    }
    // The feature and speed queries answer "not supported" the same way.
    auto drive = Drive({});
    std::array<std::uint8_t, kMediaFormatCount> flags{};
    Speeds speeds;
    bool supported = true, enabled = true;
    KitError error;
    EXPECT_EQ(drive->GetAdvancedSupportedMediaFormats(flags, error), kExceptionNotSupported);
    // Both speed commands are refused here. A refused GET PERFORMANCE alone is no failure, as the
    // cd-rw writer shows, because the capabilities page can still answer.
    EXPECT_EQ(drive->GetSpeeds(speeds, error), kExceptionNotSupported);
    EXPECT_EQ(drive->GetBUP(supported, enabled, error), kExceptionNotSupported);
    // The variable started as true, so GetBUP has to clear it even when it fails.
    EXPECT_FALSE(supported);
}

TEST(MmcSenseTest, CommonConditionsHaveTheirNames) {
    // Descriptor format sense keeps key, ASC and ASCQ in bytes 1 to 3, while the fixed format has
    // them in bytes 2, 12 and 13. Reading this one with the fixed offsets would go wrong, as it is
    // only 8 bytes long.
    Bytes descriptor{0x72, 0x02, 0x3A, 0x01, 0, 0, 0, 0};
    // The last two entries are too short to hold a sense key: one is empty and the other ends
    // before byte 2. They must give the general text without reading past the end.
    const std::pair<Bytes, const char*> cases[] = {
        {FixedSense(0x02, 0x3A, 0x00), "No medium (sense key 2, ASC 3A, ASCQ 00)"},
        {FixedSense(0x02, 0x3A, 0x02), "Medium not present - tray open (sense key 2, ASC 3A, ASCQ 02)"},
        {descriptor, "Medium not present - tray closed (sense key 2, ASC 3A, ASCQ 01)"},
        {FixedSense(0x05, 0x30, 0x00), "Incompatible medium (sense key 5, ASC 30, ASCQ 00)"},
        {FixedSense(0x07, 0x27, 0x00), "Write protected (sense key 7, ASC 27, ASCQ 00)"},
        {FixedSense(0x02, 0x04, 0x01), "Not ready, becoming ready (sense key 2, ASC 04, ASCQ 01)"},
        {FixedSense(0x04, 0x44, 0x00), "Hardware error (sense key 4, ASC 44, ASCQ 00)"},
        {{}, "Command failed without sense data"},
        {{0x70, 0x00}, "Command failed without sense data"},
    };
    for (const auto& [sense, text] : cases) EXPECT_EQ(mmc::SenseText(sense), text);
}

// The text is compared whole: unlike power calibration, this query puts no words of its own before
// the sense text.
TEST_F(MmcDriveTest, SenseReachesTheCallerAsItsText) {
    auto drive = Drive({{kDiscInformationCdb, {{{}, FixedSense(0x02, 0x3A, 0x02)}}}});
    DiscInformation info;
    KitError error;
    EXPECT_EQ(drive->GetDiscInformation(info, error), kExceptionCommand);
    EXPECT_EQ(error.text, "Medium not present - tray open (sense key 2, ASC 3A, ASCQ 02)");
}

// Each bad reply is a copy of a good one with one thing changed, and nearly each good one is
// checked to parse, so a rejection can be put down to that change.
TEST(MmcRepliesTest, ShortAndOverlongRepliesAreRejected) {
    Bytes disc(34, 0);
    Put16(disc, 0, 32);
    Bytes discShort(disc.begin(), disc.begin() + 20);  // claims 34 bytes, 20 came
    Bytes discTiny{0x00, 0x02, 0x0E, 0x01};            // claims only 4 bytes: no session count

    // The reply has 28 bytes: the header, 12 for the profile feature and 8 for the last feature,
    // which starts at byte 20.
    Bytes config = Configuration(0x09, {0x09, 0x08}, {kCdTao});
    Bytes configCut(config.begin(), config.end() - 2);  // last feature runs past the reply
    Bytes configBadFeature = config;
    // This is byte 23, the last feature's length. With 0x40 the feature would end at 20 + 4 + 64 =
    // 88, while the reply's own length field still fits its 28 bytes.
    configBadFeature[config.size() - 5] = 0x40;  // a feature length far past the end

    Bytes performance = Performance({{1, 2}});
    Bytes performanceLong = performance;
    Put32(performanceLong, 0, 1000);  // length field past the buffer
    Bytes performanceOdd = performance;
    performanceOdd.push_back(0);
    // The length field is made to agree with the 25 bytes present, so the rejection has to come
    // from 17 bytes of descriptors not being a multiple of 16.
    Put32(performanceOdd, 0, static_cast<std::uint32_t>(performanceOdd.size() - 4));  // half a descriptor

    Bytes page = Capabilities(1, 2, 3, 4);
    Bytes pageBlockDescriptor = page;
    // The page would then start at 8 + 200 = 208 in a reply of 40 bytes.
    Put16(pageBlockDescriptor, 6, 200);  // block descriptors past the reply
    Bytes pageLong = page;
    // The page would end at 8 + 2 + 240 = 250, again past the 40 bytes.
    pageLong[9] = 0xF0;  // page length past the reply
    Bytes pageWrong = page;
    pageWrong[8] = 0x05;  // not the capabilities page

    Bytes track(36, 0);
    Put16(track, 0, 34);
    Bytes trackShort = track;
    // All 36 bytes are still in the buffer, but the reply claims only 12, so the claimed length
    // must limit what is read.
    Put16(trackShort, 0, 10);  // too short to hold the addresses

    Bytes toc{0x00, 0x0E, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x14, 0xAA, 0};  // one and a half descriptors

    EXPECT_TRUE(mmc::ParseDiscInformation(disc));
    EXPECT_FALSE(mmc::ParseDiscInformation(discShort));
    EXPECT_FALSE(mmc::ParseDiscInformation(discTiny));
    EXPECT_TRUE(mmc::ParseConfiguration(config));
    EXPECT_FALSE(mmc::ParseConfiguration(configCut));
    EXPECT_FALSE(mmc::ParseConfiguration(configBadFeature));
    // Three bytes cannot even hold the four-byte length field.
    EXPECT_FALSE(mmc::ParseConfiguration(Bytes{0, 0, 0}));
    EXPECT_TRUE(mmc::ParseWriteSpeeds(performance));
    EXPECT_FALSE(mmc::ParseWriteSpeeds(performanceLong));
    EXPECT_FALSE(mmc::ParseWriteSpeeds(performanceOdd));
    EXPECT_TRUE(mmc::ParseCapabilitiesPage(page));
    EXPECT_FALSE(mmc::ParseCapabilitiesPage(pageBlockDescriptor));
    EXPECT_FALSE(mmc::ParseCapabilitiesPage(pageLong));
    EXPECT_FALSE(mmc::ParseCapabilitiesPage(pageWrong));
    EXPECT_TRUE(mmc::ParseTrackInformation(track));
    EXPECT_FALSE(mmc::ParseTrackInformation(trackShort));
    EXPECT_FALSE(mmc::ParseToc(toc));
}

// The command succeeds with 10 of the 34 claimed bytes, so the result is a general failure and not
// a command failure with sense. The transport reports 10 as transferred, and the reply has to be
// judged by that count.
TEST_F(MmcDriveTest, MalformedReplyIsAFailureNotAnAnswer) {
    Bytes disc(34, 0);
    Put16(disc, 0, 32);
    disc.resize(10);  // the drive sent less than it claims
    auto drive = Drive({{kDiscInformationCdb, {{disc, {}}}}});
    DiscInformation info;
    KitError error;
    EXPECT_EQ(drive->GetDiscInformation(info, error), kExceptionFailed);
    EXPECT_EQ(error.text, "The drive's disc information is malformed");
}

TEST(MmcRepliesTest, TableOfContentsAndTrackAndRegionReplies) {
    // Two tracks (audio, then data) and the lead-out.
    Bytes toc{0x00, 0x1A, 1,    2,                     //
              0,    0x10, 1,    0, 0, 0, 0,    0,      // track 1, audio, at 0
              0,    0x14, 2,    0, 0, 0, 0x30, 0x00,   // track 2, data, at 12288
              0,    0x14, 0xAA, 0, 0, 0, 0x40, 0x00};  // lead-out at 16384
    const auto parsed = mmc::ParseToc(toc);
    ASSERT_TRUE(parsed);
    // The lead-out is not listed as a track; it only marks where the last track ends.
    ASSERT_EQ(parsed->tracks.size(), 2u);
    EXPECT_TRUE(parsed->tracks[0].audio);
    // A track's size is the next start minus its own: 12288 - 0 here, and 16384 - 12288 = 4096 for
    // the second track.
    EXPECT_EQ(parsed->tracks[0].blocks, 12288u);
    EXPECT_FALSE(parsed->tracks[1].audio);
    EXPECT_EQ(parsed->tracks[1].startAddress, 12288u);
    EXPECT_EQ(parsed->tracks[1].blocks, 4096u);

    Bytes track(36, 0);
    Put16(track, 0, 34);
    // The four values differ, so a field read from a neighbour's offset shows up. Bytes 20 to 23
    // stay zero and belong to none of the fields checked.
    Put32(track, 8, 100);
    Put32(track, 12, 200);
    Put32(track, 16, 300);
    Put32(track, 24, 400);
    const auto info = mmc::ParseTrackInformation(track);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->startAddress, 100u);
    EXPECT_EQ(info->nextWritableAddress, 200u);
    EXPECT_EQ(info->freeBlocks, 300u);
    EXPECT_EQ(info->trackSize, 400u);

    // Byte 4 packs three numbers: the top two bits give 1, the next three 4 and the low three 3.
    // The two bytes after it are passed on unchanged.
    const Bytes rpc{0x00, 0x06, 0, 0, 0b01'100'011, 0xFE, 0x01, 0};
    EXPECT_EQ(mmc::ParseRpcState(rpc), (std::array<std::uint8_t, 5>{1, 4, 3, 0xFE, 0x01}));

    // The length field claims far more than the 8 bytes present, which must be accepted here: the
    // disc type query asks for the header alone. The type comes from the current profile in bytes
    // 6 and 7, 0x0043.
    const Bytes header{0, 0, 0, 0x80, 0, 0, 0x00, 0x43};
    EXPECT_EQ(mmc::ParseCurrentDiscType(header), DiscType::BdRe);
}

}  // namespace
}  // namespace brisquel::burnkit
