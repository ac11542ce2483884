// The multi-instance panel: its mirrored parameters, the table of instances, their rows, and the undoable creation
// and removal of instances.

#include "gui/roto/MultiInstancePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "gui/filedialog/TableModel.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/resources/Icons.h"
#include "gui/roto/MultiInstancePanelPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/PreferenceColors.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Looks the text up under the context "MultiInstancePanel". The button tips in
// createMultiInstanceGui are marked with that same context through QT_TRANSLATE_NOOP and
// translated here at run time, so the two strings must stay equal or the tips would no longer find
// their translations.
QString translated(const char* text) {
    return QCoreApplication::translate("MultiInstancePanel", text);
}

// The types that can be shown as table cells, the same five that cellValue can read. An
// instance-specific parameter of another type, a choice for example, gets no column, and no mirror
// either, since initializeKnobs passes over everything instance-specific.
bool isColumnType(const KnobI* knob) {
    return dynamic_cast<const KnobInt*>(knob) || dynamic_cast<const KnobBool*>(knob) ||
           dynamic_cast<const KnobDouble*>(knob) || dynamic_cast<const KnobColor*>(knob) ||
           dynamic_cast<const KnobString*>(knob);
}

/// The name under which the factory makes a mirror of `knob`; empty for a type that gets none. The order matters:
/// the first match wins.
std::string mirrorTypeOf(const KnobI* knob) {
    if (dynamic_cast<const KnobInt*>(knob)) return KnobInt::typeNameStatic();
    if (dynamic_cast<const KnobBool*>(knob)) return KnobBool::typeNameStatic();
    if (dynamic_cast<const KnobDouble*>(knob)) return KnobDouble::typeNameStatic();
    if (dynamic_cast<const KnobChoice*>(knob)) return KnobChoice::typeNameStatic();
    if (dynamic_cast<const KnobString*>(knob)) return KnobString::typeNameStatic();
    if (dynamic_cast<const KnobParametric*>(knob)) return KnobParametric::typeNameStatic();
    if (dynamic_cast<const KnobColor*>(knob)) return KnobColor::typeNameStatic();
    if (dynamic_cast<const KnobPath*>(knob)) return KnobPath::typeNameStatic();
    if (dynamic_cast<const KnobFile*>(knob)) return KnobFile::typeNameStatic();
    if (dynamic_cast<const KnobOutputFile*>(knob)) return KnobOutputFile::typeNameStatic();
    if (dynamic_cast<const KnobButton*>(knob)) return KnobButton::typeNameStatic();
    if (dynamic_cast<const KnobPage*>(knob)) return KnobPage::typeNameStatic();
    return {};
}

}  // namespace

// Keeps the order of getKnobs, and that order fixes the column numbers: knobForColumn and
// firstColumnOf count through this list. addTableRow applies the same filter while it connects the
// parameters, so a change to the condition has to be made in both places, or the cells would no
// longer sit under their headers.
std::vector<KnobIPtr> instanceColumnKnobs(const Node& node) {
    std::vector<KnobIPtr> knobs;
    for (const KnobIPtr& knob : node.getKnobs()) {
        if (knob->isInstanceSpecific() && isColumnType(knob.get())) knobs.push_back(knob);
    }
    return knobs;
}

// Maps a table column to a parameter and one of its dimensions. Columns 0 and 1 are the enabled
// box and the script name, so parameters start at 2. With dimensions 2, 1 and 3, column 5 gives
// offset 3, then 1 after the first parameter and 0 after the second, hence dimension 0 of the
// third. For columns 0 and 1 or past the end, the result is null and the dimension -1.
KnobIPtr knobForColumn(const std::vector<KnobIPtr>& knobs, int column, int* dimension) {
    *dimension = -1;
    if (column < 2) return nullptr;
    int offset = column - 2;
    for (const KnobIPtr& knob : knobs) {
        const int count = knob->getDimension();
        if (offset < count) {
            *dimension = offset;
            return knob;
        }
        offset -= count;
    }
    return nullptr;
}

// The inverse of knobForColumn for dimension 0: with dimensions 2, 1 and 3 the third parameter
// starts at 2 + 2 + 1 = 5. The comparison is by pointer, so the list must come from the same node
// as the parameter; the same parameter of another instance gives -1.
int firstColumnOf(const std::vector<KnobIPtr>& knobs, const KnobI* knob) {
    int column = 2;
    for (const KnobIPtr& candidate : knobs) {
        if (candidate.get() == knob) return column;
        column += candidate->getDimension();
    }
    return -1;
}

MultiInstancePanelPrivate::MultiInstancePanelPrivate(MultiInstancePanel* panel, const NodeGuiPtr& node)
    : publicInterface(panel), mainInstance(node) {}

// Relies on the rule that row r of the table is entry r of `instances`; addTableRow and removeRow
// keep the two in step. Null for a null item, for a row outside the list, and for an instance that
// has been destroyed, because the entries hold weak pointers.
NodePtr MultiInstancePanelPrivate::getInstanceFromItem(TableItem* item) const {
    if (!item) return nullptr;
    const int row = item->row();
    if (row < 0 || row >= int(instances.size())) return nullptr;
    return std::next(instances.begin(), row)->first.lock();
}

