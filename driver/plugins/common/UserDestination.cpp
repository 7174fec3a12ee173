/*
 * Reads and changes the user's CUPS options and default queue. Reading fetches one named
 * destination; the two setters load the whole destination list, change an entry in memory and
 * write the list back, so nothing is stored until Save succeeds. No state is kept between calls.
 */
#include "driver/plugins/common/UserDestination.h"

#include <cups/cups.h>

namespace brisquel::driver {

namespace {

struct Destinations {
    cups_dest_t* list = nullptr;
    int count = 0;
    Destinations() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Destinations() { cupsFreeDests(count, list); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
    cups_dest_t* Find(std::string_view queue) {
        // The result points into list, so it is usable only while this object lives and must not
        // be freed on its own.
        return cupsGetDest(std::string(queue).c_str(), nullptr, count, list);
    }
    bool Save(std::string* error) {
        if (cupsSetDests2(CUPS_HTTP_DEFAULT, count, list) == 0) return true;
        if (error) *error = std::string("cannot save the user's printer options: ") + cupsLastErrorString();
        return false;
    }
};

bool NoSuchQueue(std::string_view queue, std::string* error) {
    if (error) *error = "no print queue named \"" + std::string(queue) + "\"";
    return false;
}

}  // namespace

std::optional<OptionValues> ReadUserOptions(std::string_view queue, std::string* error) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, std::string(queue).c_str(), nullptr);
    if (!dest) {
        NoSuchQueue(queue, error);
        return std::nullopt;
    }
    OptionValues values;
    for (int i = 0; i < dest->num_options; ++i) values[dest->options[i].name] = dest->options[i].value;
    cupsFreeDests(1, dest);
    return values;
}

bool SaveUserOptions(std::string_view queue, std::span<const std::pair<std::string, std::string>> options,
                     std::string* error) {
    Destinations dests;
    cups_dest_t* dest = dests.Find(queue);
    if (!dest) return NoSuchQueue(queue, error);
    // cupsAddOption replaces the value of a name already there and may move the array, so count
    // and pointer are both taken back each time; a name given twice keeps its last value.
    for (const auto& [name, value] : options)
        dest->num_options = cupsAddOption(name.c_str(), value.c_str(), dest->num_options, &dest->options);
    return dests.Save(error);
}

bool SetUserDefaultDestination(std::string_view queue, std::string* error) {
    Destinations dests;
    cups_dest_t* dest = dests.Find(queue);
    if (!dest) return NoSuchQueue(queue, error);
    // The old marks go first, so that exactly one entry is the default when the list is saved.
    for (int i = 0; i < dests.count; ++i) dests.list[i].is_default = 0;
    dest->is_default = 1;
    return dests.Save(error);
}

std::string UserDefaultDestination() {
    Destinations dests;
    for (int i = 0; i < dests.count; ++i) {
        if (dests.list[i].is_default) return dests.list[i].name;
    }
    return {};
}

}  // namespace brisquel::driver
