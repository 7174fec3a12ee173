#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devicectl/exports/CallbackRecord.h"

// A stand-in for the device control library, for tests of the job manager: a shared library
// that exports every name of the catalogue, records each call with its arguments and answers
// as the test scripts it. Tests reach the script and the log through FakeDeviceLibControl(),
// looked up with dlsym in the same loaded library.
namespace fakedevicelib {

// One argument as the fake saw it: signed integers as int64_t, unsigned integers and
// contexts as uint64_t, text inputs as their text (a null text as monostate), output
// pointers as void* (a handler may write through them), callback records as they came.
using FakeArg = std::variant<std::monostate, std::int64_t, std::uint64_t, std::string, void*,
                             RobotCallbackRecord, DiscCallbackRecord>;

struct FakeCall {
    std::string name;
    std::vector<FakeArg> args;
};

// The nth argument of type T of a call (a record, a text, an output pointer), or null:
// FindArg<RobotCallbackRecord>(call) is the robot record whatever the export's argument list.
template <class T>
const T* FindArg(const FakeCall& call, std::size_t nth = 0) {
    for (const FakeArg& arg : call.args) {
        if (const T* value = std::get_if<T>(&arg)) {
            if (nth == 0) return value;
            --nth;
        }
    }
    return nullptr;
}

// Runs instead of the default answer; its value is converted to the export's result type
// (ignored for exports without a result). It runs outside the fake's lock, so it may call
// the records it was given, which may call the library again.
using FakeHandler = std::function<std::uint64_t(const FakeCall& call)>;

class FakeDeviceControl {
public:
    // Forgets the log, the results and the handlers.
    virtual void Reset() = 0;
    // The result of every later call of that export (default 0).
    virtual void SetResult(std::string_view name, std::uint64_t result) = 0;
    virtual void SetHandler(std::string_view name, FakeHandler handler) = 0;
    // Every call so far, in order.
    virtual std::vector<FakeCall> Calls() const = 0;
    // The calls of one export, in order.
    virtual std::vector<FakeCall> CallsOf(std::string_view name) const = 0;

protected:
    ~FakeDeviceControl() = default;
};

}  // namespace fakedevicelib

extern "C" __attribute__((visibility("default"))) fakedevicelib::FakeDeviceControl* FakeDeviceLibControl();
