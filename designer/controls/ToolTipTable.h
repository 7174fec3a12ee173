#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::designer {

// The designer's table of tool-tip texts, keyed by control id. It ships as one UTF-8 data file
// (ToolTips.txt, built into the library): one entry a line, the decimal id, a tab and the text
// as the dialogs show it; blank lines and lines starting with '#' are skipped.
class ToolTipTable {
public:
    // nullopt, with the line and the reason in *error, when a line is malformed or an id repeats.
    static std::optional<ToolTipTable> Parse(std::string_view text, std::string* error = nullptr);

    // The designer's own table, parsed once from the built-in data file.
    static const ToolTipTable& Designer();

    std::optional<QString> Find(int id) const;
    std::size_t Size() const { return tips_.size(); }

private:
    std::map<int, QString> tips_;
};

}  // namespace brisquel::designer
