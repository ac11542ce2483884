/*
 * Answers questions about an effect by reading one property set on each call, with no cached
 * copies, so a later write to the set shows in the next read. Labels go through a chain of
 * fallbacks, the lookups in lists of supported values go through contains, and the plain list
 * getters add to the caller's list through appendValues. The pass-through level and the shortcuts
 * each combine several properties.
 */
#include "hostsupport/effect/Base.h"

namespace OFX::Host::ImageEffect {

// The first non-empty value wins: with an empty short label and the label Blur, the result is
// Blur, whatever the name is.
const std::string& Base::getShortLabel() const {
    return _properties.firstNonEmptyString({kOfxPropShortLabel, kOfxPropLabel, kOfxPropName});
}

const std::string& Base::getLabel() const {
    return _properties.firstNonEmptyString({kOfxPropLabel, kOfxPropName});
}

const std::string& Base::getLongLabel() const {
    return _properties.firstNonEmptyString({kOfxPropLongLabel, kOfxPropLabel, kOfxPropName});
}

const std::string& Base::getPluginGrouping() const {
    return _properties.getStringProperty(kOfxImageEffectPluginPropGrouping);
}

const std::string& Base::getRenderThreadSafety() const {
    return _properties.getStringProperty(kOfxImageEffectPluginRenderThreadSafety);
}

OfxPluginEntryPoint* Base::getOverlayInteractMainEntry() const {
    return reinterpret_cast<OfxPluginEntryPoint*>(
        _properties.getPointerProperty(kOfxImageEffectPluginPropOverlayInteractV1));
}

bool Base::isContextSupported(std::string_view context) const {
    return contains(kOfxImageEffectPropSupportedContexts, context);
}

bool Base::isPixelDepthSupported(std::string_view depth) const {
    return contains(kOfxImageEffectPropSupportedPixelDepths, depth);
}

bool Base::isOpenGLPixelDepthSupported(std::string_view depth) const {
    // The dimension is tested first because a search in an empty list finds nothing and would
    // refuse every depth.
    return _properties.getDimension(kOfxOpenGLPropPixelDepth) == 0 || contains(kOfxOpenGLPropPixelDepth, depth);
}

bool Base::isClipPreferencesSlaveParam(std::string_view name) const {
    return contains(kOfxImageEffectPropClipPreferencesSlaveParam, name);
}

// Stricter than prefersSequentialRender, which accepts any non-zero value: a property of 2 prefers
// sequential rendering but does not require it.
bool Base::requiresSequentialRender() const {
    return _properties.getIntProperty(kOfxImageEffectInstancePropSequentialRender) == 1;
}

Base::PassThroughLevel Base::getPassThroughForNonRenderedPlanes() const {
    const int level = _properties.getIntProperty(kFnOfxImageEffectPropPassThroughComponents);
    if (level == ePassThroughRenderAllRequestedPlanes) return ePassThroughRenderAllRequestedPlanes;
    // Level 1 passes the non-rendered planes through for any effect. Level 0 does so only when the
    // effect is not multi-planar; a multi-planar one gets ePassThroughNone. A level outside 0 to
    // 2, such as 5, is treated like 1.
    return level != 0 || !isMultiPlanar() ? ePassThroughNonRenderedPlanes : ePassThroughNone;
}

void Base::getInViewportParametersName(std::list<std::string>* names) const {
    appendValues(kOmbrixOfxParamPropInViewerContextParamsOrder, names);
}

void Base::getDefaultCursors(std::list<std::string>* cursors) const {
    appendValues(kOmbrixOfxImageEffectPropDefaultCursors, cursors);
}

void Base::getPluginDefaultShortcuts(std::list<PluginShortcut>* shortcuts) const {
    constexpr const char* symbol = kOmbrixOfxImageEffectPropInViewerContextShortcutSymbol;
    constexpr const char* control = kOmbrixOfxImageEffectPropInViewerContextShortcutHasControlModifier;
    constexpr const char* alt = kOmbrixOfxImageEffectPropInViewerContextShortcutHasAltModifier;
    constexpr const char* shift = kOmbrixOfxImageEffectPropInViewerContextShortcutHasShiftModifier;
    constexpr const char* meta = kOmbrixOfxImageEffectPropInViewerContextShortcutHasMetaModifier;
    constexpr const char* keypad = kOmbrixOfxImageEffectPropInViewerContextShortcutHasKeypadModifier;
    if (!shortcuts) return;

    const auto& ids = _properties.getStringValues(kOmbrixOfxImageEffectPropInViewerContextDefaultShortcuts);
    const int count = static_cast<int>(ids.size());
    // Entry i of each list describes the shortcut ids[i]. The lengths are compared before anything
    // is appended, so the loop below stays within every list and the caller never gets a partial
    // result: 3 ids with 2 symbols add nothing.
    for (const char* list : {symbol, control, alt, shift, meta, keypad}) {
        if (_properties.getDimension(list) != count) return;
    }
    for (int i = 0; i < count; ++i) {
        const auto has = [&](const char* modifier) { return _properties.getIntProperty(modifier, i) != 0; };
        shortcuts->push_back({ids[i], _properties.getIntProperty(symbol, i), has(control), has(alt), has(shift),
                              has(meta), has(keypad)});
    }
}

void Base::setSelectionRectangleState(double x1, double y1, double x2, double y2) {
    _properties.setDoubles(kOmbrixOfxImageEffectSelectionRectangle, {x1, y1, x2, y2});
}

bool Base::contains(const char* property, std::string_view value) const {
    return _properties.findStringPropValueIndex(property, value) != -1;
}

// New values go after those already in the list, so several calls can fill the same one.
void Base::appendValues(const char* property, std::list<std::string>* list) const {
    const auto& values = _properties.getStringValues(property);
    if (list) list->insert(list->end(), values.begin(), values.end());
}

}  // namespace OFX::Host::ImageEffect
