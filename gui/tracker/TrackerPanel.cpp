/*
 * Builds the track panel of a tracker node and takes it down again. The constructor first connects
 * the panel to the settings panel, the time line and the tracker context, then creates the
 * keyframe bar, the table and the track buttons, and last fills the table from the tracks and the
 * selection the context already holds. Widget pointers and track state are kept in a private
 * object that reaches the node and its context through weak handles, so the accessors give null or
 * a default once those are gone. On destruction the marks on the time line are withdrawn before
 * that state is dropped.
 */
#include "gui/tracker/TrackerPanel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QUndoCommand>

#include "engine/app/AppInstance.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/filedialog/TableModel.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/resources/Icons.h"
#include "gui/tracker/TrackerPanelPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

// The context name has to stay equal to the one in the QT_TRANSLATE_NOOP marks of the button
// tables below, or their texts are not found and show untranslated.
QString translated(const char* text) {
    return QCoreApplication::translate("TrackerPanel", text);
}

// Translation comes first, because the lookup key is the plain literal and not its converted form.
QString tipOf(const char* text) {
    return convertFromPlainText(translated(text), eWhiteSpaceNormal);
}

}  // namespace

// Runs in the panel's initializer list, before any widget exists, so it stores handles and touches
// nothing of the panel. The context stays empty without an item or a node, and the panel then
// comes up with an empty table.
TrackerPanelPrivate::TrackerPanelPrivate(TrackerPanel* panel, const NodeGuiPtr& gui)
    : trackerPanel(panel), nodeGui(gui) {
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    if (node) context = node->getTrackerContext();
}

TrackerPanelPrivate::~TrackerPanelPrivate() {
    trackKeys.clear();
    itemEditorFactory.reset();
    rows.clear();
}

