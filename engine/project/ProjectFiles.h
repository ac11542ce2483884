#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

// Where a project's file and its companions lie, and what they say about their writer.

namespace Ombrix {

inline constexpr char kUntitledProjectName[] = "Untitled.oxp";
inline constexpr char kAutoSaveSuffix[] = ".autosave";

/// `directory` as an absolute path that ends in "/".
QString absoluteDirectory(const QString& directory);

/// How long ago a half-written file was last written before it is taken for one that a write killed midway left: a
/// newer one may be another running program's write in progress.
inline constexpr int kUnfinishedWriteSecs = 300;

/// Removes the half-written files (".tmp-" followed by a number, then `suffix`, or any extension without one) of
/// `folder` that were last written before `writtenBefore`. Returns how many went.
int removeUnfinishedWrites(const QString& folder, const QDateTime& writtenBefore, const QString& suffix = {});

/// "login@host" of this process.
std::string generateAuthorName();
/// "Ombrix v2.3.14 Release".
std::string savedWithText();

/// The file beside an open project that tells other processes who has it.
struct LockFile {
    QString date;
    QString author;
    qint64 pid = 0;
    /// Older files name no host.
    std::optional<QString> host;

    static QString pathFor(const QString& projectDirectory, const QString& projectName);
    /// Nothing when the file is missing, unreadable or shorter than three lines.
    static std::optional<LockFile> read(const QString& path);
    /// Claims `path` for this process. The lock is advisory, so a folder that cannot be written is no error.
    static void write(const QString& path, const QString& author);
    /// Leaves the lock of any other process, here or on another host.
    static void removeIfOurs(const QString& path);
    /// Whether this process may claim `path`: no lock is there, or the lock is ours, or it was left on this host by
    /// a process that no longer runs a program of this installation. A lock from another host is never stale:
    /// nothing here can tell.
    static bool isFreeOrStale(const QString& path);
};

}  // namespace Ombrix
