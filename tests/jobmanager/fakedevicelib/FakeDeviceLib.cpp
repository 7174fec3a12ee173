/*
 * Each export turns its arguments into FakeArgs and hands them with its name to Dispatch, which
 * asks the one shared FakeDeviceLib for an answer and casts it to the export's result type. Answer
 * logs the call, then uses the scripted handler if there is one, else the scripted result, else 0.
 * Tests script and read that same object through FakeDeviceLibControl. One mutex guards the log
 * and both maps, and it is free again while a handler runs.
 */
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "devicectl/exports/ExportCatalogue.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"

namespace fakedevicelib {
namespace {

class FakeDeviceLib final : public FakeDeviceControl {
public:
    void Reset() override {
        std::lock_guard guard(mutex_);
        calls_.clear();
        results_.clear();
        handlers_.clear();
    }
    void SetResult(std::string_view name, std::uint64_t result) override {
        std::lock_guard guard(mutex_);
        results_[std::string(name)] = result;
    }
    void SetHandler(std::string_view name, FakeHandler handler) override {
        std::lock_guard guard(mutex_);
        handlers_[std::string(name)] = std::move(handler);
    }
    std::vector<FakeCall> Calls() const override {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::vector<FakeCall> CallsOf(std::string_view name) const override {
        std::lock_guard guard(mutex_);
        std::vector<FakeCall> matching;
        for (const auto& call : calls_) {
            if (call.name == name) matching.push_back(call);
        }
        return matching;
    }

    // The call is logged before it is answered, so a handler that reads Calls() already finds its
    // own call there. A handler wins over a result; an empty handler counts as none and falls back
    // to the result.
    std::uint64_t Answer(FakeCall call) {
        // The handler is copied out and run after the unlock, so it may call an export, SetHandler
        // or Reset: with the non-recursive mutex_ still held those would deadlock.
        FakeHandler handler;
        std::uint64_t result = 0;
        {
            std::lock_guard guard(mutex_);
            calls_.push_back(call);
            if (auto h = handlers_.find(call.name); h != handlers_.end()) handler = h->second;
            if (auto r = results_.find(call.name); r != results_.end()) result = r->second;
        }
        return handler ? handler(call) : result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<FakeCall> calls_;
    std::map<std::string, std::uint64_t, std::less<>> results_;
    std::map<std::string, FakeHandler, std::less<>> handlers_;
};

// A program run as a whole (the job manager in its own process) cannot be scripted through
// the control entry; $FAKE_DEVICE_RESULTS gives it the first results instead:
// "dllGetFirstPrinter=1,dllGetDriveCount=2" (decimal or 0x hex).
void ApplyResultsFromEnvironment(FakeDeviceLib& fake) {
    const char* text = std::getenv("FAKE_DEVICE_RESULTS");
    if (text == nullptr) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        // strtoull needs a terminated string, which a view into the list is not. Base 0 reads
        // "0x10" as 16 and "2" as 2; text that is no number gives 0.
        const std::string value(entry.substr(equals + 1));
        fake.SetResult(entry.substr(0, equals), std::strtoull(value.c_str(), nullptr, 0));
    }
}

FakeDeviceLib& Instance() {
    static FakeDeviceLib fake;
    // Runs once, on first use, so results from the environment do not come back after Reset(). It
    // is given fake itself, as calling Instance() from here would re-enter the initialisation.
    static const bool scripted = (ApplyResultsFromEnvironment(fake), true);
    (void)scripted;
    return fake;
}

template <class T>
requires std::is_integral_v<T> FakeArg ToArg(T value) {
    if constexpr (std::is_signed_v<T>) {
        return static_cast<std::int64_t>(value);
    } else {
        return static_cast<std::uint64_t>(value);
    }
}
// Chosen over the T* template for const char*, while a plain char* buffer fits the template better
// and is logged as an output pointer.
FakeArg ToArg(const char* text) {
    return text ? FakeArg(std::string(text)) : FakeArg(std::monostate{});
}
template <class T>
FakeArg ToArg(T* output) {
    return static_cast<void*>(output);
}
FakeArg ToArg(const RobotCallbackRecord& record) {
    return record;
}
FakeArg ToArg(const DiscCallbackRecord& record) {
    return record;
}

template <class... Args>
std::vector<FakeArg> ToArgs(const Args&... args) {
    return {ToArg(args)...};
}

template <class Result>
Result Dispatch(const char* name, std::vector<FakeArg> args) noexcept {
    std::uint64_t answer = 0;
    try {
        answer = Instance().Answer(FakeCall{name, std::move(args)});
    } catch (...) {
        // Like the real library, nothing escapes an export.
    }
    // A wider answer keeps its low bits: 64 set bits become -1 for a signed 32-bit result.
    if constexpr (!std::is_void_v<Result>) return static_cast<Result>(answer);
}

}  // namespace
}  // namespace fakedevicelib

extern "C" fakedevicelib::FakeDeviceControl* FakeDeviceLibControl() {
    return &fakedevicelib::Instance();
}

// params and args arrive with their parentheses, so ToArgs args expands to a call.
#define FAKE_DEFINE_EXPORT(result, name, params, args)                             \
    extern "C" result name params noexcept {                                       \
        return fakedevicelib::Dispatch<result>(#name, fakedevicelib::ToArgs args); \
    }
RONDELINECTRL_EXPORTS(FAKE_DEFINE_EXPORT)
