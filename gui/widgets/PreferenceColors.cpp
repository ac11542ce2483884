/*
 * Turns a preference colour into a QColor, read from the current settings at each call with
 * nothing cached, or taken from a fixed table when there are no settings.
 */
#include "gui/widgets/PreferenceColors.h"

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"

namespace Ombrix {

namespace {

// Maps 0..1 to 0..255, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128. Values outside the range
// are clamped, since QColor takes only 0 to 255.
int component(double v) {
    if (v <= 0) return 0;
    if (v >= 1) return 255;
    return static_cast<int>(255 * v + 0.5);
}

QColor fallback(PreferenceColor which) {
    switch (which) {
        case PreferenceColor::Raised: return QColor(71, 71, 71);
        case PreferenceColor::Interpolated: return QColor(140, 166, 204);
        case PreferenceColor::Keyframe: return QColor(118, 171, 84);
        case PreferenceColor::Expression: return QColor(58, 102, 153);
        case PreferenceColor::Text: return QColor(200, 200, 200);
        case PreferenceColor::AlteredText: return QColor(128, 128, 128);
        case PreferenceColor::Selection: return QColor(243, 149, 0);
    }
    // Reached only by a value outside the enumeration; a new enumerator needs a case both here and
    // in preferenceColor.
    return Qt::black;
}

}  // namespace

QColor preferenceColor(PreferenceColor which) {
    const Settings* settings = appPTR ? appPTR->getCurrentSettings().get() : nullptr;
    if (!settings) return fallback(which);
    // The zeros stand if no case matches, which gives black as in fallback.
    double r = 0, g = 0, b = 0;
    switch (which) {
        case PreferenceColor::Raised: settings->getRaisedColor(&r, &g, &b); break;
        case PreferenceColor::Interpolated: settings->getInterpolatedColor(&r, &g, &b); break;
        case PreferenceColor::Keyframe: settings->getKeyframeColor(&r, &g, &b); break;
        case PreferenceColor::Expression: settings->getExprColor(&r, &g, &b); break;
        case PreferenceColor::Text: settings->getTextColor(&r, &g, &b); break;
        case PreferenceColor::AlteredText: settings->getAltTextColor(&r, &g, &b); break;
        case PreferenceColor::Selection: settings->getSelectionColor(&r, &g, &b); break;
    }
    return QColor(component(r), component(g), component(b));
}

}  // namespace Ombrix
