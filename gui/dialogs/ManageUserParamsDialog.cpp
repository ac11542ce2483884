#include "gui/dialogs/ManageUserParamsDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <list>
#include <vector>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/PickKnobDialog.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"

namespace Ombrix {

QString userParamItemText(const KnobIPtr& knob) {
    QString text = QString::fromStdString(knob->getName());
    KnobI::ListenerDimsMap listeners;
    knob->getListeners(listeners);
    // The listeners are kept in no order a user knows: the parameters that read this one by a link or an
    // expression, wherever they come, do not hide the one that follows it as its alias.
    KnobIPtr listener;
    for (const auto& entry : listeners) {
        listener = entry.first.lock();
        if (listener && listener->getAliasMaster() == knob) break;
        listener.reset();
    }
    if (!listener) return text;
    text += QStringLiteral(" (alias of ");
    if (auto* effect = dynamic_cast<EffectInstance*>(listener->getHolder()))
        text += QString::fromStdString(effect->getScriptName_mt_safe()) + QLatin1Char('.');
    text += QString::fromStdString(listener->getName()) + QLatin1Char(')');
    return text;
}

namespace {

/// Runs one user action; what it throws ends the action with an error dialog instead of reaching the toolkit.
template <typename F>
void guarded(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        Dialogs::errorDialog(QCoreApplication::translate("ManageUserParamsDialog", "User Parameters").toStdString(),
                             e.what());
    }
}

/// Runs a dialog of the manager's and hands it to `read` once it is accepted. While it waits, a script or a callback
/// may destroy the node with its panel, which takes the manager and the dialog with it: false then, and neither is
/// touched again.
template <typename D, typename Read>
bool runNested(const QPointer<QDialog>& manager, D* created, Read&& read) {
    const QPointer<D> dialog = created;
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog || !manager) return false;
    if (accepted) read(*dialog);
    delete dialog.data();
    return accepted;
}

struct ParamTreeEntry {
    QTreeWidgetItem* item;
    KnobIPtr knob;
    QString scriptName;
};

}  // namespace

struct ManageUserParamsDialog::Private {
    DockablePanel* panel = nullptr;
    QTreeWidget* paramTree = nullptr;
    std::list<ParamTreeEntry> entries;
    Button *addButton = nullptr, *pickButton = nullptr, *editButton = nullptr, *deleteButton = nullptr,
           *upButton = nullptr, *downButton = nullptr, *closeButton = nullptr;

    /// How many of the manager's own actions are under way: rows are forgotten at their end, not while one of them
    /// waits with a row in hand.
    int actionsUnderWay = 0;
    bool forgetQueued = false;

    KnobHolder* holder() const { return panel ? panel->getHolder() : nullptr; }

    /// A row follows its parameter out: a script may remove it while the manager waits for the user, and the row
    /// would offer to edit, move or delete what is gone. A parameter taken away lets go of its signal handler.
    void watch(const KnobIPtr& knob) {
        const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr;
        if (!handler) return;
        QObject::connect(handler.get(), &QObject::destroyed, &watcher, [this] {
            if (forgetQueued) return;
            forgetQueued = true;
            QMetaObject::invokeMethod(
                &watcher,
                [this] {
                    forgetQueued = false;
                    if (actionsUnderWay == 0) forgetGone();
                },
                Qt::QueuedConnection);
        });
    }

    void addEntry(QTreeWidgetItem* item, const KnobIPtr& knob) {
        entries.push_back({item, knob, QString::fromStdString(knob->getName())});
        watch(knob);
    }

    ParamTreeEntry* entryOfItem(const QTreeWidgetItem* item) {
        for (ParamTreeEntry& e : entries)
            if (e.item == item) return &e;
        return nullptr;
    }
    ParamTreeEntry* entryOfKnob(const KnobIPtr& knob) {
        for (ParamTreeEntry& e : entries)
            if (e.knob == knob) return &e;
        return nullptr;
    }

    /// Forgets the rows of the parameters that are no longer the holder's: while a dialog or a question of the
    /// manager waits, a script may remove any of them, and a row would name a parameter that is gone.
    void forgetGone() {
        const KnobHolder* h = holder();
        const KnobsVec knobs = h ? h->getKnobs() : KnobsVec();
        const auto gone = [&](const ParamTreeEntry& e) {
            return std::find(knobs.begin(), knobs.end(), e.knob) == knobs.end();
        };
        // Each destruction forgets the rows below too, which the search starts over without.
        for (auto it = std::find_if(entries.begin(), entries.end(), gone); it != entries.end();
             it = std::find_if(entries.begin(), entries.end(), gone)) {
            destroyItem(it->item);
        }
    }

