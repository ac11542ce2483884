#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/base/geometry/Transform.h"
#include "engine/roto/undo/RotoPointRef.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

namespace Ombrix {

class StringAnimationManager;

/// Copies of the curves of knob curve items as they were before a command first ran, so that its undo puts back
/// exactly those keys (times, values, both derivatives, interpolations), whatever the curve would recompute; for a
/// shape's keyframe curve, a copy of its points with their animation, so that each key comes back with its shape.
/// A command notes the curve its run left; when the curve no longer holds that at its undo, another edit (a panel,
/// the dope sheet, a script) came in between, and the command undoes its own edit key by key instead, which keeps
/// the other, and saves the curve again as it then stands. The keys of an animated text parameter designate its
/// texts by their place among them: those texts are saved with the curve and come back with it.
class SavedCurves {
public:
    /// Once per item; items without a parameter or a shape are not saved.
    void save(const CurveGuiPtr& item);
    /// Takes the item's parameter curve as it is now in place of the copy saved first.
    void saveAgain(const CurveGuiPtr& item);
    /// Puts the item's curve back; false when nothing was saved for it.
    bool restore(const CurveGuiPtr& item) const;
    /// Remembers the keys of the item's parameter curve as a run of the command left them.
    void noteResult(const CurveGuiPtr& item);
    /// True when the item's parameter curve no longer holds the keys noted last, or its shape's points are no longer
    /// as noted: something else (a panel, the dope sheet, the viewer, a script) has changed it since, and putting the
    /// saved copy back would bring back keys taken away there, or take away what was set there.
    bool changedSinceResult(const CurveGuiPtr& item) const;
    /// True when the item's parameter curve holds exactly the keys saved for it, or its shape's points are as saved.
    bool unchanged(const CurveGuiPtr& item) const;
    /// The keys noted last for the item, or null.
    const KeyFrameSet* noted(const CurveGuiPtr& item) const;
    /// Copies the item's parameter curve as a run of the command left it. Steps merged into one command are redone
    /// as one, which can round otherwise than the steps did: a redo after an undo that put the curve back exactly
    /// gives back this copy instead.
    void noteLanding(const CurveGuiPtr& item);
    /// After an undo: notes the item's keys as it left them when it put back the saved copy, or forgets them.
    void notePutBack(const CurveGuiPtr& item, bool exactly);
    /// Puts back the copy that noteLanding() took, when the curve still stands as notePutBack() noted it; false
    /// otherwise, and the redo does its edit again.
    bool restoreLanding(const CurveGuiPtr& item);
    /// The text of an animated text parameter keyed at `time` in the saved copy; none without one.
    std::optional<std::string> savedTextAt(const CurveGuiPtr& item, double time) const;

private:
    void saveTexts(const CurveGuiPtr& item);

    std::map<CurveGuiPtr, Curve> _curves;
    /// For a parameter curve saved without keys, the parameter as it was: the value it stored then comes back with the
    /// curve, whatever an edit since wrote under the keys.
    std::map<CurveGuiPtr, KnobIPtr> _unkeyed;
    std::map<CurveGuiPtr, std::shared_ptr<StringAnimationManager>> _texts;
    std::map<CurveGuiPtr, KeyFrameSet> _results;
    std::map<CurveGuiPtr, Curve> _landings;
    std::map<CurveGuiPtr, KeyFrameSet> _putBack;
    std::map<CurveGuiPtr, RotoShapePoints> _shapes;
    /// Every number that the points of a shape held when a run of the command had changed it.
    std::map<CurveGuiPtr, std::vector<double>> _shapeResults;
};

/// Adds keys to curves; undo takes them away again and puts back, exactly, every key that an added one replaced.
class AddKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(AddKeysCommand)

public:
    struct KeyToAdd {
        CurveGuiPtr curveUI;
        KnobGuiWPtr knobUI;
        int dimension = 0;
        std::vector<KeyFrame> keyframes;
        /// For keys copied from an animated text parameter, the text of each, in the order of `keyframes`: the key
        /// is set with that text, where its value alone would designate another text of this parameter.
        std::vector<std::optional<std::string>> texts;
    };

