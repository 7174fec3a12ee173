/*
 * Validates, compares and formats dotted version texts. A text is split into at most four digit
 * parts, which are compared as strings without conversion to integers, so their length has no
 * limit. Parse failures come back as codes distinct from the three ordering results.
 */
#include "jobmanager/shared/UpdateVersion.h"

#include <algorithm>
#include <array>
#include <optional>

namespace brisquel::appshared {
namespace {

constexpr std::size_t kMaxParts = 4;
constexpr std::size_t kReplyBytes = 4096;

// Parts without their leading zeros ("" for 0), so that two parts compare by length first.
std::optional<std::array<std::string_view, kMaxParts>> SplitVersion(std::string_view text) {
    std::array<std::string_view, kMaxParts> parts{};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '.') {
            ++pos;
            continue;
        }
        std::size_t end = text.find('.', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(pos, end - pos);
        // The count is tested before the store below, so a fifth part is refused rather than
        // written past the array.
        if (!IsDigits(part) || count == kMaxParts) return std::nullopt;
        while (!part.empty() && part.front() == '0') part.remove_prefix(1);
        parts[count++] = part;
        pos = end;
    }
    if (count == 0) return std::nullopt;
    return parts;
}

int CompareNumbers(std::string_view a, std::string_view b) {
    // Holds only without leading zeros: "10" beats "9" by length, while at equal length text order
    // is numeric order.
    if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
    const int c = a.compare(b);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

}  // namespace

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int CompareVersions(std::string_view a, std::string_view b) {
    const auto first = SplitVersion(a);
    if (!first) return -21;
    const auto second = SplitVersion(b);
    if (!second) return -22;
    for (std::size_t i = 0; i < kMaxParts; ++i) {
        const int c = CompareNumbers((*first)[i], (*second)[i]);
        if (c != 0) return c;
    }
    return 0;
}

std::string FormatVersion(const VersionInfo& version) {
    // Each part keeps its low 16 bits, so 65537 would print as 1.
    return std::to_string(version.major & 0xFFFFu) + "." + std::to_string(version.minor & 0xFFFFu) + "." +
           std::to_string(version.release & 0xFFFFu) + "." + std::to_string(version.build & 0xFFFFu);
}

std::string VersionTextFromReply(std::span<const std::uint8_t> reply) {
    const std::size_t limit = std::min(reply.size(), kReplyBytes);
    const auto end = std::find(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(limit), 0);
    return std::string(reply.begin(), end);
}

}  // namespace brisquel::appshared