    /// Destroys the item and forgets it and every item below it.
    void destroyItem(QTreeWidgetItem* item) {
        std::vector<const QTreeWidgetItem*> gone;
        std::vector<QTreeWidgetItem*> stack{item};
        while (!stack.empty()) {
            QTreeWidgetItem* current = stack.back();
            stack.pop_back();
            gone.push_back(current);
            for (int i = 0; i < current->childCount(); ++i) stack.push_back(current->child(i));
        }
        entries.remove_if([&](const ParamTreeEntry& e) {
            return std::find(gone.begin(), gone.end(), e.item) != gone.end();
        });
        delete item;
    }

    /// The children of an item that is made again, with the rows below them that were unfolded.
    struct TakenChildren {
        QList<QTreeWidgetItem*> items;
        std::vector<QTreeWidgetItem*> unfolded;
    };

    /// Takes the item's children out, destroys it and forgets it; the children are returned for its replacement.
    TakenChildren removeKeepingChildren(QTreeWidgetItem* item) {
        TakenChildren taken;
        // The tree keeps which rows are unfolded, and forgets it for the rows it lets go.
        std::vector<QTreeWidgetItem*> stack;
        for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
        while (!stack.empty()) {
            QTreeWidgetItem* current = stack.back();
            stack.pop_back();
            if (current->isExpanded()) taken.unfolded.push_back(current);
            for (int i = 0; i < current->childCount(); ++i) stack.push_back(current->child(i));
        }
        taken.items = item->takeChildren();
        entries.remove_if([&](const ParamTreeEntry& e) { return e.item == item; });
        delete item;
        return taken;
    }

    /// Gives the replacement of an item the children taken from it, folded and unfolded as they were. The
    /// replacement unfolds as a new row does, which the tree does not do for a row that has no children yet.
    static void giveChildren(QTreeWidgetItem* replacement, const TakenChildren& taken) {
        if (!replacement || taken.items.isEmpty()) return;
        replacement->insertChildren(0, taken.items);
        replacement->setExpanded(true);
        for (QTreeWidgetItem* row : taken.unfolded) row->setExpanded(true);
    }

    QTreeWidgetItem* createItemForKnob(const KnobIPtr& knob, int indexInParent) {
        QTreeWidgetItem* parentItem = nullptr;
        if (const KnobIPtr parent = knob->getParentKnob()) {
            if (ParamTreeEntry* e = entryOfKnob(parent)) parentItem = e->item;
        }
        if (!parentItem && !std::dynamic_pointer_cast<KnobPage>(knob)) {
            for (ParamTreeEntry& e : entries) {
                auto page = std::dynamic_pointer_cast<KnobPage>(e.knob);
                if (page && page->isUserKnob()) {
                    parentItem = e.item;
                    break;
                }
            }
        }
        auto* item = new QTreeWidgetItem;
        if (parentItem) {
            if (indexInParent == -1 || indexInParent >= parentItem->childCount()) parentItem->addChild(item);
            else parentItem->insertChild(indexInParent, item);
            parentItem->setExpanded(true);
        } else if (indexInParent == -1 || indexInParent >= paramTree->topLevelItemCount()) {
            paramTree->addTopLevelItem(item);
        } else {
            paramTree->insertTopLevelItem(indexInParent, item);
        }
        item->setExpanded(true);
        item->setText(0, userParamItemText(knob));
        addEntry(item, knob);
        fitTreeToRows();
        return item;
    }

