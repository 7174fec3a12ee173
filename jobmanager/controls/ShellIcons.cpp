/*
 * Maps icon keys to indexes in one shared icon list and file names to MIME types. The constructor
 * fills the fixed slots, and IndexOf appends an icon the first time it meets another key, so an
 * index once handed out keeps its icon. TypeOf supplies MIME names that can serve as such keys.
 * Both remember their answers for the life of the process.
 */
#include "jobmanager/controls/ShellIcons.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <algorithm>
#include <cctype>

namespace brisquel::controls {

// The first call loads the icons, so the QApplication must exist by then.
ShellIcons& ShellIcons::Get() {
    static ShellIcons icons;
    return icons;
}

ShellIcons::ShellIcons() {
    QFileIconProvider provider;
    const QIcon folder = provider.icon(QFileIconProvider::Folder);
    const QIcon drive = provider.icon(QFileIconProvider::Drive);
    Put(kFile, provider.icon(QFileIconProvider::File));
    Put(kClosedFolder, folder);
    Put(kOpenFolder, QIcon::fromTheme(QStringLiteral("folder-open"), folder));
    Put(kDrive, drive);
    Put(kProjectRoot, QIcon::fromTheme(QStringLiteral("media-optical"), drive));
    Put(kNetworkDrive, provider.icon(QFileIconProvider::Network));
    Put(kRamDrive, QIcon::fromTheme(QStringLiteral("media-flash"), drive));
    Put(kComputer, provider.icon(QFileIconProvider::Computer));
    Put(kDesktop, provider.icon(QFileIconProvider::Desktop));
    Put(kHome, QIcon::fromTheme(QStringLiteral("user-home"), folder));
    overlays_ = {QIcon::fromTheme(QStringLiteral("emblem-shared")),
                 QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"))};
}

void ShellIcons::Put(int index, const QIcon& icon) {
    // Growing to the index leaves null icons in the skipped slots; the constructor ends with 36
    // entries, kHome being the highest at 35.
    if (static_cast<int>(icons_.size()) <= index) icons_.resize(static_cast<std::size_t>(index) + 1);
    icons_[static_cast<std::size_t>(index)] = icon;
}

int ShellIcons::IndexOf(std::string_view key, bool open) {
    if (key == "folder" || key == "inode/directory") return open ? kOpenFolder : kClosedFolder;
    if (key == "computer") return kComputer;
    if (key == "drive") return kDrive;
    if (key == "network") return kNetworkDrive;
    if (key == "ram") return kRamDrive;
    if (key == "home") return kHome;
    if (key == "desktop") return kDesktop;
    if (key.empty()) return kFile;
    if (const auto found = dynamic_.find(key); found != dynamic_.end()) return found->second;
    // The first dynamic key gets max(64, 36) = 64; Put then grows the list to 65, which becomes
    // the next index.
    const int index = std::max(static_cast<int>(kFirstDynamic), static_cast<int>(icons_.size()));
    const QMimeType type =
        QMimeDatabase().mimeTypeForName(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
    const QIcon fallback = icons_[kFile];
    QIcon icon = fallback;
    // A key that names no MIME type still gets its own index, holding the plain file icon, and is
    // not looked up again.
    if (type.isValid())
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    Put(index, icon);
    dynamic_.emplace(std::string(key), index);
    return index;
}

QIcon ShellIcons::Icon(int index) const {
    if (index < 0 || index >= static_cast<int>(icons_.size())) return {};
    return icons_[static_cast<std::size_t>(index)];
}

FileType ShellIcons::TypeOf(const std::filesystem::path& path, bool folder) {
    // The folder key "/" cannot clash with an extension, which starts with a dot.
    std::string key = folder ? std::string("/") : path.extension().string();
    // Lower-casing comes before the "=" key is built, so ".TXT" and ".txt" share an entry while
    // whole names keep their case.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    // Names without an extension are matched whole ("Makefile", "README").
    if (key.empty()) key = std::string("=").append(path.filename().string());
    if (const auto found = types_.find(key); found != types_.end()) return found->second;
    QMimeDatabase database;
    // MatchExtension goes by the name alone, so the file is not opened and need not exist.
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(QString::fromStdString(path.filename().string()),
                                                             QMimeDatabase::MatchExtension);
    FileType result{type.name().toStdString(), type.comment().toStdString()};
    types_.emplace(std::move(key), result);
    return result;
}

}  // namespace brisquel::controls
