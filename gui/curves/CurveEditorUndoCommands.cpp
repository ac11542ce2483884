#include "gui/curves/CurveEditorUndoCommands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/AnimatingKnobStringHelper.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobSnapshot.h"

namespace Ombrix {

namespace {

constexpr CurveChangeReason kReason = eCurveChangeReasonFromCurveEditor;

KnobParametric* parametricOf(const KnobIPtr& knob) {
    return dynamic_cast<KnobParametric*>(knob.get());
}

/// The parameter widgets of the knob curves among `keys`, each once, told to hold their refreshes of the editor
/// until releaseWidgetRefreshes(). A parameter with an expression has its widget refresh the editor at each key it
/// moves, while the selected keys still hold their old times: the view would drop them from its selection, and
/// with the last of them the selection's box, so that a drag stopped after its first step.
template <typename KeyMap>
std::vector<KnobGuiPtr> holdWidgetRefreshes(const KeyMap& keys) {
    std::vector<KnobGuiPtr> held;
    for (const auto& entry : keys) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        const KnobGuiPtr gui = knobCurve ? knobCurve->getKnobGui() : KnobGuiPtr();
        if (!gui || std::find(held.begin(), held.end(), gui) != held.end()) continue;
        gui->beginKeyEdits();
        held.push_back(gui);
    }
    return held;
}

void releaseWidgetRefreshes(const std::vector<KnobGuiPtr>& held) {
    for (const KnobGuiPtr& gui : held) gui->endKeyEdits();
}

/// The holders and roto contexts that one run of a command brackets and evaluates, each once, in the order met.
/// Closing a bracket evaluates the holder, unless the command was asked not to on its first run: then the bracket
/// closes without evaluation, and the view evaluates once at the release.
class ChangeOwners {
public:
    void addHolder(KnobHolder* holder) {
        if (!holder || std::find(_holders.begin(), _holders.end(), holder) != _holders.end()) return;
        _holders.push_back(holder);
        holder->beginChanges();
    }
    void addRoto(const RotoContextPtr& roto) {
        if (!roto || std::find(_rotos.begin(), _rotos.end(), roto) != _rotos.end()) return;
        _rotos.push_back(roto);
    }
    /// Records the owner of one knob curve: its holder when the parameter has a live widget, else its roto context.
    void addOwnerOf(const CurveGuiPtr& curve) {
        if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get())) {
            if (const RotoContextPtr roto = knobCurve->getKnobGui() ? RotoContextPtr() : knobCurve->getRotoContext()) {
                addRoto(roto);
            } else if (const KnobIPtr knob = knobCurve->getInternalKnob()) {
                // A parameter with a widget, or one without widget nor roto context: its holder.
                addHolder(knob->getHolder());
            }
        } else if (auto* shape = dynamic_cast<BezierCPCurveGui*>(curve.get())) {
            addRoto(shape->getRotoContext());
        }
    }
    void closeHolders(bool evaluate) {
        for (KnobHolder* holder : _holders) holder->endChanges(!evaluate);
        _holders.clear();
    }
    void evaluateRotos() {
        for (const RotoContextPtr& roto : _rotos) roto->evaluateChange();
        _rotos.clear();
    }

private:
    std::vector<KnobHolder*> _holders;
    std::vector<RotoContextPtr> _rotos;
};

/// Puts a key on a parameter's curve exactly as given (time, value, derivatives, interpolation), without a widget.
void setExactKey(const KnobIPtr& knob, int dimension, const KeyFrame& key) {
    if (KnobParametric* parametric = parametricOf(knob)) {
        parametric->addControlPoint(eValueChangedReasonUserEdited, dimension, key.getTime(), key.getValue(),
                                    key.getLeftDerivative(), key.getRightDerivative(), key.getInterpolation());
        return;
    }
    knob->setKeyFrame(key, ViewSpec(0), dimension, eValueChangedReasonUserEdited);
}

/// Keys `text` on an animated text parameter at `time`, so that a key set there afterwards designates that text and
/// not the one its stale value points at. Nothing for other parameters or without a text.
void keyTextAt(const KnobIPtr& knob, double time, const std::optional<std::string>& text) {
    StringAnimationManager* texts = knob && text ? knob->getStringAnimation() : nullptr;
    if (texts) texts->insertKeyFrame(time, *text);
}

/// Gives the parameter's curve of `knobCurve` the keys of `saved`, and tells its listeners.
void putBackCurve(KnobCurveGui& knobCurve, const KnobIPtr& knob, const Curve& saved) {
    if (KnobParametric* parametric = parametricOf(knob)) {
        if (const CurvePtr curve = knobCurve.getInternalCurve()) curve->clone(saved);
        parametric->evaluateValueChange(knobCurve.getDimension(), knob->getCurrentTime(), ViewSpec(0),
                                        eValueChangedReasonUserEdited);
    } else {
        knob->cloneCurve(ViewSpec::all(), knobCurve.getDimension(), saved);
    }
}

/// The roto context that hears of a change of `curve`'s keys when nothing else does: that of a shape, or of a roto
/// item's parameter, which has neither a widget nor a holder to evaluate.
RotoContextPtr rotoToEvaluate(const CurveGuiPtr& curve, bool hasLiveWidget) {
    if (auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(curve.get())) return shapeCurve->getRotoContext();
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get());
    return knobCurve && !hasLiveWidget ? knobCurve->getRotoContext() : RotoContextPtr();
}

using KeyToMove = MoveKeysCommand::KeyToMove;

SelectedKey& selectedKeyOf(const SelectedKeyPtr& key) {
    return *key;
}
SelectedKey& selectedKeyOf(const KeyToMove& key) {
    return *key.key;
}

/// Gives each selected key of `keys` the key it held when the command was made.
template <typename Keys>
void putBackOriginals(const Keys& keys, const std::map<const SelectedKey*, KeyFrame>& originals) {
    for (const auto& k : keys) {
        SelectedKey& selected = selectedKeyOf(k);
        const auto found = originals.find(&selected);
        if (found != originals.end()) selected.key = found->second;
    }
}

/// Notes each selected key of `keys` as it stands, where the last run of a command left it.
template <typename Keys>
void noteLandedKeys(const Keys& keys, std::map<const SelectedKey*, KeyFrame>* landed) {
    for (const auto& k : keys) {
        const SelectedKey& selected = selectedKeyOf(k);
        (*landed)[&selected] = selected.key;
    }
}

/// The keys to move by `dt`, the one furthest in the direction of the move first, so that none lands on another.
std::vector<const KeyToMove*> inMoveOrder(const std::vector<KeyToMove>& keys, double dt) {
    std::vector<const KeyToMove*> order;
    for (const KeyToMove& k : keys) order.push_back(&k);
    std::sort(order.begin(), order.end(), [dt](const KeyToMove* a, const KeyToMove* b) {
        return dt > 0 ? a->key->key.getTime() > b->key->key.getTime() : a->key->key.getTime() < b->key->key.getTime();
    });
    return order;
}

/// The time of the key nearest to `time` on the curve; `time` when there is none.
double nearestKeyTime(const CurvePtr& curve, double time) {
    if (!curve) return time;
    KeyFrame key;
    if (curve->keyFrameIndex(time) >= 0) return time;
    if (curve->getNearestKeyFrameWithTime(time, &key) && std::abs(key.getTime() - time) < 1.) return key.getTime();
    return time;
}

/// The parameter curve that a knob curve item shows, or none: the widget's copy where there is one, which takes an
/// edit at once, while the parameter's own curve takes it only once a render that runs meanwhile ends.
CurvePtr parameterCurveOf(const CurveGuiPtr& item) {
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    if (!knob) return CurvePtr();
    if (parametricOf(knob)) return knobCurve->getInternalCurve();
    const CurvePtr shown = knob->getGuiCurve(ViewSpec(0), knobCurve->getDimension());
    return shown ? shown : knob->getCurve(ViewSpec(0), knobCurve->getDimension());
}

/// The keys of `curve` at the times `landing` gives `keys`, other than the keys that go there themselves.
std::vector<KeyFrame> keysAtLandings(const CurvePtr& curve, const std::vector<KeyFrame>& keys,
                                     const std::function<double(const KeyFrame&)>& landing) {
    std::vector<KeyFrame> found;
    if (!curve) return found;
    std::set<double> moved;
    for (const KeyFrame& key : keys) moved.insert(key.getTime());
    for (const KeyFrame& key : keys) {
        KeyFrame there;
        const double time = landing(key);
        if (!moved.count(time) && curve->getKeyFrameWithTime(time, &there)) found.push_back(there);
    }
    return found;
}

/// Sets `keys` on the parameter of the knob curve `knobCurve`, each over any key at its time: through the
/// parameter's widget where it has one, which tells the time line and the other editors of them.
void setKeysOver(const CurveGuiPtr& knobCurve, const KnobIPtr& knob, int dimension, const std::vector<KeyFrame>& keys) {
    auto* item = dynamic_cast<KnobCurveGui*>(knobCurve.get());
    const KnobGuiPtr widget = item && !parametricOf(knob) ? item->getKnobGui() : KnobGuiPtr();
    if (widget) {
        if (!keys.empty()) widget->setKeyframes(keys, dimension, ViewSpec(0));
        return;
    }
    for (const KeyFrame& key : keys) setExactKey(knob, dimension, key);
}

