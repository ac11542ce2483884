#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <QVariant>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "gui/GuiFwd.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiRef.h"

namespace Ombrix {

/// Sets one dimension through its widget, for the value commands: the parameter as Knob<T>, the widget's current
/// view. With a keyframe record an animated dimension is keyed at the current time; a user edit that keys puts a
/// marker on the time line and tells the curve editors. Answers the set's result: 0 value set, 1 the key at the time
/// changed, 2 a key added, 3 nothing changed (also when the parameter is not a Knob<T>). T is int, double, bool or
/// std::string.
template <typename T>
int setValueThroughGui(KnobGui& gui, int dimension, const T& value, KeyFrame* key, bool refreshGui,
                       ValueChangedReasonEnum reason);
/// Sets a key at `time`; answers the same codes.
template <typename T>
int setValueAtTimeThroughGui(KnobGui& gui, int dimension, const T& value, double time, ViewSpec view, KeyFrame* key,
                             bool refreshGui, ValueChangedReasonEnum reason);

template <typename T>
class Knob;

/// What an edit of one dimension at `time` replaces, for its undo: the dimension's value, or the one under its
/// expression when it has one (undo sets that value back, and what the expression gives is no value of its own).
template <typename T>
T valueUnderExpression(const Knob<T>& knob, int dimension, double time);

/// Whether what the parameter stores for a dimension without keys or expression is what the panel shows: no set of
/// it waits for a render to end. False for a dimension with keys or an expression, whose stored value is not shown.
/// An edit redone after its undo takes what it replaces again only then.
template <typename T>
bool storesWhatItShows(const Knob<T>& knob, int dimension);

/// One user edit of a value, of one dimension or of all: redo sets the new values, undo the old ones and puts the
/// keys at the edited frame back as they were (a key the edit added goes, a key it changed comes back). Consecutive
/// edits of the same widget, dimension and frame merge into one undo step, unless one of them added a key, or one
/// changed a key where the other set a plain value.
template <typename T>
class KnobUndoCommand : public QUndoCommand {
public:
    /// One dimension. `refreshOnFirstRedo` false: the widget shows the value already.
    KnobUndoCommand(const KnobGuiPtr& knobGui, const T& oldValue, const T& newValue, int dimension,
                    bool refreshOnFirstRedo, QUndoCommand* parent = nullptr);
    /// All dimensions, one value for each.
    KnobUndoCommand(const KnobGuiPtr& knobGui, const std::list<T>& oldValues, const std::list<T>& newValues,
                    bool refreshOnFirstRedo, QUndoCommand* parent = nullptr);
    ~KnobUndoCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 3; }
    bool mergeWith(const QUndoCommand* other) override;

    int dimension() const { return _dimension; }
    /// Keeps the command a step of its own: it takes no later edit and merges into none.
    void refuseMerges() { _mergeable = false; }
    const std::list<T>& newValues() const { return _newValues; }

private:
    void setText(const KnobGui& gui);

    int _dimension;
    std::list<T> _oldValues;
    std::list<T> _newValues;
    KnobGuiRef _knobGui;
    std::vector<int> _setResults;
    std::vector<KeyFrame> _keysWritten;
    std::vector<KeyFrame> _keysBefore;
    std::vector<bool> _hadKeyBefore;
    std::vector<bool> _expressionAtFirstRedo;
    /// The values stored under the keys before the first redo.
    std::vector<T> _storedBefore;
    double _time = 0;  ///< The frame of the first redo.
    bool _mergeable = true;
    bool _refreshOnFirstRedo;
    bool _redoneOnce = false;
};

extern template class KnobUndoCommand<int>;
extern template class KnobUndoCommand<double>;
extern template class KnobUndoCommand<bool>;
extern template class KnobUndoCommand<std::string>;

/// The edits that a plug-in makes in one batch, across parameters of one node, as one undo step: each change is
/// pushed on its own and merges into the command at the top of the stack.
class MultipleKnobEditsUndoCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(MultipleKnobEditsUndoCommand)