std::list<std::pair<Node*, bool>> MultiInstancePanelPrivate::getNodesFromSelection(
    const QModelIndexList& indexes) const {
    // A selected row delivers one index per selected cell. The set reduces them to one entry per
    // row and puts them in table order: cells in rows 2, 2 and 0 give rows 0 and 2.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) rows.insert(index.row());
    std::list<std::pair<Node*, bool>> out;
    for (int row : rows) {
        if (row < 0 || row >= int(instances.size())) continue;
        const auto& entry = *std::next(instances.begin(), row);
        const NodePtr node = entry.first.lock();
        // The raw pointer does not keep the node alive once the local shared pointer is gone, so
        // the list is for immediate use. The flag is a copy; changing it there does not change the
        // entry in `instances`.
        if (node) out.emplace_back(node.get(), entry.second);
    }
    return out;
}

// Returns a pointer into `instances` itself, so that the caller can change the entry's flag. Do
// not hold it across the addition or removal of a row. Null means that the node has no row, which
// addTableRow uses to refuse a second one.
std::pair<std::weak_ptr<Node>, bool>* MultiInstancePanelPrivate::entryOf(const Node* node) {
    for (auto& entry : instances) {
        if (entry.first.lock().get() == node) return &entry;
    }
    return nullptr;
}

// Falls back to frame 0 when the panel has no application instance.
int MultiInstancePanelPrivate::currentFrame() const {
    const AppInstancePtr app = publicInterface->getApp();
    return app ? app->getTimeLine()->currentFrame() : 0;
}

void MultiInstancePanelPrivate::pushUndoCommand(QUndoCommand* command) {
    pushOnSettingsPanel(mainInstance.lock(), command);
}

// The node may be null, in which case the holder is built without an application instance. The
// panel keeps only a weak pointer to the node's item, so every use of the main instance has to
// lock it and cope with null.
MultiInstancePanel::MultiInstancePanel(const NodeGuiPtr& node)
    : NamedKnobHolder(node && node->getNode() ? node->getNode()->getApp() : AppInstancePtr()),
      _imp(std::make_unique<MultiInstancePanelPrivate>(this, node)) {}

// Defined here, where MultiInstancePanelPrivate is a complete type: destroying the unique_ptr that
// holds it requires that.
MultiInstancePanel::~MultiInstancePanel() = default;

NodePtr MultiInstancePanel::getMainInstance() const {
    const NodeGuiPtr gui = _imp->mainInstance.lock();
    return gui ? gui->getNode() : NodePtr();
}

NodeGuiPtr MultiInstancePanel::getMainInstanceGui() const {
    return _imp->mainInstance.lock();
}

// Goes from the main instance's item to its node graph and on to the window; null as soon as one
// of these links is absent.
Gui* MultiInstancePanel::getGui() const {
    const NodeGuiPtr gui = getMainInstanceGui();
    NodeGraph* graph = gui ? gui->getDagGui() : nullptr;
    return graph ? graph->getGui() : nullptr;
}

std::string MultiInstancePanel::getScriptName_mt_safe() const {
    const NodePtr node = getMainInstance();
    return node ? node->getScriptName_mt_safe() : std::string();
}

bool MultiInstancePanel::isGuiCreated() const {
    return _imp->guiCreated;
}

void MultiInstancePanel::setRedrawOnSelectionChanged(bool redraw) {
    _imp->redrawOnSelectionChanged = redraw;
}

const MultiInstancePanel::Instances& MultiInstancePanel::getInstances() const {
    return _imp->instances;
}

TableView* MultiInstancePanel::getView() const {
    return _imp->view;
}

// A panel that was never made counts as not visible, just like one that is closed.
// addInstanceInternal asks this before it adds a row.
bool MultiInstancePanel::isSettingsPanelVisible() const {
    const NodeGuiPtr gui = getMainInstanceGui();
    DockablePanel* panel = gui ? gui->getSettingsPanel() : nullptr;
    return panel && !panel->isClosed();
}

// The position in `instances` is also the table row. -1 means that the node has no row, and
// callers must test for it before removeRow, which throws on a negative index.
int MultiInstancePanel::getNodeIndex(const NodePtr& node) const {
    int index = 0;
    for (const auto& entry : _imp->instances) {
        if (entry.first.lock() == node) return index;
        ++index;
    }
    return -1;
}

// The columns are worked out again from the node of the item's own row, so the parameter returned
// belongs to that instance and not to the main one. Null, with dimension -1, for the enabled and
// script-name columns.
KnobIPtr MultiInstancePanel::getKnobForItem(TableItem* item, int* dimension) const {
    *dimension = -1;
    const NodePtr node = _imp->getInstanceFromItem(item);
    if (!node) return nullptr;
    return knobForColumn(instanceColumnKnobs(*node), item->column(), dimension);
}

// ---- Mirrored parameters ----------------------------------------------------------------------------------------