/// Puts back on the parameter of the knob curve `knobCurve` those of `displaced` whose times no key holds now.
void putBackDisplaced(const CurveGuiPtr& knobCurve, const KnobIPtr& knob, int dimension,
                      const std::vector<KeyFrame>& displaced) {
    const CurvePtr curve = parameterCurveOf(knobCurve);
    if (!curve) return;
    std::vector<KeyFrame> free;
    for (const KeyFrame& key : displaced)
        if (curve->keyFrameIndex(key.getTime()) < 0) free.push_back(key);
    setKeysOver(knobCurve, knob, dimension, free);
}

}  // namespace

/// Keys the copied texts of `entry` on the text parameter at the times of its keys, and gives each key the value
/// that designates its text there.
void keyTexts(const KnobIPtr& knob, AddKeysCommand::KeyToAdd& entry) {
    const auto animated = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob);
    if (!animated) return;
    for (std::size_t i = 0; i < entry.keyframes.size() && i < entry.texts.size(); ++i) {
        if (!entry.texts[i]) continue;
        KeyFrame& key = entry.keyframes[i];
        double value = key.getValue();
        animated->stringToKeyFrameValue(key.getTime(), ViewSpec(0), *entry.texts[i], &value);
        key.setValue(value);
    }
}

// ---- SavedCurves -------------------------------------------------------------------------------------------------

void SavedCurves::save(const CurveGuiPtr& item) {
    if (auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(item.get())) {
        if (shapeCurve->getBezier() && !_shapes.count(item))
            _shapes.emplace(item, RotoShapePoints::of(shapeCurve->getBezier()));
        return;
    }
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
    if (!knobCurve || _curves.count(item)) return;
    // The keys as the view shows them: an edit made while the node renders is not yet in the parameter's own curve.
    if (const CurvePtr curve = parameterCurveOf(item)) {
        _curves.emplace(item, *curve);
        if (!curve->isAnimated() && !parametricOf(knobCurve->getInternalKnob()))
            _unkeyed.emplace(item, createDetachedCopyOfKnob(knobCurve->getInternalKnob()));
    }
    saveTexts(item);
}

void SavedCurves::saveTexts(const CurveGuiPtr& item) {
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    const StringAnimationManager* texts = knob ? knob->getStringAnimation() : nullptr;
    const auto saved = _curves.find(item);
    if (!texts || saved == _curves.end()) return;
    // Only the texts of the saved keys, each key designating its own: the texts that a render still reads for keys
    // the view already took away are none of them.
    auto copy = std::make_shared<StringAnimationManager>();
    copy->clone(*texts);
    copy->removeKeyFramesNotOn(saved->second);
    copy->renumber(saved->second);
    _texts[item] = copy;
}

namespace {

/// Every number that the points of a shape hold, as the copies in `points` hold them: the keys of each point's six
/// curves, and where the point and its two tangents stand at frame 0 (their place, for a point without keys).
std::vector<double> shapeState(const RotoShapePoints& points) {
    std::vector<double> state;
    for (const auto* list : {&points.controls, &points.feathers}) {
        state.push_back(double(list->size()));
        for (const std::shared_ptr<BezierCP>& point : *list) {
            for (const CurvePtr& curve : {point->getXCurve(), point->getYCurve(), point->getLeftXCurve(),
                                          point->getLeftYCurve(), point->getRightXCurve(), point->getRightYCurve()}) {
                const KeyFrameSet keys = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
                state.push_back(double(keys.size()));
                for (const KeyFrame& k : keys)
                    state.insert(state.end(), {k.getTime(), k.getValue(), k.getLeftDerivative(),
                                               k.getRightDerivative(), double(k.getInterpolation())});
            }
            double place[6] = {};
            point->getPositionAtTime(false, 0, ViewIdx(0), &place[0], &place[1]);
            point->getLeftBezierPointAtTime(false, 0, ViewIdx(0), &place[2], &place[3]);
            point->getRightBezierPointAtTime(false, 0, ViewIdx(0), &place[4], &place[5]);
            state.insert(state.end(), std::begin(place), std::end(place));
        }
    }
    return state;
}

BezierPtr shapeOf(const CurveGuiPtr& item) {
    auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(item.get());
    return shapeCurve ? shapeCurve->getBezier() : BezierPtr();
}

bool sameKeys(const KeyFrameSet& a, const KeyFrameSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KeyFrame& x, const KeyFrame& y) {
        return x.getTime() == y.getTime() && x.getValue() == y.getValue() &&
               x.getLeftDerivative() == y.getLeftDerivative() && x.getRightDerivative() == y.getRightDerivative() &&
               x.getInterpolation() == y.getInterpolation();
    });
}

/// Whether two keys at one time are the same edit: the slopes of a key whose interpolation computes them follow its
/// neighbours, and differ once another key is set beside it.
bool sameEditOf(const KeyFrame& a, const KeyFrame& b) {
    if (a.getValue() != b.getValue() || a.getInterpolation() != b.getInterpolation()) return false;
    const bool ownSlopes = a.getInterpolation() == eKeyframeTypeFree || a.getInterpolation() == eKeyframeTypeBroken;
    return !ownSlopes ||
           (a.getLeftDerivative() == b.getLeftDerivative() && a.getRightDerivative() == b.getRightDerivative());
}

}  // namespace

void SavedCurves::saveAgain(const CurveGuiPtr& item) {
    if (const BezierPtr shape = shapeOf(item)) {
        if (_shapes.count(item)) _shapes[item] = RotoShapePoints::of(shape);
        return;
    }
    if (!_curves.count(item)) return;
    if (const CurvePtr curve = parameterCurveOf(item)) {
        _curves[item] = *curve;
        _unkeyed.erase(item);
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
        if (knobCurve && !curve->isAnimated() && !parametricOf(knobCurve->getInternalKnob()))
            _unkeyed.emplace(item, createDetachedCopyOfKnob(knobCurve->getInternalKnob()));
    }
    saveTexts(item);
}

void SavedCurves::noteResult(const CurveGuiPtr& item) {
    if (const BezierPtr shape = shapeOf(item)) {
        _shapeResults[item] = shapeState(RotoShapePoints::of(shape));
        return;
    }
    if (const CurvePtr curve = parameterCurveOf(item)) _results[item] = curve->getKeyFrames_mt_safe();
}

bool SavedCurves::changedSinceResult(const CurveGuiPtr& item) const {
    if (const BezierPtr shape = shapeOf(item)) {
        const auto noted = _shapeResults.find(item);
        return noted != _shapeResults.end() && shapeState(RotoShapePoints::of(shape)) != noted->second;
    }
    const auto noted = _results.find(item);
    if (noted == _results.end()) return false;
    const CurvePtr curve = parameterCurveOf(item);
    return curve && !sameKeys(curve->getKeyFrames_mt_safe(), noted->second);
}

bool SavedCurves::unchanged(const CurveGuiPtr& item) const {
    if (const BezierPtr shape = shapeOf(item)) {
        const auto saved = _shapes.find(item);
        return saved != _shapes.end() && shapeState(RotoShapePoints::of(shape)) == shapeState(saved->second);
    }
    const auto saved = _curves.find(item);
    const CurvePtr curve = parameterCurveOf(item);
    return saved != _curves.end() && curve &&
           sameKeys(curve->getKeyFrames_mt_safe(), saved->second.getKeyFrames_mt_safe());
}

const KeyFrameSet* SavedCurves::noted(const CurveGuiPtr& item) const {
    const auto found = _results.find(item);
    return found == _results.end() ? nullptr : &found->second;
}

void SavedCurves::noteLanding(const CurveGuiPtr& item) {
    _putBack.erase(item);
    if (!dynamic_cast<KnobCurveGui*>(item.get())) return;
    if (const CurvePtr curve = parameterCurveOf(item)) _landings[item] = *curve;
}

void SavedCurves::notePutBack(const CurveGuiPtr& item, bool exactly) {
    const CurvePtr curve = exactly ? parameterCurveOf(item) : CurvePtr();
    if (curve) _putBack[item] = curve->getKeyFrames_mt_safe();
    else _putBack.erase(item);
}

bool SavedCurves::restoreLanding(const CurveGuiPtr& item) {
    const auto putBack = _putBack.find(item);
    const auto landing = _landings.find(item);
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    const CurvePtr curve = parameterCurveOf(item);
    if (putBack == _putBack.end() || landing == _landings.end() || !knob || !curve) return false;
    const bool untouched = sameKeys(curve->getKeyFrames_mt_safe(), putBack->second);
    _putBack.erase(putBack);
    if (!untouched) return false;
    putBackCurve(*knobCurve, knob, landing->second);
    return true;
}

std::optional<std::string> SavedCurves::savedTextAt(const CurveGuiPtr& item, double time) const {
    const auto texts = _texts.find(item);
    std::string text;
    if (texts == _texts.end() || !texts->second->stringKeyedAt(time, &text)) return std::nullopt;
    return text;
}

namespace {

/// Gives a shape back the points of `points`, and tells those who list its keys of the keys that went and came.
void restoreShape(const RotoShapePoints& points) {
    const BezierPtr bezier = points.shape;
    std::set<double> before, after;
    bezier->getKeyframeTimes(&before);
    points.restore();
    bezier->getKeyframeTimes(&after);
    for (const double time : before)
        if (!after.count(time)) Q_EMIT bezier->keyframeRemoved(time);
    for (const double time : after)
        if (!before.count(time)) Q_EMIT bezier->keyframeSet(time);
    if (const RotoContextPtr context = bezier->getContext()) context->evaluateChange();
}

}  // namespace

