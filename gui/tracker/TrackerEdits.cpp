// Edits in the track table reach the tracks, and the tracks' value changes reach the table; each side marks its own
// writes so that they do not come back.

#include "engine/animation/KeyFrame.h"
#include "engine/app/AppInstance.h"
#include "engine/base/text/PlainText.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/node/UndoCommand.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "gui/filedialog/TableModel.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/tracker/TrackerPanelPrivate.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SmallWidgets.h"

#include <QCoreApplication>

namespace Ombrix {

namespace {

constexpr auto kInternal = TrackerContext::eTrackSelectionReasonInternal;

void selectOnly(const TrackerContextPtr& context, const TrackMarkerPtr& track) {
    if (!context) return;
    context->beginEditSelection(kInternal);
    context->clearSelection(kInternal);
    context->addTrackToSelection(track, kInternal);
    context->endEditSelection(kInternal);
}

/// A track renamed in the table, as one undo step: undo gives it back its label and script name. Pushed once the
/// track bears the new ones: the first redo leaves it as it is.
class RenameTrackCommand : public UndoCommand {
public:
    RenameTrackCommand(const TrackMarkerPtr& track, std::string oldLabel, std::string oldName)
        : _track(track),
          _oldLabel(std::move(oldLabel)),
          _oldName(std::move(oldName)),
          _newLabel(track->getLabel()),
          _newName(track->getScriptName_mt_safe()) {
        setLabel(QCoreApplication::translate("TrackerPanel", "Rename Track").toStdString());
    }

    void redo() override {
        if (_firstRedoPending) {
            _firstRedoPending = false;
            return;
        }
        name(_newLabel, _newName, _oldLabel, _oldName);
    }
    void undo() override { name(_oldLabel, _oldName, _newLabel, _newName); }

private:
    /// Gives the track `label` and `scriptName`; a name set since the step left `leftLabel` or `leftName` (by a
    /// script, another rename) is another edit's and stays.
    void name(const std::string& label, const std::string& scriptName, const std::string& leftLabel,
              const std::string& leftName) const {
        const TrackMarkerPtr track = _track.lock();
        if (!track) return;
        if (track->getLabel() == leftLabel) track->setLabel(label);
        if (track->getScriptName_mt_safe() == leftName) track->setScriptName(scriptName);
        const TrackerContextPtr context = track->getContext();
        const NodePtr node = context ? context->getNode() : NodePtr();
        if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->redrawAllViewers();
    }

    std::weak_ptr<TrackMarker> _track;
    std::string _oldLabel, _oldName, _newLabel, _newName;
    bool _firstRedoPending = true;
};

/// A parameter of no holder holding a copy of `knob`'s values, keys and expressions.
KnobIPtr copyOfKnob(const KnobIPtr& knob) {
    if (!knob) return nullptr;
    const KnobIPtr copy =
        KnobFactory::createKnob(knob->typeName(), nullptr, knob->getName(), knob->getDimension(), false);
    if (copy) copy->clone(knob.get());
    return copy;
}

/// A track's enabled box or motion-model menu changed in the table, as one undo step: undo gives the parameter back
/// its values and keys as they were. Pushed once the change is made: the first redo leaves it as it is.
class TrackKnobEditCommand : public UndoCommand {
public:
    TrackKnobEditCommand(const TrackMarkerPtr& track, const KnobIPtr& knob, KnobIPtr before, const char* label)
        : _track(track), _knob(knob), _before(std::move(before)), _after(copyOfKnob(knob)) {
        setLabel(QCoreApplication::translate("TrackerPanel", label).toStdString());
    }

    void redo() override {
        if (_firstRedoPending) {
            _firstRedoPending = false;
            return;
        }
        restore(_after, _before);
    }
    void undo() override { restore(_before, _after); }

private:
    /// Gives the parameter `state`; keys set on it since the step left it as `left` (by a script, the curve editor)
    /// are another edit's and stay.
    void restore(const KnobIPtr& state, const KnobIPtr& left) const {
        const TrackMarkerPtr track = _track.lock();
        const KnobIPtr knob = _knob.lock();
        if (!track || !knob || !state) return;
        giveBackKeepingKeysSince(knob, state, left, -1);
        // What the track's enabled state feeds: the solved transform and the viewers.
        const TrackerContextPtr context = track->getContext();
        if (context && knob == track->getEnabledKnob()) context->solveTransformParamsIfAutomatic();
        const NodePtr node = context ? context->getNode() : NodePtr();
        if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->redrawAllViewers();
    }