void MultiInstancePanel::initializeKnobs() {
    // Builds the panel's parameters in two passes: first a mirror of each shared parameter of the
    // main instance, then the pages, which are filled by looking the mirrors up by name. The
    // passes cannot be merged, because a page's children may come after the page in the list.
    const NodePtr main = getMainInstance();
    if (!main) return;
    for (const KnobIPtr& knob : main->getKnobs()) {
        // Parameters that differ from one instance to another belong in the table's columns; only
        // those common to the instances are mirrored in the panel.
        if (knob->isInstanceSpecific()) continue;
        const std::string type = mirrorTypeOf(knob.get());
        if (type.empty()) continue;
        const KnobIPtr mirror =
            KnobFactory::createKnob(type, this, knob->getLabel(), knob->getDimension(), knob->isDeclaredByPlugin());
        if (!mirror) continue;
        // Ranges, choice entries and text modes are set up according to type before the clone
        // further down, so that the copied value arrives in a mirror that already has the shape of
        // its source.
        if (const auto source = std::dynamic_pointer_cast<KnobInt>(knob)) {
            const auto own = std::static_pointer_cast<KnobInt>(mirror);
            own->setMinimumsAndMaximums(source->getMinimums(), source->getMaximums());
            own->setDisplayMinimumsAndMaximums(source->getDisplayMinimums(), source->getDisplayMaximums());
        } else if (const auto source = std::dynamic_pointer_cast<KnobDouble>(knob)) {
            const auto own = std::static_pointer_cast<KnobDouble>(mirror);
            own->setMinimumsAndMaximums(source->getMinimums(), source->getMaximums());
            own->setDisplayMinimumsAndMaximums(source->getDisplayMinimums(), source->getDisplayMaximums());
        } else if (const auto source = std::dynamic_pointer_cast<KnobChoice>(knob)) {
            std::static_pointer_cast<KnobChoice>(mirror)->populateChoices(source->getEntries_mt_safe());
        } else if (const auto source = std::dynamic_pointer_cast<KnobString>(knob)) {
            const auto own = std::static_pointer_cast<KnobString>(mirror);
            if (source->isMultiLine()) own->setAsMultiLine();
            if (source->usesRichText()) own->setUsesRichText(true);
            if (source->isLabel()) own->setAsLabel();
            // The plug-in's own data shows read-only: typed into the mirror, it would overwrite every linked track's.
            if (source->isCustom()) own->setAsCustom();
        } else if (const auto source = std::dynamic_pointer_cast<KnobButton>(knob)) {
            // The name is given here already, ahead of the common setName below, so that
            // setIconForButton receives a button that carries its script name and not just the
            // label it was created with.
            mirror->setName(knob->getName());
            setIconForButton(static_cast<KnobButton*>(mirror.get()));
        }
        mirror->clone(knob.get());
        // The mirror was created from the label; from here on it carries the script name of its
        // source. The second pass depends on this, as it matches pages and their children by name.
        mirror->setName(knob->getName());
        mirror->setAnimationEnabled(knob->isAnimationEnabled());
        mirror->setHintToolTip(knob->getHintToolTip());
        mirror->setEvaluateOnChange(knob->getEvaluateOnChange());
        // The mirror is a copy that is rebuilt from the main instance whenever this method runs,
        // so it is not stored as a parameter of its own.
        mirror->setIsPersistent(false);
        mirror->setAddNewLine(knob->isNewLineActivated());
        if (knob->getIsSecret()) mirror->setSecret(true);
    }
    // At this point the pages of this holder are mirrors made above, so each is expected to have a
    // page of the same name in the main instance.
    for (const KnobIPtr& own : getKnobs()) {
        const auto page = std::dynamic_pointer_cast<KnobPage>(own);
        if (!page) continue;
        const auto source = std::dynamic_pointer_cast<KnobPage>(main->getKnobByName(page->getName()));
        // A page without a counterpart means that the names of mirror and source have come apart,
        // which is a programming error and not a state to carry on from.
        if (!source) throw std::logic_error("MultiInstancePanel::initializeKnobs");
        for (const KnobIPtr& child : source->getChildren()) {
            if (child->isInstanceSpecific()) continue;
            const KnobIPtr mirror = getKnobByName(child->getName());
            // Children of a type that mirrorTypeOf does not know have no mirror and are left out
            // of the page.
            if (!mirror) continue;
            page->addKnob(mirror);
            // On the page named "Node", parameters that the plug-in did not declare itself are
            // shown but greyed out in the panel.
            if (page->getName() == "Node" && !mirror->isDeclaredByPlugin()) mirror->setAllDimensionsEnabled(false);
        }
    }
    // Comes last on purpose: a page added here has no counterpart in the main instance, and the
    // loop above would throw on it.
    initializeExtraKnobs();
}

// ---- The table --------------------------------------------------------------------------------------------------

