#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "engine/base/Enums.h"
#include "engine/knobs/core/KnobGuiI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "gui/GuiFwd.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QUndoCommand;
class QWidget;

namespace Ombrix {

class CustomParamInteract;
class KnobGuiContainerI;
class KnobGuiPrivate;

/// What the parameter clipboard holds: values, animation curves, or a link to the copied parameter.
enum KnobClipBoardType {
    eKnobClipBoardTypeValue,
    eKnobClipBoardTypeAnimation,
    eKnobClipBoardTypeLink,
};

/// The widgets of one parameter in a container (a node's panel, the preferences, a viewer's tool bar): its label,
/// its editors for each dimension, its right-click menu, and the plug-in's own interact where one replaces the
/// editors. It mirrors what the parameter reports through its signal handler and turns each user edit into an undo
/// command. Each parameter type derives its own widget and creates its editors in createWidget().
///
/// The container owns the widget by a shared pointer, which must exist before initialize() and createGUI(): both
/// hand out shared_from_this(). A dimension -1 means all dimensions. Main thread only.
class KnobGui : public QObject, public KnobGuiI, public std::enable_shared_from_this<KnobGui> {
    Q_OBJECT

public:
    enum KnobWarningEnum {
        eKnobWarningBadExpression,       ///< some expression of the parameter is invalid
        eKnobWarningMissingChoiceEntry,  ///< a menu's active option has left its menu
        eKnobWarningDamagedValue,        ///< the stored value cannot be read whole (a damaged table, say)
    };

    /// `knob` is for the subclasses, which keep their typed parameter themselves.
    KnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGui() override;

    // Building and removing the row

    /// Registers the widget with its parameter (outside a viewer's tool bar), connects the parameter's signals and
    /// copies its curves. Once, before createGUI(). Throws std::bad_weak_ptr when no shared pointer owns the widget.
    void initialize();
    /// Builds the widget's part of the row in `layout` (inside `fieldContainer`) with the label and the warning
    /// indicator that the container made (either may be null). A widget that continues a row (`isOnNewLine` false)
    /// places its label itself, after a spacing of `lastKnobSpacing` pixels (0: the container's default).
    /// The label is the container's KnobClickableLabel: its text, tooltip, "readOnly" and "altered" properties
    /// follow the parameter.
    void createGUI(QWidget* fieldContainer, QWidget* labelContainer, QLabel* label, QLabel* warningIndicator,
                   QHBoxLayout* layout, bool isOnNewLine, int lastKnobSpacing,
                   const std::vector<KnobIPtr>& knobsOnSameLine);
    /// Adds a parameter placed after this one on its row, once that parameter has its widget: hiding this
    /// parameter then keeps the row for it.
    void addKnobOnSameLine(const KnobIPtr& knob);
    /// Leaves the row: the neighbours on the same row forget this parameter, and the widgets that are this
    /// parameter's alone are deleted later.
    void removeGui();
    /// The container is going away: the widget stops following the parameter.
    void setGuiRemoved();
    /// Whether the widget left its row or its container (`removeGui`, `setGuiRemoved`): what a dialog that it
    /// opened answers afterwards is for nobody.
    bool isGuiRemoved() const;

    KnobGuiContainerI* getContainer() const;
    /// The main window; null when the container has none.
    Gui* getGui() const;
    /// The parameter; null once it is gone.
    virtual KnobIPtr getKnob() const = 0;
    bool hasWidgetBeenCreated() const;
    int getKnobsCountOnSameLine() const;
    QWidget* getFieldContainer() const;
    /// The row of the container's grid that holds this parameter; -1 when the row is not in a grid.
    int getActualIndexInLayout() const;
    /// Whether the widget lives in a viewer's tool bar.
    bool isViewerUIKnob() const;
    CustomParamInteract* getCustomInteract() const;

    // Layout choices of each type