    AddKeysCommand(CurveWidget* widget, const std::list<KeyToAdd>& keys, QUndoCommand* parent = nullptr);
    AddKeysCommand(CurveWidget* widget, const CurveGuiPtr& curve, const std::vector<KeyFrame>& keys,
                   QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

protected:
    void addOrRemoveKeyframe(bool isSetKeysCommand, bool add);

    /// Per entry: the keys that stood at the added times before the first redo, and the times the keys landed on.
    struct EntryState {
        std::vector<KeyFrame> replaced;
        /// The texts of the replaced keys of an animated text parameter, in the same order.
        std::vector<std::optional<std::string>> replacedTexts;
        std::vector<double> addedTimes;
        /// The keys set elsewhere over added ones, which an undo took with them and the redo puts back over them.
        std::vector<KeyFrame> displaced;
        /// A shape changed elsewhere since the redo: the shape before the undo, and as the undo left it.
        std::optional<std::pair<RotoShapePoints, RotoShapePoints>> shapeDisplaced;
        bool recorded = false;
    };
    /// Keys the replaced keys' texts again, before the keys themselves come back.
    static void putBackReplacedTexts(const KnobIPtr& knob, const EntryState& state);
    /// Notes in `state` the keys set elsewhere over the keys of `entry` since its redo, before an undo takes them.
    void noteDisplaced(const KeyToAdd& entry, EntryState& state) const;

    std::list<KeyToAdd> _keys;
    std::vector<EntryState> _states;
    SavedCurves _saved;
    CurveWidget* _widget;
};

/// Replaces all keys of a curve (the ASCII import); undo puts the saved curve back. Keys set or changed elsewhere
/// after the import stay through its undo and redo.
class SetKeysCommand : public AddKeysCommand {
    Q_DECLARE_TR_FUNCTIONS(SetKeysCommand)

public:
    SetKeysCommand(CurveWidget* widget, const std::list<KeyToAdd>& keys, QUndoCommand* parent = nullptr);
    SetKeysCommand(CurveWidget* widget, const CurveGuiPtr& curve, const std::vector<KeyFrame>& keys,
                   QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    CurveGuiPtr _guiCurve;
    CurvePtr _oldCurve;
    /// Keys set or changed elsewhere after the import, which its undo and redo keep.
    KeyFrameSet _elsewhere;
    bool _importedOnce = false;
};

/// Removes keys; undo puts each back exactly (time, value, derivatives, interpolation).
class RemoveKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RemoveKeysCommand)

public:
    RemoveKeysCommand(CurveWidget* widget, const std::map<CurveGuiPtr, std::vector<KeyFrame>>& keys,
                      QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void addOrRemoveKeyframe(bool add);
    /// After a removal: the first one notes the values it left to dimensions without keys, a later one puts them
    /// back, but for the curves in `keyedOtherwise`, whose keys were no longer those the first one took.
    void keepValuesOfFirstRemoval(const std::set<CurveGui*>& keyedOtherwise);
    /// Notes the parameter of each curve whose keys are all gone, unless noted already or still held by a render.
    void noteValuesLeft();

    std::map<CurveGuiPtr, std::vector<KeyFrame>> _keys;
    /// The times of the keys removed from each curve: a redo after an undo removes the keys at those times as they
    /// are by then.
    std::map<CurveGuiPtr, std::vector<double>> _times;
    SavedCurves _saved;
    /// Per curve, the keys set elsewhere at the removed times, which an undo replaced and the redo puts back.
    std::map<CurveGuiPtr, std::vector<KeyFrame>> _displaced;
    /// Per shape whose undo took the place of a key set elsewhere: the shape before that undo, and as it left it.
    std::map<CurveGuiPtr, std::pair<RotoShapePoints, RotoShapePoints>> _shapesDisplaced;
    CurveWidget* _widget;
    bool _removedOnce = false;
    /// For each curve whose last key the first removal took: its parameter as that removal left it. The dimension
    /// then kept the value of the frame shown at the time, which a later redo gives it back at any frame.
    std::map<CurveGuiPtr, KnobIPtr> _unanimated;
    /// The keys of each parameter curve as the first removal found them.
    std::map<CurveGuiPtr, KeyFrameSet> _foundFirst;
};

/// Moves keys by (dt, dv). Steps of one drag merge.
class MoveKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(MoveKeysCommand)

public:
    struct KeyToMove {
        SelectedKeyPtr key;
        bool prevIsSelected = false;
        bool nextIsSelected = false;
    };
    using KeysToMoveMap = std::map<CurveGuiPtr, std::vector<KeyToMove>>;