    /// Widens the tree so that its rows show whole, up to a bound past which they are elided: the row of an alias
    /// names its source too, and the rows of a group are indented.
    void fitTreeToRows() {
        const double ratio = appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
        paramTree->ensurePolished();  // measured in the font that the style sheet gives it
        const int needed = static_cast<QAbstractItemView*>(paramTree)->sizeHintForColumn(0) +
                           2 * paramTree->frameWidth() +
                           paramTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, paramTree);
        const int width = std::min(needed, int(600 * ratio));
        if (width > paramTree->minimumWidth()) paramTree->setMinimumWidth(width);
    }

    void initializeKnobs(const KnobsVec& knobs, QTreeWidgetItem* parent, std::list<KnobIPtr>& listed) {
        for (const KnobIPtr& child : knobs) {
            if (!child || std::find(listed.begin(), listed.end(), child) != listed.end()) continue;
            listed.push_back(child);
            auto* item = new QTreeWidgetItem(parent);
            item->setText(0, userParamItemText(child));
            item->setExpanded(true);
            addEntry(item, child);
            if (auto group = std::dynamic_pointer_cast<KnobGroup>(child)) initializeKnobs(group->getChildren(), item, listed);
        }
    }

    /// The user's pages and parameters are saved with the project.
    void markProjectChanged() {
        Gui* gui = panel->getGui();
        if (const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr()) app->triggerAutoSave();
    }

    void saveAndRebuildPages() {
        panel->recreateUserKnobs(true);
        markProjectChanged();
    }

    void selectOnly(QTreeWidgetItem* item) {
        paramTree->clearSelection();
        if (item) item->setSelected(true);
    }

    /// What the watches answer to; it goes first, before the rows and the parameters they hold.
    QObject watcher;
};

ManageUserParamsDialog::ManageUserParamsDialog(DockablePanel* panel, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    _imp->panel = panel;
    QString title = QStringLiteral("User Parameters");
    if (auto* effect = dynamic_cast<EffectInstance*>(_imp->holder()))
        title += QStringLiteral(" for ") + QString::fromStdString(effect->getScriptName());
    setWindowTitle(title);

    auto* layout = new QHBoxLayout(this);
    _imp->paramTree = new QTreeWidget(this);
    _imp->paramTree->setSelectionMode(QAbstractItemView::SingleSelection);
    _imp->paramTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    _imp->paramTree->setItemsExpandable(true);
    _imp->paramTree->setTextElideMode(Qt::ElideMiddle);
    _imp->paramTree->setContextMenuPolicy(Qt::CustomContextMenu);
    _imp->paramTree->header()->setStretchLastSection(true);
    _imp->paramTree->header()->hide();
    connect(_imp->paramTree, &QTreeWidget::itemSelectionChanged, this, &ManageUserParamsDialog::onSelectionChanged);
    connect(_imp->paramTree, &QTreeWidget::itemDoubleClicked, this, &ManageUserParamsDialog::onItemDoubleClicked);

    if (KnobHolder* holder = _imp->holder()) {
        std::list<KnobIPtr> listed;
        for (const KnobIPtr& knob : holder->getKnobs()) {
            auto page = std::dynamic_pointer_cast<KnobPage>(knob);
            if (!page) continue;
            auto* item = new QTreeWidgetItem(_imp->paramTree);
            item->setText(0, QString::fromStdString(page->getName()));
            item->setExpanded(true);
            _imp->addEntry(item, page);
            if (page->isUserKnob()) _imp->initializeKnobs(page->getChildren(), item, listed);
        }
    }

    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    auto makeButton = [&](const QString& text, const QString& tip, void (ManageUserParamsDialog::*slot)()) {
        auto* button = new Button(text, column);
        button->setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
        connect(button, &QPushButton::clicked, this, slot);
        columnLayout->addWidget(button);
        return button;
    };
    _imp->addButton =
        makeButton(QCoreApplication::translate("ManageUserParamsDialog", "Add..."),
                   QCoreApplication::translate("ManageUserParamsDialog", "Add a new parameter, group or page"),
                   &ManageUserParamsDialog::onAddClicked);
    _imp->pickButton = makeButton(
        QCoreApplication::translate("ManageUserParamsDialog", "Pick..."),
        QCoreApplication::translate("ManageUserParamsDialog",
                                    "Add a new parameter that is directly copied from/linked to another parameter"),
        &ManageUserParamsDialog::onPickClicked);
    _imp->editButton = makeButton(QCoreApplication::translate("ManageUserParamsDialog", "Edit..."),
                                  QCoreApplication::translate("ManageUserParamsDialog", "Edit the selected parameter"),
                                  &ManageUserParamsDialog::onEditClicked);
    _imp->deleteButton =
        makeButton(QCoreApplication::translate("ManageUserParamsDialog", "Delete"),
                   QCoreApplication::translate("ManageUserParamsDialog", "Delete the selected parameter"),
                   &ManageUserParamsDialog::onDeleteClicked);
    _imp->upButton = makeButton(
        QCoreApplication::translate("ManageUserParamsDialog", "Up"),
        QCoreApplication::translate("ManageUserParamsDialog", "Move the selected parameter one level up in the layout"),
        &ManageUserParamsDialog::onUpClicked);
    _imp->downButton =
        makeButton(QCoreApplication::translate("ManageUserParamsDialog", "Down"),
                   QCoreApplication::translate("ManageUserParamsDialog",
                                               "Move the selected parameter one level down in the layout"),
                   &ManageUserParamsDialog::onDownClicked);
    _imp->closeButton = makeButton(QCoreApplication::translate("ManageUserParamsDialog", "Close"),
                                   QCoreApplication::translate("ManageUserParamsDialog", "Close this dialog"),
                                   &ManageUserParamsDialog::onCloseClicked);
    columnLayout->addStretch();

    layout->addWidget(_imp->paramTree);
    layout->addWidget(column);
    _imp->fitTreeToRows();
    onSelectionChanged();
}