    virtual bool shouldAddStretch() const { return true; }
    virtual bool shouldCreateLabel() const { return true; }
    virtual bool isLabelOnSameColumn() const { return false; }
    virtual bool isLabelBold() const { return false; }
    /// The label's text; the parameter's label by default.
    virtual std::string getDescriptionLabel() const;

    // Undo

    /// The one way in which widgets apply an edit. When the parameter can be undone and evaluates on change, the
    /// container's undo stack takes the command and runs it; otherwise the command runs once and is deleted.
    /// Takes ownership.
    void pushUndoCommand(QUndoCommand* command);

    // Right-click menu

    /// Gives `widget` the parameter's right-click menu for `dimension`: its object name becomes "dim-" and the
    /// dimension, and its context-menu requests open the menu.
    void enableRightClickMenu(QWidget* widget, int dimension);
    /// Fills `menu` with the common entries for the clicked dimension (0 also stands for folded dimensions).
    void createAnimationMenu(QMenu* menu, int dimension);
    /// Adds the interpolation submenu for a dimension or for all, greyed out unless `isEnabled`.
    QMenu* createInterpolationMenu(QMenu* menu, int dimension, bool isEnabled);

    // State

    /// Hidden by its own flag, or through a secret or folded parent group. In a viewer's tool bar only the
    /// tool bar's flags count.
    bool isSecretRecursive() const;
    /// Whether hide() ran last, not show(): the editors of the row stay hidden, whatever state they come to show.
    bool isRowHidden() const;
    /// Whether the parameter is kept out of the curve editor: it, or a group it is in, is secret. A folded group
    /// hides its rows in the panel only.
    bool isOutOfCurveEditor() const;
    /// The custom interact's refresh, or updateGUI(dimension).
    void updateGuiInternal(int dimension);
    /// Makes one dimension's editor read-only or editable; the label is read-only when no dimension is enabled.
    void setReadOnly_(bool readOnly, int dimension);

    // Tooltips and warnings

    /// The rich tooltip of the label and the editors: script name, expressions, help.
    QString toolTip() const;
    QString getScriptNameHtml() const;
    bool hasToolTip() const { return true; }
    /// Stores the warning text of one kind; an empty text clears it. The indicator shows while some text is set.
    void setWarningValue(KnobWarningEnum warning, const QString& value);
    /// The warning text of one kind; empty when none.
    QString getWarningValue(KnobWarningEnum warning) const;
    /// The container gives no warning indicator: the widget puts one before its label at the first warning.
    void makeWarningIndicatorOnDemand();
    void refreshKnobWarningIndicatorVisibility();

    // Keyframes, called by undo commands and editors. Each keeps the time line's markers right.

    void setKeyframe(double time, int dimension, ViewSpec view);
    void setKeyframe(double time, const KeyFrame& key, int dimension, ViewSpec view);
    void removeKeyFrame(double time, int dimension, ViewSpec view);
    void setKeyframes(const std::vector<KeyFrame>& keys, int dimension, ViewSpec view);
    /// With `copyCurveValueFirst` the dimension first takes the value that its curve gives at the current time, which
    /// it keeps once its last key has gone; without, it keeps the value it holds under its keys.
    void removeKeyframes(const std::vector<KeyFrame>& keys, int dimension, ViewSpec view,
                         bool copyCurveValueFirst = true);
    /// Until the matching endKeyEdits(), the keys set or removed through this widget change the parameter alone:
    /// the signal to the editors, the markers and the shown value follow once for each dimension edited, at the
    /// end, instead of after each key.
    void beginKeyEdits();
    void endKeyEdits();
    /// Brings the time line's markers of this widget in line with the parameter's keys: one marker per key, at the
    /// key's frame (keyframeMarkerFrame), while the parameter is shown, its node's panel is open and it is declared
    /// by its plug-in or by the user; none otherwise. Every marker of a parameter's keys is put and taken here.
    void refreshKeyframeMarkers() override;
    /// For the value commands after a set that added a key: the markers follow the keys (refreshKeyframeMarkers).
    void setKeyframeMarkerOnTimeline(double time);

