#include "engine/project/AutoSaveLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Ombrix::AutoSaveLocks {

namespace {

constexpr char kLocksFolder[] = "Locks";
constexpr char kLockSuffix[] = ".lock";

/// The locks this process holds, by the absolute path of their auto-save. Destroyed at exit, which gives them up.
struct Held {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<QLockFile>> locks;

    // A lock whose file went with its folder before the exit (a home removed under the running program) has
    // nothing left to give up: it is kept, never destroyed, and its handle closes with the process, without a
    // warning about a file already gone. Kept where a static still points at it, it is not taken for a leak.
    // The others are given up here, and their folder goes with its last lock as on a release: an auto-save left for
    // the next start leaves no empty folder beside a saved project.
    ~Held() {
        static auto* const gone = new std::vector<std::unique_ptr<QLockFile>>();
        for (auto& [path, lock] : locks) {
            const QString lockPath = lockPathFor(path);
            if (!QFileInfo::exists(lockPath)) {
                gone->push_back(std::move(lock));
                continue;
            }
            lock->unlock();
            QDir().rmdir(QFileInfo(lockPath).absolutePath());
        }
    }
};

Held& held() {
    static Held instance;
    return instance;
}

QString key(const QString& autoSavePath) { return QDir::cleanPath(QFileInfo(autoSavePath).absoluteFilePath()); }

}  // namespace

QString lockPathFor(const QString& autoSavePath) {
    const QFileInfo autoSave(key(autoSavePath));
    return autoSave.absolutePath() + '/' + kLocksFolder + '/' + autoSave.fileName() + kLockSuffix;
}

bool acquire(const QString& autoSavePath) {
    const QString path = key(autoSavePath);
    Held& state = held();
    const std::lock_guard guard(state.mutex);
    if (state.locks.count(path)) return true;

    const QString lockPath = lockPathFor(path);
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock is stale only when its process is gone: an auto-save may be held for days by a program left open.
    lock->setStaleLockTime(0);
    // Another process may remove the emptied folder between its creation and the lock: once more then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QDir().mkpath(QFileInfo(lockPath).absolutePath());
        if (lock->tryLock(0)) {
            state.locks.emplace(path, std::move(lock));
            return true;
        }
        if (lock->error() == QLockFile::LockFailedError) return false;
    }
    return true;
}

void release(const QString& autoSavePath) {
    std::unique_ptr<QLockFile> lock;
    {
        Held& state = held();
        const std::lock_guard guard(state.mutex);
        const auto found = state.locks.find(key(autoSavePath));
        if (found == state.locks.end()) return;
        lock = std::move(found->second);
        state.locks.erase(found);
    }
    lock->unlock();
    // The folder goes with its last lock, so that none is left beside a saved project. One that holds others stays.
    QDir().rmdir(QFileInfo(lockPathFor(autoSavePath)).absolutePath());
}

void removeAutoSave(const QString& autoSavePath) {
    QFile::remove(autoSavePath);
    release(autoSavePath);
}

void removeOrphanLocks(const QString& folder) {
    const QDir locks(QDir(folder).filePath(kLocksFolder));
    for (const QString& entry : locks.entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString autoSave = QDir(folder).filePath(entry.chopped(int(qstrlen(kLockSuffix))));
        if (QFileInfo::exists(autoSave)) continue;
        // Only a lock whose process is gone can be taken; and a live process may yet write its auto-save.
        bool heldHere = false;
        {
            Held& state = held();
            const std::lock_guard guard(state.mutex);
            heldHere = state.locks.count(key(autoSave)) != 0;
        }
        if (!heldHere && acquire(autoSave)) release(autoSave);
    }
}

}  // namespace Ombrix::AutoSaveLocks
