/*
 * Rewrites a pipe-separated file-type filter as the list of lines that a Qt file dialog takes.
 * ConvertFilter cuts the text at the bars and hands the fields, two at a time, to OneFilter, which
 * gives one finished line, or an empty one for a pair to leave out. SplitPatterns reduces both the
 * pattern field and a description's own group to plain lists, so the two can be compared whatever
 * separators they use.
 */
#include "platform/ui/ConvertFilter.h"

#include <algorithm>
#include <cctype>

namespace brisquel::ui {
namespace {

std::vector<std::string> SplitPatterns(std::string_view text) {
    std::vector<std::string> patterns;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) patterns.push_back(current);
        current.clear();
    };
    // A separator ends the current pattern, and flush skips empty ones, so "*.a; *.b;" gives just
    // "*.a" and "*.b".
    for (char c : text) {
        if (c == ';' || c == ',' || c == ' ')
            flush();
        else
            current += c;
    }
    flush();
    return patterns;
}

// Order counts: "*.b;*.a" does not match "*.a;*.b", and the description then gets a second group.
bool SameIgnoringCase(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::equal(a[i].begin(), a[i].end(), b[i].begin(), b[i].end(), [](char x, char y) {
                // std::tolower is undefined for negative values, hence the casts for non-ASCII
                // bytes.
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            }))
            return false;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& p : patterns) {
        if (!text.empty()) text += ' ';
        text += p;
    }
    return text;
}

std::string OneFilter(std::string_view description, std::string_view patternText) {
    const std::vector<std::string> patterns = SplitPatterns(patternText);
    if (patterns.empty()) return {};
    std::string desc(description);
    while (!desc.empty() && desc.back() == ' ') desc.pop_back();
    if (!desc.empty() && desc.back() == ')') {
        const std::size_t open = desc.rfind('(');
        if (open != std::string::npos) {
            // Drops both parentheses: for "Desc (*.a;*.b)" open is 5 and the size 14, so 7
            // characters are taken.
            const std::vector<std::string> own =
                SplitPatterns(std::string_view(desc).substr(open + 1, desc.size() - open - 2));
            if (SameIgnoringCase(own, patterns)) return desc.substr(0, open + 1) + Joined(own) + ")";
        }
    }
    if (!desc.empty()) desc += ' ';
    desc += '(';
    desc += Joined(patterns);
    desc += ')';
    return desc;
}

}  // namespace

std::vector<std::string> ConvertFilter(std::string_view filter) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? filter.size() : bar;
        fields.push_back(filter.substr(start, end - start));
        // A closing bar adds no field, but an empty field between two bars is kept, so later pairs
        // stay aligned.
        start = end + 1;
    }
    std::vector<std::string> result;
    // A last description with no pattern field after it is left out.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::string line = OneFilter(fields[i], fields[i + 1]);
        if (!line.empty()) result.push_back(std::move(line));
    }
    return result;
}

}  // namespace brisquel::ui
