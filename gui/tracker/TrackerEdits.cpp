// Edits in the track table reach the tracks, and the tracks' value changes reach the table; each side marks its own
// writes so that they do not come back.

#include "engine/animation/KeyFrame.h"
#include "engine/base/text/PlainText.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/filedialog/TableModel.h"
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
                const double value = item->data(Qt::DisplayRole).toDouble();
                if (knob->isAnimationEnabled() && knob->isAnimated(cell.dimension)) {
                    KeyFrame key;
                    knob->setValueAtTime(time, value, ViewSpec::all(), cell.dimension,
                                         eValueChangedReasonOmbrixGuiEdited, &key);
                } else {
                    knob->setValue(value, ViewSpec::all(), cell.dimension, eValueChangedReasonOmbrixGuiEdited,
                                   nullptr);
                }
                if (column != kColumnError) _imp->redrawViewers();
            } else if (column == kColumnLabel) {
                const std::string text = item->data(Qt::DisplayRole).toString().toStdString();
                track->setLabel(text);
                // The new name reaches the label's tip through the tracker's signal, as a script's rename does.
                track->setScriptName(text);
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
        selectOnly(getContext(), track);
        track->setEnabledFromGui(track->getCurrentTime(), checked);
        checkBox->setAnimation(int(track->getEnabledNessAnimationLevel()));
    }
    _imp->redrawViewers();
}

void TrackerPanel::onItemMotionModelChanged(int index) {
    auto* combo = qobject_cast<ComboBox*>(sender());
    const int row = _imp->rowOfCellWidget(kColumnMotionModel, combo);
    if (row < 0) return;
    if (const TrackMarkerPtr track = getRowMarker(row)) {
        selectOnly(getContext(), track);
        track->setMotionModelFromGui(index);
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
    if (combo && model) combo->setCurrentIndex_no_emit(model->getValue(0));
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
