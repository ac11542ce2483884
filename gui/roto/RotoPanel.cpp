// The roto panel: its widgets, the rows that mirror the context's items, and the edits made in the rows' columns.

#include "gui/roto/RotoPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/render/MergeOperators.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/resources/Icons.h"
#include "gui/roto/RotoPanelPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("RotoPanel", text);
}

QString tipOf(const char* text) {
    return convertFromPlainText(translated(text), eWhiteSpaceNormal);
}

const char* const kVisibleTip = QT_TRANSLATE_NOOP(
    "RotoPanel", "Controls whether the overlay should be visible on the viewer for the shape.");
const char* const kLockedTip =
    QT_TRANSLATE_NOOP("RotoPanel", "Control whether the layer/curve is editable or locked.");
const char* const kOverlayTip =
    QT_TRANSLATE_NOOP("RotoPanel", "Color of the display overlay for this curve. Doesn't affect output.");
const char* const kColorTip = QT_TRANSLATE_NOOP(
    "RotoPanel", "The color of the shape. This parameter is used when the output components are set to RGBA.");

QIcon iconOf(PixmapEnum value) {
    QPixmap pixmap;
    getPixmapForEnum(value, scaledY(18), &pixmap);
    return QIcon(pixmap);
}

/// A 15 x 15 swatch of a colour. A selected row shows it as it is: the style would tint the icon otherwise.
QIcon swatch(const QColor& color) {
    QPixmap pixmap(15, 15);
    pixmap.fill(color);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

/// The swatch of an opaque colour whose components are clamped to [0, 1].
QIcon swatch(double r, double g, double b) {
    return swatch(QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.)));
}

/// The items given and every item below them, each once.
std::vector<RotoItemPtr> itemsAtAndBelow(const std::vector<RotoItemPtr>& roots) {
    std::vector<RotoItemPtr> items;
    std::function<void(const RotoItemPtr&)> visit = [&](const RotoItemPtr& item) {
        if (std::find(items.begin(), items.end(), item) != items.end()) return;
        items.push_back(item);
        if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            for (const RotoItemPtr& child : layer->getItems()) visit(child);
        }
    };
    for (const RotoItemPtr& root : roots) visit(root);
    return items;
}

/// The operator of an item at a frame: an animated one is read at that frame.
int operatorAt(const RotoDrawableItem& item, double time) {
    const KnobChoicePtr knob = item.getOperatorKnob();
    return knob ? knob->getValueAtTime(time, 0, ViewSpec(0)) : item.getCompositingOperator();
}

/// A detached copy of a parameter's values and animation, for an undo step to give back.
template <typename K>
std::shared_ptr<K> savedKnob(const std::shared_ptr<K>& knob, int dimension) {
    const auto copy = KnobFactory::createKnob<K>(nullptr, "saved", dimension);
    if (knob) copy->clone(knob.get());
    return copy;
}

}  // namespace

QWidget* RotoLabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    // The other columns show switches, a menu and colours, which their clicks edit: a double click or the edit key
    // there opens no text field, whose text would stay in the row.
    if (index.column() != kColumnLabel) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void RotoLabelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (_reverting) return;
    _panel->labelEditorCommitting = true;
    QStyledItemDelegate::setModelData(editor, model, index);
    _panel->labelEditorCommitting = false;
}

bool RotoLabelDelegate::eventFilter(QObject* editor, QEvent* event) {
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (!escape) return QStyledItemDelegate::eventFilter(editor, event);
    // Closing the editor takes the focus off it, and an editor that loses the focus hands its text over.
    _reverting = true;
    QStyledItemDelegate::eventFilter(editor, event);
    if (_panel->editedItem) _panel->panel->onTreeOutOfFocusEvent();
    _reverting = false;
    return true;
}

RotoPanelPrivate::RotoPanelPrivate(RotoPanel* owner, const NodeGuiPtr& gui) : panel(owner), nodeGui(gui) {
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    if (node) context = node->getRotoContext();
}

AppInstancePtr RotoPanelPrivate::app() const {
    const NodeGuiPtr gui = nodeGui.lock();
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    return node ? node->getApp() : AppInstancePtr();
}

void RotoPanelPrivate::markProjectChanged() const {
    // Names, locks and overlay colours are saved with the project but render nothing: nothing else tells it.
    if (const AppInstancePtr instance = app()) instance->triggerAutoSave();
}

double RotoPanelPrivate::currentTime() const {
    return context ? context->getTimelineCurrentTime() : 0;
}

