#pragma once

// The undo commands of the dope sheet. Each runs its edit in redo(); commands that a drag repeats merge by id, so
// that a drag is one undo step. Main thread.
//
// A node's rows go when its panel is closed and come back as new rows when it is opened again, so the commands hold
// the parameters and nodes they edit themselves: their undo and redo still reach them. A parameter or node that is
// gone is skipped.

#include <QCoreApplication>
#include <QUndoCommand>
#include <array>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "engine/base/geometry/Transform.h"
#include "gui/dopesheet/DopeSheet.h"

namespace Ombrix {

class Curve;
/// The text that each key of a text parameter's curve designates, by the key's time.
using DSKeyTexts = std::map<double, std::string>;

/// Leaves out of `keys` and `nodes` what a move of `nodes` moves already, so that it moves once: what lies inside
/// a group of `nodes`, at any depth, the rows that a time offset of `nodes` holds, which lie upstream of it, and
/// what feeds a time offset inside a group of `nodes`, from inside the group or from outside it.
/// The keys left out that a moving group takes along go to `carried`.
void excludeMovedContents(std::list<DSKeyPtr>* keys, std::vector<DSNodePtr>* nodes,
                          std::list<DSKeyPtr>* carried = nullptr);

/// The curve of the parameter's dimension as the views show it: while its node renders, an edit lands there at
/// once, and in the parameter's own curve only once the render ends.
CurvePtr shownCurveOf(const KnobIPtr& knob, int dimension);

/// Whether a move may shift the clip of a reader, a time offset or a frame range: not one whose place a link or an
/// expression drives, or whose frame parameter is disabled. The move would change the parameter's own value alone,
/// which the clip does not show, and the clip would jump there once let go. Any other node has no clip to hold.
bool isMovableClip(const NodePtr& node);

/// Each press and each release of the mouse in the dope sheet begins a gesture. The steps that one drag pushes
/// merge into one undo step; the steps of two gestures never do, even over the same keys or the same clip.
void beginDopeSheetGesture();

/// At the end of a box-edge drag, or where its step is handed over before (an undo mid-drag, the view losing the
/// keyboard): the drag's scale, on top of `stack`, goes when it leaves every key as it found them, dragged back to
/// where it started. Each step of a scale rounds, and the steps can still add up to something: only once handed
/// over is it known to change nothing.
void dropScaleThatChangedNothing(QUndoStack* stack);

/// One dimension of a parameter that a command edits.
struct DSCurveTarget {
    KnobIWPtr knob;
    int dimension = 0;
};

/// What a step's run moved a clip's frame parameters by: its start (or offset), and the end of a frame range.
using DSClipMove = std::array<double, 2>;

/// What the move of a group shifted inside it: the nodes whose clip moved, and the keys of each curve, where the
/// last run left them.
struct DSGroupShift {
    struct Keys {
        KnobIWPtr knob;
        int dimension = 0;
        std::vector<double> times;
        /// Whether each key stands where a redo puts it.
        std::vector<bool> redone;
        /// Where an undo and a redo put each key, exactly: an offset and its opposite can leave a key between frames
        /// a bit off. For what a run moved, the times the keys went to.
        std::vector<double> origins, landings;
    };
    bool recorded = false;
    std::vector<NodeWPtr> clips;
    /// What the last run moved each of `clips` by.
    std::vector<DSClipMove> clipMoves;
    std::vector<Keys> keys;
};

/// Moves keys and the clips of readers, time offsets, frame ranges and groups by a number of frames.
class DSMoveKeysAndNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSMoveKeysAndNodesCommand)

public:
    DSMoveKeysAndNodesCommand(const std::list<DSKeyPtr>& keys, const std::vector<DSNodePtr>& nodes, double dt,
                              DopeSheetEditor* editor, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return 18; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void moveSelection(double dt);
    /// Whether every key and clip stands where it stood before the first step.
    bool isBackAtItsStart() const;
    /// Gives every key the very time it had before the first step.
    void putKeysBackAtTheirStart();

    /// The keys of one curve. The parameter is held by itself: a row goes when its node leaves the dope sheet (the
    /// node's removal undone and redone), and the keys must still move.
    struct CurveKeys {
        KnobIWPtr knob;
        int dimension;
        std::vector<DSKeyPtr> keys;
        /// Whether each key stands where a redo puts it.
        std::vector<bool> redone;
        /// Where an undo and a redo put each key, exactly: moved back by the opposite offset, a key between frames
        /// can come back a bit off the time it had.
        std::vector<double> origins, landings;
    };

    std::list<DSKeyPtr> _keys;
    std::vector<CurveKeys> _curves;
    /// Selected keys inside a moving group: the group moves them, and their copies follow.
    std::vector<CurveKeys> _carried;
    std::vector<DSNodePtr> _nodes;
    /// For each of `_nodes` that is a group, what its move shifted inside it.
    std::vector<DSGroupShift> _groupShifts;
    /// For each of `_nodes` that is a clip, what the last run moved it by; none until the first run.
    std::vector<DSClipMove> _clipMoves;
    bool _clipsMoved = false;
    std::list<NodeWPtr> _affectedNodes;
    double _dt;
    DopeSheetEditor* _editor;
    int _gesture;
};

