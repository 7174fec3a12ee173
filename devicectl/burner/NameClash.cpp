/*
 * Makes clashing file names distinct by putting a counter or a time stamp between a name's base
 * and its tail. The string functions work only from the counter they are given; the buffer forms
 * supply it from process-wide state, an atomic number for ISO names and a locked set of names
 * already given out for Joliet ones.
 */
#include "devicectl/burner/NameClash.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace rondelinectrl {

namespace {

std::atomic<unsigned> isoCounter{1};

// Splits a name into base and tail: the version suffix (";n" at the end) belongs to the
// tail, and so does an extension whose '.' lies at most five places back from the base's
// last character.
template <class String>
std::pair<String, String> SplitName(String name, typename String::value_type pad) {
    while (name.size() < 2) name.push_back(pad);
    std::size_t baseEnd = name.size();
    if (name[name.size() - 2] == ';') baseEnd -= 2;
    std::size_t cut = baseEnd;
    // "README.TXT;1" has its base end at 10 and the dot is met at index 6, giving "README" and
    // ".TXT;1". In "a.config" the dot lies six places back, so the whole name is base and the tail
    // is empty.
    for (std::size_t back = 0; back <= 5 && back < baseEnd; ++back) {
        const std::size_t i = baseEnd - 1 - back;
        if (name[i] == '.') {
            cut = i;
            break;
        }
    }
    return {name.substr(0, cut), name.substr(cut)};
}

std::size_t Digits(unsigned value) {
    return std::to_string(value).size();
}

std::u16string Widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::string CtimeText(const std::tm& t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The clamps keep an out-of-range weekday or month from indexing past the tables.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[std::clamp(t.tm_wday, 0, 6)],
                  kMonths[std::clamp(t.tm_mon, 0, 11)], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
    return text;
}

}  // namespace

std::string UniqueIsoName(std::string_view name, unsigned counter) {
    auto [base, tail] = SplitName(std::string(name), '0');
    const std::size_t digits = Digits(counter);
    // "LONGNAME.TXT;1" with counter 12 has its base cut to 6 characters and becomes
    // "LONGNA12.TXT;1".
    if (base.size() + digits > 8) base.resize(digits < 8 ? 8 - digits : 1);
    base.append(std::to_string(counter));
    base.append(tail);
    return base;
}

void MakeUniqueIsoName(std::span<char> buffer) {
    if (buffer.empty()) return;
    const std::string_view current(buffer.data(),
                                   std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    // fetch_add returns the value before the increment, so parallel callers each work with a
    // different counter.
    const std::string renamed = UniqueIsoName(current, isoCounter.fetch_add(1));
    const std::size_t count = std::min(renamed.size(), buffer.size() - 1);
    std::copy_n(renamed.begin(), count, buffer.begin());
    buffer[count] = '\0';
}

std::u16string UniqueJolietName(std::u16string_view name, const std::tm& localTime, unsigned counter,
                                std::size_t capacity) {
    auto [base, tail] = SplitName(std::u16string(name), u'0');
    std::u16string after(1, u'_');
    after.append(Widen(CtimeText(localTime)));
    if (counter > 1) {
        after.pop_back();  // the line feed goes after the counter
        after.push_back(u'_');
        after.append(Widen(std::to_string(counter)));
        after.push_back(u'\n');
    }
    after.append(tail);
    while (!after.empty() && after.back() < 33) after.pop_back();
    // The line feed of the time text is dropped above only when no tail follows it; otherwise it
    // turns into '_' here. "a.txt" can thus become "a_Tue_Mar__5_09_07_03_2024_.txt".
    for (auto& c : after) {
        if (c <= 32 || c == u':') c = u'_';
    }
    if (capacity && base.size() + after.size() > capacity) {
        // With the tail ".txt" and no counter the stamp and tail take 30 characters, so a capacity
        // of 64 leaves 34 for the base.
        base.resize(after.size() < capacity ? capacity - after.size() : 0);
        // Without room even for the stamp, its end (counter and extension) is what keeps
        // names apart.
        if (after.size() > capacity) after.erase(0, after.size() - capacity);
    }
    base.append(after);
    return base;
}

void MakeUniqueJolietName(std::span<char16_t> buffer, const std::tm& localTime) {
    if (buffer.empty()) return;
    static std::mutex mutex;
    static std::set<std::u16string> given;
    const std::u16string_view current(buffer.data(),
                                      std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin());
    std::u16string renamed;
    {
        // The lock makes looking a name up and recording it one step, so two threads cannot both
        // be given the same new name.
        std::lock_guard lock(mutex);
        for (unsigned counter = 1; counter < 100000; ++counter) {
            renamed = UniqueJolietName(current, localTime, counter, buffer.size() - 1);
            // insert reports true only for a name not yet in the set. The same name renamed twice
            // within one second therefore fails with counter 1 and is tried again with "_2" after
            // the time.
            if (given.insert(renamed).second) break;
        }
    }
    std::copy(renamed.begin(), renamed.end(), buffer.begin());
    buffer[renamed.size()] = u'\0';
}

}  // namespace rondelinectrl