RotoPanel::RotoPanel(const NodeGuiPtr& nodeGui, QWidget* parent)
    : QWidget(parent), _imp(std::make_unique<RotoPanelPrivate>(this, nodeGui)) {
    RotoContext* context = _imp->context.get();
    if (context) {
        connect(context, &RotoContext::selectionChanged, this, &RotoPanel::onSelectionChanged);
        connect(context, &RotoContext::itemInserted, this, &RotoPanel::onItemInserted);
        connect(context, &RotoContext::itemRemoved, this, &RotoPanel::onItemRemoved);
        connect(context, &RotoContext::itemScriptNameChanged, this, &RotoPanel::onItemScriptNameChanged);
        connect(context, &RotoContext::itemLabelChanged, this, &RotoPanel::onItemLabelChanged);
        connect(context, &RotoContext::itemLockedChanged, this, &RotoPanel::onItemLockChanged);
        connect(context, &RotoContext::refreshViewerOverlays, this, &RotoPanel::onOverlaysRefreshed);
    }
    if (const AppInstancePtr app = _imp->app()) {
        connect(app->getTimeLine().get(), &TimeLine::frameChanged, this, &RotoPanel::onTimeChanged);
    }
    // The settings panel says when it opens and closes; the node's item repeats that only once it is set up.
    if (auto* settings = qobject_cast<DockablePanel*>(parent)) {
        connect(settings, &DockablePanel::closeChanged, this, &RotoPanel::onSettingsPanelClosed);
        _imp->panelOpen = !settings->isClosed();
    } else if (nodeGui) {
        connect(nodeGui.get(), &NodeGui::settingsPanelClosed, this, &RotoPanel::onSettingsPanelClosed);
    }

    const QSize buttonSize(scaledX(22), scaledY(22));
    const QSize iconSize(scaledX(18), scaledY(18));

    _imp->mainLayout = new QVBoxLayout(this);
    _imp->keyframeBar = new QWidget(this);
    _imp->mainLayout->addWidget(_imp->keyframeBar);
    _imp->keyframeBarLayout = new QHBoxLayout(_imp->keyframeBar);
    _imp->keyframeBarLayout->setSpacing(2);

    const KeyframeFields fields =
        addKeyframeFields(_imp->keyframeBarLayout, QCoreApplication::translate("RotoPanel", "Spline keyframe:"),
                          tipOf("The current keyframe for the selected shape(s)."),
                          tipOf("The keyframe count for all the selected shapes."));
    _imp->keyframeLabel = fields.label;
    _imp->currentKeyframeSpin = fields.current;
    _imp->ofLabel = fields.of;
    _imp->keyframeCountSpin = fields.count;
    // On a key, or before the first, the position is a whole number and reads as one ("1 of 3"); between two keys it
    // shows its fraction to two decimals.
    _imp->currentKeyframeSpin->decimals(0);
    // The shape's labels stay greyed until a selection fills the bar.
    _imp->keyframeLabel->setEnabled(false);
    _imp->ofLabel->setEnabled(false);

    struct KeyButton {
        Button* RotoPanelPrivate::*member;
        PixmapEnum picture;
        const char* tip;
        void (RotoPanel::*slot)();
    };
    static const KeyButton keyButtons[] = {
        {&RotoPanelPrivate::prevKeyframeButton, OMBRIX_PIXMAP_PLAYER_PREVIOUS_KEY,
         QT_TRANSLATE_NOOP("RotoPanel", "Go to the previous keyframe."), &RotoPanel::onGoToPrevKeyframeButtonClicked},
        {&RotoPanelPrivate::nextKeyframeButton, OMBRIX_PIXMAP_PLAYER_NEXT_KEY,
         QT_TRANSLATE_NOOP("RotoPanel", "Go to the next keyframe."), &RotoPanel::onGoToNextKeyframeButtonClicked},
        {&RotoPanelPrivate::addKeyframeButton, OMBRIX_PIXMAP_ADD_KEYFRAME,
         QT_TRANSLATE_NOOP("RotoPanel", "Add keyframe at the current timeline's time."),
         &RotoPanel::onAddKeyframeButtonClicked},
        {&RotoPanelPrivate::removeKeyframeButton, OMBRIX_PIXMAP_REMOVE_KEYFRAME,
         QT_TRANSLATE_NOOP("RotoPanel", "Remove keyframe at the current timeline's time."),
         &RotoPanel::onRemoveKeyframeButtonClicked},
        {&RotoPanelPrivate::removeAnimationButton, OMBRIX_PIXMAP_CLEAR_ALL_ANIMATION,
         QT_TRANSLATE_NOOP("RotoPanel", "Remove all animation for the selected shape(s)."),
         &RotoPanel::onRemoveAnimationButtonClicked},
    };
    for (const KeyButton& row : keyButtons) {
        Button* button = addRowButton(_imp->keyframeBarLayout, iconOf(row.picture), QString(), tipOf(row.tip),
                                      buttonSize, iconSize);
        button->setEnabled(false);
        connect(button, &QAbstractButton::clicked, this, row.slot);
        _imp.get()->*row.member = button;
    }
    _imp->keyframeBarLayout->addStretch();

    _imp->tree = new RotoTreeWidget(this, this);
    _imp->tree->setItemDelegate(new RotoLabelDelegate(_imp.get(), _imp->tree));
    _imp->tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    _imp->tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _imp->tree->setDragDropMode(QAbstractItemView::InternalMove);
    _imp->tree->setDragEnabled(true);
    _imp->tree->setExpandsOnDoubleClick(false);
    _imp->tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    _imp->tree->setToolTip(
        tipOf("This tree contains the hierarchy of shapes, strokes and layers along with some most commonly used "
              "attributes for each of them. Each attribute can be found in the parameters above in the panel.\n"
              "You can reorder items by drag and dropping them and can also right click each item for more "
              "options.\nThe items are rendered from bottom to top always, so that the first shape in this list "
              "will always be the last one rendered (generally on top of everything else)."));
    _imp->mainLayout->addWidget(_imp->tree);
    connect(_imp->tree, &QTreeWidget::itemClicked, this, &RotoPanel::onItemClicked);
    connect(_imp->tree, &QTreeWidget::itemDoubleClicked, this, &RotoPanel::onItemDoubleClicked);
    connect(_imp->tree, &QTreeWidget::itemChanged, this, &RotoPanel::onItemChanged);
    connect(_imp->tree, &QTreeWidget::currentItemChanged, this, &RotoPanel::onCurrentItemChanged);
    connect(_imp->tree, &QTreeWidget::itemSelectionChanged, this, &RotoPanel::onItemSelectionChanged);
    _imp->tree->setColumnCount(kColumnCount);

    _imp->layerIcon = iconOf(OMBRIX_PIXMAP_LAYER);
    _imp->bezierIcon = iconOf(OMBRIX_PIXMAP_BEZIER);
    _imp->visibleIcon = iconOf(OMBRIX_PIXMAP_VISIBLE);
    _imp->hiddenIcon = iconOf(OMBRIX_PIXMAP_UNVISIBLE);
    _imp->lockedIcon = iconOf(OMBRIX_PIXMAP_LOCKED);
    _imp->unlockedIcon = iconOf(OMBRIX_PIXMAP_UNLOCKED);
    _imp->invertedIcon = iconOf(OMBRIX_PIXMAP_INVERTED);
    _imp->uninvertedIcon = iconOf(OMBRIX_PIXMAP_UNINVERTED);
    _imp->colorWheelIcon = iconOf(OMBRIX_PIXMAP_COLORWHEEL);
    _imp->solidIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_SOLID);
    _imp->eraserIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_ERASER);
    _imp->smearIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_SMEAR);
    _imp->sharpenIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_SHARPEN);
    _imp->blurIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_BLUR);
    _imp->cloneIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_CLONE);
    _imp->revealIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_REVEAL);
    _imp->dodgeIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_DODGE);
    _imp->burnIcon = iconOf(OMBRIX_PIXMAP_ROTOPAINT_BURN);

    _imp->headerItem = new QTreeWidgetItem;
    _imp->headerItem->setText(kColumnLabel, QCoreApplication::translate("RotoPanel", "Label"));
    _imp->headerItem->setIcon(kColumnVisible, _imp->visibleIcon);
    _imp->headerItem->setIcon(kColumnLocked, _imp->lockedIcon);
    _imp->headerItem->setIcon(kColumnOperator, iconOf(OMBRIX_PIXMAP_ROTO_MERGE));
    _imp->headerItem->setIcon(kColumnOverlayColor, iconOf(OMBRIX_PIXMAP_OVERLAY));
    _imp->headerItem->setIcon(kColumnColor, _imp->colorWheelIcon);
    _imp->tree->setHeaderItem(_imp->headerItem);
    _imp->tree->setMinimumHeight(scaledY(350));
    _imp->tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    _imp->buttonBar = new QWidget(this);
    _imp->buttonBarLayout = new QHBoxLayout(_imp->buttonBar);
    _imp->buttonBarLayout->setContentsMargins(0, 0, 0, 0);
    _imp->buttonBarLayout->setSpacing(0);
    _imp->addLayerButton = new Button(QStringLiteral("+"), _imp->buttonBar);
    _imp->addLayerButton->setFixedSize(buttonSize);
    _imp->addLayerButton->setToolTip(tipOf("Add a new layer."));
    connect(_imp->addLayerButton, &QAbstractButton::clicked, this, &RotoPanel::onAddLayerButtonClicked);
    _imp->buttonBarLayout->addWidget(_imp->addLayerButton);
    _imp->removeItemButton = new Button(QStringLiteral("-"), _imp->buttonBar);
    _imp->removeItemButton->setFixedSize(buttonSize);
    _imp->removeItemButton->setToolTip(tipOf("Remove selected items."));
    connect(_imp->removeItemButton, &QAbstractButton::clicked, this, &RotoPanel::onRemoveItemButtonClicked);
    _imp->buttonBarLayout->addWidget(_imp->removeItemButton);
    _imp->buttonBarLayout->addStretch();
    _imp->mainLayout->addWidget(_imp->buttonBar);

    _imp->buildTreeFromContext();
    onSelectionChanged(RotoItem::eSelectionReasonOther);
}

