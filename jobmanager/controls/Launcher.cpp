/*
 * Sends documents to the desktop's opener and programs to a detached process, both through
 * replaceable functions that the constructor fills with Qt defaults. Open turns away whatever
 * IsExecutable accepts, while Run does not consult it.
 */
#include "jobmanager/controls/Launcher.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QProcess>

namespace brisquel::controls {

Launcher::Launcher()
    : opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      runner_([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      }) {}

bool Launcher::IsExecutable(const std::string& path) {
    // A desktop entry runs its command when opened.
    if (path.size() >= 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) return true;
    struct stat info {};
    // stat follows links, so a link to a program counts as a program. Directories are excluded
    // because their execute bits mean search permission.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
}

bool Launcher::Open(const std::string& path) const {
    if (path.empty() || IsExecutable(path)) return false;
    return opener_(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool Launcher::Run(const std::vector<std::string>& argv) const {
    if (argv.empty() || argv.front().empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    return runner_(QString::fromStdString(argv.front()), arguments);
}

}  // namespace brisquel::controls
