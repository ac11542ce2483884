#include "engine/project/ProjectFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <array>

#include "engine/app/Version.h"
#include "engine/base/system/ProcInfo.h"

namespace Ombrix {

namespace {

/// Containers and render farms often run under a user id that has no entry in the user database.
std::string loginName() {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 16384> buffer;
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    return found ? found->pw_name : qEnvironmentVariable("USER", QString::number(getuid())).toStdString();
}

}  // namespace

QString absoluteDirectory(const QString& directory) {
    const QString absolute = QDir::isAbsolutePath(directory) ? directory : QDir(directory).absolutePath();
    return absolute.endsWith('/') ? absolute : absolute + '/';
}

int removeUnfinishedWrites(const QString& folder, const QDateTime& writtenBefore, const QString& suffix) {
    // Only the names that a write gives its file (a number after ".tmp-"): a folder of the user's may hold a file of
    // the user's that merely looks like one.
    static const QRegularExpression writeName(QStringLiteral("^\\.tmp-[0-9]+(\\..*)?$"));
    QDir directory(folder);
    int removed = 0;
    const QFileInfoList entries =
        directory.entryInfoList({QStringLiteral(".tmp-*") + suffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!writeName.match(entry.fileName()).hasMatch()) continue;
        if (entry.lastModified() < writtenBefore && directory.remove(entry.fileName())) ++removed;
    }
    return removed;
}

std::string generateAuthorName() { return loginName() + '@' + QSysInfo::machineHostName().toStdString(); }

std::string savedWithText() { return std::string(kApplicationName) + " v" + kVersionString + ' ' + kDevelopmentStatus; }

QString LockFile::pathFor(const QString& projectDirectory, const QString& projectName) {
    return absoluteDirectory(projectDirectory) + projectName + ".lock";
}

std::optional<LockFile> LockFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;

    QStringList lines;
    while (lines.size() < 4 && !file.atEnd()) lines << QString::fromUtf8(file.readLine()).remove('\n');
    if (lines.size() < 3) return std::nullopt;

    LockFile lock{lines[0], lines[1], lines[2].toLongLong(), std::nullopt};
    if (lines.size() > 3) lock.host = lines[3];
    return lock;
}

void LockFile::write(const QString& path, const QString& author) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    const QStringList lines = {QDateTime::currentDateTime().toString(), author, QString::number(getpid()),
                               QSysInfo::machineHostName()};
    file.write(lines.join('\n').toUtf8());
}

void LockFile::removeIfOurs(const QString& path) {
    const std::optional<LockFile> lock = read(path);
    const QString host = QSysInfo::machineHostName();
    if (lock && lock->pid == getpid() && lock->host.value_or(host) == host) QFile::remove(path);
}

bool LockFile::isFreeOrStale(const QString& path) {
    if (!QFile::exists(path)) return true;
    const std::optional<LockFile> lock = read(path);
    if (!lock) return false;
    const QString host = QSysInfo::machineHostName();
    if (lock->host.value_or(host) != host) return false;
    if (lock->pid == getpid()) return true;
    // A program of this installation under that id keeps the lock, the windowed one or the renderer; after a restart
    // of the machine the id may have gone to another program.
    if (lock->pid <= 0) return false;
    return !ProcInfo::checkIfProcessRunsFrom(ProcInfo::applicationDirPath(nullptr), lock->pid);
}

}  // namespace Ombrix