RotoPanel::~RotoPanel() {
    // A colour dialog still open returns to a panel that is gone: it sees that and touches nothing.
    if (_imp->colorDialog) _imp->colorDialog->reject();
    // The tree goes after this body, with the focus of its label editor: the change of focus must not reach a
    // panel that is no longer whole.
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, &RotoPanel::onFocusChanged);
    // The marks that the panel put on the time line go with it.
    std::list<std::set<double>> shown;
    for (auto& entry : _imp->keyframeTable) {
        if (!entry.second.shownOnTimeline) continue;
        entry.second.shownOnTimeline = false;
        shown.push_back(entry.second.times);
    }
    _imp->setVisibleBatch(shown, false);
    // Rows that commands took out of the tree belong to nobody else.
    std::list<QTreeWidgetItem*> detached;
    for (const TreeItemLink& link : _imp->itemLinks) {
        if (!link.treeItem->treeWidget() && !link.treeItem->parent()) detached.push_back(link.treeItem);
    }
    _imp->itemLinks.clear();
    for (QTreeWidgetItem* item : detached) delete item;
}

NodeGuiPtr RotoPanel::getNode() const {
    return _imp->nodeGui.lock();
}

RotoContextPtr RotoPanel::getContext() const {
    return _imp->context;
}

std::string RotoPanel::getNodeName() const {
    const NodeGuiPtr gui = getNode();
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    return node ? node->getScriptName() : std::string();
}

RotoTreeWidget* RotoPanel::getTree() const {
    return _imp->tree;
}

QWidget* RotoPanel::getKeyframeBarWidget(int index) const {
    QWidget* const widgets[] = {_imp->currentKeyframeSpin, _imp->keyframeCountSpin,   _imp->prevKeyframeButton,
                                _imp->nextKeyframeButton,  _imp->addKeyframeButton,   _imp->removeKeyframeButton,
                                _imp->removeAnimationButton};
    return index >= 0 && index < 7 ? widgets[index] : nullptr;
}



bool RotoPanel::isColorDialogOpen() const {
    return _imp->colorDialogTarget != 0;
}

// ---- Links between rows and items -------------------------------------------------------------------------------

std::list<TreeItemLink>::iterator RotoPanelPrivate::findItem(const RotoItemPtr& item) {
    return std::find_if(itemLinks.begin(), itemLinks.end(),
                        [&](const TreeItemLink& link) { return link.rotoItem == item; });
}

std::list<TreeItemLink>::iterator RotoPanelPrivate::findItem(QTreeWidgetItem* treeItem) {
    return std::find_if(itemLinks.begin(), itemLinks.end(),
                        [&](const TreeItemLink& link) { return link.treeItem == treeItem; });
}

RotoItemPtr RotoPanel::getRotoItemForTreeItem(QTreeWidgetItem* treeItem) const {
    const auto it = _imp->findItem(treeItem);
    return it == _imp->itemLinks.end() ? RotoItemPtr() : it->rotoItem;
}

QTreeWidgetItem* RotoPanel::getTreeItemForRotoItem(const RotoItemPtr& item) const {
    const auto it = _imp->findItem(item);
    return it == _imp->itemLinks.end() ? nullptr : it->treeItem;
}

QString RotoPanelPrivate::labelToolTip(const RotoItemPtr& item) const {
    return QStringLiteral("<p><b>") + QString::fromStdString(item->getScriptName()) + QStringLiteral("</b></p>") +
           tipOf("The label of the item.");
}

QIcon RotoPanelPrivate::kindIcon(const RotoItemPtr& item) const {
    if (std::dynamic_pointer_cast<RotoLayer>(item)) return layerIcon;
    if (const auto stroke = std::dynamic_pointer_cast<RotoStrokeItem>(item)) {
        switch (stroke->getBrushType()) {
            case eRotoStrokeTypeSolid: return solidIcon;
            case eRotoStrokeTypeEraser: return eraserIcon;
            case eRotoStrokeTypeClone: return cloneIcon;
            case eRotoStrokeTypeReveal: return revealIcon;
            case eRotoStrokeTypeBlur: return blurIcon;
            case eRotoStrokeTypeSharpen: return sharpenIcon;
            case eRotoStrokeTypeSmear: return smearIcon;
            case eRotoStrokeTypeDodge: return dodgeIcon;
            case eRotoStrokeTypeBurn: return burnIcon;
        }
        return solidIcon;
    }
    return bezierIcon;
}

void RotoPanelPrivate::addKeyframeEntry(const RotoItemPtr& item) {
    const auto bezier = std::dynamic_pointer_cast<Bezier>(item);
    if (!bezier || keyframeTable.count(item)) return;
    ItemKeyframes entry;
    bezier->getKeyframeTimes(&entry.times);
    keyframeTable.emplace(item, std::move(entry));
}

// ---- Building the tree ------------------------------------------------------------------------------------------

void RotoPanelPrivate::buildTreeFromContext() {
    if (!context) return;
    const double time = currentTime();
    const QSignalBlocker blocker(tree);
    const std::list<RotoLayerPtr>& layers = context->getLayers();
    if (!layers.empty()) insertItemRecursively(time, layers.front(), 0);
}

void RotoPanelPrivate::insertItemRecursively(double time, const RotoItemPtr& item, int indexInParent) {
    auto* treeItem = new QTreeWidgetItem;
    const RotoLayerPtr parentLayer = item->getParentLayer();
    QTreeWidgetItem* parentRow = parentLayer ? panel->getTreeItemForRotoItem(parentLayer) : nullptr;
    if (parentRow) {
        insertChildClamped(parentRow, indexInParent, treeItem);
    } else {
        tree->insertTopLevelItem(0, treeItem);
    }
    itemLinks.push_back({treeItem, item});

    treeItem->setText(kColumnLabel, QString::fromStdString(item->getLabel()));
    treeItem->setToolTip(kColumnLabel, labelToolTip(item));
    treeItem->setIcon(kColumnVisible, item->isGloballyActivated() ? visibleIcon : hiddenIcon);
    treeItem->setToolTip(kColumnVisible, tipOf(kVisibleTip));
    // Locked through its layer, the item cannot be edited either: its row shows it locked, as refreshes show it.
    treeItem->setIcon(kColumnLocked, item->isLockedRecursive() ? lockedIcon : unlockedIcon);
    treeItem->setToolTip(kColumnLocked, tipOf(kLockedTip));
    treeItem->setFlags(treeItem->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    treeItem->setIcon(kColumnLabel, kindIcon(item));

    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        double overlay[4] = {0, 0, 0, 0};
        drawable->getOverlayColor(overlay);
        treeItem->setIcon(kColumnOverlayColor, swatch(overlay[0], overlay[1], overlay[2]));
        treeItem->setToolTip(kColumnOverlayColor, tipOf(kOverlayTip));
        double color[3] = {0, 0, 0};
        drawable->getColor(time, color);
        treeItem->setIcon(kColumnColor, swatch(color[0], color[1], color[2]));
        treeItem->setToolTip(kColumnColor, tipOf(kColorTip));
        panel->makeCustomWidgetsForItem(drawable, treeItem);
        // Connected again when the item comes back after a removal: a unique connection keeps one of each.
        RotoDrawableItem* raw = drawable.get();
        QObject::connect(raw, &RotoDrawableItem::invertedStateChanged, panel,
                         &RotoPanel::onRotoItemInvertedStateChanged, Qt::UniqueConnection);
        QObject::connect(raw, &RotoDrawableItem::shapeColorChanged, panel, &RotoPanel::onRotoItemShapeColorChanged,
                         Qt::UniqueConnection);
        QObject::connect(raw, &RotoDrawableItem::overlayColorChanged, panel,
                         &RotoPanel::onRotoItemOverlayColorChanged, Qt::UniqueConnection);
        QObject::connect(raw, &RotoDrawableItem::compositingOperatorChanged, panel,
                         &RotoPanel::onRotoItemCompOperatorChanged, Qt::UniqueConnection);
        addKeyframeEntry(item);
    } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        int i = 0;
        for (const RotoItemPtr& child : layer->getItems()) insertItemRecursively(time, child, i++);
    }
    for (QTreeWidgetItem* row = treeItem; row; row = row->parent()) row->setExpanded(true);
}