    std::weak_ptr<TrackMarker> _track;
    KnobIWPtr _knob;
    KnobIPtr _before, _after;
    bool _firstRedoPending = true;
};

/// Pushes the change from `before` to what `knob` holds now, when there is one.
void pushKnobEdit(const TrackerContextPtr& context, const TrackMarkerPtr& track, const KnobIPtr& knob,
                  const KnobIPtr& before, const char* label) {
    if (!knob || !before) return;
    const KnobIPtr probe = copyOfKnob(before);
    if (!probe || !probe->cloneAndCheckIfChanged(knob.get())) return;
    pushTrackCommand(context, new TrackKnobEditCommand(track, knob, before, label));
}

}  // namespace

void TrackerPanel::onItemDataChanged(TableItem* item) {
    if (_imp->cellUpdatesBlocked != 0 || !item) return;
    const double time = _imp->currentFrame();
    for (const TrackDatas& row : _imp->rows) {
        for (int column = 0; column < int(row.cells.size()); ++column) {
            const CellData& cell = row.cells[column];
            if (cell.item != item) continue;
            const TrackMarkerPtr track = row.marker.lock();
            if (!track) return;
            if (column >= kColumnCenterX && column <= kColumnError) {
                const auto knob = std::dynamic_pointer_cast<KnobDouble>(cell.knob.lock());
                if (!knob) return;
                // A linked cell shows its link's value and takes no typing, as a linked field of the panel: the
                // value set would lie hidden under the link, with no undo step, until the link goes.
                if (knob->isSlave(cell.dimension)) {
                    ++_imp->cellUpdatesBlocked;
                    item->setData(Qt::DisplayRole, knob->getValue(cell.dimension, ViewSpec::current(), true));
                    --_imp->cellUpdatesBlocked;
                    return;
                }
                const double value = item->data(Qt::DisplayRole).toDouble();
                // A typed position is one undo step, as a drag of the track in the viewer is.
                TrackPlacement before(*track);
                if (knob->isAnimationEnabled() && knob->isAnimated(cell.dimension)) {
                    KeyFrame key;
                    knob->setValueAtTime(time, value, ViewSpec::all(), cell.dimension,
                                         eValueChangedReasonOmbrixGuiEdited, &key);
                } else {
                    knob->setValue(value, ViewSpec::all(), cell.dimension, eValueChangedReasonOmbrixGuiEdited, nullptr);
                }
                // The cell shows what the track holds now, which an expression may decide instead of the typing.
                ++_imp->cellUpdatesBlocked;
                item->setData(Qt::DisplayRole, knob->getValue(cell.dimension, ViewSpec::current(), true));
                --_imp->cellUpdatesBlocked;
                if (column != kColumnError) {
                    TrackPlacement after(*track);
                    if (after.differsFrom(before)) {
                        pushTrackCommand(getContext(),
                                         new DragTrackCommand(track, std::move(before), std::move(after)));
                    }
                    _imp->redrawViewers();
                }
            } else if (column == kColumnLabel) {
                const std::string text = item->data(Qt::DisplayRole).toString().toStdString();
                const std::string oldLabel = track->getLabel();
                const std::string oldName = track->getScriptName_mt_safe();
                track->setLabel(text);
                // The new name reaches the label's tip through the tracker's signal, as a script's rename does.
                track->setScriptName(text);
                if (track->getLabel() != oldLabel || track->getScriptName_mt_safe() != oldName) {
                    pushTrackCommand(getContext(), new RenameTrackCommand(track, oldLabel, oldName));
                }
                _imp->redrawViewers();
            }
            return;
        }
    }
}

void TrackerPanel::onItemEnabledCheckBoxChecked(bool checked) {
    auto* checkBox = qobject_cast<AnimatedCheckBox*>(sender());
    const int row = checkBox ? _imp->rowOfCellWidget(kColumnEnabled, checkBox->parentWidget()) : -1;
    if (const TrackMarkerPtr track = getRowMarker(row)) {
        const KnobIPtr enabled = track->getEnabledKnob();
        // Linked, the box shows its link's state and takes no click, as a linked button of the panel: the click would
        // go through the link to the other parameter, with no undo step.
        if (enabled && enabled->isSlave(0)) {
            checkBox->setChecked(track->isEnabled(track->getCurrentTime()));
            return;
        }
        selectOnly(getContext(), track);
        const KnobIPtr before = copyOfKnob(enabled);
        track->setEnabledFromGui(track->getCurrentTime(), checked);
        // The box shows what the track holds now, which an expression may decide instead of the click.
        checkBox->setChecked(track->isEnabled(track->getCurrentTime()));
        checkBox->setAnimation(int(track->getEnabledNessAnimationLevel()));
        pushKnobEdit(getContext(), track, enabled, before, QT_TRANSLATE_NOOP("TrackerPanel", "Track Enabled"));
    }
    _imp->redrawViewers();
}

void TrackerPanel::onItemMotionModelChanged(int index) {
    auto* combo = qobject_cast<ComboBox*>(sender());
    const int row = _imp->rowOfCellWidget(kColumnMotionModel, combo);
    if (row < 0) return;
    if (const TrackMarkerPtr track = getRowMarker(row)) {
        const KnobIPtr model = track->getMotionModelKnob();
        // Linked, the menu shows its link's model and takes no choice, as the enabled box.
        if (model && model->isSlave(0)) {
            if (const KnobChoicePtr shown = track->getMotionModelKnob()) showMotionModel(*combo, *shown);
            return;
        }
        selectOnly(getContext(), track);
        const KnobIPtr before = copyOfKnob(model);
        track->setMotionModelFromGui(index);
        if (const KnobChoicePtr shown = track->getMotionModelKnob()) showMotionModel(*combo, *shown);
        pushKnobEdit(getContext(), track, model, before, QT_TRANSLATE_NOOP("TrackerPanel", "Motion Model"));
    }
}

namespace {

/// Writes the parameter's values into the two cells of its dimensions.
void mirrorTwoDimensions(TrackerPanel* panel, TrackerPanelPrivate& imp, const TrackMarkerPtr& marker,
                         const KnobDoublePtr& knob, int dimension, int firstColumn) {
    if (!knob) return;
    ++imp.cellUpdatesBlocked;
    for (int d = 0; d < 2; ++d) {
        if (dimension != -1 && dimension != d) continue;
        if (TableItem* item = panel->getItemAt(marker, firstColumn + d)) {
            item->setData(Qt::DisplayRole, knob->getValue(d, ViewSpec::current(), true));
        }
    }
    --imp.cellUpdatesBlocked;
}

}  // namespace

void TrackerPanelPrivate::showValuesAt(double time) {
    ++cellUpdatesBlocked;
    for (const TrackDatas& row : rows) {
        for (int column = kColumnCenterX; column <= kColumnError; ++column) {
            const CellData& cell = row.cells[column];
            const auto knob = std::dynamic_pointer_cast<KnobDouble>(cell.knob.lock());
            if (cell.item && knob) cell.item->setData(Qt::DisplayRole, knob->getValueAtTime(time, cell.dimension));
        }
    }
    --cellUpdatesBlocked;
}

void TrackerPanel::onCenterKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason) {
    if (reason == eValueChangedReasonOmbrixGuiEdited || !marker) return;
    mirrorTwoDimensions(this, *_imp, marker, marker->getCenterKnob(), dimension, kColumnCenterX);
}