    // Clipboard, links and aliases

    void copyToClipBoard(KnobClipBoardType type, int dimension) const;
    void pasteClipBoard(int dimension);
    /// Makes a copy of the parameter on `effect` that drives this one through an alias or expressions; null when
    /// none was made (the user declined, or the creation failed and was reported).
    KnobIPtr createDuplicateOnNode(EffectInstance* effect, bool makeAlias, const KnobPagePtr& page,
                                   const KnobGroupPtr& group, int indexInParent);

    // KnobGuiI: the plug-in's parameter interact and the engine's requests

    void swapOpenGLBuffers() override;
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;
    /// Registers the widget with its parameter. Throws std::bad_weak_ptr without an owning shared pointer.
    void setKnobGuiPointer();
    bool isGuiFrozenForPlayback() const override;
    void copyAnimationToClipboard(int dimension) const override;
    void copyValuesToClipboard(int dimension) const override;
    void copyLinkToClipboard(int dimension) const override;
    CurvePtr getCurve(ViewSpec view, int dimension) const override;
    /// False while a multi-dimension editor shows its dimensions folded into one.
    bool getAllDimensionsVisible() const override { return true; }

    // What each type does

    /// Refreshes the editors of one dimension from the parameter's value.
    virtual void updateGUI(int dimension) = 0;
    /// Adds the type's own entries after the common ones.
    virtual void addRightClickMenuEntries(QMenu* /*menu*/) {}
    /// Shows whether the value differs from the default.
    virtual void reflectModificationsState() {}

Q_SIGNALS:
    void refreshCurveEditor();
    void refreshDopeSheet();
    /// A dimension has an expression after a change.
    void expressionChanged();
    void keyFrameSet();
    void keyFrameRemoved();
    void keyInterpolationChanged();
    /// The row's label was clicked; the bool is the label's own toggled state.
    void labelClicked(bool state);

public Q_SLOTS:
    void onRedrawGuiCurve(int reason, ViewSpec view, int dimension);
    void onDimensionNameChanged(int dimension);
    /// Refreshes the editors for any reason but a user edit, once they exist.
    void onInternalValueChanged(ViewSpec view, int dimension, int reason);

    void onInternalKeySet(double time, ViewSpec view, int dimension, int reason, bool added);
    void onInternalKeyRemoved(double time, ViewSpec view, int dimension, int reason);
    void onMultipleKeySet(std::list<double> keys, ViewSpec view, int dimension, int reason);
    void onMultipleKeyRemoved(std::list<double> keys, ViewSpec view, int dimension, int reason);
    void onKeyFrameMoved(ViewSpec view, int dimension, double oldTime, double newTime);
    void onInternalAnimationRemoved();
    void onAnimationLevelChanged(ViewSpec view, int dimension);

    void setSecret();
    void onViewerContextSecretChanged();
    void onRightClickClicked(const QPoint& pos);
    void showRightClickMenuForDimension(const QPoint& pos, int dimension);
    void setEnabledSlot();
    void hide();
    /// The index is not used.
    void show(int index = -1);

    void onSetKeyActionTriggered();
    void onRemoveKeyActionTriggered();
    void onShowInCurveEditorActionTriggered();
    void onRemoveAnimationActionTriggered();
    void onConstantInterpActionTriggered();
    void onLinearInterpActionTriggered();
    void onSmoothInterpActionTriggered();
    void onCatmullromInterpActionTriggered();
    void onCubicInterpActionTriggered();
    void onHorizontalInterpActionTriggered();

    void onCopyValuesActionTriggered();
    void onCopyAnimationActionTriggered();
    void onCopyLinksActionTriggered();
    void onPasteActionTriggered();
    void onLinkToActionTriggered();
    void linkTo(int dimension);
    void onUnlinkActionTriggered();
    void onRemoveAliasLinkActionTriggered();
    void onCreateAliasOnGroupActionTriggered();