bool SavedCurves::restore(const CurveGuiPtr& item) const {
    const auto shape = _shapes.find(item);
    if (shape != _shapes.end()) {
        restoreShape(shape->second);
        return true;
    }
    const auto found = _curves.find(item);
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(item.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    if (found == _curves.end() || !knob) return false;
    if (parametricOf(knob) && !knobCurve->getInternalCurve()) return false;
    // The texts first: the keys that come back designate them.
    const auto texts = _texts.find(item);
    StringAnimationManager* own = texts != _texts.end() ? knob->getStringAnimation() : nullptr;
    if (own) own->clone(*texts->second);
    // Before the curve, whose change shows the value.
    const auto unkeyed = _unkeyed.find(item);
    if (unkeyed != _unkeyed.end()) putBackStoredValue(knob, unkeyed->second, knobCurve->getDimension());
    putBackCurve(*knobCurve, knob, found->second);
    return true;
}

// ---- AddKeysCommand ----------------------------------------------------------------------------------------------

AddKeysCommand::AddKeysCommand(CurveWidget* widget, const std::list<KeyToAdd>& keys, QUndoCommand* parent)
    : QUndoCommand(parent), _keys(keys), _states(keys.size()), _widget(widget) {
    for (const KeyToAdd& entry : _keys) _saved.save(entry.curveUI);
}

AddKeysCommand::AddKeysCommand(CurveWidget* widget, const CurveGuiPtr& curve, const std::vector<KeyFrame>& keys,
                               QUndoCommand* parent)
    : QUndoCommand(parent), _widget(widget) {
    KeyToAdd entry;
    entry.curveUI = curve;
    if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get())) {
        entry.knobUI = knobCurve->getKnobGui();
        entry.dimension = knobCurve->getDimension();
    }
    entry.keyframes = keys;
    _keys.push_back(entry);
    _states.resize(1);
    _saved.save(curve);
}

void AddKeysCommand::putBackReplacedTexts(const KnobIPtr& knob, const EntryState& state) {
    for (std::size_t i = 0; i < state.replaced.size() && i < state.replacedTexts.size(); ++i)
        keyTextAt(knob, state.replaced[i].getTime(), state.replacedTexts[i]);
}

void AddKeysCommand::noteDisplaced(const KeyToAdd& entry, EntryState& state) const {
    const CurvePtr curve = parameterCurveOf(entry.curveUI);
    const KeyFrameSet* left = _saved.noted(entry.curveUI);
    if (!curve || !left) return;
    std::vector<KeyFrame> displaced;
    for (std::size_t i = 0; i < entry.keyframes.size(); ++i) {
        const double time = i < state.addedTimes.size() ? state.addedTimes[i] : entry.keyframes[i].getTime();
        KeyFrame now;
        if (!curve->getKeyFrameWithTime(time, &now)) continue;
        // The add's own key as the redo left it takes the place of none; a key that the redo put back over it does.
        const auto same = left->find(now);
        const bool putBack = std::any_of(state.displaced.begin(), state.displaced.end(),
                                         [time](const KeyFrame& key) { return key.getTime() == time; });
        if (putBack || same == left->end() || !sameEditOf(*same, now)) displaced.push_back(now);
    }
    state.displaced = displaced;
}

void AddKeysCommand::undo() {
    addOrRemoveKeyframe(false, false);
}

void AddKeysCommand::redo() {
    addOrRemoveKeyframe(false, true);
}

void AddKeysCommand::addOrRemoveKeyframe(bool isSetKeysCommand, bool add) {
    size_t index = 0;
    ChangeOwners owners;
    for (KeyToAdd& entry : _keys) {
        EntryState& state = _states[index++];
        const KnobGuiPtr knobUI = entry.knobUI.lock();
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.curveUI.get());
        auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(entry.curveUI.get());
        KnobIPtr knob = knobUI ? knobUI->getKnob() : KnobIPtr();
        if (!knob && knobCurve) knob = knobCurve->getInternalKnob();
        KnobParametric* parametric = parametricOf(knob);
        const bool withWidget = knobUI && knob && knobCurve;
        owners.addRoto(rotoToEvaluate(entry.curveUI, bool(knobUI)));
        // Undo puts back the curve as it was, keys replaced by the add included, unless the curve was changed
        // elsewhere since: then the added keys go one by one, and the other edit stays. A shape always comes back
        // whole: taking a key off would also take the one that the add replaced.
        const bool changedElsewhere =
            !add && !isSetKeysCommand && !shapeCurve && _saved.changedSinceResult(entry.curveUI);
        // What the shape took elsewhere since the add gives way to its undo, and comes back with the redo: the redo
        // gives the shape back as it was before the undo, while the shape is as the undo left it.
        if (const BezierPtr bezier = shapeCurve && !isSetKeysCommand ? shapeCurve->getBezier() : BezierPtr()) {
            if (!add) {
                if (_saved.changedSinceResult(entry.curveUI)) {
                    state.shapeDisplaced.reset();
                    const RotoShapePoints beforeUndo = RotoShapePoints::of(bezier);
                    if (_saved.restore(entry.curveUI)) {
                        state.shapeDisplaced.emplace(beforeUndo, RotoShapePoints::of(bezier));
                        continue;
                    }
                }
            } else if (state.shapeDisplaced && state.shapeDisplaced->second.isCurrent()) {
                restoreShape(state.shapeDisplaced->first);
                _saved.noteResult(entry.curveUI);
                continue;
            }
        }
        if (!add && !isSetKeysCommand && !changedElsewhere && _saved.restore(entry.curveUI)) continue;
        // A key set elsewhere over an added one goes with it, and takes its place again with the redo: undo and redo
        // go between the same two curves.
        if (changedElsewhere) noteDisplaced(entry, state);

        if (isSetKeysCommand && add) {
            if (parametric) {
                if (parametric->deleteAllControlPoints(eValueChangedReasonUserEdited, entry.dimension) != eStatusOK) {
                    throw std::logic_error("addOrRemoveKeyframe");
                }
            } else if (knob && knobCurve) {
                knob->removeAnimation(ViewSpec(0), entry.dimension);
            } else if (shapeCurve && shapeCurve->getBezier()) {
                shapeCurve->getBezier()->removeAnimation();
            }
        }

        // The keys that stand at the added times before each add, so that undo can put them back: redone after its
        // undo, the add replaces what the curve holds by then, a key a script set there meanwhile perhaps.
        const CurvePtr curve = entry.curveUI ? entry.curveUI->getInternalCurve() : CurvePtr();
        if (add && !isSetKeysCommand && state.recorded) _saved.saveAgain(entry.curveUI);
        if (add && !isSetKeysCommand && curve) {
            state.replaced.clear();
            state.replacedTexts.clear();
            for (const KeyFrame& key : entry.keyframes) {
                KeyFrame existing;
                const int at = curve->keyFrameIndex(key.getTime());
                if (at < 0 || !curve->getKeyFrameWithIndex(at, &existing)) continue;
                state.replaced.push_back(existing);
                const StringAnimationManager* texts = knob ? knob->getStringAnimation() : nullptr;
                state.replacedTexts.push_back(texts ? std::optional<std::string>(texts->stringOfKey(existing))
                                                    : std::nullopt);
            }
        }

        if (knob) knob->beginChanges();
        if (add && !entry.texts.empty()) keyTexts(knob, entry);
        if (withWidget && !parametric) {
            if (add) {
                knobUI->setKeyframes(entry.keyframes, entry.dimension, ViewSpec(0));
            } else {
                knobUI->removeKeyframes(entry.keyframes, entry.dimension, ViewSpec(0));
                putBackReplacedTexts(knob, state);
                if (!state.replaced.empty()) knobUI->setKeyframes(state.replaced, entry.dimension, ViewSpec(0));
            }
        } else if (knob) {
            if (add) {
                if (!state.recorded) state.addedTimes.clear();
                for (const KeyFrame& key : entry.keyframes) {
                    if (parametric) {
                        parametric->addControlPoint(eValueChangedReasonUserEdited, entry.dimension, key.getTime(),
                                                    key.getValue(), eKeyframeTypeCubic);
                    } else {
                        // The key's own value, with the parameter's own rounding of time and value.
                        setExactKey(knob, entry.dimension, key);
                    }
                    if (!state.recorded) state.addedTimes.push_back(nearestKeyTime(curve, key.getTime()));
                }
            } else {
                for (size_t i = 0; i < entry.keyframes.size(); ++i) {
                    const double time =
                        i < state.addedTimes.size() ? state.addedTimes[i] : entry.keyframes[i].getTime();
                    if (parametric) {
                        const CurvePtr c = entry.curveUI->getInternalCurve();
                        if (c) parametric->deleteControlPoint(eValueChangedReasonUserEdited, entry.dimension,
                                                              c->keyFrameIndex(time));
                    } else if (curve && curve->keyFrameIndex(time) >= 0) {
                        knob->deleteValueAtTime(kReason, time, ViewSpec(0), entry.dimension, i == 0);
                    }
                }
                putBackReplacedTexts(knob, state);
                for (const KeyFrame& key : state.replaced) setExactKey(knob, entry.dimension, key);
            }
        } else if (shapeCurve && shapeCurve->getBezier()) {
            for (const KeyFrame& key : entry.keyframes) {
                if (add) {
                    shapeCurve->getBezier()->setKeyframe(key.getTime());
                } else {
                    shapeCurve->getBezier()->removeKeyframe(key.getTime());
                }
            }
        }
        if (add && knob && knobCurve) setKeysOver(entry.curveUI, knob, entry.dimension, state.displaced);
        if (knob) knob->endChanges();
        if (add) state.recorded = true;
        if (add && !isSetKeysCommand) _saved.noteResult(entry.curveUI);
        if (changedElsewhere) _saved.saveAgain(entry.curveUI);
    }
    owners.evaluateRotos();
    if (_widget) _widget->update();
    setText(tr("Add multiple keyframes"));
}