TrackerPanel::TrackerPanel(const NodeGuiPtr& nodeGui, NodeSettingsPanel* parent)
    : QWidget(parent), _imp(std::make_unique<TrackerPanelPrivate>(this, nodeGui)) {
    // The signal reports later changes only, so the present state is read once here. Without a
    // parent there is nothing to follow.
    if (parent) {
        connect(parent, &DockablePanel::closeChanged, this, &TrackerPanel::onSettingsPanelClosed);
        _imp->panelOpen = !parent->isClosed();
    }
    const TrackerContextPtr context = getContext();
    const NodePtr node = nodeGui ? nodeGui->getNode() : NodePtr();
    // The connection takes a raw pointer and does not keep the time line alive; Qt drops it when
    // either end is destroyed.
    if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) {
        connect(app->getTimeLine().get(), &TimeLine::frameChanged, this, &TrackerPanel::onTimeChanged);
    }
    if (context) {
        // From here on a change in the context calls slots that use the widgets created further
        // down. Nothing in the rest of the constructor may therefore change the context before
        // those widgets exist.
        TrackerContext* c = context.get();
        connect(c, &TrackerContext::selectionChanged, this, &TrackerPanel::onContextSelectionChanged);
        connect(c, &TrackerContext::selectionAboutToChange, this, &TrackerPanel::onContextSelectionAboutToChange);
        connect(c, &TrackerContext::trackInserted, this, &TrackerPanel::onTrackInserted);
        connect(c, &TrackerContext::trackRemoved, this, &TrackerPanel::onTrackRemoved);
        connect(c, &TrackerContext::trackScriptNameChanged, this, &TrackerPanel::onTrackScriptNameChanged);
        connect(c, &TrackerContext::trackLabelChanged, this, &TrackerPanel::onTrackLabelChanged);
        connect(c, &TrackerContext::trackCloned, this, &TrackerPanel::onTrackCloned);
        connect(c, &TrackerContext::trackAboutToClone, this, &TrackerPanel::onTrackAboutToClone);
        connect(c, &TrackerContext::keyframeSetOnTrack, this, &TrackerPanel::onTrackKeyframeSet);
        connect(c, &TrackerContext::keyframeRemovedOnTrack, this, &TrackerPanel::onTrackKeyframeRemoved);
        connect(c, &TrackerContext::allKeyframesRemovedOnTrack, this, &TrackerPanel::onTrackAllKeyframesRemoved);
        // The signals for a track's centre refresh the marks on the time line but not the keyframe
        // bar, which counts pattern keys alone.
        connect(c, &TrackerContext::keyframeSetOnTrackCenter, this, &TrackerPanel::onKeyframeSetOnTrackCenter);
        connect(c, &TrackerContext::keyframeRemovedOnTrackCenter, this,
                &TrackerPanel::onKeyframeRemovedOnTrackCenter);
        connect(c, &TrackerContext::allKeyframesRemovedOnTrackCenter, this,
                &TrackerPanel::onAllKeyframesRemovedOnTrackCenter);
        connect(c, &TrackerContext::multipleKeyframesSetOnTrackCenter, this,
                &TrackerPanel::onMultipleKeyframesSetOnTrackCenter);
        connect(c, &TrackerContext::multipleKeyframesRemovedOnTrackCenter, this,
                &TrackerPanel::onMultipleKeysRemovedOnTrackCenter);
        connect(c, &TrackerContext::enabledChanged, this, &TrackerPanel::onEnabledChanged);
        connect(c, &TrackerContext::centerKnobValueChanged, this, &TrackerPanel::onCenterKnobValueChanged);
        connect(c, &TrackerContext::offsetKnobValueChanged, this, &TrackerPanel::onOffsetKnobValueChanged);
        connect(c, &TrackerContext::errorKnobValueChanged, this, &TrackerPanel::onErrorKnobValueChanged);
        connect(c, &TrackerContext::motionModelKnobValueChanged, this, &TrackerPanel::onMotionModelKnobValueChanged);
    }

    const QSize mediumButton(scaledX(22), scaledY(22));
    const QSize mediumIcon(scaledX(18), scaledY(18));
    const QSize smallIcon(scaledX(11), scaledY(11));
    const int pictureSize = scaledY(18);

    _imp->mainLayout = new QVBoxLayout(this);

    // The keyframe bar.
    auto* keyframeBar = new QWidget(this);
    auto* keyframeLayout = new QHBoxLayout(keyframeBar);
    keyframeLayout->setSpacing(2);
    const KeyframeFields fields =
        addKeyframeFields(keyframeLayout, translated("Track keyframe:"),
                          tipOf("The current keyframe of the pattern for the selected track(s)."),
                          tipOf("The pattern keyframe count for all the selected tracks."));
    _imp->trackKeyframeLabel = fields.label;
    _imp->currentKeyframeSpinBox = fields.current;
    _imp->ofLabel = fields.of;
    _imp->ofLabel->setText(translated("of"));
    _imp->keyframeCountSpinBox = fields.count;
    // A whole position reads as a whole number ("1 of 0" with no key, "2 of 3" on a key); between two keys it shows
    // its fraction to two decimals.
    _imp->currentKeyframeSpinBox->decimals(0);

    // One row per button, in the order they are added to the bar. The member pointers say where
    // the new button is stored and which slot its click calls, so a new button needs a row here
    // and a field in the private object.
    struct KeyButton {
        Button* TrackerPanelPrivate::*member;
        PixmapEnum picture;
        const char* tip;
        void (TrackerPanel::*slot)();
    };
    // Can be static, since it holds only constants and untranslated literals; the tips are
    // translated anew for each panel.
    static const KeyButton keyButtons[] = {
        {&TrackerPanelPrivate::prevKeyframeButton, OMBRIX_PIXMAP_PREV_USER_KEY,
         QT_TRANSLATE_NOOP("TrackerPanel", "Go to the previous pattern keyframe."),
         &TrackerPanel::onGoToPrevKeyframeButtonClicked},
        {&TrackerPanelPrivate::nextKeyframeButton, OMBRIX_PIXMAP_NEXT_USER_KEY,
         QT_TRANSLATE_NOOP("TrackerPanel", "Go to the next pattern keyframe."),
         &TrackerPanel::onGoToNextKeyframeButtonClicked},
        {&TrackerPanelPrivate::addKeyframeButton, OMBRIX_PIXMAP_ADD_USER_KEY,
         QT_TRANSLATE_NOOP("TrackerPanel", "Add a keyframe to the pattern at the current timeline's time."),
         &TrackerPanel::onAddKeyframeButtonClicked},
        {&TrackerPanelPrivate::removeKeyframeButton, OMBRIX_PIXMAP_REMOVE_USER_KEY,
         QT_TRANSLATE_NOOP("TrackerPanel", "Remove keyframe on the pattern at the current timeline's time."),
         &TrackerPanel::onRemoveKeyframeButtonClicked},
        {&TrackerPanelPrivate::clearAnimationButton, OMBRIX_PIXMAP_CLEAR_ALL_ANIMATION,
         QT_TRANSLATE_NOOP("TrackerPanel", "Remove all keyframes on the pattern for the selected track(s)."),
         &TrackerPanel::onRemoveAnimationButtonClicked},
    };
    for (const KeyButton& row : keyButtons) {
        QPixmap picture;
        getPixmapForEnum(row.picture, pictureSize, &picture);
        Button* button =
            addRowButton(keyframeLayout, QIcon(picture), QString(), tipOf(row.tip), mediumButton, mediumIcon);
        // Disabled until updateTrackKeysInfoBar, at the end of the constructor, enables it
        // according to the selected tracks and their keys.
        button->setEnabled(false);
        connect(button, &QAbstractButton::clicked, this, row.slot);
        // std::unique_ptr has no ->* operator, hence the get().
        _imp.get()->*row.member = button;
    }
    keyframeLayout->addStretch(0);
    _imp->mainLayout->addWidget(keyframeBar);

    // The table.
    _imp->view = new TableView(this);
    connect(_imp->view, &TableView::deleteKeyPressed, this, &TrackerPanel::onRemoveButtonClicked);
    connect(_imp->view, &TableView::itemRightClicked, this, &TrackerPanel::onItemRightClicked);
    auto* delegate = new TrackerTableItemDelegate(_imp->view, this);
    // A Qt delegate does not take ownership of its editor factory, so the private object keeps it.
    _imp->itemEditorFactory = std::make_unique<TableItemEditorFactory>();
    delegate->setItemEditorFactory(_imp->itemEditorFactory.get());
    _imp->view->setItemDelegate(delegate);
    _imp->model = new TableModel(0, 0, _imp->view);
    connect(_imp->model, &TableModel::s_itemChanged, this, &TrackerPanel::onItemDataChanged);
    _imp->view->setTableModel(_imp->model);
    // Lets the view measure one row and use its height for the rest, so no row may be taller than
    // the others.
    _imp->view->setUniformRowHeights(true);
    // A Qt view gets its selection model along with its model, so this has to come after
    // setTableModel.
    connect(_imp->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TrackerPanel::onModelSelectionChanged);
    // The order here is the column order, from 0 for "Enabled" to 7 for "Error". Cells are looked
    // up by column number, so moving a title alone would put it over another column's values.
    const QStringList titles = {translated("Enabled"),  translated("Label"),    translated("Motion-Model"),
                                translated("Center X"), translated("Center Y"), translated("Offset X"),
                                translated("Offset Y"), translated("Error")};
    _imp->view->setColumnCount(titles.size());
    _imp->view->setHorizontalHeaderLabels(titles);
    _imp->view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Sections follow the delegate's size hints, which leave room for six decimals. The user
    // cannot drag their widths in this mode.
    _imp->view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _imp->view->header()->setStretchLastSection(true);
    _imp->mainLayout->addWidget(_imp->view);

    // The track buttons.
    _imp->buttonsContainer = new QWidget(this);
    _imp->buttonsLayout = new QHBoxLayout(_imp->buttonsContainer);
    _imp->buttonsLayout->setContentsMargins(0, 0, 0, 0);
    QPixmap cursor;
    // Comes before the load, as a ":/" path resolves only once its resources are registered. If
    // the load fails the pixmap stays null and the select-all button, which has no text, shows no
    // picture.
    initGuiResources();
    cursor.load(QStringLiteral(":/Resources/Images/cursor.png"));
    struct TrackButton {
        Button* TrackerPanelPrivate::*member;
        QIcon icon;
        QString text;
        bool small;
        const char* tip;
        void (TrackerPanel::*slot)();
    };
    // Unlike the keyframe table this one is not static: it holds icons and translated texts, which
    // a static would keep from the first panel on, even after the application object is gone.
    const TrackButton trackButtons[] = {
        {&TrackerPanelPrivate::addTrackButton, QIcon(), QStringLiteral("+"), true,
         QT_TRANSLATE_NOOP("TrackerPanel", "Add new track"), &TrackerPanel::onAddButtonClicked},
        {&TrackerPanelPrivate::removeTracksButton, QIcon(), QStringLiteral("-"), true,
         QT_TRANSLATE_NOOP("TrackerPanel", "Remove selected tracks"), &TrackerPanel::onRemoveButtonClicked},
        {&TrackerPanelPrivate::selectAllTracksButton, QIcon(cursor), QString(), true,
         QT_TRANSLATE_NOOP("TrackerPanel", "Select all tracks"), &TrackerPanel::onSelectAllButtonClicked},
        {&TrackerPanelPrivate::resetTracksButton, QIcon(), translated("Reset"), false,
         QT_TRANSLATE_NOOP("TrackerPanel", "Reset selected tracks"), &TrackerPanel::onResetButtonClicked},
        {&TrackerPanelPrivate::averageTracksButton, QIcon(), translated("Average"), false,
         QT_TRANSLATE_NOOP("TrackerPanel", "Creates a new track as the average of the selected tracks"),
         &TrackerPanel::onAverageButtonClicked},
    };
    for (const TrackButton& row : trackButtons) {
        // A small row gets the 22 by 22 scaled size; "Reset" and "Average" pass an invalid QSize()
        // instead, as their width depends on the translated text.
        Button* button = addRowButton(_imp->buttonsLayout, row.icon, row.text, tipOf(row.tip),
                                      row.small ? mediumButton : QSize(), smallIcon);
        connect(button, &QAbstractButton::clicked, this, row.slot);
        _imp.get()->*row.member = button;
    }
    _imp->buttonsLayout->addStretch(0);
    _imp->mainLayout->addWidget(_imp->buttonsContainer);

    // The tracks there are already. Filling the table changes nothing in the context's selection; the rows of the
    // tracks it holds selected (chosen in the viewer before the panel was made) show as selected, since "-" and
    // "Reset" act on them and a click with a modifier extends them.
    if (context) {
        std::vector<TrackMarkerPtr> tracks;
        context->getAllMarkers(&tracks);
        // Rows are added in the order the context lists its tracks, so row numbers and track
        // positions agree from the start.
        blockSelection();
        for (const TrackMarkerPtr& track : tracks) addTableRow(track);
        unblockSelection();
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        QItemSelection rows;
        _imp->markersToSelection(selected, &rows);
        if (!rows.isEmpty()) {
            // select() emits selectionChanged before it returns, straight into
            // onModelSelectionChanged connected above. The counter therefore has to be raised
            // before the call and lowered after it, by the same amount.
            ++_imp->selectionRecursion;
            _imp->view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
            --_imp->selectionRecursion;
        }
    }
    // A panel made open shows the selected tracks' keys at once, and its bar counts them.
    _imp->syncMarksToSelection();
    // Needs the bar's widgets, and reads the selection from the context rather than the table.
    // With selected keys 10, 20 and 40 and the time line at 30, the position is 2 + (30 - 20) /
    // (40 - 20), so the boxes read 2.5 of 3.
    _imp->updateTrackKeysInfoBar(_imp->currentFrame());
}

