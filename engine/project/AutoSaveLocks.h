#pragma once

#include <QString>

// The auto-saves of projects never saved share one folder with those of every other process of this user, and a saved
// project's auto-save lies beside it, where another program that opens the same project finds it. Each one that a
// running process writes is held by a lock file in a "Locks" folder beside it ("<auto-save name>.lock", process id
// and host inside; the folder goes with its last lock), so that no other process offers it for recovery or removes
// it. A process that ends
// normally gives its locks up; the lock of one that was killed stays, and is taken over by the next process that
// claims the auto-save, once the process id named in it no longer runs on this host.

namespace Ombrix::AutoSaveLocks {

/// The lock file of the auto-save at `autoSavePath`.
QString lockPathFor(const QString& autoSavePath);

/// Claims the auto-save at `autoSavePath` for this process. False only when another process that still runs (or
/// that runs on another host, which cannot be told from here) holds it. True when this process holds it now or
/// already did, and also when no lock can be written there at all (a folder without write access): the auto-save is
/// then no one's. Any thread.
bool acquire(const QString& autoSavePath);

/// Gives up this process's claim on the auto-save at `autoSavePath` and removes its lock file; does nothing when this
/// process holds no claim on it. Any thread.
void release(const QString& autoSavePath);

/// Removes the auto-save at `autoSavePath` and gives up its claim. Any thread.
void removeAutoSave(const QString& autoSavePath);

/// Removes the lock files of `folder` that name no auto-save and whose process is gone: what a process killed after
/// taking a lock and before writing its first auto-save leaves. Main thread.
void removeOrphanLocks(const QString& folder);

}  // namespace Ombrix::AutoSaveLocks
