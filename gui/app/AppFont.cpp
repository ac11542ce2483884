#include "gui/app/AppFont.h"

#include <QSettings>

namespace Ombrix {

AppFont chooseAppFont(const QSettings& store, const QString& defaultFamily) {
    AppFont font;
    font.family = defaultFamily;
    bool isNumber = false;
    const int major = store.value(QStringLiteral("SoftwareVersionMajor")).toInt(&isNumber);
    if (isNumber && major > 1 && store.contains(QStringLiteral("systemFont"))) {
        font.family = store.value(QStringLiteral("systemFont")).toString();
    }
    // A size that is not a positive number (a hand-edited or damaged store) leaves the default.
    const int size = store.value(QStringLiteral("fontSize")).toInt(&isNumber);
    if (isNumber && size > 0) font.pointSize = size;
    return font;
}

double dpiRatio(int dotsPerInch) {
    return dotsPerInch * (1. / 72.);
}

}  // namespace Ombrix
