#pragma once

#include <QString>
#include <QStringList>

namespace Ombrix {

/// The auto-saves that projects never saved by the user left in `folder` (after a crash): the files whose name holds
/// ".oxp.autosave" and not "RENDER_SAVE", in the folder's listing order.
QStringList findUntitledAutoSaves(const QString& folder);

/// The untitled auto-saves of `folder` that no running process holds, each now claimed by this one (a process that
/// was killed gives its claims up to the first that asks), in the folder's listing order. The claim stays until the
/// auto-save is removed, released, or becomes the auto-save of a project of this process.
QStringList claimUntitledAutoSaves(const QString& folder);

/// Gives up this process's claims on those files of `folder`, which stay.
void releaseAutoSaves(const QString& folder, const QStringList& names);

/// Removes those files of `folder`, and no other, with this process's claims on them. False when one could not be
/// removed.
bool removeAutoSaves(const QString& folder, const QStringList& names);

}  // namespace Ombrix
