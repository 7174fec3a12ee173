/*
 * Checks the binding of the device library against fake builds of it: which names get bound, when
 * the library is loaded and unloaded, where its default path comes from, and whether arguments
 * arrive unchanged. A test builds a CRondelineDLL first, which loads the fake; FakeControl can
 * then reach that same loaded copy and script its answers. The test calls through the bound fields
 * and compares the fake's log with what it passed. Script and log belong to the loaded library,
 * not to one test, so FakeControl resets them when it goes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/binding/DllTreeFunctions.h"
#include "jobmanager/jobs/TreeReadChildren.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"

namespace {

using fakedevicelib::FakeArg;
using fakedevicelib::FakeCall;
using fakedevicelib::FakeDeviceControl;

// True while the library at path is loaded in this process.
bool IsLoadedInProcess(const char* path) {
    // RTLD_NOLOAD loads nothing, but a handle it returns still adds a reference. Without the
    // matching dlclose the check itself would keep the library loaded, and later checks for an
    // unloaded library would fail.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The fake's script and log, reached through the copy the binding loaded.
class FakeControl {
public:
    // A binding has to hold the library before this runs. Otherwise the handle is null, control_
    // stays null and the object converts to false, which is why tests assert on it before the
    // first use.
    FakeControl() : handle_(dlopen(FAKE_DEVICE_LIB, RTLD_NOW | RTLD_NOLOAD)) {
        if (handle_) {
            auto entry = reinterpret_cast<FakeDeviceControl* (*)()>(dlsym(handle_, "FakeDeviceLibControl"));
            control_ = entry ? entry() : nullptr;
        }
    }
    ~FakeControl() {
        // Reset comes before dlclose because control_ points to an object that the library hands
        // out. If this were the last reference, the pointer would be dead after the close.
        if (control_) control_->Reset();
        if (handle_) dlclose(handle_);
    }
    // A copy would close the one handle twice and drop a reference that the binding still counts
    // on.
    FakeControl(const FakeControl&) = delete;
    FakeControl& operator=(const FakeControl&) = delete;
    // Does no null check of its own, so it may be used only after the conversion to bool has given
    // true.
    FakeDeviceControl* operator->() const { return control_; }
    explicit operator bool() const { return control_ != nullptr; }

private:
    void* handle_;
    FakeDeviceControl* control_ = nullptr;
};

// Sets or clears an environment variable for one test.
class ScopedEnv {
public:
    // Keeps just the pointer to the name, which must outlive the object; the tests pass literals.
    // A null value means the variable is to be absent during the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since setenv or unsetenv may invalidate what
        // getenv returned. old_ stays empty if the variable was absent, so the destructor can tell
        // that from a variable set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Names the fields that are still null. The export list macro applies COLLECT_NULL to each of its
// entries, so a new export is covered without a change here. An empty result means a complete
// binding.
std::vector<std::string> NullFields(const CRondelineDLL& dll) {
    std::vector<std::string> names;
#define COLLECT_NULL(result, name, params, args) \
    if (dll.name == nullptr) names.push_back(#name);
    RONDELINECTRL_BOUND_EXPORTS(COLLECT_NULL)
#undef COLLECT_NULL
    return names;
}

// The field is looked up in a dependent type, so a missing member makes the concept false instead
// of stopping the build.
template <class T>
concept HasSetExtTrackInfoField = requires(T& dll) {
    dll.dllSetExtTrackInfo;
};
static_assert(!HasSetExtTrackInfoField<CRondelineDLL>, "dllSetExtTrackInfo is never bound");

TEST(CRondelineDLL, BindsEveryNameOfTheLibrary) {
    CRondelineDLL dll(FAKE_DEVICE_LIB);
    EXPECT_TRUE(dll.IsLoaded()) << dll.LoadError();
    EXPECT_TRUE(dll.LoadError().empty());
    EXPECT_EQ(NullFields(dll), std::vector<std::string>{});
}

TEST(CRondelineDLL, RefusesALibraryThatLacksOneNameAndUnloadsIt) {
    {
        CRondelineDLL dll(FAKE_DEVICE_LIB_INCOMPLETE);
        EXPECT_FALSE(dll.IsLoaded());
        EXPECT_NE(dll.LoadError().find("dllGetDriveCount"), std::string::npos) << dll.LoadError();
        // Names the library does have must be null as well: a binding is whole or empty. The count
        // follows the export list, so a change in that list's length has to be repeated here and
        // in the absent-library test.
        EXPECT_EQ(NullFields(dll).size(), 94u);
        // Checked while the refused binding still exists, so the unloading cannot be left to its
        // destructor.
        EXPECT_FALSE(IsLoadedInProcess(FAKE_DEVICE_LIB_INCOMPLETE));
    }
    EXPECT_FALSE(IsLoadedInProcess(FAKE_DEVICE_LIB_INCOMPLETE));
}

TEST(CRondelineDLL, AbsentLibraryLeavesTheBindingEmpty) {
    CRondelineDLL dll(std::string(FAKE_DEVICE_LIB) + ".absent");
    EXPECT_FALSE(dll.IsLoaded());
    EXPECT_FALSE(dll.LoadError().empty());
    EXPECT_EQ(NullFields(dll).size(), 94u);
}

TEST(CRondelineDLL, FreesTheLibraryOnceWhenDestroyed) {
    // A copy left loaded by an earlier test would make the last check fail for a reason outside
    // this test.
    ASSERT_FALSE(IsLoadedInProcess(FAKE_DEVICE_LIB));
    {
        CRondelineDLL dll(FAKE_DEVICE_LIB);
        ASSERT_TRUE(dll.IsLoaded());
        EXPECT_TRUE(IsLoadedInProcess(FAKE_DEVICE_LIB));
    }
    EXPECT_FALSE(IsLoadedInProcess(FAKE_DEVICE_LIB));
}

TEST(CRondelineDLL, LibraryComesFromTheProgramFolderUnlessTheVariableNamesOne) {
    {
        ScopedEnv unset("RONDELINECTRL_LIBRARY", nullptr);
        EXPECT_EQ(CRondelineDLL::DefaultLibraryPath(),
                  brisquel::paths::ProgramFolder() / "librondelinectrl.so");
    }
    {
        // A variable that is set but empty counts as not set, so the program folder is expected
        // again.
        ScopedEnv empty("RONDELINECTRL_LIBRARY", "");
        EXPECT_EQ(CRondelineDLL::DefaultLibraryPath(),
                  brisquel::paths::ProgramFolder() / "librondelinectrl.so");
    }
    // Stays in force to the end of the test, because the binding built below without a path has to
    // find the fake through it.
    ScopedEnv fake("RONDELINECTRL_LIBRARY", FAKE_DEVICE_LIB);
    EXPECT_EQ(CRondelineDLL::DefaultLibraryPath(), std::filesystem::path(FAKE_DEVICE_LIB));
    CRondelineDLL dll;
    EXPECT_TRUE(dll.IsLoaded()) << dll.LoadError();
    EXPECT_EQ(dll.LibraryPath(), std::filesystem::path(FAKE_DEVICE_LIB));
}

// Target of the callback records, which are made from a reference to it, so it must outlive their
// use. OnRobot stores its values widened to 64 bits so that a shortened context would show.
struct Listener {
    std::vector<std::vector<std::uint64_t>> events;
    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        events.push_back({static_cast<std::uint64_t>(device), kind, code, value, context});
        return 0;
    }
    std::uint32_t OnDisc(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uintptr_t) {
        return 1;
    }
};

TEST(CRondelineDLL, CallsReachTheLibraryWithTheirExactArguments) {
    CRondelineDLL dll(FAKE_DEVICE_LIB);
    ASSERT_TRUE(dll.IsLoaded()) << dll.LoadError();
    FakeControl fake;
    ASSERT_TRUE(fake);
    // The log is compared by position further down, so it has to start empty.
    fake->Reset();

    Listener listener;
    const RobotCallbackRecord robot = rondelinectrl::MakeRobotCallback<&Listener::OnRobot>(listener);
    const DiscCallbackRecord disc = rondelinectrl::MakeDiscCallback<&Listener::OnDisc>(listener);
    const std::uintptr_t job = 0x7F00DEADBEEF;  // a context wider than 32 bits

    // A scripted unit: the name goes into the caller's buffer, the ink-button question goes
    // through the caller's record.
    fake->SetHandler("dllGetNextPrinter", [](const FakeCall& call) -> std::uint64_t {
        // Arguments are held as variants, and std::get throws if the type differs from the one
        // asked for. Output pointers arrive as void*, the capacity and the context as unsigned
        // 64-bit values.
        auto* name = static_cast<char*>(std::get<void*>(call.args[0]));
        const auto capacity = std::get<std::uint64_t>(call.args[1]);
        std::snprintf(name, capacity, "%s", "Disc Publisher 1");
        *static_cast<std::int32_t*>(std::get<void*>(call.args[2])) = 2;
        fakedevicelib::FindArg<RobotCallbackRecord>(call)->Call(0, 33, 0, 0,
                                                                std::get<std::uint64_t>(call.args[3]));
        return 1;
    });
    fake->SetResult("dllGetLastRetVal", 0x40000000);
    // Scripted results are 64 bits wide; this one has to come back as -1 through the function's
    // own return type.
    fake->SetResult("dllTestCDDetect", static_cast<std::uint64_t>(-1));

    char printer[1024] = {};
    std::int32_t driveType = -1;
    std::uintptr_t node = 0;
    // The order of these calls fixes their places in the log: dllGetNextPrinter is entry 1 and
    // dllBurnAndPrint entry 4, which the checks at the end rely on. Functions without a script
    // answer 0.
    dll.dllAction(2, job, 0x3000015, robot);
    EXPECT_EQ(dll.dllGetNextPrinter(printer, sizeof printer, &driveType, job, robot), 1);
    EXPECT_EQ(dll.dllSendPrint(1, "Disc Publisher 1", "/home/ana/Étiquettes/été.lbl"), 0);
    EXPECT_EQ(dll.dllTreeAdd(0, 3, nullptr, "DATA", 0, &node), 0);
    EXPECT_EQ(dll.dllBurnAndPrint(4, job, 8 << 20, 2, 25, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, robot, disc),
              0u);
    EXPECT_EQ(dll.dllGetLastRetVal(4), 0x40000000u);
    EXPECT_EQ(dll.dllTestCDDetect(0), -1);

    EXPECT_STREQ(printer, "Disc Publisher 1");
    EXPECT_EQ(driveType, 2);
    // The context has made the round trip through the library. Cut to 32 bits, it would read
    // 0xDEADBEEF.
    EXPECT_EQ(listener.events, (std::vector<std::vector<std::uint64_t>>{{0, 33, 0, 0, job}}));

    using I = std::int64_t;
    using U = std::uint64_t;
    // The log keeps integers as 64-bit values with their signedness, C strings as text, a null
    // pointer as std::monostate and output pointers as addresses. The alternative must match as
    // well as the value: I{2} does not equal U{2}.
    const std::vector<std::pair<std::string, std::vector<FakeArg>>> expected = {
        {"dllAction", {I{2}, U{job}, U{0x3000015}, robot}},
        {"dllGetNextPrinter",
         {static_cast<void*>(printer), U{1024}, static_cast<void*>(&driveType), U{job}, robot}},
        {"dllSendPrint",
         {I{1}, std::string("Disc Publisher 1"), std::string("/home/ana/Étiquettes/été.lbl")}},
        {"dllTreeAdd", {I{0}, I{3}, std::monostate{}, std::string("DATA"), U{0}, static_cast<void*>(&node)}},
        {"dllBurnAndPrint", {I{4}, U{job}, U{8 << 20}, I{2}, I{25}, I{0}, I{0}, I{1}, I{1},  I{0},
                             I{1}, I{0},   I{1},       I{0}, I{0},  I{1}, I{1}, I{0}, robot, disc}},
        {"dllGetLastRetVal", {I{4}}},
        {"dllTestCDDetect", {I{0}}},
    };
    const std::vector<FakeCall> calls = fake->Calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].first);
        EXPECT_TRUE(calls[i].args == expected[i].second) << calls[i].name;
    }
    EXPECT_EQ(fake->CallsOf("dllTreeAdd").size(), 1u);
    // The index counts only arguments of the requested type: of the two void* in this call, 0 is
    // the name buffer and 1 the drive type, so 2 finds nothing.
    ASSERT_NE(fakedevicelib::FindArg<void*>(calls[1], 1), nullptr);
    EXPECT_EQ(*fakedevicelib::FindArg<void*>(calls[1], 1), static_cast<void*>(&driveType));
    EXPECT_EQ(fakedevicelib::FindArg<void*>(calls[1], 2), nullptr);
    EXPECT_EQ(*fakedevicelib::FindArg<DiscCallbackRecord>(calls[4]), disc);
}

// A project's data tree reaches the library through the bound tree function: folders get
// the node the library hands out, files their source path, and a refusal stops the build.
TEST(DllTreeFunctions, DataTreeGoesThroughTheBoundLibrary) {
    CRondelineDLL dll(FAKE_DEVICE_LIB);
    ASSERT_TRUE(dll.IsLoaded()) << dll.LoadError();
    FakeControl fake;
    ASSERT_TRUE(fake);
    // Nodes are handed out from 500 upwards, so the folder Photos gets 500 and the file inside it
    // must name 500 as its parent.
    std::uintptr_t nextNode = 500;
    fake->SetHandler("dllTreeAdd", [&](const FakeCall& call) -> std::uint64_t {
        if (auto* out = fakedevicelib::FindArg<void*>(call); out && *out)
            *static_cast<std::uintptr_t*>(*out) = nextNode++;
        return 1;
    });
    DllTreeFunctions tree(dll);
    brisquel::jobmanager::LineReader reader(
        "FOLDER\nPhotos\nFILE\nbeach.jpg\n/Pictures/beach.jpg\nENDFOLDER\nEND\n");
    ASSERT_TRUE(brisquel::jobmanager::TreeReadChildren(tree, 1, 2, reader, 0));
    const auto calls = fake->CallsOf("dllTreeAdd");
    ASSERT_EQ(calls.size(), 2u);
    using I = std::int64_t;
    using U = std::uint64_t;
    EXPECT_EQ(calls[0].args[3], FakeArg(std::string("Photos")));
    EXPECT_EQ(calls[0].args[2], FakeArg(std::monostate{}));
    EXPECT_EQ(calls[1].args[0], FakeArg(I{1}));
    EXPECT_EQ(calls[1].args[1], FakeArg(I{2}));
    EXPECT_EQ(calls[1].args[2], FakeArg(std::string("/Pictures/beach.jpg")));
    EXPECT_EQ(calls[1].args[4], FakeArg(U{500}));

    // With the handler removed, the fixed result 0 answers, and the tree code takes it as a
    // refusal.
    fake->SetResult("dllTreeAdd", 0);
    fake->SetHandler("dllTreeAdd", nullptr);
    brisquel::jobmanager::LineReader refused("FOLDER\nA\nENDFOLDER\nEND\n");
    EXPECT_FALSE(brisquel::jobmanager::TreeReadChildren(tree, 1, 2, refused, 0));
}

}  // namespace
