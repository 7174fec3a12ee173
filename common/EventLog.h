#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace brisquel {

// The device library's event log "log.txt": unit events and faults that the job manager
// shows to the user. Each line is opened, written and closed on its own; past
// kRotateAboveBytes the old log moves to a time-stamped name and a fresh one starts.
//
// Thread-safe: lines from any thread are written whole (one write() under a lock, O_APPEND).
// Failures are silent (Write returns false for tests; callers ignore it): logging never
// reaches a caller as an error.
class EventLog {
public:
    static constexpr const char* kFileName = "log.txt";
    static constexpr std::uint64_t kRotateAboveBytes = 102400;
    static constexpr int kExternalDrive = 5;  // devices 0..4 are units, any other value: no unit

    // Gives the Windows-printer name of unit 0..4 ("" when the unit has none: nothing is
    // logged for it). Called under the log's lock; must not write to the log.
    using UnitNameSource = std::function<std::string(int device)>;
    // Gives the local time for a line and for a rotated file's name.
    using LocalTimeSource = std::function<std::tm()>;

    // folder: the library's application-data folder. An empty localTime uses the system's.
    explicit EventLog(std::filesystem::path folder, UnitNameSource unitNames = {},
                      LocalTimeSource localTime = {});

    void SetUnitNameSource(UnitNameSource unitNames);

    // Writes one line for the device: a unit's printer name, "External Drive" or no prefix.
    // Returns whether a line was written.
    bool Write(int device, std::string_view text);

    const std::filesystem::path& Folder() const { return folder_; }

    // "<name>:hh:mm:ss yyyy/mm/dd:<text>\n"; an empty unitName gives the no-unit form.
    static std::string FormatLine(std::string_view unitName, const std::tm& time, std::string_view text);

    // "log_<h>-<mm>-<ss>_<MM>m<DD>d<YYYY>y.log" for the time of the rotation.
    static std::string RotatedName(const std::tm& time);

    // The name the rotated log gets when RotatedName(time) is taken: attempt 0 is that name,
    // attempt n > 0 adds "-<n>" before ".log".
    static std::string RotatedName(const std::tm& time, unsigned attempt);

private:
    int OpenForAppend(const std::tm& now);
    bool MoveAside(const std::tm& now);

    std::mutex mutex_;
    std::filesystem::path folder_;
    UnitNameSource unitNames_;
    LocalTimeSource localTime_;
};

}  // namespace brisquel
