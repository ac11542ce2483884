/*
 * Recognises auto-saves by name alone and guards them with one lock per file, so that two running
 * processes do not recover the same one. Names travel between the functions without their folder,
 * and each function joins the two again for the lock calls. A claimed name should end in either
 * releaseAutoSaves or removeAutoSaves, unless a project takes the file over.
 */
#include "gui/app/UntitledAutoSaves.h"

#include <QDir>

#include "engine/app/Version.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/ProjectFiles.h"

namespace Ombrix {

namespace {
constexpr char kRenderCopyMark[] = "RENDER_SAVE";
}  // namespace

QStringList findUntitledAutoSaves(const QString& folder) {
    const QString mark = QStringLiteral(".%1%2").arg(kProjectFileExtension, kAutoSaveSuffix);
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        // The mark may stand anywhere in the name, so text after the suffix does not hide a file.
        if (entry.contains(mark) && !entry.contains(kRenderCopyMark)) found.push_back(entry);
    }
    return found;
}

QStringList claimUntitledAutoSaves(const QString& folder) {
    // Orphan locks go first: one left by a killed process could otherwise make the acquire below
    // fail.
    AutoSaveLocks::removeOrphanLocks(folder);
    QStringList claimed;
    const QDir directory(folder);
    for (const QString& name : findUntitledAutoSaves(folder)) {
        // A file that cannot be locked is left out without an error.
        if (AutoSaveLocks::acquire(directory.filePath(name))) claimed.push_back(name);
    }
    return claimed;
}

void releaseAutoSaves(const QString& folder, const QStringList& names) {
    const QDir directory(folder);
    for (const QString& name : names) AutoSaveLocks::release(directory.filePath(name));
}

bool removeAutoSaves(const QString& folder, const QStringList& names) {
    QDir directory(folder);
    bool removedAll = true;
    for (const QString& name : names) {
        // The removal stands left of the &&, so it is tried for each name even after an earlier
        // one failed.
        removedAll = directory.remove(name) && removedAll;
        // The claim is given up even when the file could not be removed.
        AutoSaveLocks::release(directory.filePath(name));
    }
    return removedAll;
}

}  // namespace Ombrix