void RotoPanelPrivate::insertItemInternal(int reason, double time, const RotoItemPtr& item, int index) {
    if (!item) return;
    addKeyframeEntry(item);
    if (reason == RotoItem::eSelectionReasonPanel) {
        // The panel's own command put the row back itself; only the menu of the row is made again.
        if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item))
            panel->makeCustomWidgetsForItem(drawable, nullptr);
        return;
    }
    // An item moved by a script from one layer to another is announced as inserted: its old rows go first. Its row
    // goes where its layer put it, whatever index the caller asked for (a negative one counts from the end).
    if (const RotoLayerPtr parent = item->getParentLayer()) {
        const int actual = parent->getChildIndex(item);
        if (actual >= 0) index = actual;
    }
    std::vector<RotoItemPtr> selectedRows;
    if (QTreeWidgetItem* old = panel->getTreeItemForRotoItem(item)) {
        std::list<QTreeWidgetItem*> rows{old};
        while (!rows.empty()) {
            QTreeWidgetItem* row = rows.front();
            rows.pop_front();
            if (row->isSelected()) selectedRows.push_back(panel->getRotoItemForTreeItem(row));
            for (int i = 0; i < row->childCount(); ++i) rows.push_back(row->child(i));
        }
    }
    removeItemRecursively(item);
    // An item put into a layer without a row (one taken out of the tree) is in no tree that the panel shows.
    if (const RotoLayerPtr parent = item->getParentLayer(); parent && !panel->getTreeItemForRotoItem(parent)) return;
    insertItemRecursively(time, item, index);
    // An item moved while its row was selected stays selected: its new rows show it as the old ones did.
    const QSignalBlocker blocker(tree);
    for (const RotoItemPtr& selected : selectedRows) {
        if (QTreeWidgetItem* row = panel->getTreeItemForRotoItem(selected)) row->setSelected(true);
    }
}

void RotoPanel::onItemInserted(int index, int reason) {
    if (!_imp->context) return;
    _imp->insertItemInternal(reason, _imp->currentTime(), _imp->context->getLastInsertedItem(), index);
}

void RotoPanel::onItemRemoved(const RotoItemPtr& item, int reason) {
    if (reason == RotoItem::eSelectionReasonPanel) return;
    _imp->removeItemRecursively(item);
}

void RotoPanelPrivate::forgetTreeItem(QTreeWidgetItem* treeItem) {
    std::list<QTreeWidgetItem*> pending{treeItem};
    while (!pending.empty()) {
        QTreeWidgetItem* row = pending.front();
        pending.pop_front();
        clipboard.removeAll(row);
        if (editedItem == row) editedItem = nullptr;
        if (lastRightClickedItem == row) lastRightClickedItem = nullptr;
        for (int i = 0; i < row->childCount(); ++i) pending.push_back(row->child(i));
    }
}

void RotoPanelPrivate::removeItemRecursively(const RotoItemPtr& item) {
    const auto it = findItem(item);
    if (it == itemLinks.end()) return;
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        RotoDrawableItem* raw = drawable.get();
        QObject::disconnect(raw, &RotoDrawableItem::invertedStateChanged, panel,
                            &RotoPanel::onRotoItemInvertedStateChanged);
        QObject::disconnect(raw, &RotoDrawableItem::shapeColorChanged, panel,
                            &RotoPanel::onRotoItemShapeColorChanged);
        QObject::disconnect(raw, &RotoDrawableItem::overlayColorChanged, panel,
                            &RotoPanel::onRotoItemOverlayColorChanged);
        QObject::disconnect(raw, &RotoDrawableItem::compositingOperatorChanged, panel,
                            &RotoPanel::onRotoItemCompOperatorChanged);
    }
    QTreeWidgetItem* treeItem = it->treeItem;
    itemLinks.erase(it);
    // Rows below it whose items the context did not report (a sub-tree that a command had detached) go too.
    std::list<QTreeWidgetItem*> below;
    for (int i = 0; i < treeItem->childCount(); ++i) below.push_back(treeItem->child(i));
    while (!below.empty()) {
        QTreeWidgetItem* row = below.front();
        below.pop_front();
        itemLinks.remove_if([&](const TreeItemLink& link) { return link.treeItem == row; });
        for (int i = 0; i < row->childCount(); ++i) below.push_back(row->child(i));
    }
    forgetTreeItem(treeItem);
    const QSignalBlocker blocker(tree);
    delete treeItem;
}

void RotoPanelPrivate::setChildrenActivatedRecursively(bool activated, QTreeWidgetItem* treeItem) {
    treeItem->setIcon(kColumnVisible, activated ? visibleIcon : hiddenIcon);
    for (int i = 0; i < treeItem->childCount(); ++i) setChildrenActivatedRecursively(activated, treeItem->child(i));
}

void insertChildClamped(QTreeWidgetItem* parent, int index, QTreeWidgetItem* child) {
    const int count = parent->childCount();
    parent->insertChild(index < 0 || index > count ? count : index, child);
}

std::vector<QTreeWidgetItem*> expandedRows(QTreeWidgetItem* row) {
    std::vector<QTreeWidgetItem*> rows;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* current) {
        if (current->isExpanded()) rows.push_back(current);
        for (int i = 0; i < current->childCount(); ++i) visit(current->child(i));
    };
    if (row) visit(row);
    return rows;
}

void expandRows(RotoPanel* panel, const std::vector<QTreeWidgetItem*>& rows) {
    // Only rows that still stand for an item: a row deleted since (its item removed and put back by a script or the
    // viewer) is not touched.
    for (QTreeWidgetItem* row : rows) {
        if (panel->getRotoItemForTreeItem(row)) row->setExpanded(true);
    }
}

// ---- Refreshing rows --------------------------------------------------------------------------------------------

