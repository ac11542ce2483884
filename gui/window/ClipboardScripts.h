#pragma once

#include <QString>

class QMimeData;

namespace Ombrix {

/// The clipboard type of scripts that this program copied itself; only those run at once when pasted.
inline const QString kOmbrixScriptMimeType = QStringLiteral("application/x-ombrix-python-script");

/// Clipboard data holding a script as this program's own, with the same text as plain text for other programs.
QMimeData* makeScriptMimeData(const QString& script);

}  // namespace Ombrix
