/*
 * Copies a parameter's state into one with no holder, and writes such a copy back over one
 * dimension or all (-1). The undo commands take one copy before their step and one after it. Undo
 * clones the first back, while comparing the parameter with the second shows which keys were set
 * since, and these are set again on top.
 */
#include "gui/knobs/KnobSnapshot.h"

#include <optional>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix {

KnobIPtr createDetachedCopyOfKnob(const KnobIPtr& knob) {
    if (!knob) return KnobIPtr();
    const std::string& type = knob->typeName();
    if (type == KnobButton::typeNameStatic() || type == KnobSeparator::typeNameStatic() ||
        type == KnobPage::typeNameStatic()) {
        // These types carry nothing to give back, so callers get null, as for a null parameter,
        // and must skip it: the undo of a reset passes over an entry whose copy is null.
        return KnobIPtr();
    }
    KnobIPtr copy = KnobFactory::createKnob(type, nullptr, std::string(), knob->getDimension(), false);
    if (!copy) return KnobIPtr();
    copy->clone(knob.get(), -1, -1);
    return copy;
}

namespace {

template <typename T>
bool putBackStoredValueOf(const KnobIPtr& knob, const KnobIPtr& copy, int dimension) {
    const auto typed = std::dynamic_pointer_cast<Knob<T>>(knob);
    if (!typed || !std::dynamic_pointer_cast<Knob<T>>(copy)) return false;
    typed->cloneValues(copy.get(), dimension, dimension);
    return true;
}

}  // namespace

void putBackStoredValue(const KnobIPtr& knob, const KnobIPtr& copy, int dimension) {
    if (!knob || !copy) return;
    // The chain stops at the first value type that both parameters share: for an int parameter the
    // double attempt returns false, the int one copies, and bool and string are not tried. With no
    // match nothing is written.
    putBackStoredValueOf<double>(knob, copy, dimension) || putBackStoredValueOf<int>(knob, copy, dimension) ||
        putBackStoredValueOf<bool>(knob, copy, dimension) || putBackStoredValueOf<std::string>(knob, copy, dimension);
}

namespace {

/// A key of a dimension, with the text that it designates on a text parameter.
struct KeyWithText {
    KeyFrame key;
    std::optional<std::string> text;
};

std::vector<KeyWithText> keysWithTexts(const KnobI& knob, int dimension) {
    std::vector<KeyWithText> keys;
    const CurvePtr curve = knob.getCurve(ViewSpec(0), dimension);
    if (!curve) return keys;
    const StringAnimationManager* texts = knob.getStringAnimation();
    for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
        KeyWithText entry{key, std::nullopt};
        if (texts) entry.text = texts->stringOfKey(key);
        keys.push_back(std::move(entry));
    }
    return keys;
}

/// The same key: its time, its text on a text parameter, otherwise its value, and its interpolation. The slopes that
/// its neighbours give it are left out, as they change whenever a key is set beside it.
bool sameKey(const KeyWithText& a, const KeyWithText& b) {
    if (a.key.getTime() != b.key.getTime() || a.key.getInterpolation() != b.key.getInterpolation()) return false;
    // A key with a text never equals one without, even at equal curve values.
    return a.text || b.text ? a.text == b.text : a.key.getValue() == b.key.getValue();
}

}  // namespace

void giveBackKeepingKeysSince(const KnobIPtr& knob, const KnobIPtr& copy, const KnobIPtr& left, int dimension) {
    if (!knob || !copy) return;
    std::vector<std::pair<int, std::vector<KeyWithText>>> since;
    // Collected before the clone below overwrites the parameter's keys. Without `left` the loop
    // does not run, and the copy is restored plainly.
    for (int d = 0; left && d < knob->getDimension(); ++d) {
        if (dimension != -1 && d != dimension) continue;
        const std::vector<KeyWithText> before = keysWithTexts(*left, d);
        std::vector<KeyWithText> set;
        for (KeyWithText& key : keysWithTexts(*knob, d)) {
            bool leftByStep = false;
            for (const KeyWithText& old : before) leftByStep = leftByStep || sameKey(key, old);
            // If a reset removed keys at 1 and 10 and one was then set at 5, `left` has no key at
            // 5: it is kept, and undo ends with 1, 5 and 10.
            if (!leftByStep) set.push_back(std::move(key));
        }
        if (!set.empty()) since.emplace_back(d, std::move(set));
    }
    knob->cloneAndUpdateGui(copy.get(), dimension, dimension);
    if (since.empty()) return;
    auto* text = dynamic_cast<Knob<std::string>*>(knob.get());
    knob->beginChanges();
    for (const auto& [d, keys] : since) {
        for (const KeyWithText& entry : keys) {
            // A text key goes back by its string, because its curve value only designates a text
            // held beside the curve, which the clone may have replaced.
            if (text && entry.text) {
                text->setValueAtTime(entry.key.getTime(), *entry.text, ViewSpec::all(), d,
                                     eValueChangedReasonOmbrixInternalEdited, nullptr);
            } else {
                knob->setKeyFrame(entry.key, ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited);
            }
        }
    }
    knob->endChanges();
}

}  // namespace Ombrix