    void onResetDefaultValuesActionTriggered();
    void resetDefault(int dimension);
    void onSetExprActionTriggered();
    void onClearExprActionTriggered();
    void onEditExprDialogFinished();

    void onKnobSlavedChanged(int dimension, bool slaved);
    void onSetValueUsingUndoStack(QVariant v, ViewSpec view, int dimension);
    void onSetDirty(bool dirty);
    void onAppendParamEditChanged(int reason, QVariant v, ViewSpec view, int dimension, double time,
                                  bool createNewCommand, bool setKeyFrame);
    void onFrozenChanged(bool frozen);
    void onExprChanged(int dimension);
    void onHelpChanged();
    void onHasModificationsChanged();
    void onLabelChanged();

protected:
    /// Deletes the type's own widgets.
    virtual void removeSpecificGui() = 0;
    virtual void _hide() = 0;
    virtual void _show() = 0;
    /// Enables the editors from the parameter's per-dimension enabled state.
    virtual void setEnabled() = 0;
    virtual void setReadOnly(bool readOnly, int dimension) = 0;
    virtual void setDirty(bool dirty) = 0;
    virtual void onLabelChangedInternal() {}
    virtual void refreshDimensionName(int /*dimension*/) {}
    /// Creates the editors and adds them to the row.
    virtual void createWidget(QHBoxLayout* layout) = 0;
    /// 0 not animated, 1 interpolated, 2 on a keyframe.
    virtual void reflectAnimationLevel(int /*dimension*/, AnimationLevelEnum /*level*/) {}
    virtual void reflectExpressionState(int /*dimension*/, bool /*hasExpression*/) {}
    /// Puts toolTip() on the editors.
    virtual void updateToolTip() {}

    /// The one menu that every right-click on this widget fills, made on first use; null once its container took it.
    QMenu* rightClickMenu() const;

    /// Enables or disables one of the editors. A widget disabled while it, or a widget inside it, holds the
    /// keyboard focus would hand the focus to the next widget of the window's focus chain, which can be any field of
    /// any pane, and the keys typed next would land there; the focus goes to the nearest enclosing widget that
    /// takes it instead (a panel), or nowhere.
    static void setEditorEnabled(QWidget* editor, bool enabled);

private:
    void setInterpolationForDimensions(QAction* action, KeyframeTypeEnum type);
    /// The undoable paste, once every check passed.
    void pushPasteCommand(KnobClipBoardType type, int sourceDimension, int targetDimension, const KnobIPtr& source);
    void pushSetExpressionCommand(bool hasRetVariable, int dimension, const std::string& expression);
    void pushRestoreDefaultsCommand(int dimension);
    /// refreshKeyframeMarkers() once the events that are being delivered have been.
    void scheduleKeyframeMarkersRefresh();
    /// After keys of `dimension` were set (`set`) or removed through this widget: the signal to the editors, the
    /// markers and the shown value follow, here and in the parameter's panel widget when this is a viewer tool bar's.
    void keysEdited(int dimension, bool set);
    /// The parameter's panel widget when this is a viewer tool bar's: the one that puts the markers and whose curves
    /// the editors show. Null otherwise.
    KnobGuiPtr panelWidgetOfToolBarRow() const;
    /// The dimension carried by the action that sent the running slot; `ok` false when no action sent it.
    int senderActionDimension(bool* ok) const;

    std::unique_ptr<KnobGuiPrivate> _imp;
};

/// The time line's frame for a keyframe at `time`: truncated toward zero. A key past the frame numbers, as a script
/// may set, is marked at the first or the last of them.
int keyframeMarkerFrame(double time);

/// The process-wide parameter clipboard, which the GUI application manager keeps. It holds a reference to the
/// copied parameter, read when pasting.
void setKnobClipBoard(KnobClipBoardType type, const KnobIPtr& knob, int dimension);
void getKnobClipBoard(KnobClipBoardType* type, KnobIPtr* knob, int* dimension);

}  // namespace Ombrix
