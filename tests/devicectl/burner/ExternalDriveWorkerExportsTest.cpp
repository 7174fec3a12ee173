// The external drive's tray, burn and disc-information exports, called in process on the
// library's external drive (on the Linux kit; libburn "stdio:" pseudo-drives where a drive is
// needed). Every event carries device 5 and burner 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "tests/devicectl/burner/BurnStartCases.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

constexpr std::uintptr_t kContext = 0x1F3;

struct Addressed {
    std::int32_t device, burner;
    std::uint32_t kind, code;
    std::uintptr_t context;
};

class Caller {
public:
    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t, std::uintptr_t context) {
        std::lock_guard guard(mutex_);
        events_.push_back({device, burner, kind, code, context});
        if (kind == DiscEventKind::WorkerStarting) return startAnswer;
        return kind == DiscEventKind::WorkerFinished ? code : 1;
    }
    DiscCallbackRecord Disc() { return MakeDiscCallback<&Caller::OnDisc>(*this); }
    std::vector<Addressed> Events() {
        std::lock_guard guard(mutex_);
        return events_;
    }
    std::uint32_t startAnswer = 1;

private:
    std::mutex mutex_;
    std::vector<Addressed> events_;
};

// The external drive lives for the process: each test gives back the record it installed.
class ExternalDriveWorkerExports : public ::testing::Test {
protected:
    void TearDown() override {
        LibraryExternalDrive().Frame().WaitForWorker();
        LibraryExternalDrive().Frame().Install({}, 0);
    }
};

void ExpectExternal(Caller& caller) {
    for (const Addressed& e : caller.Events()) {
        EXPECT_EQ(e.device, kExternalDevice);
        EXPECT_EQ(e.burner, 0);
        EXPECT_EQ(e.context, kContext);
    }
}

TEST_F(ExternalDriveWorkerExports, BurnStartsStoreEveryValueInItsPlace) {
    Caller caller;
    caller.startAnswer = 0;  // the table is about the values the starts store
    const DiscCallbackRecord disc = caller.Disc();
    BurnStartCalls calls;
    calls.file = [&](const BurnArgs& a) {
        dllExtBurnFromFile(kContext, a.ejectAfter, a.testWrite, a.leaveOpen, a.verifyAfter, a.verifyOnly,
                           a.checkCapacity, a.discAtOnce, a.safeReadingFixed, disc);
    };
    calls.tree = [&](const BurnArgs& a) {
        dllExtBurnFromTree(kContext, a.ejectAfter, a.treeValue1, a.treeValue2, a.treeFlag, a.xaFlag,
                           a.testWrite, a.leaveOpen, a.verifyAfter, a.verifyOnly, a.discAtOnce,
                           a.safeReadingFixed, disc);
    };
    calls.mixed = [&](const BurnArgs& a) {
        dllExtBurnMixed(kContext, a.ejectAfter, a.treeValue1, a.treeValue2, a.treeFlag, a.testWrite,
                        a.verifyAfter, a.verifyOnly, a.checkCapacity, a.discAtOnce, a.safeReadingFixed, disc);
    };
    CheckBurnStarts(LibraryExternalDrive().Burner(), calls);
    const auto events = caller.Events();
    EXPECT_EQ(events.size(), 3 * BurnRows().size());
    for (const Addressed& e : events) EXPECT_EQ(e.kind, DiscEventKind::WorkerStarting);
    ExpectExternal(caller);
    EXPECT_FALSE(LibraryExternalDrive().Frame().IsRunning());
}

TEST_F(ExternalDriveWorkerExports, TrayWorkersRunOnTheDrivesFrame) {
    Caller caller;
    caller.startAnswer = 0;
    dllEjectExtBurner(kContext, caller.Disc());
    dllLoadExtBurner(kContext, caller.Disc());
    EXPECT_EQ(caller.Events().size(), 2u);  // asked twice, started nothing
    EXPECT_FALSE(LibraryExternalDrive().Frame().IsRunning());

    // Started: without a drive object the steps fail, and the worker still ends with its
    // report, whose answer is the drive's last result.
    caller.startAnswer = 1;
    for (auto* start : {&dllEjectExtBurner, &dllLoadExtBurner}) {
        (*start)(kContext, caller.Disc());
        LibraryExternalDrive().Frame().WaitForWorker();
    }
    const auto events = caller.Events();
    const auto finished = std::count_if(events.begin(), events.end(), [](const Addressed& e) {
        return e.kind == DiscEventKind::WorkerFinished;
    });
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(dllGetExtDiscLastRetVal(), events.back().code);
    ExpectExternal(caller);
}

TEST_F(ExternalDriveWorkerExports, DiscInfoIsFilledForEveryDisc) {
    // A blank disc in a pseudo-drive: no DVD-video attributes, and still the drive's whole
    // path and the disc's free space come out.
    brisquel::test::TempRoot root;
    ASSERT_TRUE(LibraryBurnKit().Start());
    DriveRecord record;
    record.deviceName = "stdio:" + (root / "external.iso").string();
    record.path = record.deviceName;
    CDVDBurnerGrabber& drive = LibraryExternalDrive().Burner();
    drive.SetDriveRecord(0, &record);
    ASSERT_TRUE(drive.Create(4, 0));

    std::int32_t hasData = 7, tracks = 7;
    std::uint32_t serial = 7;
    std::uint64_t bytes = 0;
    char path[256], label[16] = "x", stamp[32] = "", artist[8] = "x", title[8] = "x";
    dllGetExtDiscInfo(&hasData, &serial, path, sizeof path, label, sizeof label, &bytes, stamp, sizeof stamp,
                      artist, sizeof artist, title, sizeof title, &tracks);
    EXPECT_EQ(hasData, 0);
    EXPECT_STREQ(path, record.path.c_str());
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(std::strlen(stamp), 14u);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(tracks, 0);
    // Null outputs are skipped; a short buffer keeps to its capacity.
    char shortPath[6];
    dllGetExtDiscInfo(nullptr, nullptr, shortPath, sizeof shortPath, nullptr, 0, nullptr, nullptr, 0, nullptr,
                      0, nullptr, 0, nullptr);
    EXPECT_STREQ(shortPath, "stdio");

    drive.Destroy(0);
    drive.SetDriveRecord(-1, nullptr);
    LibraryBurnKit().Shutdown();
}

}  // namespace
}  // namespace rondelinectrl::test