ManageUserParamsDialog::~ManageUserParamsDialog() = default;

QTreeWidget* ManageUserParamsDialog::tree() const {
    return _imp->paramTree;
}

QPushButton* ManageUserParamsDialog::button(const QString& text) const {
    for (Button* b : {_imp->addButton, _imp->pickButton, _imp->editButton, _imp->deleteButton, _imp->upButton,
                      _imp->downButton, _imp->closeButton})
        if (b->text() == text) return b;
    return nullptr;
}

QTreeWidgetItem* ManageUserParamsDialog::itemOf(const KnobIPtr& knob) const {
    ParamTreeEntry* e = _imp->entryOfKnob(knob);
    return e ? e->item : nullptr;
}

bool ManageUserParamsDialog::ensureHasUserPage() {
    std::list<KnobPage*> pages;
    _imp->panel->getUserPages(pages);
    if (!pages.empty()) return true;
    Dialogs::warningDialog(
        QCoreApplication::translate("ManageUserParamsDialog", "User Page").toStdString(),
        QCoreApplication::translate("ManageUserParamsDialog",
                                    "This node does not have a user page yet. You need to create one to add custom "
                                    "parameters to it.")
            .toStdString());
    return false;
}

void ManageUserParamsDialog::onAddClicked() {
    const QPointer<QDialog> self = this;
    ++_imp->actionsUnderWay;
    guarded([&] {
        if (!ensureHasUserPage()) {
            // The warning waited: a node destroyed meanwhile took its panel and this dialog with it.
            if (!self) return;
            auto* pageDialog = new AddKnobDialog(_imp->panel, KnobIPtr(), std::string(), std::string(), this);
            pageDialog->setVisibleType(false);
            pageDialog->setType(AddKnobDialog::eParamDataTypePage);
            pageDialog->setWindowTitle(QCoreApplication::translate("ManageUserParamsDialog", "Add Page"));
            KnobIPtr page;
            if (!runNested(self, pageDialog, [&](AddKnobDialog& d) { page = d.getKnob(); }) || !page) return;
            _imp->createItemForKnob(page, -1);
            _imp->markProjectChanged();
        }
        std::string pageName, groupName;
        const QList<QTreeWidgetItem*> selection = _imp->paramTree->selectedItems();
        if (!selection.isEmpty()) {
            if (ParamTreeEntry* e = _imp->entryOfItem(selection.front())) {
                if (auto page = std::dynamic_pointer_cast<KnobPage>(e->knob)) {
                    pageName = page->getName();
                } else if (auto group = std::dynamic_pointer_cast<KnobGroup>(e->knob)) {
                    groupName = group->getName();
                    if (const KnobPagePtr top = group->getTopLevelPage()) pageName = top->getName();
                }
            }
        }
        KnobIPtr created;
        if (!runNested(self, new AddKnobDialog(_imp->panel, KnobIPtr(), pageName, groupName, this),
                       [&](AddKnobDialog& d) { created = d.getKnob(); }) ||
            !created)
            return;
        _imp->createItemForKnob(created, -1);
        _imp->saveAndRebuildPages();
    });
    if (!self) return;
    --_imp->actionsUnderWay;
    _imp->forgetGone();
}