// The marks are withdrawn while the track entries still exist, since the private destructor clears
// them. The loop walks the container itself, so hideTrackKeys must not add or erase entries.
TrackerPanel::~TrackerPanel() {
    // Whatever is still marked on the time line goes with the panel.
    for (auto& entry : _imp->trackKeys) _imp->hideTrackKeys(entry.second);
    // The private object only borrows the widgets; those that are children of the panel are
    // deleted afterwards by the QWidget destructor.
    _imp.reset();
}

TrackerContextPtr TrackerPanel::getContext() const {
    return _imp->context.lock();
}

NodeGuiPtr TrackerPanel::getNode() const {
    return _imp->nodeGui.lock();
}

// The item may be null by now. The command is handed on even then, so that the helper can dispose
// of it.
void TrackerPanel::pushUndoCommand(QUndoCommand* command) {
    pushOnSettingsPanel(getNode(), command);
}

// Index 0 is the position box, 1 the count box, and 2 to 6 the buttons from previous to clear; -1
// or 7 gives null. The bound is written out and has to follow the array's length.
QWidget* TrackerPanel::getKeyframeBarWidget(int index) const {
    QWidget* const widgets[] = {_imp->currentKeyframeSpinBox, _imp->keyframeCountSpinBox, _imp->prevKeyframeButton,
                                _imp->nextKeyframeButton,     _imp->addKeyframeButton,    _imp->removeKeyframeButton,
                                _imp->clearAnimationButton};
    return index >= 0 && index < 7 ? widgets[index] : nullptr;
}

