#include "ui/user_folders.h"

#include "platform/program_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

namespace user_folders {

bool IsPortable(const std::string& programDir, const std::string& installPrefix) {
    if (programDir.empty())
        return true;
    // Under the package's prefix (and under /usr, where distributions put
    // programs) a copy is installed whatever its rights: root can write
    // /usr/lib/velmora, and must not take it for a portable copy.
    const auto under = [&programDir](std::string prefix) {
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
        return !prefix.empty() && (programDir == prefix || programDir.starts_with(prefix + "/"));
    };
    if (under(installPrefix) || under("/usr"))
        return false;
#ifdef _WIN32
    // The installer puts a copy in the user's own, writable folder
    // (%LOCALAPPDATA%\Programs\Velmora); its uninstaller beside the program
    // says it is installed, so settings stay apart from what uninstalling
    // removes.
    if (QFileInfo::exists(QString::fromStdString(programDir) + QStringLiteral("/uninstall.exe")))
        return false;
#endif
    // A build tree (CMake's cache in the folder or one above it) is no
    // install at all: a clean rebuild would take the copies and settings.
    for (QDir dir(QString::fromStdString(programDir));;) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return false;
        if (!dir.cdUp())
            break;
    }
    return program_dir::IsWritableFolder(programDir);
}

std::string InstalledSettingsPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("velmora.ini")).toStdString();
}

std::string StatePath(const std::string& programDir) {
    if (IsPortable(programDir))
        return (programDir.empty() ? std::string(".") : programDir) + "/velmora.state";
#ifdef _WIN32
    // Windows has no XDG: the user's local application data (%LOCALAPPDATA%).
    const QString local = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return (local + QStringLiteral("/state")).toStdString();
#else
    // The XDG rule: a relative or empty XDG_STATE_HOME is ignored.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const QString base = xdg != nullptr && xdg[0] == '/'
                             ? QString::fromLocal8Bit(xdg)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return (base + QStringLiteral("/velmora/state")).toStdString();
#endif
}

std::string DefaultOutputDir(const std::string& programDir) {
    if (IsPortable(programDir))
        return programDir;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QDir(videos).exists())
        return videos.toStdString();
    return QDir::homePath().toStdString();
}

} // namespace user_folders