void TrackerPanel::onOffsetKnobValueChanged(const TrackMarkerPtr& marker, int dimension, int reason) {
    if (reason == eValueChangedReasonOmbrixGuiEdited || !marker) return;
    mirrorTwoDimensions(this, *_imp, marker, marker->getOffsetKnob(), dimension, kColumnOffsetX);
}

void TrackerPanel::onErrorKnobValueChanged(const TrackMarkerPtr& marker, int /*dimension*/, int reason) {
    if (reason == eValueChangedReasonOmbrixGuiEdited || !marker) return;
    TableItem* item = getItemAt(marker, kColumnError);
    const KnobDoublePtr error = marker->getErrorKnob();
    if (!item || !error) return;
    ++_imp->cellUpdatesBlocked;
    item->setData(Qt::DisplayRole, error->getValue(0, ViewSpec::current(), true));
    --_imp->cellUpdatesBlocked;
}

void TrackerPanel::onMotionModelKnobValueChanged(const TrackMarkerPtr& marker, int /*dimension*/, int reason) {
    if (reason == eValueChangedReasonOmbrixGuiEdited || !marker) return;
    const int row = getMarkerRow(marker);
    if (row < 0) return;
    auto* combo = qobject_cast<ComboBox*>(_imp->view->cellWidget(row, kColumnMotionModel));
    const KnobChoicePtr model = marker->getMotionModelKnob();
    if (combo && model) showMotionModel(*combo, *model);
}

void TrackerPanel::onEnabledChanged(const TrackMarkerPtr& marker, int reason) {
    if (reason == eValueChangedReasonOmbrixGuiEdited || !marker) return;
    const int row = getMarkerRow(marker);
    QWidget* container = row >= 0 ? _imp->view->cellWidget(row, kColumnEnabled) : nullptr;
    auto* checkBox = container ? container->findChild<AnimatedCheckBox*>() : nullptr;
    if (!checkBox) return;
    checkBox->setChecked(marker->isEnabled(marker->getCurrentTime()));
    checkBox->setAnimation(int(marker->getEnabledNessAnimationLevel()));
    if (reason != eValueChangedReasonTimeChanged) _imp->redrawViewers();
}

void TrackerPanel::onTrackScriptNameChanged(const TrackMarkerPtr& marker) {
    const int row = getMarkerRow(marker);
    if (row < 0) return;
    ++_imp->cellUpdatesBlocked;
    if (TableItem* label = getItemAt(row, kColumnLabel)) label->setToolTip(trackLabelToolTip(*marker));
    if (TableItem* model = getItemAt(row, kColumnMotionModel))
        model->setText(QString::fromStdString(marker->getScriptName_mt_safe()));
    --_imp->cellUpdatesBlocked;
}

void TrackerPanel::onTrackLabelChanged(const TrackMarkerPtr& marker) {
    TableItem* label = marker ? getItemAt(marker, kColumnLabel) : nullptr;
    if (!label) return;
    const QString text = QString::fromStdString(marker->getLabel());
    if (label->text() == text) return;
    ++_imp->cellUpdatesBlocked;
    label->setText(text);
    --_imp->cellUpdatesBlocked;
}

}  // namespace Ombrix