void ManageUserParamsDialog::onPickClicked() {
    // A panel that is no node's has nothing to pick for: the dialog and this check refuse it alike.
    const QPointer<QDialog> self = this;
    ++_imp->actionsUnderWay;
    guarded([&] {
        bool makeAlias = false;
        KnobPagePtr page;
        KnobGroupPtr group;
        KnobGuiPtr source;
        if (!runNested(self, new PickKnobDialog(_imp->panel, this),
                       [&](PickKnobDialog& d) { source = d.getSelectedKnob(&makeAlias, &page, &group); }))
            return;
        if (!source || !ensureHasUserPage()) return;
        auto* nodePanel = dynamic_cast<NodeSettingsPanel*>(_imp->panel);
        const NodeGuiPtr item = nodePanel ? nodePanel->getNodeGui() : NodeGuiPtr();
        const NodePtr node = item ? item->getNode() : NodePtr();
        if (!node) throw std::logic_error("ManageUserParamsDialog::onPickClicked");
        // While the pick dialog waited, a script or a callback may have deleted either node: nothing is made on a
        // node that went, nor from the parameter of one.
        const auto live = [](const KnobIPtr& knob) {
            auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
            const NodePtr owner = effect ? effect->getNode() : NodePtr();
            return owner && owner->isActivated() && owner->getEffectInstance().get() == effect;
        };
        if (!node->isActivated() || !live(source->getKnob())) return;
        // Nor on a page or in a group removed meanwhile: the new parameter would belong to the node and show nowhere,
        // and the picked parameter would follow it.
        const EffectInstancePtr targetEffect = node->getEffectInstance();
        EffectInstance* target = targetEffect.get();
        const auto stillOnNode = [target](const KnobIPtr& knob) {
            return !knob || (knob->getHolder() == target && target->getKnobByName(knob->getName()) == knob);
        };
        if (!stillOnNode(page) || !stillOnNode(group)) return;
        // The copy may first ask a question, during which a script may destroy the node with its panel and this
        // dialog.
        const KnobIPtr created = source->createDuplicateOnNode(target, makeAlias, page, group, -1);
        if (!created || !self) return;
        _imp->createItemForKnob(created, -1);
        _imp->saveAndRebuildPages();
    });
    if (!self) return;
    --_imp->actionsUnderWay;
    _imp->forgetGone();
}

void ManageUserParamsDialog::onEditClicked() {
    onEditClickedInternal(_imp->paramTree->selectedItems());
}

void ManageUserParamsDialog::onEditClickedInternal(const QList<QTreeWidgetItem*>& items) {
    const QPointer<QDialog> self = this;
    ++_imp->actionsUnderWay;
    guarded([&] { editItems(items); });
    if (!self) return;
    --_imp->actionsUnderWay;
    _imp->forgetGone();
}

void ManageUserParamsDialog::editItems(const QList<QTreeWidgetItem*>& items) {
    const QPointer<QDialog> self = this;
    for (QTreeWidgetItem* item : items) {
        ParamTreeEntry* entry = _imp->entryOfItem(item);
        if (!entry) continue;
        const KnobIPtr knob = entry->knob;
        const KnobIPtr oldParent = knob->getParentKnob();
        KnobIPtr result;
        if (!runNested(self, new AddKnobDialog(_imp->panel, knob, std::string(), std::string(), this),
                       [&](AddKnobDialog& d) { result = d.getKnob(); })) {
            if (!self) return;
            continue;
        }
        const KnobIPtr edited = result ? result : knob;
        const KnobIPtr newParent = edited->getParentKnob();
        QTreeWidgetItem* parentItem = item->parent();
        const bool isPage = bool(std::dynamic_pointer_cast<KnobPage>(edited));
        int index = -1;
        if (parentItem) {
            if (oldParent == newParent) index = parentItem->indexOfChild(item);
        } else if (isPage && _imp->holder()) {
            index = _imp->holder()->getPageIndex(static_cast<KnobPage*>(edited.get()));
        }
        const Private::TakenChildren children = _imp->removeKeepingChildren(item);
        QTreeWidgetItem* replacement = _imp->createItemForKnob(edited, index);
        Private::giveChildren(replacement, children);
        if (isPage) {
            _imp->markProjectChanged();
        } else {
            _imp->saveAndRebuildPages();
        }
        _imp->selectOnly(replacement);
    }
}

void ManageUserParamsDialog::onDeleteClicked() {
    const QPointer<QDialog> self = this;
    ++_imp->actionsUnderWay;
    guarded([&] { deleteSelected(); });
    if (!self) return;
    --_imp->actionsUnderWay;
    _imp->forgetGone();
}