// ---- SetKeysCommand ----------------------------------------------------------------------------------------------

SetKeysCommand::SetKeysCommand(CurveWidget* widget, const std::list<KeyToAdd>& keys, QUndoCommand* parent)
    : AddKeysCommand(widget, keys, parent) {}

SetKeysCommand::SetKeysCommand(CurveWidget* widget, const CurveGuiPtr& curve, const std::vector<KeyFrame>& keys,
                               QUndoCommand* parent)
    : AddKeysCommand(widget, curve, keys, parent), _guiCurve(curve) {
    if (const CurvePtr internal = curve ? curve->getInternalCurve() : CurvePtr())
        _oldCurve = std::make_shared<Curve>(*internal);
}

void SetKeysCommand::undo() {
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(_guiCurve.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    if (!knob || !_oldCurve) return;
    // A key set or changed elsewhere (a panel, the dope sheet, a script) since the import is no part of it: it stays
    // over the keys that come back, and the next undo gives it back too.
    const KeyFrameSet* imported = _saved.noted(_guiCurve);
    const CurvePtr now = parameterCurveOf(_guiCurve);
    if (imported && now && _saved.changedSinceResult(_guiCurve)) {
        Curve back(*_oldCurve);
        for (const KeyFrame& key : now->getKeyFrames_mt_safe()) {
            const auto same = imported->find(key);
            if (same != imported->end() && sameEditOf(*same, key)) continue;
            back.addKeyFrame(key);
            _elsewhere.erase(key);
            _elsewhere.insert(key);
        }
        *_oldCurve = back;
    }
    putBackCurve(*knobCurve, knob, *_oldCurve);
    if (const RotoContextPtr roto = rotoToEvaluate(_guiCurve, bool(knobCurve->getKnobGui()))) roto->evaluateChange();
}

void SetKeysCommand::redo() {
    // Redone after its undo, the import replaces the curve as it stands by then, keyed meanwhile by a script perhaps:
    // the next undo gives back that one.
    const CurvePtr internal = _guiCurve ? _guiCurve->getInternalCurve() : CurvePtr();
    if (std::exchange(_importedOnce, true) && internal && _oldCurve) *_oldCurve = *internal;
    addOrRemoveKeyframe(true, true);
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(_guiCurve.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    if (!knob) return;
    for (const KeyFrame& key : _elsewhere) setExactKey(knob, knobCurve->getDimension(), key);
    _saved.noteResult(_guiCurve);
}

// ---- RemoveKeysCommand -------------------------------------------------------------------------------------------

RemoveKeysCommand::RemoveKeysCommand(CurveWidget* widget, const std::map<CurveGuiPtr, std::vector<KeyFrame>>& keys,
                                     QUndoCommand* parent)
    : QUndoCommand(parent), _keys(keys), _widget(widget) {
    for (const auto& entry : _keys) {
        _saved.save(entry.first);
        for (const KeyFrame& key : entry.second) _times[entry.first].push_back(key.getTime());
    }
}

void RemoveKeysCommand::undo() {
    // A first removal made while a render held the node has reached the parameters by now, unless one holds it still.
    noteValuesLeft();
    addOrRemoveKeyframe(true);
}

void RemoveKeysCommand::redo() {
    addOrRemoveKeyframe(false);
}

void RemoveKeysCommand::addOrRemoveKeyframe(bool add) {
    std::vector<KnobIPtr> touched;
    ChangeOwners owners;
    // Curves changed elsewhere since the removal get their keys back one by one, and keep that other edit. A shape
    // always comes back whole: a key set again would not have the points' places that the removed one had.
    std::set<CurveGui*> changedElsewhere;
    for (const auto& entry : _keys) {
        if (add && !dynamic_cast<BezierCPCurveGui*>(entry.first.get()) && _saved.changedSinceResult(entry.first))
            changedElsewhere.insert(entry.first.get());
    }
    // A curve keyed otherwise since the first removal (a script set a key at a removed time) keeps the value that
    // this removal leaves it, not the one that the first left.
    std::set<CurveGui*> keyedOtherwise;
    for (const auto& entry : _keys) {
        if (add) break;
        const CurvePtr curve = parameterCurveOf(entry.first);
        const KeyFrameSet found = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
        if (!_removedOnce) {
            _foundFirst[entry.first] = found;
        } else if (!sameKeys(found, _foundFirst[entry.first])) {
            keyedOtherwise.insert(entry.first.get());
        }
    }
    // Redone after its undo: the keys at the removed times may have been set, changed or taken away meanwhile (a
    // script, a panel). The removal takes those the curve holds now, and the next undo gives back the curve as found.
    if (!add && _removedOnce) {
        for (auto& [item, keys] : _keys) {
            _saved.saveAgain(item);
            const CurvePtr curve = parameterCurveOf(item);
            if (!curve) continue;
            keys.clear();
            KeyFrame now;
            for (const double time : _times[item])
                if (curve->getKeyFrameWithTime(time, &now)) keys.push_back(now);
        }
    }
    for (const auto& entry : _keys) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(entry.first.get());
        const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
        const KnobGuiPtr knobUI = knobCurve ? knobCurve->getKnobGui() : KnobGuiPtr();
        owners.addRoto(rotoToEvaluate(entry.first, bool(knobUI)));
        KnobParametric* parametric = parametricOf(knob);
        if (knob && std::find(touched.begin(), touched.end(), knob) == touched.end()) {
            touched.push_back(knob);
            knob->beginChanges();
            knob->blockValueChanges();
        }
        const int dimension = knobCurve ? knobCurve->getDimension() : 0;
        // What a shape took elsewhere since the removal, such as a key at a removed time, gives way to the undo, and
        // comes back with the redo: the redo gives the shape back as it was before the undo, while the shape is as
        // the undo left it.
        if (const BezierPtr bezier = shapeCurve ? shapeCurve->getBezier() : BezierPtr()) {
            if (add) {
                if (_saved.changedSinceResult(entry.first)) {
                    _shapesDisplaced.erase(entry.first);
                    const RotoShapePoints beforeUndo = RotoShapePoints::of(bezier);
                    if (_saved.restore(entry.first)) {
                        _shapesDisplaced.emplace(entry.first, std::pair(beforeUndo, RotoShapePoints::of(bezier)));
                        continue;
                    }
                }
            } else {
                const auto displaced = _shapesDisplaced.find(entry.first);
                if (displaced != _shapesDisplaced.end() && displaced->second.second.isCurrent()) {
                    restoreShape(displaced->second.first);
                    continue;
                }
            }
        }
        // Each removed key comes back exactly as it was.
        if (add && !changedElsewhere.count(entry.first.get()) && _saved.restore(entry.first)) continue;
        // A key set elsewhere at a removed time gives way to the key that comes back, and takes its place again with
        // the redo: undo and redo go between the same two curves.
        if (add && changedElsewhere.count(entry.first.get())) {
            std::vector<KeyFrame>& displaced = _displaced[entry.first];
            displaced.clear();
            const CurvePtr curve = parameterCurveOf(entry.first);
            KeyFrame there;
            for (const KeyFrame& key : entry.second)
                if (curve && curve->getKeyFrameWithTime(key.getTime(), &there)) displaced.push_back(there);
        }
        // Each key comes back with the text it had, which its removal took away.
        if (add)
            for (const KeyFrame& key : entry.second)
                keyTextAt(knob, key.getTime(), _saved.savedTextAt(entry.first, key.getTime()));
        if (knobUI && knob && !parametric) {
            if (add) {
                knobUI->setKeyframes(entry.second, dimension, ViewSpec(0));
            } else {
                knobUI->removeKeyframes(entry.second, dimension, ViewSpec(0));
            }
            continue;
        }
        if (knobCurve && knob && !add && !parametric) {
            // In one edit of the curve: one by one, each removal would copy the whole curve and redraw the editors.
            std::list<double> times;
            for (const KeyFrame& key : entry.second) times.push_back(key.getTime());
            removeKeysAnnouncingEach(*knob, kReason, times, ViewSpec::all(), dimension, true);
            continue;
        }
        for (const KeyFrame& key : entry.second) {
            if (knobCurve && knob) {
                if (add) {
                    // Each key comes back exactly as it was removed.
                    setExactKey(knob, dimension, key);
                } else if (parametric) {
                    const CurvePtr curve = entry.first->getInternalCurve();
                    if (curve) parametric->deleteControlPoint(eValueChangedReasonUserEdited, dimension,
                                                              curve->keyFrameIndex(key.getTime()));
                }
            } else if (shapeCurve && shapeCurve->getBezier()) {
                if (add) {
                    shapeCurve->getBezier()->setKeyframe(key.getTime());
                } else {
                    shapeCurve->getBezier()->removeKeyframe(key.getTime());
                }
            }
        }
    }
    for (const auto& entry : _keys) {
        const auto displaced = _displaced.find(entry.first);
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
        if (!add && knob && displaced != _displaced.end())
            putBackDisplaced(entry.first, knob, knobCurve->getDimension(), displaced->second);
        if (!add) _saved.noteResult(entry.first);
        if (changedElsewhere.count(entry.first.get())) _saved.saveAgain(entry.first);
    }
    if (!add) keepValuesOfFirstRemoval(keyedOtherwise);
    for (const KnobIPtr& knob : touched) {
        knob->unblockValueChanges();
        knob->evaluateValueChange(0, knob->getCurrentTime(), ViewSpec(0), eValueChangedReasonUserEdited);
        knob->endChanges();
    }
    owners.evaluateRotos();
    if (_widget) _widget->update();
    setText(tr("Remove multiple keyframes"));
}

void RemoveKeysCommand::noteValuesLeft() {
    for (const auto& entry : _keys) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
        if (!knob || parametricOf(knob) || entry.second.empty() || _unanimated.count(entry.first)) continue;
        // While a render holds the node, the parameter itself still has the keys that the view shows removed: a copy
        // of it would bring them back on every later redo. It is taken once the removal has reached it.
        const KnobHolder* holder = knob->getHolder();
        if (holder && !holder->isSetValueCurrentlyPossible()) continue;
        const CurvePtr curve = parameterCurveOf(entry.first);
        if (curve && curve->isAnimated()) continue;
        if (KnobIPtr copy = createDetachedCopyOfKnob(knob)) _unanimated[entry.first] = std::move(copy);
    }
}

