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
    if (store.contains(QStringLiteral("fontSize"))) font.pointSize = store.value(QStringLiteral("fontSize")).toInt();
    return font;
}

double dpiRatio(int dotsPerInch) {
    return dotsPerInch * (1. / 72.);
}

}  // namespace Ombrix