public:
    struct KnobEditEntry {
        QVariant newValue;
        QVariant oldValue;
        /// The value stored under the dimension's keys before the change.
        QVariant storedBefore;
        int dimension = 0;
        double time = 0;
        bool setKeyFrame = false;
        int setResult = -1;
        bool hadKeyBefore = false;
        /// An expression drove the dimension at the change, which then keyed nothing.
        bool expressionAtFirstRedo = false;
        KeyFrame keyBefore;
        /// The parameter's widget now, should its row have been made again since the edit.
        KnobGuiRef widget;
    };
    using Edits = std::map<KnobGuiWPtr, std::list<KnobEditEntry>, std::owner_less<KnobGuiWPtr>>;

    MultipleKnobEditsUndoCommand(const KnobGuiPtr& knobGui, ValueChangedReasonEnum reason, bool createNewCommand,
                                 bool setKeyFrame, const QVariant& value, int dimension, double time);
    ~MultipleKnobEditsUndoCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 13; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    Edits _edits;
    bool _createNewCommand;
    bool _redoneOnce = false;
    ValueChangedReasonEnum _reason;
};

/// Gives a parameter, undoably, the values, the animation or a link of another one. Undo of a value or animation
/// paste brings back the whole state that the target had when the command was made; undo of a link paste removes
/// exactly the links that it made, and gives those dimensions back the values, curves and expressions they had.
class PasteUndoCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(PasteUndoCommand)

public:
    PasteUndoCommand(const KnobGuiPtr& knobGui, KnobClipBoardType type, int fromDimension, int targetDimension,
                     const KnobIPtr& fromKnob);
    ~PasteUndoCommand() override;

    void undo() override;
    void redo() override;

    /// False when the copy that undo needs could not be made: such a paste must be refused.
    bool canBeUndone() const;
    /// Applies the paste now, before the command is pushed (whose first redo then does nothing). For a link paste,
    /// false when no dimension could be linked (linked already, or the link would close a loop): nothing changed,
    /// and the command should be dropped.
    bool applyBeforePush();
    /// Whether a link from `target` may reach `master`: a parameter of the same project whose node is still in the
    /// graph. A copied parameter outlives its node's deletion and its project's closing, and a link to it would
    /// point at nothing, or at the next node that takes its name, once saved.
    static bool mayLink(const KnobI& target, const KnobI& master);

private:
    void copyFrom(const KnobIPtr& from, bool isRedo);
    /// The paste, or its undo, on the parameter itself.
    void pasteOnto(const KnobIPtr& target, const KnobIPtr& from, bool isRedo);
    /// Steps a value or animation paste from the state `from` to `to` key by key on a curve that has changed since
    /// it stood as `from`: false when none has.
    bool stepKeyByKey(const KnobIPtr& target, const KnobIPtr& from, const KnobIPtr& to);
    /// A link pasted onto a roto node's shape parameter, or its undo: the selected items' own parameters follow
    /// `from`, as they take a value typed for them, and the parameter that shows them is left alone.
    void linkItems(const KnobIPtr& from, bool isRedo);

    KnobGuiRef _knobGui;
    KnobClipBoardType _type;
    int _fromDimension;
    int _targetDimension;
    KnobIPtr _savedState;
    /// The target as the first paste left it: a redo gives it back, whatever the source or the frame is by then.
    KnobIPtr _pastedState;
    KnobIPtr _fromKnob;
    std::vector<int> _linkedDimensions;
    /// The items' own parameters that a link paste linked, with the dimensions it linked.
    std::vector<std::pair<KnobIWPtr, std::vector<int>>> _linkedItems;
    /// The frame of the first paste of a value, at which the items that the parameter stands for take it.
    double _pasteTime = 0;
    bool _skipNextRedo = false;
    /// Whether the link was made once: made again after its undo, it replaces what the target holds by then.
    bool _linkedOnce = false;
};

}  // namespace Ombrix
