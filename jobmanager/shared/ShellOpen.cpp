/*
 * Decides whether a target may be handed to the desktop's opener, and hands it over. Both
 * functions read the target through the same parser, so the address that is checked and the one
 * that is opened are interpreted alike.
 */
#include "jobmanager/shared/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include "common/Paths.h"

namespace brisquel::appshared {
namespace {

QUrl ParseTarget(std::string_view target) {
    const QString text = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())).trimmed();
    // A plain path is taken literally, so '%' or '#' stays part of the file name instead of being
    // read as address syntax.
    if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
    return QUrl(text, QUrl::StrictMode);
}

}  // namespace

bool ShellOpenAllowed(std::string_view target, const std::filesystem::path& dataFolder) {
    const QUrl url = ParseTarget(target);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (!url.isLocalFile()) return false;
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(url.toLocalFile().toStdString(), ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
    const std::filesystem::path folder = std::filesystem::canonical(dataFolder, ec);
    if (ec) return false;
    // Compares whole path components: with folder /a/data, the file /a/data2/x stops at "data2"
    // and is refused, which a plain text prefix would let through.
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end();
}

bool ShellOpen(std::string_view target) {
    if (!ShellOpenAllowed(target, paths::InstalledDataFolder())) return false;
    return QDesktopServices::openUrl(ParseTarget(target));
}

}  // namespace brisquel::appshared
