#pragma once

#include <cstdint>
#include <type_traits>

// Callback records: how the device control library reports progress and asks questions.
// A record is plain data (an object pointer and a function) passed by value across the
// library boundary. A record is empty when both parts are null; reports through an empty
// record are skipped. The context is the caller's value, handed back unchanged.

using RobotCallbackFunction = std::uint32_t (*)(void* object, std::int32_t device, std::uint32_t kind,
                                                std::uint32_t code, std::uint32_t value,
                                                std::uintptr_t context);
using DiscCallbackFunction = std::uint32_t (*)(void* object, std::int32_t device, std::int32_t burner,
                                               std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                                               std::uintptr_t context);

// Unit events (start-up, robot, jobs): (device, kind, code, value, context) -> answer.
struct RobotCallbackRecord {
    void* object = nullptr;
    RobotCallbackFunction function = nullptr;

    bool IsEmpty() const { return object == nullptr && function == nullptr; }
    // Calls the record; an empty record (or one without a function) is skipped and gives
    // answerWhenEmpty.
    std::uint32_t Call(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                       std::uintptr_t context, std::uint32_t answerWhenEmpty = 1) const {
        return function ? function(object, device, kind, code, value, context) : answerWhenEmpty;
    }
    bool operator==(const RobotCallbackRecord&) const = default;
};

// Disc events of one burner object: (device, burner, kind, code, value, context) -> answer.
struct DiscCallbackRecord {
    void* object = nullptr;
    DiscCallbackFunction function = nullptr;

    bool IsEmpty() const { return object == nullptr && function == nullptr; }
    std::uint32_t Call(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                       std::uint32_t value, std::uintptr_t context, std::uint32_t answerWhenEmpty = 1) const {
        return function ? function(object, device, burner, kind, code, value, context) : answerWhenEmpty;
    }
    bool operator==(const DiscCallbackRecord&) const = default;
};

static_assert(std::is_standard_layout_v<RobotCallbackRecord> &&
              std::is_trivially_copyable_v<RobotCallbackRecord>);
static_assert(std::is_standard_layout_v<DiscCallbackRecord> &&
              std::is_trivially_copyable_v<DiscCallbackRecord>);
static_assert(sizeof(RobotCallbackRecord) == 2 * sizeof(void*) &&
              sizeof(DiscCallbackRecord) == 2 * sizeof(void*));

namespace rondelinectrl {

// Builds a robot record that calls Member on object:
//   MakeRobotCallback<&Dialog::DoStartup>(dialog)
// with Member of the form std::uint32_t (T::*)(std::int32_t device, std::uint32_t kind,
// std::uint32_t code, std::uint32_t value, std::uintptr_t context). The object must outlive
// every use of the record.
template <auto Member, class T>
RobotCallbackRecord MakeRobotCallback(T& object) {
    return RobotCallbackRecord{&object,
                               [](void* self, std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                  std::uint32_t value, std::uintptr_t context) -> std::uint32_t {
                                   return (static_cast<T*>(self)->*Member)(device, kind, code, value,
                                                                           context);
                               }};
}

// The disc counterpart: Member takes (device, burner, kind, code, value, context).
template <auto Member, class T>
DiscCallbackRecord MakeDiscCallback(T& object) {
    return DiscCallbackRecord{
        &object,
        [](void* self, std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
           std::uint32_t value, std::uintptr_t context) -> std::uint32_t {
            return (static_cast<T*>(self)->*Member)(device, burner, kind, code, value, context);
        }};
}

}  // namespace rondelinectrl