void ManageUserParamsDialog::deleteSelected() {
    for (QTreeWidgetItem* item : _imp->paramTree->selectedItems()) {
        ParamTreeEntry* entry = _imp->entryOfItem(item);
        if (!entry) continue;
        const KnobIPtr knob = entry->knob;
        const QString message = QCoreApplication::translate("ManageUserParamsDialog", "Removing") + QLatin1Char(' ') +
                                QString::fromStdString(knob->getName()) + QLatin1Char(' ') +
                                QCoreApplication::translate("ManageUserParamsDialog",
                                                            "cannot be undone. Are you sure you want to continue?");
        const QPointer<QDialog> self = this;
        const StandardButtonEnum answer = Dialogs::questionDialog(
            QCoreApplication::translate("ManageUserParamsDialog", "Remove parameter").toStdString(),
            message.toStdString(), false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
        if (!self) return;
        if (answer == eStandardButtonYes) {
            if (KnobHolder* holder = knob->getHolder()) holder->deleteKnob(knob.get(), true);
            _imp->destroyItem(item);
            _imp->saveAndRebuildPages();
        }
        return;
    }
}

void ManageUserParamsDialog::onUpClicked() {
    guarded([&] { moveSelected(-1); });
}

void ManageUserParamsDialog::onDownClicked() {
    guarded([&] { moveSelected(+1); });
}

void ManageUserParamsDialog::moveSelected(int step) {
    const QList<QTreeWidgetItem*> selection = _imp->paramTree->selectedItems();
    KnobHolder* holder = _imp->holder();
    if (selection.isEmpty() || !holder) return;
    QTreeWidgetItem* item = selection.front();
    ParamTreeEntry* entry = _imp->entryOfItem(item);
    if (!entry || !entry->knob) return;
    const KnobIPtr knob = entry->knob;
    // The position among the siblings under the parent's row, or among the pages.
    const KnobIPtr parent = knob->getParentKnob();
    ParamTreeEntry* parentEntry = parent ? _imp->entryOfKnob(parent) : nullptr;
    const bool underParent = parentEntry && item->parent();
    const int index = underParent ? item->parent()->indexOfChild(item) : _imp->paramTree->indexOfTopLevelItem(item);
    const int last = (underParent ? item->parent()->childCount() : _imp->paramTree->topLevelItemCount()) - 1;
    if (step < 0 ? index <= 0 : (index < 0 || index >= last)) return;
    const bool moved = step < 0 ? holder->moveKnobOneStepUp(knob.get()) : holder->moveKnobOneStepDown(knob.get());
    if (!moved) return;
    const Private::TakenChildren children = _imp->removeKeepingChildren(item);
    QTreeWidgetItem* replacement = _imp->createItemForKnob(knob, index + step);
    Private::giveChildren(replacement, children);
    _imp->saveAndRebuildPages();
    _imp->selectOnly(replacement);
    if (auto page = std::dynamic_pointer_cast<KnobPage>(knob)) _imp->panel->setPageActiveIndex(page);
}

void ManageUserParamsDialog::onCloseClicked() {
    accept();
}

void ManageUserParamsDialog::onSelectionChanged() {
    const QList<QTreeWidgetItem*> selection = _imp->paramTree->selectedItems();
    const int n = selection.size();
    bool canEdit = true, canDelete = true;
    if (!selection.isEmpty()) {
        if (ParamTreeEntry* entry = _imp->entryOfItem(selection.front())) {
            if (auto page = std::dynamic_pointer_cast<KnobPage>(entry->knob)) {
                canEdit = canDelete = page->isUserKnob();
            } else if (std::dynamic_pointer_cast<KnobGroup>(entry->knob)) {
                canEdit = false;
            }
        }
    }
    _imp->deleteButton->setEnabled(n == 1 && canDelete);
    _imp->editButton->setEnabled(n == 1 && canEdit);
    _imp->upButton->setEnabled(n == 1);
    _imp->downButton->setEnabled(n == 1);
}

void ManageUserParamsDialog::onItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (item && _imp->editButton->isEnabled()) onEditClickedInternal({item});
}

void ManageUserParamsDialog::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && _imp->deleteButton->isEnabled()) {
        onDeleteClicked();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace Ombrix
