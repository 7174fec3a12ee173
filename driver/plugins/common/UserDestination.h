#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "driver/plugins/common/PrivateDevmode.h"

// The user's own settings of a print queue, kept by the scheduler's client library in the
// user's options file: the options a job gets when it names none, and which queue is the
// user's default. The queue's system-wide defaults are never changed here.
namespace brisquel::driver {

// The queue's options as the user's jobs get them (the user's own over the queue's).
std::optional<OptionValues> ReadUserOptions(std::string_view queue, std::string* error = nullptr);
// Sets these options for the user's jobs on the queue; other options stay.
bool SaveUserOptions(std::string_view queue, std::span<const std::pair<std::string, std::string>> options,
                     std::string* error = nullptr);
// Makes the queue the user's default destination.
bool SetUserDefaultDestination(std::string_view queue, std::string* error = nullptr);
// The user's default destination, empty when there is none.
std::string UserDefaultDestination();

}  // namespace brisquel::driver
