#pragma once

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace brisquel::test {

// Matches text against a pattern in which '#' stands for a run of one or more digits and
// every other character for itself; gives the numbers of the runs, or nothing.
inline std::optional<std::vector<unsigned long>> MatchDigits(std::string_view text,
                                                             std::string_view pattern) {
    std::vector<unsigned long> numbers;
    std::size_t t = 0;
    for (char p : pattern) {
        if (p != '#') {
            if (t >= text.size() || text[t] != p) return std::nullopt;
            ++t;
            continue;
        }
        if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t]))) return std::nullopt;
        unsigned long value = 0;
        while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t])))
            value = value * 10 + static_cast<unsigned long>(text[t++] - '0');
        numbers.push_back(value);
    }
    if (t != text.size()) return std::nullopt;
    return numbers;
}

}  // namespace brisquel::test