void RotoPanel::updateItemGui(QTreeWidgetItem* treeItem) {
    const double time = _imp->currentTime();
    const auto it = _imp->findItem(treeItem);
    if (it == _imp->itemLinks.end()) return;
    const RotoItemPtr& item = it->rotoItem;
    // An item that took over another's state (a paste onto it) has its label too.
    treeItem->setText(kColumnLabel, QString::fromStdString(item->getLabel()));
    treeItem->setToolTip(kColumnLabel, _imp->labelToolTip(item));
    treeItem->setIcon(kColumnVisible, item->isGloballyActivated() ? _imp->visibleIcon : _imp->hiddenIcon);
    treeItem->setIcon(kColumnLocked, item->isLockedRecursive() ? _imp->lockedIcon : _imp->unlockedIcon);
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        double overlay[4] = {0, 0, 0, 0};
        drawable->getOverlayColor(overlay);
        treeItem->setIcon(kColumnOverlayColor, swatch(overlay[0], overlay[1], overlay[2]));
        double color[3] = {0, 0, 0};
        drawable->getColor(time, color);
        treeItem->setIcon(kColumnColor, swatch(color[0], color[1], color[2]));
        if (auto* combo = qobject_cast<ComboBox*>(_imp->tree->itemWidget(treeItem, kColumnOperator)))
            combo->setCurrentIndex_no_emit(operatorAt(*drawable, time));
    }
}

void RotoPanelPrivate::refreshAnimatedColumns(double time) {
    // The colour and operator columns show the values at the current frame: those that change with the frame follow
    // it.
    for (const TreeItemLink& link : itemLinks) {
        if (!link.treeItem->treeWidget()) continue;
        const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(link.rotoItem);
        if (!drawable) continue;
        const KnobColorPtr knob = drawable->getColorKnob();
        if (knob && knob->hasAnimation()) {
            double color[3] = {0, 0, 0};
            drawable->getColor(time, color);
            link.treeItem->setIcon(kColumnColor, swatch(color[0], color[1], color[2]));
        }
        const KnobChoicePtr op = drawable->getOperatorKnob();
        if (!op || !op->hasAnimation()) continue;
        if (auto* combo = qobject_cast<ComboBox*>(tree->itemWidget(link.treeItem, kColumnOperator)))
            combo->setCurrentIndex_no_emit(operatorAt(*drawable, time));
    }
}

void RotoPanel::onRotoItemShapeColorChanged() {
    auto* drawable = qobject_cast<RotoDrawableItem*>(sender());
    if (!drawable) return;
    const RotoItemPtr item = drawable->shared_from_this();
    QTreeWidgetItem* row = getTreeItemForRotoItem(item);
    if (!row) return;
    double color[3] = {0, 0, 0};
    drawable->getColor(_imp->context ? _imp->currentTime() : 0, color);
    row->setIcon(kColumnColor, swatch(color[0], color[1], color[2]));
}

void RotoPanel::onRotoItemOverlayColorChanged() {
    auto* drawable = qobject_cast<RotoDrawableItem*>(sender());
    if (!drawable) return;
    QTreeWidgetItem* row = getTreeItemForRotoItem(drawable->shared_from_this());
    if (!row) return;
    double overlay[4] = {0, 0, 0, 0};
    drawable->getOverlayColor(overlay);
    row->setIcon(kColumnOverlayColor, swatch(overlay[0], overlay[1], overlay[2]));
}

void RotoPanel::onOverlaysRefreshed() {
    for (const TreeItemLink& link : _imp->itemLinks) {
        if (!link.treeItem->treeWidget()) continue;
        const QIcon& shown = link.rotoItem->isGloballyActivated() ? _imp->visibleIcon : _imp->hiddenIcon;
        if (link.treeItem->icon(kColumnVisible).cacheKey() != shown.cacheKey())
            link.treeItem->setIcon(kColumnVisible, shown);
    }
}

void RotoPanel::onRotoItemCompOperatorChanged(ViewSpec, int, int reason) {
    if (reason == eValueChangedReasonSlaveRefresh) return;
    auto* drawable = qobject_cast<RotoDrawableItem*>(sender());
    if (!drawable) return;
    QTreeWidgetItem* row = getTreeItemForRotoItem(drawable->shared_from_this());
    if (!row) return;
    if (auto* combo = qobject_cast<ComboBox*>(_imp->tree->itemWidget(row, kColumnOperator)))
        combo->setCurrentIndex_no_emit(operatorAt(*drawable, _imp->currentTime()));
}

void RotoPanel::onRotoItemInvertedStateChanged() {}

void RotoPanel::onItemLabelChanged(const RotoItemPtr& item) {
    if (_imp->settingNameFromTree) return;
    if (QTreeWidgetItem* row = getTreeItemForRotoItem(item))
        row->setText(kColumnLabel, QString::fromStdString(item->getLabel()));
}

void RotoPanel::onItemScriptNameChanged(const RotoItemPtr& item) {
    if (_imp->settingNameFromTree) return;
    if (QTreeWidgetItem* row = getTreeItemForRotoItem(item)) row->setToolTip(kColumnLabel, _imp->labelToolTip(item));
}

void RotoPanel::onItemLockChanged(int reason) {
    if (reason == RotoItem::eSelectionReasonPanel || !_imp->context) return;
    const RotoItemPtr item = _imp->context->getLastItemLocked();
    QTreeWidgetItem* row = item ? getTreeItemForRotoItem(item) : nullptr;
    if (!row) return;
    _imp->refreshLockIcons(row);
}

void RotoPanelPrivate::refreshLockIcons(QTreeWidgetItem* row) {
    // The rows below a layer show whether they can be edited, which the layer's lock decides too.
    std::list<QTreeWidgetItem*> rows{row};
    while (!rows.empty()) {
        QTreeWidgetItem* current = rows.front();
        rows.pop_front();
        if (const RotoItemPtr shown = panel->getRotoItemForTreeItem(current))
            current->setIcon(kColumnLocked, shown->isLockedRecursive() ? lockedIcon : unlockedIcon);
        for (int i = 0; i < current->childCount(); ++i) rows.push_back(current->child(i));
    }
}

// ---- Clicks, colours and labels ---------------------------------------------------------------------------------

void RotoPanel::onItemClicked(QTreeWidgetItem* treeItem, int column) {
    const RotoItemPtr clicked = getRotoItemForTreeItem(treeItem);
    if (!clicked) return;
    const QList<QTreeWidgetItem*> selected = _imp->tree->selectedItems();
    if (column != kColumnVisible && column != kColumnLocked) return;
    const bool visibility = column == kColumnVisible;
    // The flags of every item that the click changes, the items below the selected rows included, before and after
    // it: undo gives each its own back.
    std::vector<RotoItemPtr> roots;
    for (QTreeWidgetItem* row : selected) {
        if (const RotoItemPtr item = getRotoItemForTreeItem(row)) roots.push_back(item);
    }
    const std::vector<RotoItemPtr> items = itemsAtAndBelow(roots);
    const auto flags = [&] {
        std::vector<bool> state;
        for (const RotoItemPtr& item : items) state.push_back(visibility ? item->isGloballyActivated() : item->getLocked());
        return state;
    };
    const std::vector<bool> before = flags();
    if (visibility) {
        const bool activated = !clicked->isGloballyActivated();
        for (QTreeWidgetItem* row : selected) {
            const RotoItemPtr item = getRotoItemForTreeItem(row);
            if (!item) continue;
            item->setGloballyActivated(activated, true);
            _imp->setChildrenActivatedRecursively(activated, row);
        }
        if (_imp->context) _imp->context->emitRefreshViewerOverlays();
    } else {
        const bool locked = !clicked->getLocked();
        for (QTreeWidgetItem* row : selected) {
            const RotoItemPtr item = getRotoItemForTreeItem(row);
            if (!item) continue;
            item->setLocked(locked, true, RotoItem::eSelectionReasonPanel);
            // Unlocked itself, an item under a locked layer is still locked: its row says so.
            _imp->refreshLockIcons(row);
        }
    }
    _imp->markProjectChanged();
    const std::vector<bool> after = flags();
    if (after == before) return;
    const auto apply = [this, visibility, items](const std::vector<bool>& state) {
        for (std::size_t i = 0; i < items.size() && i < state.size(); ++i) {
            if (visibility) {
                items[i]->setGloballyActivated(state[i], false);
            } else {
                items[i]->setLocked(state[i], false, RotoItem::eSelectionReasonPanel);
            }
        }
        // The rows below them too: an item put into a layer after the click is locked or unlocked with it.
        for (const RotoItemPtr& item : items) refreshRowsBelow(this, getTreeItemForRotoItem(item));
        if (visibility && _imp->context) _imp->context->emitRefreshViewerOverlays();
        _imp->markProjectChanged();
    };
    pushUndoCommand(new ItemAttributesUndoCommand(
        this,
        visibility ? QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Show or hide items of %1")
                   : QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Lock or unlock items of %1"),
        [apply, before] { apply(before); }, [apply, after] { apply(after); }));
}