    MoveKeysCommand(CurveWidget* widget, const KeysToMoveMap& keys, double dt, double dv, bool updateOnFirstRedo,
                    QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return 2; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    /// With `restore`, each key then lands exactly where it stood before the first step.
    void move(double dt, double dv, bool restore);
    /// Notes the curve of `entry` and its keys as they stand, where the move left them.
    void noteLanding(const KeysToMoveMap::value_type& entry);

    std::map<const SelectedKey*, KeyFrame> _originals;
    SavedCurves _saved;
    /// Per curve, the keys set elsewhere where the moved keys stood, which an undo replaced and the redo puts back.
    std::map<CurveGuiPtr, std::vector<KeyFrame>> _displaced;
    /// Per shape whose undo took the place of a key set elsewhere: the shape before that undo, and as it left it.
    std::map<CurveGuiPtr, std::pair<RotoShapePoints, RotoShapePoints>> _shapesDisplaced;
    /// Each moved key as the last step left it, which a redo that gives back the curve's landing gives back too.
    std::map<const SelectedKey*, KeyFrame> _landed;
    bool _firstRedoCalled = false;
    bool _updateOnFirstRedo;
    double _dt, _dv;
    KeysToMoveMap _keys;
    CurveWidget* _widget;
    unsigned int _gesture;
};

struct KeyInterpolationChange {
    KeyframeTypeEnum oldInterp;
    KeyframeTypeEnum newInterp;
    SelectedKeyPtr key;
    KeyInterpolationChange(KeyframeTypeEnum oldType, KeyframeTypeEnum newType, const SelectedKeyPtr& key)
        : oldInterp(oldType), newInterp(newType), key(key) {}
};

class SetKeysInterpolationCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(SetKeysInterpolationCommand)

public:
    SetKeysInterpolationCommand(CurveWidget* widget, const std::list<KeyInterpolationChange>& keys,
                                QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void setNewInterpolation(bool undo);

    std::list<KeyInterpolationChange> _keys;
    std::vector<KeyFrame> _originals;
    SavedCurves _saved;
    CurveWidget* _widget;
    bool _redoneOnce = false;
};

/// Writes a key's derivatives: from a dragged tangent handle, or from a typed slope. Steps on one key merge.
class MoveTangentCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(MoveTangentCommand)

public:
    enum SelectedTangentEnum { eSelectedTangentLeft = 0, eSelectedTangentRight };

    /// `dx`, `dy`: the key's time and value minus the handle's position.
    MoveTangentCommand(CurveWidget* widget, SelectedTangentEnum deriv, const SelectedKeyPtr& key, double dx, double dy,
                       bool updateOnFirstRedo, QUndoCommand* parent = nullptr);
    MoveTangentCommand(CurveWidget* widget, SelectedTangentEnum deriv, const SelectedKeyPtr& key, double derivative,
                       QUndoCommand* parent = nullptr);
    /// Puts back exactly the given interpolation and derivatives (the popup's restore).
    MoveTangentCommand(CurveWidget* widget, const SelectedKeyPtr& key, KeyframeTypeEnum interpolation, double left,
                       double right, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return 16; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void setNewDerivatives(bool undo);

    void saveState();

    CurveWidget* _widget;
    SelectedKeyPtr _key;
    KeyFrame _originalKey;
    SavedCurves _saved;
    SelectedTangentEnum _deriv = eSelectedTangentLeft;
    KeyframeTypeEnum _oldInterp, _newInterp;
    double _oldLeft, _oldRight, _newLeft, _newRight;
    bool _setBoth = false;
    bool _updateOnFirstRedo = true;
    bool _firstRedoCalled = false;
    unsigned int _gesture;
};

/// Scales keys about a centre. Steps of one drag merge; every matrix it holds is invertible.
class TransformKeysCommand : public QUndoCommand {
public:
    TransformKeysCommand(CurveWidget* widget, const KeySelection& keys, double centerX, double centerY,
                         double translateX, double translateY, double scaleX, double scaleY, bool updateOnFirstRedo,
                         QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return 17; }
    bool mergeWith(const QUndoCommand* other) override;
    /// Whether this is the step of the drag `gesture` and its curves stand exactly as they stood before the drag's
    /// first step: a box dragged back to where it started.
    bool changesNothingIn(unsigned int gesture) const;

private:
    /// With `restore`, the keys go back where they stood before the first step; with `toLanding`, a curve that the
    /// last undo put back exactly takes back the keys where the last run left them.
    void transformKeys(bool restore, bool toLanding = false);
    /// Notes the curve of `entry` and its keys as they stand, where the scale left them.
    void noteLanding(const KeySelection::value_type& entry);

    std::map<const SelectedKey*, KeyFrame> _originals;
    SavedCurves _saved;
    /// Per curve, the keys set elsewhere where the scaled keys stood, which an undo replaced and the redo puts back.
    std::map<CurveGuiPtr, std::vector<KeyFrame>> _displaced;
    bool _firstRedoCalled = false;
    bool _updateOnFirstRedo;
    /// The curves whose keys the last run moved.
    std::set<CurveGui*> _scaled;
    /// The curves whose keys the last undo could not take back: still where the scale left them.
    std::set<CurveGui*> _notScaledBack;
    KeySelection _keys;
    CurveWidget* _widget;
    unsigned int _gesture;
    /// Each curve's scale since the first step, and its inverse.
    struct Scale {
        Transform::Matrix3x3 forward, inverse;
    };
    std::map<CurveGui*, Scale> _scales;
    /// Each scaled key as the last run left it, which a redo that gives back the curve's landing gives back too.
    std::map<const SelectedKey*, KeyFrame> _landed;
};

}  // namespace Ombrix
