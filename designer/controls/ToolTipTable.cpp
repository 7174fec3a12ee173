/*
 * Parses the tip file into a map by control id and serves lookups from it. Parse() stops at the
 * first bad line and returns no partial table, while Designer() turns such a failure into an
 * exception, since its input is built in. The built-in table is made on the first Designer() call
 * and shared from then on.
 */
#include "designer/controls/ToolTipTable.h"

#include <QFile>
#include <charconv>
#include <stdexcept>

// Static libraries keep their resources only when something registers them; the macro has to
// be used outside any namespace.
static void InitDesignerControlsResources() {
    Q_INIT_RESOURCE(designer_controls);
}

namespace brisquel::designer {

std::optional<ToolTipTable> ToolTipTable::Parse(std::string_view text, std::string* error) {
    ToolTipTable table;
    int lineNumber = 0;
    // Shared exit for bad lines; it captures lineNumber by reference, so the message names the
    // line being read.
    auto fail = [&](const char* reason) -> std::optional<ToolTipTable> {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + reason;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The carriage return goes first, so that a blank line of a CRLF file counts as empty
        // below.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        // The first tab ends the id; later tabs stay in the text.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return fail("no tab between id and text");
        int id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + tab, id);
        // from_chars stops at the first non-digit, so "12x" yields 12 with ptr before the tab; the
        // ptr check rejects it.
        if (ec != std::errc() || ptr != line.data() + tab || id <= 0)
            return fail("the id is no positive number");
        const std::string_view tip = line.substr(tab + 1);
        if (tip.empty()) return fail("empty text");
        // emplace leaves an existing entry alone and reports false, which exposes a repeated id.
        if (!table.tips_.emplace(id, QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())))
                 .second)
            return fail("the id repeats");
    }
    return table;
}

const ToolTipTable& ToolTipTable::Designer() {
    // If the lambda throws, the static stays uninitialised and the next call tries again.
    static const ToolTipTable table = [] {
        // The resource is part of the library; a missing or malformed one is a build fault.
        InitDesignerControlsResources();
        QFile file(QStringLiteral(":/designer/controls/ToolTips.txt"));
        if (!file.open(QIODevice::ReadOnly)) throw std::logic_error("the built-in tool-tip table is missing");
        const QByteArray bytes = file.readAll();
        std::string error;
        auto parsed =
            Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &error);
        if (!parsed) throw std::logic_error("the built-in tool-tip table is malformed: " + error);
        return std::move(*parsed);
    }();
    return table;
}

std::optional<QString> ToolTipTable::Find(int id) const {
    const auto it = tips_.find(id);
    if (it == tips_.end()) return std::nullopt;
    return it->second;
}

}  // namespace brisquel::designer
