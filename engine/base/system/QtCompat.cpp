/*
 * Hands each URL back as a copy, with nothing converted.
 */
#include "engine/base/system/QtCompat.h"

namespace Ombrix::QtCompat {

QUrl toLocalFileUrlFixed(const QUrl& url) {
    return url;
}

}  // namespace Ombrix::QtCompat