void RemoveKeysCommand::keepValuesOfFirstRemoval(const std::set<CurveGui*>& keyedOtherwise) {
    if (!std::exchange(_removedOnce, true)) {
        noteValuesLeft();
        return;
    }
    for (const auto& entry : _keys) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
        if (!knob || parametricOf(knob) || entry.second.empty() || keyedOtherwise.count(entry.first.get())) continue;
        const int dimension = knobCurve->getDimension();
        const CurvePtr curve = parameterCurveOf(entry.first);
        if (curve && curve->isAnimated()) continue;
        const auto kept = _unanimated.find(entry.first);
        // An expression set since is no part of the removal: the copy would take it away.
        if (kept == _unanimated.end() || kept->second->getExpression(dimension) != knob->getExpression(dimension))
            continue;
        knob->cloneAndUpdateGui(kept->second.get(), dimension, dimension);
        if (const KnobGuiPtr knobUI = knobCurve->getKnobGui()) knobUI->updateGUI(dimension);
    }
}

// ---- MoveKeysCommand ---------------------------------------------------------------------------------------------

MoveKeysCommand::MoveKeysCommand(CurveWidget* widget, const KeysToMoveMap& keys, double dt, double dv,
                                 bool updateOnFirstRedo, QUndoCommand* parent)
    : QUndoCommand(parent),
      _updateOnFirstRedo(updateOnFirstRedo),
      _dt(dt),
      _dv(dv),
      _keys(keys),
      _widget(widget),
      _gesture(widget ? widget->getEditGesture() : 0) {
    for (const auto& entry : _keys) {
        _saved.save(entry.first);
        for (const KeyToMove& k : entry.second) _originals.emplace(k.key.get(), k.key->key);
    }
}

void MoveKeysCommand::undo() {
    move(-_dt, -_dv, true);
    setText(tr("Move multiple keys"));
}

void MoveKeysCommand::redo() {
    // Redone after its undo, the move starts from the curves as they stand by then, keyed meanwhile by a script
    // perhaps: the next undo gives back those.
    if (_firstRedoCalled)
        for (const auto& entry : _keys) _saved.saveAgain(entry.first);
    move(_dt, _dv, false);
    _firstRedoCalled = true;
    setText(tr("Move multiple keys"));
}

void MoveKeysCommand::move(double dt, double dv, bool restore) {
    // Putting a curve back announces its keys going and coming, and the view drops from its selection the keys it
    // does not find at their times meanwhile: the selection is taken here and handed back once the keys are back.
    const KeySelection selection = restore && _widget ? _widget->getSelectedKeyFrames() : KeySelection();
    // The box goes with the last key dropped meanwhile, and comes back with the keys.
    const bool box = _widget && _widget->isSelectedKeysBoxShown();
    if (_widget) _widget->setUpdatesEnabled(false);
    const std::vector<KnobGuiPtr> held = holdWidgetRefreshes(_keys);
    ChangeOwners owners;
    for (const auto& entry : _keys) {
        owners.addOwnerOf(entry.first);
        if (auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(entry.first.get())) {
            const BezierPtr bezier = shapeCurve->getBezier();
            if (!bezier) continue;
            // A shape edited elsewhere since (its points moved in the viewer) is not put back as it was: its keys
            // move back, and take that edit with them.
            const bool changedElsewhere = restore && _saved.changedSinceResult(entry.first);
            if (restore && !changedElsewhere && _saved.restore(entry.first)) {
                putBackOriginals(entry.second, _originals);
                if (_widget) _widget->updateSelectionAfterCurveChange(entry.first.get());
                continue;
            }
            // A key set elsewhere where a moved key stood gives way to it, and comes back with the redo: the redo
            // gives the shape back as it was before the undo, while the shape is as the undo left it.
            std::optional<RotoShapePoints> beforeUndo;
            if (changedElsewhere) {
                std::set<double> times, moving;
                bezier->getKeyframeTimes(&times);
                for (const KeyToMove& k : entry.second) moving.insert(k.key->key.getTime());
                const bool displaces = std::any_of(moving.begin(), moving.end(), [&](double time) {
                    return times.count(time + dt) && !moving.count(time + dt);
                });
                if (displaces) beforeUndo = RotoShapePoints::of(bezier);
                _shapesDisplaced.erase(entry.first);
            }
            const auto displaced = restore ? _shapesDisplaced.end() : _shapesDisplaced.find(entry.first);
            const bool putBack = displaced != _shapesDisplaced.end() && displaced->second.second.isCurrent();
            if (putBack) restoreShape(displaced->second.first);
            // A key removed elsewhere since is not there to move: the shape would take a new key from its points
            // there. Its keys stay as they are, as those of a parameter's curve do.
            std::set<double> keyed;
            bezier->getKeyframeTimes(&keyed);
            const bool allThere =
                putBack || std::all_of(entry.second.begin(), entry.second.end(),
                                       [&](const KeyToMove& k) { return keyed.count(k.key->key.getTime()) > 0; });
            if (!allThere) {
                _shapesDisplaced.erase(entry.first);
                beforeUndo.reset();
            }
            for (const KeyToMove* k : allThere ? inMoveOrder(entry.second, dt) : std::vector<const KeyToMove*>()) {
                const double old = k->key->key.getTime();
                k->key->key.setTime(old + dt);
                if (!putBack) bezier->moveKeyframe(old, old + dt);
            }
            if (beforeUndo) _shapesDisplaced.emplace(entry.first, std::pair(*beforeUndo, RotoShapePoints::of(bezier)));
            if (!restore) _saved.noteResult(entry.first);
            if (changedElsewhere) _saved.saveAgain(entry.first);
        } else if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get())) {
            const KnobIPtr knob = knobCurve->getInternalKnob();
            if (!knob) continue;
            // A curve changed elsewhere since this move is not put back as it was: the keys move back, if they are
            // all still where this move left them, and the other edit stays.
            const bool changedElsewhere = restore && _saved.changedSinceResult(entry.first);
            // A key set elsewhere where a moved key stood gives way to it, and takes its place again with the redo:
            // undo and redo go between the same two curves.
            if (changedElsewhere) {
                std::vector<KeyFrame> moving;
                for (const KeyToMove& k : entry.second) moving.push_back(k.key->key);
                _displaced[entry.first] = keysAtLandings(parameterCurveOf(entry.first), moving,
                                                         [dt](const KeyFrame& key) { return key.getTime() + dt; });
            }
            bool moved = false;
            const bool putBack = restore && !changedElsewhere && _saved.restore(entry.first);
            if (restore) _saved.notePutBack(entry.first, putBack);
            if (putBack) {
                putBackOriginals(entry.second, _originals);
            } else if (!restore && _saved.restoreLanding(entry.first)) {
                putBackOriginals(entry.second, _landed);
                moved = true;
            } else if (KnobParametric* parametric = parametricOf(knob)) {
                const CurvePtr curve = knobCurve->getInternalCurve();
                if (!curve) continue;
                for (const KeyToMove* k : inMoveOrder(entry.second, dt)) {
                    const int index = curve->keyFrameIndex(k->key->key.getTime());
                    if (index < 0) continue;
                    k->key->key = curve->setKeyFrameValueAndTime(k->key->key.getTime() + dt,
                                                                 k->key->key.getValue() + dv, index);
                    moved = true;
                }
                parametric->evaluateValueChange(knobCurve->getDimension(), knob->getCurrentTime(), ViewSpec(0),
                                                eValueChangedReasonUserEdited);
            } else {
                std::vector<KeyFrame> copies;
                for (const KeyToMove& k : entry.second) copies.push_back(k.key->key);
                moved = knob->moveValuesAtTime(kReason, ViewSpec::all(), knobCurve->getDimension(), dt, dv, &copies);
                if (moved) {
                    for (size_t i = 0; i < copies.size() && i < entry.second.size(); ++i)
                        entry.second[i].key->key = copies[i];
                }
            }
            // An undo whose keys could not move back displaced nothing.
            if (changedElsewhere && !moved) _displaced.erase(entry.first);
            const auto displaced = _displaced.find(entry.first);
            if (!restore && moved && displaced != _displaced.end())
                putBackDisplaced(entry.first, knob, knobCurve->getDimension(), displaced->second);
            if (!restore) {
                _saved.noteResult(entry.first);
                noteLanding(entry);
            }
            // The copy from before the move lacks that other edit: what the keys moved back to stands in for it.
            if (changedElsewhere) _saved.saveAgain(entry.first);
        }
        if (_widget) _widget->updateSelectionAfterCurveChange(entry.first.get());
    }
    owners.closeHolders(_firstRedoCalled || _updateOnFirstRedo);
    releaseWidgetRefreshes(held);
    if (_widget) _widget->setUpdatesEnabled(true);
    owners.evaluateRotos();
    if (!_widget) return;
    if (restore) {
        _widget->setSelectedKeys(selection);
        for (const auto& entry : _keys) _widget->updateSelectionAfterCurveChange(entry.first.get());
    }
    if (box) _widget->setSelectedKeysBoxShown(true);
    _widget->refreshSelectedKeysAndUpdate();
}