namespace {

/// The drawable items of the tree's selected rows, with their rows.
std::list<std::pair<QTreeWidgetItem*, RotoDrawableItemPtr>> selectedDrawables(RotoPanel* panel,
                                                                             QTreeWidget* tree) {
    std::list<std::pair<QTreeWidgetItem*, RotoDrawableItemPtr>> out;
    for (QTreeWidgetItem* row : tree->selectedItems()) {
        if (auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(panel->getRotoItemForTreeItem(row)))
            out.emplace_back(row, std::move(drawable));
    }
    return out;
}

/// An edit of a colour made in the tree: an animated dimension gets a key at `time`, as an edit of the parameter
/// would give it; a plain one takes the value.
void setColorOf(const KnobColorPtr& knob, double r, double g, double b, double time) {
    if (!knob) return;
    const double rgb[3] = {r, g, b};
    knob->beginChanges();
    for (int d = 0; d < 3; ++d) {
        if (knob->isAnimated(d, ViewSpec(0))) {
            knob->setValueAtTime(time, rgb[d], ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited, nullptr);
        } else {
            knob->setValue(rgb[d], ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited, nullptr);
        }
    }
    knob->endChanges();
}

void setColorOf(const KnobColorPtr& knob, const QColor& color, double time) {
    setColorOf(knob, color.redF(), color.greenF(), color.blueF(), time);
}

/// The same for the shapes `items` and for the context's colour, the one given to new shapes. That parameter also
/// hands its whole state, keys included, to every selected shape (`selection`, the context's): each of them then gets
/// back its own colour parameter, and only `items` take the colour on it.
void setColorOfItemsAndContext(const std::vector<RotoDrawableItemPtr>& items, const std::list<RotoItemPtr>& selection,
                               const KnobColorPtr& contextColor, const QColor& color, double time) {
    std::vector<RotoDrawableItemPtr> reached = items;
    for (const RotoItemPtr& selected : selection) {
        const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(selected);
        if (drawable && std::find(reached.begin(), reached.end(), drawable) == reached.end()) reached.push_back(drawable);
    }
    std::vector<KnobColorPtr> own;
    for (const RotoDrawableItemPtr& item : reached) own.push_back(savedKnob(item->getColorKnob(), 3));
    setColorOf(contextColor, color, time);
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const KnobColorPtr knob = reached[i]->getColorKnob();
        if (!knob) continue;
        knob->cloneAndUpdateGui(own[i].get());
        if (i < items.size()) setColorOf(knob, color, time);
    }
}

}  // namespace

