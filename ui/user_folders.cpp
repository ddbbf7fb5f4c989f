#include "ui/user_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <unistd.h>

namespace user_folders {

bool IsPortable(const std::string& programDir) {
    return programDir.empty() || ::access(programDir.c_str(), W_OK) == 0;
}

std::string InstalledSettingsPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("velmora.ini")).toStdString();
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