bool MoveKeysCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const MoveKeysCommand*>(other);
    if (!cmd || cmd->_gesture != _gesture || cmd->_keys.size() != _keys.size()) return false;
    auto a = _keys.begin();
    auto b = cmd->_keys.begin();
    for (; a != _keys.end(); ++a, ++b) {
        if (a->first != b->first || a->second.size() != b->second.size()) return false;
        // The same keys in any order: a drag lists them in the order it moves them, which turns with its direction.
        std::set<const SelectedKey*> ours, theirs;
        for (const KeyToMove& k : a->second) ours.insert(k.key.get());
        for (const KeyToMove& k : b->second) theirs.insert(k.key.get());
        if (ours != theirs) return false;
    }
    _dt += cmd->_dt;
    _dv += cmd->_dv;
    for (const auto& entry : _keys) {
        _saved.noteResult(entry.first);
        noteLanding(entry);
    }
    // Dragged back to where it started: the keys where they stood to the last bit, and no step left to undo.
    if (_dt == 0 && _dv == 0) {
        undo();
        setObsolete(true);
    }
    return true;
}

void MoveKeysCommand::noteLanding(const KeysToMoveMap::value_type& entry) {
    _saved.noteLanding(entry.first);
    noteLandedKeys(entry.second, &_landed);
}

// ---- SetKeysInterpolationCommand ---------------------------------------------------------------------------------

SetKeysInterpolationCommand::SetKeysInterpolationCommand(CurveWidget* widget,
                                                         const std::list<KeyInterpolationChange>& keys,
                                                         QUndoCommand* parent)
    : QUndoCommand(parent), _keys(keys), _widget(widget) {
    for (const KeyInterpolationChange& change : _keys) {
        _saved.save(change.key->curve);
        _originals.push_back(change.key->key);
    }
}

void SetKeysInterpolationCommand::undo() {
    setNewInterpolation(true);
}

void SetKeysInterpolationCommand::redo() {
    // Redone after its undo: the next undo gives back the curves as this redo finds them.
    if (std::exchange(_redoneOnce, true))
        for (const KeyInterpolationChange& change : _keys) _saved.saveAgain(change.key->curve);
    setNewInterpolation(false);
}

void SetKeysInterpolationCommand::setNewInterpolation(bool undo) {
    std::vector<KnobIPtr> knobs;
    ChangeOwners owners;
    for (const KeyInterpolationChange& change : _keys) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(change.key->curve.get());
        if (knobCurve && knobCurve->getKnobGui()) {
            const KnobIPtr knob = knobCurve->getInternalKnob();
            if (knob && std::find(knobs.begin(), knobs.end(), knob) == knobs.end()) {
                knobs.push_back(knob);
                knob->beginChanges();
            }
        } else {
            owners.addOwnerOf(change.key->curve);
        }
    }
    // Each curve once: a look at a curve reads all its keys, and every key of a long curve may change.
    std::vector<CurveGuiPtr> curves;
    std::set<CurveGui*> seen;
    for (const KeyInterpolationChange& change : _keys)
        if (seen.insert(change.key->curve.get()).second) curves.push_back(change.key->curve);
    std::set<CurveGui*> restored, changedElsewhere;
    for (const CurveGuiPtr& curve : curves)
        if (undo && _saved.changedSinceResult(curve)) changedElsewhere.insert(curve.get());
    // The changes of one parameter curve in a row go in one edit of it: one by one, each would copy the whole curve
    // and redraw the editors.
    struct PendingCurve {
        KnobIPtr knob;
        int dimension = -1;
        std::vector<InterpolationChange> changes;
    } pending;
    const auto flush = [&pending] {
        if (pending.knob && !pending.changes.empty()) {
            setInterpolationsAnnouncingEach(*pending.knob, kReason, ViewSpec(0), pending.dimension, pending.changes);
        }
        pending.changes.clear();
    };
    size_t index = 0;
    for (const KeyInterpolationChange& change : _keys) {
        const KeyframeTypeEnum type = undo ? change.oldInterp : change.newInterp;
        const CurveGuiPtr& curve = change.key->curve;
        const KeyFrame& original = _originals[index++];
        if (undo && !changedElsewhere.count(curve.get()) && (restored.count(curve.get()) || _saved.restore(curve))) {
            restored.insert(curve.get());
            change.key->key = original;
            continue;
        }
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get());
        if (!knobCurve) {
            const int index = curve->getKeyFrameIndex(change.key->key.getTime());
            if (index != -1) curve->setKeyFrameInterpolation(type, index);
            continue;
        }
        const KnobIPtr knob = knobCurve->getInternalKnob();
        if (!knob) continue;
        if (KnobParametric* parametric = parametricOf(knob)) {
            const int index = curve->getKeyFrameIndex(change.key->key.getTime());
            if (index != -1) change.key->key = curve->setKeyFrameInterpolation(type, index);
            parametric->evaluateValueChange(knobCurve->getDimension(), change.key->key.getTime(), ViewSpec(0),
                                            eValueChangedReasonUserEdited);
        } else {
            const int dimension = knobCurve->getDimension();
            if (pending.knob != knob || pending.dimension != dimension) {
                flush();
                pending.knob = knob;
                pending.dimension = dimension;
            }
            // Back to a key's own slopes, which neither the curve nor the interpolation would give again.
            if (undo && (type == eKeyframeTypeFree || type == eKeyframeTypeBroken)) {
                flush();
                knob->moveDerivativesAtTime(kReason, ViewSpec(0), dimension, change.key->key.getTime(),
                                            original.getLeftDerivative(), original.getRightDerivative());
            }
            pending.changes.push_back({change.key->key.getTime(), type, &change.key->key});
        }
    }
    flush();
    for (const CurveGuiPtr& curve : curves) {
        if (!undo) _saved.noteResult(curve);
        if (changedElsewhere.count(curve.get())) _saved.saveAgain(curve);
    }
    for (const KnobIPtr& knob : knobs) knob->endChanges();
    owners.closeHolders(true);
    owners.evaluateRotos();
    if (_widget) {
        // A key's interpolation changes its neighbours' slopes as well: the selected keys are read again.
        for (const CurveGuiPtr& curve : curves) _widget->updateSelectionAfterCurveChange(curve.get());
        _widget->refreshSelectedKeysAndUpdate();
    }
    setText(tr("Set multiple keys interpolation"));
}

// ---- MoveTangentCommand ------------------------------------------------------------------------------------------

MoveTangentCommand::MoveTangentCommand(CurveWidget* widget, SelectedTangentEnum deriv, const SelectedKeyPtr& key,
                                       double dx, double dy, bool updateOnFirstRedo, QUndoCommand* parent)
    : QUndoCommand(parent), _widget(widget), _key(key), _deriv(deriv), _updateOnFirstRedo(updateOnFirstRedo) {
    saveState();
    const KeyFrame& k = key->key;
    _oldInterp = k.getInterpolation();
    _oldLeft = k.getLeftDerivative();
    _oldRight = k.getRightDerivative();
    bool hasPrev = false, hasNext = false, periodic = false;
    if (const CurvePtr curve = key->curve ? key->curve->getInternalCurve() : CurvePtr()) {
        const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
        const auto at = keys.lower_bound(KeyFrame(k.getTime(), 0.));
        if (at != keys.end() && at->getTime() == k.getTime()) {
            hasPrev = at != keys.begin();
            hasNext = std::next(at) != keys.end();
        }
        periodic = curve->isCurvePeriodic();
    }
    _setBoth = _oldInterp != eKeyframeTypeBroken || !hasPrev || !hasNext;
    if ((!hasPrev || !hasNext) && _oldInterp != eKeyframeTypeCatmullRom && _oldInterp != eKeyframeTypeCubic &&
        _oldInterp != eKeyframeTypeFree) {
        _setBoth = periodic;
    }
    double slope;
    if (deriv == eSelectedTangentLeft) {
        slope = dy / (dx > 0 ? dx : 0.0001);
    } else {
        slope = dy / (dx < 0 ? dx : -0.0001);
    }
    if (_setBoth) {
        _newInterp = eKeyframeTypeFree;
        _newLeft = _newRight = slope;
    } else {
        _newInterp = eKeyframeTypeBroken;
        _newLeft = deriv == eSelectedTangentLeft ? slope : _oldLeft;
        _newRight = deriv == eSelectedTangentRight ? slope : _oldRight;
    }
}