/// Applies a matrix to keys (the view's box-edge scale). Undo and redo restore whole curves and the keys' copies.
class DSTransformKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSTransformKeysCommand)

public:
    DSTransformKeysCommand(const std::list<DSKeyPtr>& keys, const Transform::Matrix3x3& matrix,
                           DopeSheetEditor* editor, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return 21; }
    bool mergeWith(const QUndoCommand* other) override;
    /// Whether it is a step of the gesture under way that leaves every key of its rows as it found them.
    bool changesNothingInThisGesture() const;

private:
    struct Entry {
        std::list<DSKeyPtr> keys;
        KnobIWPtr knob;
        int dimension = 0;
        std::shared_ptr<Curve> before;
        std::shared_ptr<Curve> after;
        /// For a text parameter, the text of each key of `before` and of `after`.
        std::shared_ptr<const DSKeyTexts> textsBefore;
        std::shared_ptr<const DSKeyTexts> textsAfter;
        std::vector<KeyFrame> keysBefore;
        std::vector<KeyFrame> keysAfter;
        /// The curve takes whole frames only: its keys land on the frame nearest where the scale puts them.
        bool wholeFrames = false;
        /// The scale that the row's keys took since the first step: the steps that were refused are not in it.
        Transform::Matrix3x3 scaled;
        /// The last step scaled the row.
        bool stepTaken = false;
    };
    using Entries = std::map<DSKnobWPtr, Entry, std::owner_less<DSKnobWPtr>>;

    void apply(bool undo);
    /// Scales the keys of `entry` by `matrix`; false when they stay, as when two would share a time.
    static bool scale(Entry& entry, const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* frames);
    /// Scales the keys of whole frames that `steps` took again from where the first step found them, by the scale
    /// of all the steps.
    void rescaleWholeFrameRows(const std::vector<Entry*>& steps);
    std::vector<KnobHolder*> holders() const;

    bool _redoneOnce = false;
    Transform::Matrix3x3 _matrix;
    Entries _entries;
    DopeSheetEditor* _editor;
    int _gesture;
};

/// Sets a reader's first frame (a trim of its clip's left end) or its last frame (its right end). The trims of one
/// drag, on the same end of the same reader, merge into one step.
class DSTrimReaderCommand : public QUndoCommand {
public:
    enum class End { First, Last };

    DSTrimReaderCommand(const DSNodePtr& reader, End end, double oldTime, double newTime,
                        QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return _end == End::First ? 19 : 20; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    NodeWPtr _reader;
    End _end;
    double _oldTime;
    double _newTime;
    int _gesture;
    bool _redoneOnce = false;
};

/// Shows another part of a trimmed reader's media in the same clip: first and last frame go back by the delta and
/// the time offset forward.
class DSSlipReaderCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSSlipReaderCommand)

public:
    DSSlipReaderCommand(const DSNodePtr& reader, double dt, DopeSheetEditor* editor, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return 23; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void slipReader(double dt);

    NodeWPtr _reader;
    double _dt;
    /// What the last run moved the first frame, the last frame and the time offset by; none until the first run.
    std::array<double, 3> _slipped{};
    bool _slippedOnce = false;
    DopeSheetEditor* _editor;
    int _gesture;
};

class DSRemoveKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSRemoveKeysCommand)

