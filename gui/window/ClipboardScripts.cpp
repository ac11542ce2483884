/*
 * Builds clipboard data that carries one script in two formats; the caller owns the returned
 * object.
 */
#include "gui/window/ClipboardScripts.h"

#include <QMimeData>

namespace Ombrix {

QMimeData* makeScriptMimeData(const QString& script) {
    auto* data = new QMimeData;
    data->setData(kOmbrixScriptMimeType, script.toUtf8());
    data->setText(script);
    return data;
}

}  // namespace Ombrix