// Index 0 is "+" and 4 is "Average"; the bound has to follow the array here too.
Button* TrackerPanel::getTrackButton(int index) const {
    Button* const buttons[] = {_imp->addTrackButton, _imp->removeTracksButton, _imp->selectAllTracksButton,
                               _imp->resetTracksButton, _imp->averageTracksButton};
    return index >= 0 && index < 5 ? buttons[index] : nullptr;
}

TableView* TrackerPanel::getView() const {
    return _imp->view;
}

// Counts the panel's own row list, not the model's rows, so adding or removing a row has to update
// both.
int TrackerPanel::rowCount() const {
    return int(_imp->rows.size());
}

// Looked up on each call through the weak item handle; null as soon as the item, its node or the
// application is missing.
AppInstancePtr TrackerPanelPrivate::app() const {
    const NodeGuiPtr gui = nodeGui.lock();
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    return node ? node->getApp() : AppInstancePtr();
}

// The 0 returned without an application looks just like frame 0, so the slots that edit keys test
// app() before they use the frame.
int TrackerPanelPrivate::currentFrame() const {
    const AppInstancePtr instance = app();
    return instance ? instance->getTimeLine()->currentFrame() : 0;
}

void TrackerPanelPrivate::redrawViewers() const {
    if (const AppInstancePtr instance = app()) instance->redrawAllViewers();
}

}  // namespace Ombrix