MoveTangentCommand::MoveTangentCommand(CurveWidget* widget, SelectedTangentEnum deriv, const SelectedKeyPtr& key,
                                       double derivative, QUndoCommand* parent)
    : QUndoCommand(parent), _widget(widget), _key(key), _deriv(deriv) {
    saveState();
    const KeyFrame& k = key->key;
    _oldInterp = k.getInterpolation();
    _oldLeft = k.getLeftDerivative();
    _oldRight = k.getRightDerivative();
    const bool broken = _oldInterp == eKeyframeTypeBroken;
    _setBoth = !broken;
    _newInterp = broken ? eKeyframeTypeBroken : eKeyframeTypeFree;
    _newLeft = (deriv == eSelectedTangentLeft || !broken) ? derivative : _oldLeft;
    _newRight = (deriv == eSelectedTangentRight || !broken) ? derivative : _oldRight;
}

MoveTangentCommand::MoveTangentCommand(CurveWidget* widget, const SelectedKeyPtr& key, KeyframeTypeEnum interpolation,
                                       double left, double right, QUndoCommand* parent)
    : QUndoCommand(parent), _widget(widget), _key(key), _setBoth(true) {
    saveState();
    const KeyFrame& k = key->key;
    _oldInterp = k.getInterpolation();
    _oldLeft = k.getLeftDerivative();
    _oldRight = k.getRightDerivative();
    _newInterp = interpolation;
    _newLeft = left;
    _newRight = right;
}

void MoveTangentCommand::saveState() {
    _gesture = _widget ? _widget->getEditGesture() : 0;
    _originalKey = _key->key;
    _saved.save(_key->curve);
}

void MoveTangentCommand::undo() {
    setNewDerivatives(true);
    setText(tr("Move keyframe slope"));
}

void MoveTangentCommand::redo() {
    // Redone after its undo: the next undo gives back the curve as this redo finds it.
    if (_firstRedoCalled) _saved.saveAgain(_key->curve);
    setNewDerivatives(false);
    _firstRedoCalled = true;
    setText(tr("Move keyframe slope"));
}

void MoveTangentCommand::setNewDerivatives(bool undo) {
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(_key->curve.get());
    const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
    if (!knob) return;
    const KeyframeTypeEnum interp = undo ? _oldInterp : _newInterp;
    const double left = undo ? _oldLeft : _newLeft;
    const double right = undo ? _oldRight : _newRight;
    const int dimension = knobCurve->getDimension();
    const double time = _key->key.getTime();
    const bool changedElsewhere = undo && _saved.changedSinceResult(_key->curve);
    if (undo && !changedElsewhere && _saved.restore(_key->curve)) {
        _key->key = _originalKey;
    } else if (KnobParametric* parametric = parametricOf(knob)) {
        const CurvePtr curve = knobCurve->getInternalCurve();
        const int index = curve ? curve->keyFrameIndex(time) : -1;
        if (index >= 0) {
            curve->setKeyFrameInterpolation(interp, index);
            _key->key = curve->setKeyFrameDerivatives(left, right, index);
        }
        parametric->evaluateValueChange(dimension, time, ViewSpec(0), eValueChangedReasonUserEdited);
    } else {
        KnobHolder* holder = knob->getHolder();
        if (holder) holder->beginChanges();
        const bool both = _setBoth || undo;
        if (both) {
            knob->moveDerivativesAtTime(kReason, ViewSpec(0), dimension, time, left, right);
        } else {
            knob->moveDerivativeAtTime(kReason, ViewSpec(0), dimension, time,
                                       _deriv == eSelectedTangentLeft ? left : right, _deriv == eSelectedTangentLeft);
        }
        knob->setInterpolationAtTime(kReason, ViewSpec(0), dimension, time, interp, &_key->key);
        // The first step of a drag that renders on release closes its bracket without evaluating.
        if (holder) holder->endChanges(!(_firstRedoCalled || _updateOnFirstRedo));
    }
    if (!undo) _saved.noteResult(_key->curve);
    if (changedElsewhere) _saved.saveAgain(_key->curve);
    if (_firstRedoCalled || _updateOnFirstRedo) {
        if (const RotoContextPtr roto = rotoToEvaluate(_key->curve, bool(knobCurve->getKnobGui()))) roto->evaluateChange();
    }
    if (_widget) {
        // The key's slopes change the slopes of its neighbours too: the curve's selected keys are read again.
        _widget->updateSelectionAfterCurveChange(_key->curve.get());
        _widget->refreshCurveDisplayTangents(_key->curve.get());
        _widget->update();
    }
}

bool MoveTangentCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const MoveTangentCommand*>(other);
    if (!cmd || cmd->_gesture != _gesture || cmd->_key != _key) return false;
    _newInterp = cmd->_newInterp;
    _newLeft = cmd->_newLeft;
    _newRight = cmd->_newRight;
    _setBoth = _setBoth || cmd->_setBoth;
    // The curve as the merged step left it is this command's result now.
    _saved.noteResult(_key->curve);
    return true;
}

// ---- TransformKeysCommand ----------------------------------------------------------------------------------------

TransformKeysCommand::TransformKeysCommand(CurveWidget* widget, const KeySelection& keys, double centerX,
                                           double centerY, double translateX, double translateY, double scaleX,
                                           double scaleY, bool updateOnFirstRedo, QUndoCommand* parent)
    : QUndoCommand(parent),
      _updateOnFirstRedo(updateOnFirstRedo),
      _keys(keys),
      _widget(widget),
      _gesture(widget ? widget->getEditGesture() : 0) {
    const Transform::Matrix3x3 forward =
        Transform::matTransformCanonical(translateX, translateY, scaleX, scaleY, 0, 0, true, 0, centerX, centerY);
    const Transform::Matrix3x3 inverse = Transform::matTransformCanonical(-translateX, -translateY, 1. / scaleX,
                                                                          1. / scaleY, 0, 0, true, 0, centerX, centerY);
    for (const auto& entry : _keys) {
        _scales[entry.first.get()] = {forward, inverse};
        _saved.save(entry.first);
        for (const SelectedKeyPtr& k : entry.second) _originals.emplace(k.get(), k->key);
    }
}

void TransformKeysCommand::undo() {
    transformKeys(true);
}

void TransformKeysCommand::redo() {
    // Redone after its undo: the next undo gives back the curves as this redo finds them. Keys that the undo could
    // not take back stay where they are, and so does the copy from before the scale.
    if (_firstRedoCalled)
        for (const auto& entry : _keys)
            if (!_notScaledBack.count(entry.first.get())) _saved.saveAgain(entry.first);
    transformKeys(false, true);
}

void TransformKeysCommand::noteLanding(const KeySelection::value_type& entry) {
    _saved.noteLanding(entry.first);
    noteLandedKeys(entry.second, &_landed);
}

