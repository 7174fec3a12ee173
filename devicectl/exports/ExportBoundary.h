#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

// What every export does at the boundary between the library and its caller: range-check
// the indexes it is given, write texts only within the caller's buffer, and never let an
// exception escape into the caller.
namespace rondelinectrl {

// Device index of a unit: 0 to 4.
bool IsUnitIndex(std::int32_t device);
// Burner index within a unit: 0 to 3.
bool IsBurnerIndex(std::int32_t burner);

// Copies text with a terminating zero into buffer, whose capacity in bytes counts the zero.
// Never writes past capacity: a text that does not fit is cut at the last whole UTF-8
// character that fits. A null buffer or a capacity of 0 is left untouched. Returns true when
// the whole text was copied.
bool CopyText(std::string_view text, char* buffer, std::uint32_t capacity);

// The same for a span (the export passes {buffer, capacity}).
inline bool CopyText(std::string_view text, std::span<char> buffer) {
    return CopyText(text, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

// Writes value through an output pointer unless the caller passed none.
template <class T, class V>
void SetOutput(T* output, V&& value) {
    if (output) *output = static_cast<T>(std::forward<V>(value));
}

// Runs the body of an export; any exception ends in the export's failure result.
template <class Result, class Body>
Result GuardExport(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// For exports without a result.
template <class Body>
void GuardExport(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// Writes the export's name as a line of the library's debug trace (when tracing is on).
void TraceExport(std::string_view name) noexcept;

// The frame of every export (but dllGetDriveCount, which is not traced): its name to the
// trace first, then the body; an exception ends in the failure result.
template <class Result, class Body>
Result RunExport(std::string_view name, Result failure, Body&& body) noexcept {
    TraceExport(name);
    return GuardExport(failure, std::forward<Body>(body));
}

template <class Body>
void RunExport(std::string_view name, Body&& body) noexcept {
    TraceExport(name);
    GuardExport(std::forward<Body>(body));
}

}  // namespace rondelinectrl
