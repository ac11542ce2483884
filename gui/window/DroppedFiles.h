#pragma once

#include <QList>
#include <QUrl>

class QPoint;

namespace Ombrix {

class Gui;

/// Opens the files dropped on a window of `gui` at `globalPos`. A drop may carry many files picked together: a Python
/// script among them runs only once the user agrees, as one named by the clipboard does.
void openDroppedFiles(Gui& gui, QList<QUrl> urls, const QPoint& globalPos);

}  // namespace Ombrix