void RotoPanel::onItemDoubleClicked(QTreeWidgetItem* treeItem, int column) {
    const RotoItemPtr item = getRotoItemForTreeItem(treeItem);
    if (!item) return;
    if (column == kColumnLabel) {
        _imp->editedItem = treeItem;
        connect(qApp, &QApplication::focusChanged, this, &RotoPanel::onFocusChanged, Qt::UniqueConnection);
        _imp->tree->openPersistentEditor(treeItem, kColumnLabel);
        return;
    }
    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
    if (!drawable) return;
    const auto targets = selectedDrawables(this, _imp->tree);
    // The node, and this panel with it, may go while the dialog waits.
    const QPointer<RotoPanel> self(this);
    const auto runColorDialog = [this, &targets, &self](QDialog& dialog) {
        _imp->colorDialog = &dialog;
        _imp->colorDialogItems.clear();
        for (const auto& target : targets) _imp->colorDialogItems.push_back(target.second);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (self) _imp->colorDialogItems.clear();
        return accepted;
    };
    // The dialog runs modally: a script or the viewer may take items out of the tree meanwhile, and their rows with
    // them. An item's row is looked up again once the dialog is done; an item without one takes no chosen colour,
    // and gets back what it had before the live edits.
    const auto rowNow = [this](const RotoDrawableItemPtr& target) {
        QTreeWidgetItem* row = getTreeItemForRotoItem(target);
        return row && row->treeWidget() == _imp->tree ? row : nullptr;
    };

    if (column == kColumnOverlayColor) {
        // Each selected item's colour as it was, so that Cancel gives every one of them back its own.
        std::list<std::array<double, 4>> before;
        for (const auto& target : targets) {
            std::array<double, 4> rgba{};
            target.second->getOverlayColor(rgba.data());
            before.push_back(rgba);
        }
        double seed[4] = {0, 0, 0, 1};
        drawable->getOverlayColor(seed);
        QColorDialog dialog;
        dialog.setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
        QColor initial;
        initial.setRgbF(std::clamp(seed[0], 0., 1.), std::clamp(seed[1], 0., 1.), std::clamp(seed[2], 0., 1.));
        initial.setAlphaF(std::clamp(seed[3], 0., 1.));
        dialog.setCurrentColor(initial);
        _imp->colorDialogTarget = 1;
        connect(&dialog, &QColorDialog::currentColorChanged, this, &RotoPanel::onItemColorDialogEdited);
        const bool accepted = runColorDialog(dialog);
        if (!self) return;
        _imp->colorDialogTarget = 0;
        if (accepted) {
            const QColor chosen = dialog.selectedColor();
            const double rgba[4] = {chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()};
            const QIcon icon = swatch(chosen);
            std::vector<RotoDrawableItemPtr> items;
            std::vector<std::array<double, 4>> was;
            auto old = before.begin();
            for (const auto& target : targets) {
                const std::array<double, 4>& itsOwn = *old++;
                QTreeWidgetItem* row = rowNow(target.second);
                if (!row) {
                    target.second->setOverlayColor(itsOwn.data());
                    continue;
                }
                target.second->setOverlayColor(rgba);
                row->setIcon(kColumnOverlayColor, icon);
                items.push_back(target.second);
                was.push_back(itsOwn);
            }
            if (items.empty()) return;
            _imp->markProjectChanged();
            const std::vector<std::array<double, 4>> now(items.size(),
                                                         std::array<double, 4>{rgba[0], rgba[1], rgba[2], rgba[3]});
            const auto apply = [this, items](const std::vector<std::array<double, 4>>& colors) {
                for (std::size_t i = 0; i < items.size() && i < colors.size(); ++i) {
                    items[i]->setOverlayColor(colors[i].data());
                    updateItemGui(getTreeItemForRotoItem(items[i]));
                }
                _imp->markProjectChanged();
            };
            pushUndoCommand(new ItemAttributesUndoCommand(
                this, QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Overlay color of items of %1"),
                [apply, was] { apply(was); }, [apply, now] { apply(now); }));
        } else {
            auto it = before.begin();
            for (const auto& target : targets) {
                target.second->setOverlayColor(it->data());
                if (QTreeWidgetItem* row = rowNow(target.second))
                    row->setIcon(kColumnOverlayColor, swatch((*it)[0], (*it)[1], (*it)[2]));
                ++it;
            }
        }
        return;
    }

    if (column == kColumnColor) {
        const double time = _imp->currentTime();
        // Each selected item's colour parameter as it is, animation included, and the context's: Cancel gives every
        // one of them back exactly what it had.
        const auto saved = [](const KnobColorPtr& knob) {
            const auto copy = KnobFactory::createKnob<KnobColor>(nullptr, "saved", 3);
            if (knob) copy->clone(knob.get());
            return copy;
        };
        const KnobColorPtr contextColor = _imp->context ? _imp->context->getColorKnob() : KnobColorPtr();
        // Edits made while the node rendered, still waiting for the render's end, are part of what was there.
        if (contextColor) contextColor->dequeueValuesSet(false);
        for (const auto& target : targets) {
            if (const KnobColorPtr knob = target.second->getColorKnob()) knob->dequeueValuesSet(false);
        }
        std::list<KnobColorPtr> before;
        for (const auto& target : targets) before.push_back(saved(target.second->getColorKnob()));
        const KnobColorPtr contextBefore = saved(contextColor);
        double seed[3] = {0, 0, 0};
        drawable->getColor(time, seed);
        QColorDialog dialog;
        dialog.setOptions(QColorDialog::DontUseNativeDialog);
        dialog.setCurrentColor(
            QColor::fromRgbF(std::clamp(seed[0], 0., 1.), std::clamp(seed[1], 0., 1.), std::clamp(seed[2], 0., 1.)));
        _imp->colorDialogTarget = 2;
        connect(&dialog, &QColorDialog::currentColorChanged, this, &RotoPanel::onItemColorDialogEdited);
        const bool accepted = runColorDialog(dialog);
        if (!self) return;
        _imp->colorDialogTarget = 0;
        if (accepted) {
            const QColor chosen = dialog.selectedColor();
            const QIcon icon = swatch(chosen.redF(), chosen.greenF(), chosen.blueF());
            std::vector<RotoDrawableItemPtr> items;
            std::vector<KnobColorPtr> was, now;
            auto old = before.begin();
            for (const auto& target : targets) {
                const KnobColorPtr& itsOwn = *old++;
                QTreeWidgetItem* row = rowNow(target.second);
                if (!row) {
                    if (const KnobColorPtr knob = target.second->getColorKnob()) knob->cloneAndUpdateGui(itsOwn.get());
                    continue;
                }
                row->setIcon(kColumnColor, icon);
                items.push_back(target.second);
                was.push_back(itsOwn);
            }
            if (!items.empty()) {
                setColorOfItemsAndContext(items, _imp->context ? _imp->context->getSelectedItems()
                                                              : std::list<RotoItemPtr>(),
                                          contextColor, chosen, time);
                // A callback of the node may destroy it, and this panel with it, when its colour changes.
                if (!self) return;
                // The colour parameters as they were and are, animation included: undo gives them back.
                for (const RotoDrawableItemPtr& target : items) now.push_back(saved(target->getColorKnob()));
                const KnobColorPtr contextNow = saved(contextColor);
                // Each item's colour as the last run of the step gave it: keys set on it otherwise (by a script, in
                // the curve editor) are no part of the step and stay.
                const auto left = std::make_shared<std::vector<KnobColorPtr>>(now);
                const auto apply = [this, items, left](const std::vector<KnobColorPtr>& states,
                                                       const KnobColorPtr& contextState) {
                    const RotoContextPtr context = _imp->context;
                    // While items are selected the context's parameter shows theirs and gives them what it is
                    // given: it takes its own value back only when nothing is selected.
                    if (context && context->getSelectedItems().empty())
                        if (const KnobColorPtr knob = context->getColorKnob()) knob->cloneAndUpdateGui(contextState.get());
                    for (std::size_t i = 0; i < items.size() && i < states.size() && i < left->size(); ++i) {
                        if (const KnobColorPtr knob = items[i]->getColorKnob()) {
                            giveBackKeepingKeysSince(knob, states[i], (*left)[i], -1);
                            (*left)[i] = states[i];
                        }
                        updateItemGui(getTreeItemForRotoItem(items[i]));
                    }
                    if (context) context->evaluateChange();
                };
                pushUndoCommand(new ItemAttributesUndoCommand(
                    this, QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Color of items of %1"),
                    [apply, was, contextBefore] { apply(was, contextBefore); },
                    [apply, now, contextNow] { apply(now, contextNow); }));
            }
        } else if (!targets.empty()) {
            // Live edits made while the node rendered wait for the render's end; they are applied first, unheard, so
            // that none of them lands after the colours are given back.
            if (contextColor) contextColor->dequeueValuesSet(true);
            for (const auto& target : targets) {
                if (const KnobColorPtr knob = target.second->getColorKnob()) knob->dequeueValuesSet(true);
            }
            // The context's parameter first: while items are selected, what it is given goes to all of them. Those
            // that the dialog did not edit (a script selected them meanwhile) keep what they have.
            std::vector<std::pair<KnobColorPtr, KnobColorPtr>> untouched;
            if (_imp->context) {
                for (const RotoItemPtr& selected : _imp->context->getSelectedItems()) {
                    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(selected);
                    const bool edited = std::any_of(targets.begin(), targets.end(),
                                                    [&](const auto& target) { return target.second == drawable; });
                    if (drawable && !edited && drawable->getColorKnob())
                        untouched.emplace_back(drawable->getColorKnob(), saved(drawable->getColorKnob()));
                }
            }
            if (contextColor) contextColor->cloneAndUpdateGui(contextBefore.get());
            for (const auto& [knob, state] : untouched) knob->cloneAndUpdateGui(state.get());
            auto it = before.begin();
            for (const auto& target : targets) {
                if (const KnobColorPtr knob = target.second->getColorKnob()) knob->cloneAndUpdateGui(it->get());
                double rgb[3] = {0, 0, 0};
                target.second->getColor(time, rgb);
                if (QTreeWidgetItem* row = rowNow(target.second)) row->setIcon(kColumnColor, swatch(rgb[0], rgb[1], rgb[2]));
                ++it;
            }
        }
        if (!targets.empty() && _imp->context) _imp->context->evaluateChange();
    }
}