void MultiInstancePanel::createMultiInstanceGui(QVBoxLayout* layout) {
    // The widgets are built once. `guiCreated` is set at the very end, so isGuiCreated still
    // answers false while appendExtraGui and appendButtons run.
    if (_imp->guiCreated || !layout) return;
    appendExtraGui(layout);
    layout->addSpacing(20);
    const NodePtr main = getMainInstance();
    // The headers come from the main instance's parameters, the cells from those of each instance.
    // The two line up because the instances are created with the main instance's plug-in ID and
    // both lists pass the same filter.
    const std::vector<KnobIPtr> columns = main ? instanceColumnKnobs(*main) : std::vector<KnobIPtr>();
    QWidget* parent = layout->parentWidget();

    // The view belongs to the layout's parent widget, and the delegate and model are children of
    // the view, so they go with it. The members of `_imp` only point to them.
    _imp->view = new TableView(parent);
    connect(_imp->view, &TableView::deleteKeyPressed, this, &MultiInstancePanel::onDeleteKeyPressed);
    connect(_imp->view, &TableView::itemRightClicked, this, &MultiInstancePanel::onItemRightClicked);
    _imp->view->setItemDelegate(new TableItemDelegate(_imp->view, this));
    _imp->model = new TableModel(0, 0, _imp->view);
    connect(_imp->model, &TableModel::s_itemChanged, this, &MultiInstancePanel::onItemDataChanged);
    _imp->view->setTableModel(_imp->model);
    // Connected only after the model is set, because a Qt item view gets a new selection model
    // together with its model; a connection made earlier would listen to the old one.
    connect(_imp->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MultiInstancePanel::onSelectionChanged);

    // The first two labels are the fixed columns that knobForColumn skips. A parameter with one
    // dimension uses its label alone, others get one label per dimension: "Center" with dimensions
    // x and y gives "Center x" and "Center y", four columns in all.
    QStringList labels = {translated("Enabled"), translated("Script-name")};
    for (const KnobIPtr& knob : columns) {
        const QString label = QString::fromStdString(knob->getLabel());
        if (knob->getDimension() == 1) {
            labels.push_back(label);
            continue;
        }
        for (int d = 0; d < knob->getDimension(); ++d)
            labels.push_back(label + ' ' + QString::fromStdString(knob->getDimensionName(d)));
    }
    _imp->view->setColumnCount(labels.size());
    _imp->view->setHorizontalHeaderLabels(labels);
    _imp->view->setAttribute(Qt::WA_MacShowFocusRect, false);
    _imp->view->setUniformRowHeights(true);
    _imp->view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _imp->view->header()->setStretchLastSection(true);
    // Room for a few rows, so that the panel's layout does not squeeze the table to its header.
    _imp->view->setMinimumHeight(scaledY(150));
    layout->addWidget(_imp->view);

    _imp->buttonsContainer = new QWidget(parent);
    _imp->buttonsLayout = new QHBoxLayout(_imp->buttonsContainer);
    _imp->buttonsLayout->setContentsMargins(0, 0, 0, 0);
    QPixmap cursor;
    // The resource collection must be registered before the image is loaded; otherwise the path
    // would not be found and the button would have an empty icon.
    initGuiResources();
    cursor.load(QStringLiteral(":/Resources/Images/cursor.png"));
    struct Row {
        // A pointer to the member of the private class that receives the button, so that one loop
        // can create the buttons, connect them and store each in its own field.
        Button* MultiInstancePanelPrivate::*member;
        QIcon icon;
        QString text;
        bool small;
        const char* tip;
        void (MultiInstancePanel::*slot)();
    };
    const Row rows[] = {
        {&MultiInstancePanelPrivate::addButton, QIcon(), QStringLiteral("+"), true,
         QT_TRANSLATE_NOOP("MultiInstancePanel", "Add new."), &MultiInstancePanel::onAddButtonClicked},
        {&MultiInstancePanelPrivate::removeButton, QIcon(), QStringLiteral("-"), true,
         QT_TRANSLATE_NOOP("MultiInstancePanel", "Remove selection."), &MultiInstancePanel::onRemoveButtonClicked},
        {&MultiInstancePanelPrivate::selectAll, QIcon(cursor), QString(), true,
         QT_TRANSLATE_NOOP("MultiInstancePanel", "Select all."), &MultiInstancePanel::onSelectAllButtonClicked},
        {&MultiInstancePanelPrivate::resetButton, QIcon(), translated("Reset"), false,
         QT_TRANSLATE_NOOP("MultiInstancePanel", "Reset selected items."), &MultiInstancePanel::resetSelectedInstances},
    };
    for (const Row& row : rows) {
        Button* button = addRowButton(
            _imp->buttonsLayout, row.icon, row.text, convertFromPlainText(translated(row.tip), eWhiteSpaceNormal),
            row.small ? QSize(scaledX(15), scaledY(15)) : QSize(), QSize(scaledX(11), scaledY(11)));
        connect(button, &QAbstractButton::clicked, this, row.slot);
        _imp.get()->*row.member = button;
    }
    layout->addWidget(_imp->buttonsContainer);
    // Additional buttons go in before the stretch, which keeps them next to the standard ones on
    // the left instead of pushing them to the far edge.
    appendButtons(_imp->buttonsLayout);
    _imp->buttonsLayout->addStretch();
    _imp->guiCreated = true;
}

void MultiInstancePanel::onChildCreated(const NodePtr& node) {
    _imp->addTableRow(node);
}

// Does the same as onChildCreated. Both may be called for one node, since addTableRow ignores a
// node that already has a row.
void MultiInstancePanel::addRow(const NodePtr& node) {
    _imp->addTableRow(node);
}