public:
    DSRemoveKeysCommand(const std::vector<DopeSheetKey>& keys, DopeSheetEditor* editor, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void addOrRemoveKeyframe(bool add);

    std::vector<DopeSheetKey> _keys;
    /// The curve of each key, in the same order.
    std::vector<DSCurveTarget> _targets;
    /// The text of each key of an animated text parameter, which goes with the key and comes back with it.
    std::vector<std::optional<std::string>> _texts;
    /// Whether the last undo gave each key back: not where a key had been set meanwhile from elsewhere.
    std::vector<bool> _ours;
    /// Whether the last redo took each key: a key taken away meanwhile from elsewhere is not, and no undo gives it
    /// back.
    std::vector<bool> _taken;
    DopeSheetEditor* _editor;
    /// The parameters as the last redo left them: a dimension that lost its last key took the value of the frame
    /// shown then, and keeps that one on a later redo that takes the same keys, whatever the frame shown.
    std::vector<std::pair<KnobIWPtr, KnobIPtr>> _removed;
    /// Each key as the last redo took it, with its text on a text parameter; none where it took none.
    std::vector<std::optional<std::pair<KeyFrame, std::optional<std::string>>>> _lastTaken;
    bool _redoneOnce = false;
};

struct DSKeyInterpolationChange {
    DSKeyInterpolationChange(KeyframeTypeEnum oldType, KeyframeTypeEnum newType, const DSKeyPtr& key)
        : oldInterp(oldType), newInterp(newType), key(key) {}

    KeyframeTypeEnum oldInterp;
    KeyframeTypeEnum newInterp;
    DSKeyPtr key;
};

class DSSetSelectedKeysInterpolationCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSSetSelectedKeysInterpolationCommand)

public:
    DSSetSelectedKeysInterpolationCommand(const std::list<DSKeyInterpolationChange>& changes, DopeSheetEditor* editor,
                                          QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void setInterpolation(bool undo);

    /// A touched curve as the last redo found it: a new type recomputes the tangents, so undo gives back the
    /// whole curve rather than the old type alone.
    struct CurveBefore {
        KnobIWPtr knob;
        int dimension;
        std::shared_ptr<Curve> curve;
        /// The curve as the last redo left it.
        std::shared_ptr<Curve> after;
        /// For a text parameter, the text of each key of `curve` and of `after`.
        std::shared_ptr<const DSKeyTexts> texts;
        std::shared_ptr<const DSKeyTexts> textsAfter;
    };

    std::list<DSKeyInterpolationChange> _changes;
    /// The curve of each change's key, in the same order.
    std::vector<DSCurveTarget> _targets;
    DopeSheetEditor* _editor;
    bool _redoneOnce = false;
    std::vector<CurveBefore> _curvesBefore;
    std::vector<KeyFrame> _keysBefore;
};

/// Pastes keys onto parameter rows, at their own times or relative to the current frame. Undo gives every target
/// dimension back its curve and its value as the last paste found them, keys that the paste overwrote
/// included.
class DSPasteKeysCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DSPasteKeysCommand)

public:
    /// Every key onto every target row; a root row takes each key on each of its dimensions, or on its own
    /// dimension when the keys come from several. A key of an animated text parameter designates the text given
    /// for it in `texts`, or without those the text it designates in its parameter now.
    DSPasteKeysCommand(const std::vector<DopeSheetKey>& keys, const std::list<DSKnobPtr>& dstKnobs,
                       bool pasteRelativeToRefTime, DopeSheetEditor* editor, QUndoCommand* parent = nullptr,
                       const std::vector<std::optional<std::string>>* texts = nullptr);
    /// Each key onto its own row, at its own time.
    DSPasteKeysCommand(const std::vector<DopeSheetKey>& keysOnTheirRows, DopeSheetEditor* editor,
                       QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

    /// Nothing to paste: every target dimension follows another parameter's.
    bool isEmpty() const { return _placements.empty(); }

    /// Gives the key the parameter's value (of dimension `dimension`) at `time`.
    static void setKeyValueFromKnob(const KnobIPtr& knob, double time, KeyFrame* key, int dimension = 0);

private:
    struct Placement {
        DSCurveTarget target;
        KeyFrame key;
        /// The text that a key copied from an animated text parameter designates there.
        std::optional<std::string> text;
    };
    struct SavedDimension;

    /// The key on the row's dimensions; of a parameter of several, on `ownDimension` alone when that is given.
    void addPlacement(const DSKnobPtr& row, const KeyFrame& key, const std::optional<std::string>& text,
                      int ownDimension = -1);
    void addOrRemoveKeyframe(bool add);

    std::vector<Placement> _placements;
    std::vector<std::shared_ptr<SavedDimension>> _saved;
    bool _savedOnce = false;
    DopeSheetEditor* _editor;
};

}  // namespace Ombrix