void RotoPanel::onItemColorDialogEdited(QColor color) {
    if (_imp->colorDialogTarget == 0) return;
    const double time = _imp->currentTime();
    std::vector<RotoDrawableItemPtr> shapes;
    // The items the dialog was opened for, as long as the tree shows them: one that a script selects meanwhile is
    // none of them.
    for (const RotoDrawableItemPtr& target : _imp->colorDialogItems) {
        QTreeWidgetItem* row = getTreeItemForRotoItem(target);
        if (!row || row->treeWidget() != _imp->tree) continue;
        if (_imp->colorDialogTarget == 1) {
            const double rgba[4] = {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
            target->setOverlayColor(rgba);
            row->setIcon(kColumnOverlayColor, swatch(color.redF(), color.greenF(), color.blueF()));
        } else {
            row->setIcon(kColumnColor, swatch(color.redF(), color.greenF(), color.blueF()));
            shapes.push_back(target);
        }
    }
    if (shapes.empty()) return;
    const QPointer<RotoPanel> self(this);
    const RotoContextPtr context = _imp->context;
    setColorOfItemsAndContext(shapes, context ? context->getSelectedItems() : std::list<RotoItemPtr>(),
                              context ? context->getColorKnob() : KnobColorPtr(), color, time);
    // A callback of the node may destroy it, and this panel with it, when its colour changes.
    if (self && context) context->evaluateChange();
}

void RotoPanel::onItemChanged(QTreeWidgetItem* treeItem, int column) {
    // Only the label editor renames: the panel's own writes to the row (text, tool tip, icon) are no edit.
    if (column != kColumnLabel || !_imp->labelEditorCommitting) return;
    const RotoItemPtr item = getRotoItemForTreeItem(treeItem);
    if (!item) return;
    const std::string text = treeItem->text(kColumnLabel).toStdString();
    const std::string labelBefore = item->getLabel(), nameBefore = item->getScriptName();
    _imp->settingNameFromTree = true;
    item->setLabel(text);
    item->setScriptName(text);
    treeItem->setToolTip(kColumnLabel, _imp->labelToolTip(item));
    _imp->settingNameFromTree = false;
    _imp->markProjectChanged();
    const std::string labelAfter = item->getLabel(), nameAfter = item->getScriptName();
    if (labelAfter == labelBefore && nameAfter == nameBefore) return;
    const auto apply = [this, item](const std::string& label, const std::string& name) {
        item->setLabel(label);
        item->setScriptName(name);
        updateItemGui(getTreeItemForRotoItem(item));
        _imp->markProjectChanged();
    };
    pushUndoCommand(new ItemAttributesUndoCommand(
        this, QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Rename item of %1"),
        [apply, labelBefore, nameBefore] { apply(labelBefore, nameBefore); },
        [apply, labelAfter, nameAfter] { apply(labelAfter, nameAfter); }));
}

void RotoPanel::onTreeOutOfFocusEvent() {
    if (!_imp->editedItem) return;
    QTreeWidgetItem* edited = std::exchange(_imp->editedItem, nullptr);
    _imp->tree->closePersistentEditor(edited, kColumnLabel);
}

void RotoPanel::onCurrentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*) {
    onTreeOutOfFocusEvent();
}

void RotoPanel::onFocusChanged(QWidget* old, QWidget*) {
    // The label editor lost the focus (it has handed its text over by then): it closes. The operator menus of the
    // rows are no line edits and take no focus.
    if (!_imp->editedItem || !old) return;
    if (old->parentWidget() == _imp->tree->viewport() && qobject_cast<QLineEdit*>(old)) onTreeOutOfFocusEvent();
}

// ---- The operator menu ------------------------------------------------------------------------------------------

void RotoPanel::makeCustomWidgetsForItem(const RotoDrawableItemPtr& item, QTreeWidgetItem* treeItem) {
    if (!item) return;
    if (!treeItem) treeItem = getTreeItemForRotoItem(item);
    if (!treeItem) return;
    auto* combo = new ComboBox;
    combo->setFocusPolicy(Qt::NoFocus);
    connect(combo, qOverload<int>(&ComboBox::currentIndexChanged), this, &RotoPanel::onCurrentItemCompOperatorChanged);
    std::vector<ChoiceOption> operators;
    getMergeOperatorChoices(&operators);
    for (const ChoiceOption& op : operators) {
        combo->addItem(QString::fromStdString(op.id), QIcon(), QKeySequence(), QString::fromStdString(op.tooltip));
    }
    combo->setToolTip(
        convertFromPlainText(QString::fromStdString(item->getCompositingOperatorToolTip()).trimmed(),
                             eWhiteSpaceNormal));
    combo->setCurrentIndex_no_emit(operatorAt(*item, _imp->currentTime()));
    connect(combo, &ComboBox::minimumSizeChanged, this, &RotoPanel::onOperatorColMinimumSizeChanged);
    // A row outside the tree (taken out by a command) cannot hold a widget; it gets one when it is back.
    if (treeItem->treeWidget()) _imp->tree->setItemWidget(treeItem, kColumnOperator, combo);
    else delete combo;
}

void RotoPanel::onCurrentItemCompOperatorChanged(int index) {
    auto* widget = qobject_cast<QWidget*>(sender());
    if (!widget) return;
    for (const TreeItemLink& link : _imp->itemLinks) {
        if (!link.treeItem->treeWidget() || _imp->tree->itemWidget(link.treeItem, kColumnOperator) != widget) continue;
        const RotoItemPtr item = link.rotoItem;
        if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
            KeyFrame key;
            if (const KnobChoicePtr knob = drawable->getOperatorKnob()) {
                const KnobChoicePtr was = savedKnob(knob, 1);
                // An animated operator takes a key at the time line's frame, as an edit of the parameter gives it: a
                // plain value would stay under its keys, unseen.
                if (knob->isAnimated(0, ViewSpec(0))) {
                    knob->setValueAtTime(_imp->currentTime(), index, ViewSpec(0), 0, eValueChangedReasonUserEdited,
                                         &key);
                } else {
                    knob->setValue(index, ViewSpec(0), 0, eValueChangedReasonUserEdited, &key, false);
                }
                const KnobChoicePtr now = savedKnob(knob, 1);
                // The operator as the last run of the step gave it: keys set on it otherwise stay.
                const auto left = std::make_shared<KnobChoicePtr>(now);
                const auto apply = [this, drawable, left](const KnobChoicePtr& state) {
                    if (const KnobChoicePtr target = drawable->getOperatorKnob()) {
                        giveBackKeepingKeysSince(target, state, *left, -1);
                        *left = state;
                    }
                    updateItemGui(getTreeItemForRotoItem(drawable));
                    if (_imp->context) _imp->context->evaluateChange();
                };
                pushUndoCommand(new ItemAttributesUndoCommand(
                    this, QT_TRANSLATE_NOOP("ItemAttributesUndoCommand", "Operator of item of %1"),
                    [apply, was] { apply(was); }, [apply, now] { apply(now); }));
            }
        }
        if (_imp->context) {
            _imp->context->clearSelection(RotoItem::eSelectionReasonOther);
            _imp->context->select(item, RotoItem::eSelectionReasonOther);
            _imp->context->evaluateChange();
        }
        return;
    }
}

void RotoPanel::onOperatorColMinimumSizeChanged(QSize size) {
    QHeaderView* header = _imp->tree->header();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(kColumnOperator, size.width());
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
}

}  // namespace Ombrix