void MultiInstancePanelPrivate::addTableRow(const NodePtr& node) {
    // A node that a script destroyed has left the project for good: an undo or a redo that would bring its row back
    // finds it gone.
    if (!node || !node->getEffectInstance() || !view || entryOf(node.get())) return;
    // Entry and row are appended together, which keeps their indexes equal: with three instances
    // present, both new ones get index 3. The entry is a weak pointer, so the table does not keep
    // the node alive; the undo commands hold the shared pointers.
    instances.emplace_back(node, false);
    const int row = view->rowCount();
    model->insertRows(row, 1);

    std::vector<KnobIPtr> columns;
    for (const KnobIPtr& knob : node->getKnobs()) {
        if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
            // removeRow does not undo these connections. When an undo brings the row back, the
            // unique connection type prevents a second one, which would make every change arrive
            // twice.
            QObject::connect(handler.get(), &KnobSignalSlotHandler::valueChanged, publicInterface,
                             &MultiInstancePanel::onInstanceKnobValueChanged, Qt::UniqueConnection);
            // The time line's marks of the instance's keys follow them, whoever sets or removes them.
            KnobSignalSlotHandler* signals = handler.get();
            QObject::connect(signals, &KnobSignalSlotHandler::keyFrameRemoved, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
            QObject::connect(signals, &KnobSignalSlotHandler::keyFrameSet, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
            QObject::connect(signals, &KnobSignalSlotHandler::multipleKeyFramesSet, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
            QObject::connect(signals, &KnobSignalSlotHandler::multipleKeyFramesRemoved, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
            QObject::connect(signals, &KnobSignalSlotHandler::keyFrameMoved, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
            QObject::connect(signals, &KnobSignalSlotHandler::animationRemoved, publicInterface,
                             &MultiInstancePanel::onInstanceKeyframesChanged, Qt::UniqueConnection);
        }
        if (knob->isInstanceSpecific() && isColumnType(knob.get())) columns.push_back(knob);
    }

    // The cells show the instance's name and values: filling them is no edit, which would key an animated parameter
    // at the current frame, and give the label the script name, each time a row comes back (undo of a removal, of
    // presets).
    const bool wasReflecting = std::exchange(executingKnobValueChanged, true);
    auto* enabled = new QCheckBox;
    enabled->setChecked(!node->isNodeDisabled());
    // Connected after the box has its initial state, so that filling the row does not call
    // onCheckBoxChecked as if the user had switched the instance.
    QObject::connect(enabled, &QCheckBox::toggled, publicInterface, &MultiInstancePanel::onCheckBoxChecked);
    view->setCellWidget(row, 0, enabled);
    // The cell gets an item although a widget covers it: the row's instance is looked up through
    // an item, as in getInstanceFromItem.
    auto* enabledItem = new TableItem;
    enabledItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    view->setItem(row, 0, enabledItem);

    auto* name = new TableItem;
    name->setData(Qt::ToolTipRole, translated("The script-name of the item as exposed to Python scripts"));
    name->setData(Qt::DisplayRole, QString::fromStdString(node->getScriptName()));
    // The script name cannot be edited in the table. The delegate also reads this flag and paints
    // the text of such cells black instead of in the preference's text colour.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    view->setItem(row, 1, name);

    // The row follows its instance's name, whoever changes it (a script, the average's renaming). A row that comes
    // back connects once again.
    const std::weak_ptr<Node> instance = node;
    // Qt cannot make a connection to a lambda unique, so the earlier one is cut first. This drops
    // whatever connects this node's scriptNameChanged to the panel, including any other slot that
    // might be added for it.
    QObject::disconnect(node.get(), &Node::scriptNameChanged, publicInterface, nullptr);
    // The row is looked up again at each change and not captured, because removing a row above
    // shifts the ones below. The weak pointer keeps the connection from holding the node alive,
    // and a node without a row gives -1 and is ignored. With the panel as context object, the
    // connection ends when the panel is destroyed.
    QObject::connect(node.get(), &Node::scriptNameChanged, publicInterface, [this, instance](const QString& text) {
        const NodePtr named = instance.lock();
        const int at = named && view ? publicInterface->getNodeIndex(named) : -1;
        TableItem* cell = at >= 0 ? view->item(at, 1) : nullptr;
        if (!cell) return;
        // Not an edit of the cell: the label stays.
        executingKnobValueChanged = true;
        cell->setData(Qt::DisplayRole, text);
        executingKnobValueChanged = false;
    });

    // The counter runs on across all parameters and their dimensions, starting after the two fixed
    // columns; this is the numbering that knobForColumn reverses.
    int column = 2;
    for (const KnobIPtr& knob : columns) {
        // The hint is the plug-in's plain text: shown as it is written, it is no markup and names no file to read.
        const QString name = QString::fromStdString(knob->getName()).toHtmlEscaped();
        const QString tip =
            QStringLiteral("<b>Script-name: %1 </b><br/>").arg(name) +
            convertFromPlainText(QString::fromStdString(knob->getHintToolTip()).trimmed(), eWhiteSpaceNormal);
        for (int d = 0; d < knob->getDimension(); ++d, ++column) {
            auto* item = new TableItem;
            if (const auto boolean = std::dynamic_pointer_cast<KnobBool>(knob)) {
                auto* box = new AnimatedCheckBox;
                box->setChecked(boolean->getValue(d));
                // The box shows the switch; it is set in the instance's own parameters, not here. Read-only, so
                // that a click does not show a state that the parameter does not have.
                box->setReadOnly(true);
                view->setCellWidget(row, column, box);
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            } else {
                item->setData(Qt::DisplayRole, cellValue(knob, d));
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
            }
            item->setData(Qt::ToolTipRole, tip);
            view->setItem(row, column, item);
        }
    }
    // Puts back the earlier value instead of plain false, so that a row filled while the flag was
    // already set does not clear it for the caller.
    executingKnobValueChanged = wasReflecting;
    // The Rows flag extends the single index to the whole row, and ClearAndSelect makes the new
    // row the only selected one. When several instances come back in one go, the last of them ends
    // up selected.
    view->selectionModel()->select(model->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives the value in the variant type that matches the parameter. The empty variant at the end is
// not reached from addTableRow, whose columns are limited by isColumnType to these same types.
QVariant MultiInstancePanelPrivate::cellValue(const KnobIPtr& knob, int dimension) {
    if (const auto k = std::dynamic_pointer_cast<KnobInt>(knob)) return k->getValue(dimension);
    if (const auto k = std::dynamic_pointer_cast<KnobBool>(knob)) return bool(k->getValue(dimension));
    if (const auto k = std::dynamic_pointer_cast<KnobDouble>(knob)) return k->getValue(dimension);
    if (const auto k = std::dynamic_pointer_cast<KnobColor>(knob)) return k->getValue(dimension);
    if (const auto k = std::dynamic_pointer_cast<KnobString>(knob))
        return QString::fromStdString(k->getValue(dimension));
    return {};
}

// ---- Instances --------------------------------------------------------------------------------------------------

NodePtr MultiInstancePanel::createNewInstance(bool useUndoRedoStack) {
    return addInstanceInternal(useUndoRedoStack);
}

void MultiInstancePanel::onAddButtonClicked() {
    addInstanceInternal(true);
}

// Creates the node first and records the undo command afterwards, so the command receives a
// finished node and its first redo has nothing left to create.
NodePtr MultiInstancePanel::addInstanceInternal(bool useUndoRedoStack) {
    const NodePtr main = getMainInstance();
    const AppInstancePtr app = main ? main->getApp() : AppInstancePtr();
    if (!app) return nullptr;
    CreateNodeArgs args(main->getPluginID(), main->getGroup());
    // The general node-creation command is turned off because the panel pushes its own
    // AddNodeCommand, which also handles the row; with both, one click would leave two steps in
    // the history.
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    // Names the main instance as the parent, which makes the new node one of its instances and not
    // an independent node in the group.
    args.setProperty<std::string>(kCreateNodeArgsPropMultiInstanceParentName, main->getScriptName());
    const NodePtr node = app->createNode(args);
    // The child's item adds its row while the panel is open; the panel is asked once more in case it was not.
    if (node && isSettingsPanelVisible()) addRow(node);
    if (node && useUndoRedoStack) pushAddInstanceCommand(node);
    return node;
}

// Pushing a command on a Qt undo stack runs its redo at once; AddNodeCommand is written to let
// that first call pass without activating the node again.
void MultiInstancePanel::pushAddInstanceCommand(const NodePtr& node) {
    _imp->pushUndoCommand(new AddNodeCommand(this, node));
}

void MultiInstancePanel::onRemoveButtonClicked() {
    _imp->removeInstancesInternal();
}

void MultiInstancePanel::onDeleteKeyPressed() {
    _imp->removeInstancesInternal();
}

void MultiInstancePanelPrivate::removeInstancesInternal() {
    std::set<int> rows;
    if (view) {
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) rows.insert(index.row());
    }
    // The rows are turned into nodes before anything is removed. Row numbers would not hold: once
    // row 1 is gone, the former row 3 is row 2. The shared pointers also keep the nodes alive
    // inside the command, so that an undo can bring them back.
    std::list<NodePtr> nodes;
    for (int row : rows) {
        if (row < 0 || row >= int(instances.size())) continue;
        if (NodePtr node = std::next(instances.begin(), row)->first.lock()) nodes.push_back(std::move(node));
    }
    pushUndoCommand(new RemoveNodeCommand(publicInterface, nodes));
}

// Takes the row out of the model and the entry out of `instances` in one step, so that the indexes
// stay equal. Throws on an index out of range; removeInstances and AddNodeCommand::undo first
// check that getNodeIndex did not return -1.
void MultiInstancePanelPrivate::removeRow(int index) {
    if (index < 0 || index >= int(instances.size())) throw std::invalid_argument("Index out of range");
    if (model) model->removeRows(index, 1);
    instances.erase(std::next(instances.begin(), index));
}

void MultiInstancePanel::removeRow(int index) {
    _imp->removeRow(index);
}

// Does the work of RemoveNodeCommand and records nothing for undo itself. The index is asked for
// anew for each node, since every removal moves the rows below it up by one.
void MultiInstancePanel::removeInstances(const std::list<NodePtr>& nodes) {
    const NodePtr main = getMainInstance();
    std::size_t i = 0;
    for (const NodePtr& node : nodes) {
        const bool last = ++i == nodes.size();
        // A node that has no row (it left the table already) only leaves the graph.
        if (const int row = getNodeIndex(node); row >= 0) _imp->removeRow(row);
        // The node is deactivated, not destroyed, which is what allows addInstances to activate it
        // again. `last` is true only for the final node of the list.
        node->deactivate({}, false, false, node != main, last, true);
    }
}

// The counterpart of removeInstances. Rows are appended at the end of the table, so instances that
// come back do not return to their former positions.
void MultiInstancePanel::addInstances(const std::list<NodePtr>& nodes) {
    std::size_t i = 0;
    for (const NodePtr& node : nodes) {
        const bool last = ++i == nodes.size();
        // A node whose effect is gone was destroyed in the meantime and cannot be activated; it is
        // passed over and gets no row.
        if (!node->getEffectInstance()) continue;
        _imp->addTableRow(node);
        node->activate({}, false, last);
    }
}

// ---- Selection --------------------------------------------------------------------------------------------------

namespace {

QItemSelection rowSelection(TableModel* model, int row) {
    // Spans the row from its first to its last column. With no columns, `last` would be -1; the
    // lower bound of 0 keeps the column number from going negative.
    const int last = model->columnCount() - 1;
    return QItemSelection(model->index(row, 0), model->index(row, std::max(0, last)));
}

}  // namespace

// Appends to the list without clearing it, one entry per row in table order. The pointers are raw
// and do not keep the nodes alive.
void MultiInstancePanel::getSelectedInstances(std::list<Node*>* out) const {
    if (!_imp->view) return;
    std::set<int> rows;
    for (const QModelIndex& index : _imp->view->selectionModel()->selectedIndexes()) rows.insert(index.row());
    for (int row : rows) {
        if (row < 0 || row >= int(_imp->instances.size())) continue;
        if (const NodePtr node = std::next(_imp->instances.begin(), row)->first.lock()) out->push_back(node.get());
    }
}

void MultiInstancePanel::selectNode(const NodePtr& node, bool addToSelection) {
    if (!_imp->view) return;
    // The old selection is dropped before the node is looked up, so a node without a row leaves
    // the table with nothing selected.
    if (!addToSelection) _imp->view->selectionModel()->clear();
    const int row = getNodeIndex(node);
    if (row < 0) return;
    _imp->view->selectionModel()->select(rowSelection(_imp->model, row), QItemSelectionModel::Select);
}

void MultiInstancePanel::selectNodes(const std::list<Node*>& nodes, bool addToSelection) {
    if (!_imp->view) return;
    if (!addToSelection) _imp->view->selectionModel()->clear();
    // After the clearing above, so an empty list with addToSelection false works as a deselection
    // of everything.
    if (nodes.empty()) return;
    // The rows are collected into one selection and applied with a single call, so the new rows
    // are announced by one selectionChanged signal instead of one for each node.
    QItemSelection selection;
    for (Node* node : nodes) {
        const int row = getNodeIndex(node ? node->shared_from_this() : NodePtr());
        if (row >= 0) selection.merge(rowSelection(_imp->model, row), QItemSelectionModel::Select);
    }
    _imp->view->selectionModel()->select(selection, QItemSelectionModel::Select);
}

void MultiInstancePanel::removeNodeFromSelection(const NodePtr& node) {
    const int row = getNodeIndex(node);
    if (!_imp->view || row < 0) return;
    _imp->view->selectionModel()->select(rowSelection(_imp->model, row), QItemSelectionModel::Deselect);
}

void MultiInstancePanel::clearSelection() {
    if (_imp->view) _imp->view->selectionModel()->clear();
}

void MultiInstancePanel::onSelectAllButtonClicked() {
    if (!_imp->view) return;
    QItemSelection selection;
    int row = 0;
    for (const auto& entry : _imp->instances) {
        const NodePtr node = entry.first.lock();
        // Disabled instances are left out, but the row counter still advances past them: with the
        // second of three instances disabled, rows 0 and 2 are selected.
        if (node && !node->isNodeDisabled()) selection.merge(rowSelection(_imp->model, row), QItemSelectionModel::Select);
        ++row;
    }
    _imp->view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void MultiInstancePanel::onItemRightClicked(TableItem* item) {
    // A click on a row whose instance no longer exists opens no menu.
    if (const NodePtr node = _imp->getInstanceFromItem(item)) showMenuForInstance(node.get());
}

// ---- Painting ---------------------------------------------------------------------------------------------------

TableItemDelegate::TableItemDelegate(TableView* view, MultiInstancePanel* panel)
    : QStyledItemDelegate(view), _view(view), _panel(panel) {}

// Draws the cell's background and text itself; only an index without an item, or a view with
// another model, falls back to Qt's standard painting.
void TableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* model = qobject_cast<TableModel*>(_view->model());
    TableItem* item = index.isValid() && model ? model->item(index) : nullptr;
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect textRect = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemText, &option);
    int dimension = -1;
    // Null for the enabled and script-name columns, which therefore count as not animated and get
    // no key colour.
    const KnobIPtr knob = _panel->getKnobForItem(item, &dimension);
    const AnimationLevelEnum level = knob ? knob->getAnimationLevel(dimension) : eAnimationLevelNone;
    // Selection takes precedence over the animation colours: a selected cell on a keyframe is
    // painted with the highlight, not the keyframe colour.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(textRect, option.palette.brush(QPalette::Current, QPalette::Highlight));
    } else if (level == eAnimationLevelOnKeyframe) {
        painter->fillRect(textRect, preferenceColor(PreferenceColor::Keyframe));
    } else if (level == eAnimationLevelInterpolatedValue) {
        painter->fillRect(textRect, preferenceColor(PreferenceColor::Interpolated));
    }
    QPen pen = painter->pen();
    pen.setColor((item->flags() & Qt::ItemIsEditable) ? preferenceColor(PreferenceColor::Text) : QColor(Qt::black));
    painter->setPen(pen);
    const QVariant value = item->data(Qt::DisplayRole);
    QString text;
    if (value.canConvert<QString>()) {
        text = value.toString();
    } else if (value.canConvert<double>()) {
        text = QString::number(value.toDouble(), 'g', 6);
    } else if (value.canConvert<int>()) {
        text = QString::number(value.toInt());
    }
    // The text sits 5 pixels below the top of its cell where the row is high enough for a whole line there;
    // otherwise it is centred, so that the bottom of the row does not cut off its underscores and the tails of its
    // letters.
    const QRect below = textRect.adjusted(0, 5, 0, 0);
    // For example, with a font 14 pixels high, a text area of 20 pixels leaves 15 below the offset
    // and the text is drawn there; one of 17 pixels leaves 12, so the text is centred in the full
    // height.
    if (below.height() >= option.fontMetrics.height()) {
        painter->drawText(below, Qt::TextSingleLine, text);
    } else {
        painter->drawText(textRect, Qt::TextSingleLine | Qt::AlignVCenter, text);
    }
}

// ---- Commands ---------------------------------------------------------------------------------------------------

AddNodeCommand::AddNodeCommand(MultiInstancePanel* panel, const NodePtr& node) : _node(node), _panel(panel) {}

// The first call comes from pushing the command, when the instance already exists, and only sets
// the text. Later calls activate the node again, restore its links and add its row. If the node
// was destroyed in between, nothing but the text is updated.
void AddNodeCommand::redo() {
    const NodePtr main = _panel->getMainInstance();
    if (_firstRedoCalled && _node && _node->getEffectInstance()) {
        // A link that a script tied or untied since the undo stays as it is.
        _ties.forgetChangedSince();
        // Activation comes before the links are restored and the row is added, so that both deal
        // with a node that is back in the graph.
        _node->activate({}, true, true);
        _ties.restore();
        _panel->addRow(_node);
        // The node comes back into the project: there is something to save again.
        if (const AppInstancePtr app = main ? main->getApp() : AppInstancePtr()) {
            app->triggerAutoSave();
            app->redrawAllViewers();
        }
    }
    _firstRedoCalled = true;
    setText(QCoreApplication::translate("AddNodeCommand", "Add %1")
                .arg(QString::fromStdString(_node ? _node->getLabel() : std::string())));
}

// The row goes first, then the links are recorded while they still exist, because deactivating the
// node makes linked parameters let go. noteLeft follows the deactivation, so that the next redo
// can tell later changes to the links from those made here.
void AddNodeCommand::undo() {
    const NodePtr main = _panel->getMainInstance();
    if (_node) {
        if (const int row = _panel->getNodeIndex(_node); row >= 0) _panel->removeRow(row);
        // The parameters linked to the instance let go of it, and follow it again at the redo.
        _ties.record({_node});
        _node->deactivate({}, true, true, true, true, true);
        _ties.noteLeft();
        if (const AppInstancePtr app = main ? main->getApp() : AppInstancePtr()) {
            app->triggerAutoSave();
            app->redrawAllViewers();
        }
    }
    setText(QCoreApplication::translate("AddNodeCommand", "Add %1")
                .arg(QString::fromStdString(_node ? _node->getLabel() : std::string())));
}

RemoveNodeCommand::RemoveNodeCommand(MultiInstancePanel* panel, const std::list<NodePtr>& nodes)
    : _panel(panel), _nodes(nodes) {}

// Unlike AddNodeCommand, there is no special first call: removeInstancesInternal only collects the
// nodes, and pushing the command is what removes them.
void RemoveNodeCommand::redo() {
    apply(true);
}

void RemoveNodeCommand::undo() {
    apply(false);
}

void RemoveNodeCommand::apply(bool remove) {
    // The flag stays off for the whole batch, because each returning row changes the selection. It
    // is set again before the viewers are redrawn once at the end.
    _panel->setRedrawOnSelectionChanged(false);
    // The parameters linked to the instances let go of them, and follow them again at the undo, unless a script tied
    // or untied them since.
    if (remove) {
        // The order matters: links are recorded before the instances go and noted as left
        // afterwards. The other branch mirrors it, dropping the links changed since, bringing the
        // instances back, and only then tying the remaining links again.
        _ties.record(_nodes);
        _panel->removeInstances(_nodes);
        _ties.noteLeft();
    } else {
        _ties.forgetChangedSince();
        _panel->addInstances(_nodes);
        _ties.restore();
    }
    _panel->setRedrawOnSelectionChanged(true);
    if (const NodePtr main = _panel->getMainInstance()) {
        if (const AppInstancePtr app = main->getApp()) {
            app->triggerAutoSave();
            app->redrawAllViewers();
        }
    }
    setText(QCoreApplication::translate("RemoveNodeCommand", "Remove instance(s)"));
}

}  // namespace Ombrix