void TransformKeysCommand::transformKeys(bool restore, bool toLanding) {
    const std::vector<KnobGuiPtr> held = holdWidgetRefreshes(_keys);
    // The box goes with the last key dropped while a curve is put back, and comes back with the keys.
    const bool box = _widget && _widget->isSelectedKeysBoxShown();
    ChangeOwners owners;
    _scaled.clear();
    std::set<CurveGui*> refusedBack;
    for (const auto& entry : _keys) owners.addOwnerOf(entry.first);
    for (const auto& entry : _keys) {
        const Scale& scale = _scales[entry.first.get()];
        const Transform::Matrix3x3& matrix = restore ? scale.inverse : scale.forward;
        // Keys that the undo could not take back stand where the scale put them: the redo leaves them there.
        if (!restore && _notScaledBack.count(entry.first.get())) {
            _scaled.insert(entry.first.get());
            if (_widget) _widget->updateSelectionAfterCurveChange(entry.first.get());
            continue;
        }
        if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get())) {
            const KnobIPtr knob = knobCurve->getInternalKnob();
            if (!knob) continue;
            // A curve changed elsewhere since is scaled back, and keeps that other edit.
            const bool changedElsewhere = restore && _saved.changedSinceResult(entry.first);
            // A key set elsewhere where a scaled key stood gives way to it, which a scale would refuse, and takes
            // its place again with the redo: undo and redo go between the same two curves.
            if (changedElsewhere) {
                const bool wholeFrames = knobCurve->areKeyFramesTimeClampedToIntegers() && !parametricOf(knob);
                std::vector<KeyFrame> scaling;
                for (const SelectedKeyPtr& k : entry.second) scaling.push_back(k->key);
                const CurvePtr curve = parameterCurveOf(entry.first);
                std::vector<KeyFrame>& displaced = _displaced[entry.first];
                displaced = keysAtLandings(curve, scaling, [&](const KeyFrame& key) {
                    const double x = Transform::matApply(matrix, {key.getTime(), key.getValue(), 1.}).x;
                    return wholeFrames ? nearestFrameNumber(x) : x;
                });
                for (const KeyFrame& key : displaced) {
                    if (KnobParametric* parametric = parametricOf(knob)) {
                        parametric->deleteControlPoint(eValueChangedReasonUserEdited, knobCurve->getDimension(),
                                                       curve->keyFrameIndex(key.getTime()));
                    } else {
                        knob->deleteValueAtTime(kReason, key.getTime(), ViewSpec::all(), knobCurve->getDimension(),
                                                false);
                    }
                }
            }
            const bool putBack = restore && !changedElsewhere && _saved.restore(entry.first);
            if (restore) _saved.notePutBack(entry.first, putBack);
            if (putBack) {
                putBackOriginals(entry.second, _originals);
            } else if (toLanding && _saved.restoreLanding(entry.first)) {
                // The steps of a drag, each applied to what the one before gave, round otherwise than their
                // product applied at once: the redo gives back the keys the drag left.
                putBackOriginals(entry.second, _landed);
                _scaled.insert(entry.first.get());
            } else if (KnobParametric* parametric = parametricOf(knob)) {
                const CurvePtr curve = knobCurve->getInternalCurve();
                if (!curve) continue;
                // Moving several keys one by one: go through them in the order that keeps them from landing on
                // each other (outwards when stretching).
                std::vector<SelectedKeyPtr> order(entry.second.begin(), entry.second.end());
                std::vector<std::pair<double, double>> targets;
                for (const SelectedKeyPtr& k : order) {
                    const Transform::Point3D p =
                        Transform::matApply(matrix, Transform::Point3D(k->key.getTime(), k->key.getValue(), 1));
                    targets.emplace_back(p.x, p.y);
                }
                std::vector<Curve::KeyMove> moves;
                for (size_t i = 0; i < order.size(); ++i)
                    moves.push_back({order[i]->key.getTime(), targets[i].first, targets[i].second});
                std::vector<KeyFrame> moved;
                // A key that would land on one left unselected refuses the step rather than remove that key.
                if (curve->moveKeyFrames(moves, &moved, Curve::Landing::isRefused)) {
                    _scaled.insert(entry.first.get());
                    for (size_t i = 0; i < order.size() && i < moved.size(); ++i) order[i]->key = moved[i];
                } else if (restore) {
                    refusedBack.insert(entry.first.get());
                }
                parametric->evaluateValueChange(knobCurve->getDimension(), knob->getCurrentTime(), ViewSpec(0),
                                                eValueChangedReasonUserEdited);
            } else {
                std::vector<KeyFrame> copies;
                for (const SelectedKeyPtr& k : entry.second) copies.push_back(k->key);
                const int dimension = knobCurve->getDimension();
                const bool scaled =
                    knobCurve->areKeyFramesTimeClampedToIntegers()
                        ? transformValuesToWholeFrames(*knob, kReason, ViewSpec::all(), dimension, matrix, &copies)
                        : knob->transformValuesAtTime(kReason, ViewSpec::all(), dimension, matrix, &copies);
                if (scaled) {
                    _scaled.insert(entry.first.get());
                    auto it = entry.second.begin();
                    for (size_t i = 0; i < copies.size() && it != entry.second.end(); ++i, ++it) (*it)->key = copies[i];
                } else if (restore) {
                    refusedBack.insert(entry.first.get());
                }
            }
            const auto displaced = _displaced.find(entry.first);
            if (displaced != _displaced.end() && (restore ? changedElsewhere && !_scaled.count(entry.first.get())
                                                          : bool(_scaled.count(entry.first.get())))) {
                putBackDisplaced(entry.first, knob, knobCurve->getDimension(), displaced->second);
                // An undo whose keys could not scale back takes the place of no key.
                if (restore) _displaced.erase(displaced);
            }
            if (!restore) {
                _saved.noteResult(entry.first);
                noteLanding(entry);
            }
            // An undo that could not take the keys back leaves the copy from before the scale as it is.
            if (changedElsewhere && !refusedBack.count(entry.first.get())) _saved.saveAgain(entry.first);
        } else if (auto* shapeCurve = dynamic_cast<BezierCPCurveGui*>(entry.first.get())) {
            const BezierPtr bezier = shapeCurve->getBezier();
            if (!bezier) continue;
            const bool changedElsewhere = restore && _saved.changedSinceResult(entry.first);
            if (restore && !changedElsewhere && _saved.restore(entry.first)) {
                putBackOriginals(entry.second, _originals);
                continue;
            }
            // A shape's keys move one at a time, and a key moved onto the time of another takes its place: the
            // keys go in an order where none lands on one that has yet to move (those going later from the
            // latest, those going earlier from the earliest), and a step that would still land a key on another,
            // such as one left out of the selection, is refused rather than remove that key.
            struct ShapeKeyMove {
                SelectedKeyPtr key;
                double from, to;
            };
            std::vector<ShapeKeyMove> moves;
            // A shape is keyed on whole frames only.
            for (const SelectedKeyPtr& k : entry.second) {
                const double old = k->key.getTime();
                const Transform::Point3D p = Transform::matApply(matrix, Transform::Point3D(old, k->key.getValue(), 1));
                moves.push_back({k, old, nearestFrameNumber(p.x)});
            }
            std::stable_sort(moves.begin(), moves.end(), [](const ShapeKeyMove& a, const ShapeKeyMove& b) {
                const bool aLater = a.to > a.from, bLater = b.to > b.from;
                if (aLater != bLater) return aLater;
                return aLater ? a.from > b.from : a.from < b.from;
            });
            std::set<double> times;
            bezier->getKeyframeTimes(&times);
            bool refused = false;
            for (const ShapeKeyMove& m : moves) {
                if (m.to == m.from) continue;
                if (!std::isfinite(m.to) || times.count(m.to) || !times.erase(m.from)) {
                    refused = true;
                    break;
                }
                times.insert(m.to);
            }
            if (!refused) {
                _scaled.insert(entry.first.get());
                for (const ShapeKeyMove& m : moves) {
                    m.key->key.setTime(m.to);
                    bezier->moveKeyframe(m.from, m.to);
                }
            } else if (restore) {
                refusedBack.insert(entry.first.get());
            }
            if (!restore) _saved.noteResult(entry.first);
            // An undo that could not take the keys back leaves the copy from before the scale as it is.
            if (changedElsewhere && !refusedBack.count(entry.first.get())) _saved.saveAgain(entry.first);
        }
        if (_widget) _widget->updateSelectionAfterCurveChange(entry.first.get());
    }
    if (restore) _notScaledBack = refusedBack;
    owners.closeHolders(_firstRedoCalled || _updateOnFirstRedo);
    releaseWidgetRefreshes(held);
    owners.evaluateRotos();
    if (_widget) {
        // The scaled keys become the selection, read again from their curves: a curve put back announces its keys
        // going and coming, and keys the view dropped meanwhile would keep the neighbours of the scaled curve.
        // Only curves the view still shows: one whose panel has closed since, or whose row is no longer selected,
        // cannot be selected, as no key of a hidden curve is.
        KeySelection shown;
        const std::list<CurveGuiPtr>& curves = _widget->getCurves();
        for (const auto& entry : _keys)
            if (entry.first->isVisible() && std::find(curves.begin(), curves.end(), entry.first) != curves.end())
                shown.insert(entry);
        _widget->setSelectedKeys(shown);
        for (const auto& entry : shown) _widget->updateSelectionAfterCurveChange(entry.first.get());
        if (box) _widget->setSelectedKeysBoxShown(true);
        _widget->refreshSelectedKeysAndUpdate();
    }
    // A curve whose keys the first step left where they were (one would have landed on another) has no part in the
    // scale that later steps add to and a redo repeats.
    if (!restore && !_firstRedoCalled) {
        for (auto& [curve, scale] : _scales)
            if (!_scaled.count(curve)) scale = Scale();
    }
    _firstRedoCalled = true;
}

bool TransformKeysCommand::changesNothingIn(unsigned int gesture) const {
    if (gesture != _gesture) return false;
    return std::all_of(_keys.begin(), _keys.end(), [&](const auto& entry) { return _saved.unchanged(entry.first); });
}

bool TransformKeysCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const TransformKeysCommand*>(other);
    if (!cmd || cmd->_gesture != _gesture || cmd->_keys.size() != _keys.size()) return false;
    auto a = _keys.begin();
    auto b = cmd->_keys.begin();
    for (; a != _keys.end(); ++a, ++b) {
        if (a->first != b->first || a->second.size() != b->second.size()) return false;
        auto ka = a->second.begin();
        auto kb = b->second.begin();
        for (; ka != a->second.end(); ++ka, ++kb)
            if (*ka != *kb) return false;
    }
    for (const auto& entry : _keys) {
        _saved.noteResult(entry.first);
        noteLanding(entry);
    }
    // The other step comes after this one: its matrix applies to what this one gave, and its inverse first. A curve
    // whose keys that step left where they were (one would have landed on another) has no part in it.
    bool wholeFrames = false;
    for (const auto& entry : _keys) {
        CurveGui* curve = entry.first.get();
        if (!cmd->_scaled.count(curve)) continue;
        const Scale& step = cmd->_scales.at(curve);
        Scale& scale = _scales[curve];
        scale.forward = Transform::matMul(step.forward, scale.forward);
        scale.inverse = Transform::matMul(scale.inverse, step.inverse);
        const auto* knobCurve = dynamic_cast<const KnobCurveGui*>(curve);
        wholeFrames = wholeFrames || dynamic_cast<const BezierCPCurveGui*>(curve) ||
                      (knobCurve && !parametricOf(knobCurve->getInternalKnob()) &&
                       knobCurve->areKeyFramesTimeClampedToIntegers());
    }
    // Keys of whole frames went each step to the frame nearest, from where the step before had put them: in a slow
    // drag, whose steps move a key by less than half a frame each, they would never move. They go instead from where
    // the drag found them, by the scale of all its steps.
    if (wholeFrames) {
        // As a step of the drag: owners that render once the drag ends do not render now.
        _firstRedoCalled = false;
        transformKeys(true);
        _firstRedoCalled = false;
        transformKeys(false);
    }
    return true;
}

}  // namespace Ombrix
