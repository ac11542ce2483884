#include "gui/panel/KnobGuiContainerHelper.h"

#include "gui/window/Gui.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QStyle>
#include <QUndoStack>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiFactory.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/TabGroup.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

class KnobGuiContainerHelperPrivate {
public:
    KnobGuiContainerHelperPrivate(KnobGuiContainerHelper* owner, KnobHolder* holder,
                                  const std::shared_ptr<QUndoStack>& stack)
        : owner(owner),
          holder(holder),
          undoStack(stack ? stack : std::make_shared<QUndoStack>()),
          signalsHandler(new KnobGuiContainerSignalsHandler(owner)) {}

    ~KnobGuiContainerHelperPrivate() { delete signalsHandler; }

    KnobsGuiMapping::iterator find(const KnobIPtr& knob) {
        if (knob) {
            const auto found = index.find(knob.get());
            return found != index.end() && found->second->first.lock() == knob ? found->second : knobsMapping.end();
        }
        // An empty parameter designates an entry whose parameter is gone.
        for (auto it = knobsMapping.begin(); it != knobsMapping.end(); ++it)
            if (it->first.expired()) return it;
        return knobsMapping.end();
    }
    void append(const KnobIPtr& knob, const KnobGuiPtr& gui) {
        knobsMapping.emplace_back(knob, gui);
        index[knob.get()] = std::prev(knobsMapping.end());
    }
    void erase(KnobsGuiMapping::iterator it) {
        const auto found = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.second == it; });
        if (const KnobIPtr knob = it->first.lock()) index.erase(knob.get());
        else if (found != index.end()) index.erase(found);
        knobsMapping.erase(it);
    }
    /// The filler row of each grid.
    std::map<QGridLayout*, QPointer<QWidget>> fillers;

    KnobGuiContainerHelper* owner;
    KnobHolder* holder;
    KnobsGuiMapping knobsMapping;
    /// Finds the entry of a parameter without walking the list; the list keeps the creation order.
    std::unordered_map<const KnobI*, KnobsGuiMapping::iterator> index;
    KnobPageGuiWPtr currentPage;
    /// A page asked to be shown before it had rows to show: it becomes current once a rebuild gives it a tab.
    std::weak_ptr<KnobPage> pageToActivate;
    PagesMap pages;
    std::shared_ptr<QUndoStack> undoStack;
    /// A clear waits until the stack's index moves, the next push or the turn's end, whichever comes first: a rebuild
    /// of the rows may be reached from a command of the stack itself (the undo of a file name that changes a
    /// reader's format), which the stack still runs, and a command whose redo cleared the stack lands on it all the
    /// same once the redo is over.
    bool clearPending = false;
    KnobGuiContainerSignalsHandler* signalsHandler;
    /// Expires with the container: a command pushed may wait on a message while a script destroys the container.
    std::shared_ptr<char> alive = std::make_shared<char>();
    int stepsRunning = 0;
};

namespace {

bool isToolBarPage(const KnobPagePtr& page) { return page && page->getIsToolBar(); }

/// The first page on the way up the parent chain.
KnobPagePtr pageAbove(const KnobIPtr& knob) {
    for (KnobIPtr parent = knob ? knob->getParentKnob() : nullptr; parent; parent = parent->getParentKnob()) {
        if (auto page = std::dynamic_pointer_cast<KnobPage>(parent)) return page;
    }
    return nullptr;
}

QPixmap iconForLabel(const std::string& path, int side, QStyle* style) {
    QStyle::StandardPixmap standard;
    if (path == "dialog-warning")
        standard = QStyle::SP_MessageBoxWarning;
    else if (path == "dialog-question")
        standard = QStyle::SP_MessageBoxQuestion;
    else if (path == "dialog-error")
        standard = QStyle::SP_MessageBoxCritical;
    else if (path == "dialog-information")
        standard = QStyle::SP_MessageBoxInformation;
    else {
        QPixmap pixmap(QString::fromStdString(path));
        if (!pixmap.isNull() && pixmap.width() != side)
            pixmap = pixmap.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return pixmap;
    }
    return style->standardIcon(standard).pixmap(side, side);
}

void setRowMargins(QHBoxLayout* layout) {
    layout->setContentsMargins(scaledX(3), 0, 0, scaledY(3));
    layout->setSpacing(scaledY(2));
}

/// The last row of `grid` that `widget` takes, or that the widget around it in the grid takes (a tab widget, a label
/// beside it); -1 when it is not in the grid.
int rowIn(const QGridLayout& grid, QWidget* widget) {
    for (; widget && widget != grid.parentWidget(); widget = widget->parentWidget()) {
        const int index = grid.indexOf(widget);
        if (index < 0) continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid.getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return row + rowSpan - 1;
    }
    return -1;
}

/// The lowest row of `grid` that `group` or anything inside it takes: the rows of nested groups and the tabs of its
/// tab-style children included.
int lastRowOf(const QGridLayout& grid, const KnobGui& group) {
    int last = rowIn(grid, group.getFieldContainer());
    if (const auto* asGroup = dynamic_cast<const KnobGuiGroup*>(&group)) {
        last = std::max(last, rowIn(grid, asGroup->tabWidget()));
        for (const KnobGuiWPtr& child : asGroup->getChildren()) {
            if (const KnobGuiPtr gui = child.lock()) last = std::max(last, lastRowOf(grid, *gui));
        }
    }
    return last;
}

/// Moves every item from `row` down one row, so that a row can go in there.
void makeRoomAt(QGridLayout* grid, int row) {
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> moved;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed placed{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(i, &placed.row, &placed.column, &placed.rowSpan, &placed.columnSpan);
        if (placed.row < row) continue;
        placed.item = grid->takeAt(i);
        moved.push_back(placed);
    }
    for (const Placed& placed : moved) {
        grid->addItem(placed.item, placed.row + 1, placed.column, placed.rowSpan, placed.columnSpan);
    }
}

/// Keeps one expanding filler below the last row of the grid.
void moveFillerToBottom(QGridLayout* grid, QPointer<QWidget>& filler) {
    if (filler) {
        grid->removeWidget(filler);
    } else {
        filler = new QWidget(grid->parentWidget());
        filler->setObjectName(QStringLiteral("emptyWidget"));
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    grid->addWidget(filler, grid->rowCount(), 0, 1, 2);
}

}  // namespace

std::vector<KnobIPtr> findKnobsOnSameLine(const KnobsVec& knobs, const KnobIPtr& knob) {
    const auto found = std::find(knobs.begin(), knobs.end(), knob);
    if (found == knobs.end()) return {};
    return findKnobsOnSameLine(knobs, static_cast<int>(found - knobs.begin()));
}

std::vector<KnobIPtr> findKnobsOnSameLine(const KnobsVec& knobs, int i) {
    std::vector<KnobIPtr> candidates;
    const KnobIPtr& knob = knobs[i];
    for (int k = i - 1; k >= 0; --k) {
        if (knobs[k]->isNewLineActivated()) break;
        candidates.push_back(knobs[k]);
    }
    for (int j = i; j < static_cast<int>(knobs.size()) - 1; ++j) {
        if (knobs[j]->isNewLineActivated()) break;
        candidates.push_back(knobs[j + 1]);
    }
    if (knob->getParentKnob()) return candidates;
    std::vector<KnobIPtr> result;
    for (const KnobIPtr& c : candidates) {
        if (c->getParentKnob() || std::dynamic_pointer_cast<KnobPage>(c) || std::dynamic_pointer_cast<KnobGroup>(c))
            continue;
        result.push_back(c);
    }
    return result;
}

namespace {

/// The page whose parameter handler sent a signal, and its widgets among `pages`; nulls when the sender is no page
/// of the panel.
std::pair<KnobPagePtr, KnobPageGuiPtr> pageOfSender(QObject* sender, const PagesMap& pages) {
    auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender);
    const auto page = std::dynamic_pointer_cast<KnobPage>(handler ? handler->getKnob() : KnobIPtr());
    if (!page) return {};
    const auto it = pages.find(page);
    return it == pages.end() ? std::pair<KnobPagePtr, KnobPageGuiPtr>() : std::make_pair(page, it->second);
}

}  // namespace

KnobGuiContainerSignalsHandler::KnobGuiContainerSignalsHandler(KnobGuiContainerHelper* container)
    : _container(container) {
    connect(this, &KnobGuiContainerSignalsHandler::deleteCurCmdLater, this,
            &KnobGuiContainerSignalsHandler::onDeleteCurCmdLaterTriggered, Qt::QueuedConnection);
}

void KnobGuiContainerSignalsHandler::onDeleteCurCmdLaterTriggered() { _container->onDeleteCurCmdLater(); }

void KnobGuiContainerSignalsHandler::onPageLabelChangedInternally() {
    const auto [page, gui] = pageOfSender(sender(), _container->_imp->pages);
    if (gui) _container->onPageLabelChanged(gui);
}

void KnobGuiContainerSignalsHandler::onPageSecretnessChanged() {
    const auto [page, gui] = pageOfSender(sender(), _container->_imp->pages);
    if (!gui || !gui->tab) return;
    QWidget* tab = gui->tab;
    const bool visible = !page->getIsSecret();
    // A page of the panel's tab widget keeps or loses its tab; a page laid out straight in the panel shows or hides.
    for (QWidget* up = tab->parentWidget(); up; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
            const int index = tabs->indexOf(tab);
            if (index >= 0) {
                tabs->setTabVisible(index, visible);
                return;
            }
            break;
        }
    }
    tab->setVisible(visible);
}

KnobGuiContainerHelper::KnobGuiContainerHelper(KnobHolder* holder, const std::shared_ptr<QUndoStack>& stack)
    : _imp(std::make_unique<KnobGuiContainerHelperPrivate>(this, holder, stack)) {
    // The stack moves its index once the command that it ran has returned: a clear asked for meanwhile is safe then.
    QObject::connect(_imp->undoStack.get(), &QUndoStack::indexChanged, _imp->signalsHandler,
                     &KnobGuiContainerSignalsHandler::onDeleteCurCmdLaterTriggered);
}

KnobGuiContainerHelper::~KnobGuiContainerHelper() {
    for (auto& entry : _imp->knobsMapping) {
        const KnobIPtr alive = entry.first.lock();
        if (entry.second) entry.second->setGuiRemoved();
    }
}

KnobHolder* KnobGuiContainerHelper::getHolder() const { return _imp->holder; }

const PagesMap& KnobGuiContainerHelper::getPages() const { return _imp->pages; }

const KnobsGuiMapping& KnobGuiContainerHelper::getKnobsMapping() const { return _imp->knobsMapping; }

void KnobGuiContainerHelper::getUserPages(std::list<KnobPage*>& pages) const { _imp->holder->getUserPages(pages); }

KnobPageGuiPtr KnobGuiContainerHelper::getCurrentPage() const { return _imp->currentPage.lock(); }

void KnobGuiContainerHelper::setCurrentPage(const KnobPageGuiPtr& page) {
    _imp->currentPage = page;
    refreshPagesEnabledness();
}

void KnobGuiContainerHelper::setCurrentPageTellingLater(const KnobPageGuiPtr& page) {
    _imp->currentPage = page;
    // Goes with the container, and what it posted with it.
    QMetaObject::invokeMethod(_imp->signalsHandler, [this] { refreshPagesEnabledness(); }, Qt::QueuedConnection);
}

KnobPagePtr KnobGuiContainerHelper::pageKnobOf(const KnobPageGuiPtr& page) {
    return page ? page->pageKnob.lock() : nullptr;
}

KnobGuiPtr KnobGuiContainerHelper::getKnobGui(const KnobIPtr& knob) const {
    const auto it = _imp->find(knob);
    return it == _imp->knobsMapping.end() ? nullptr : it->second;
}

int KnobGuiContainerHelper::getItemsSpacingOnSameLine() const { return scaledX(15); }

QWidget* KnobGuiContainerHelper::createKnobHorizontalFieldContainer(QWidget* parent) const {
    return new QWidget(parent);
}

KnobGuiPtr KnobGuiContainerHelper::createKnobGuiForKnob(const KnobIPtr& knob) {
    return KnobGuiFactory::createGuiForKnob(knob, this);
}

void KnobGuiContainerHelper::initializeKnobs() {
    initializeKnobVector(_imp->holder->getKnobs());
    refreshPagesEnabledness();
    refreshCurrentPage();
    onKnobsInitialized();
}

KnobPageGuiPtr KnobGuiContainerHelper::getOrCreatePage(const KnobPagePtr& page) {
    if (!page || isToolBarPage(page)) return nullptr;
    if (!isPagingEnabled() && !_imp->pages.empty()) return _imp->pages.begin()->second;
    const auto found = _imp->pages.find(page);
    if (found != _imp->pages.end()) return found->second;

    QWidget* container = getPagesContainer();
    QWidget* mainWidget;
    QWidget* tab;
    if (useScrollAreaForTabs()) {
        auto* scroll = new QScrollArea(container);
        mainWidget = new QWidget(scroll);
        mainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        scroll->setWidgetResizable(true);
        scroll->setWidget(mainWidget);
        tab = scroll;
    } else {
        mainWidget = createPageMainWidget(container);
        tab = createPageTab(mainWidget);
    }
    auto* grid = new QGridLayout(mainWidget);
    grid->setObjectName(QStringLiteral("formLayout"));
    mainWidget->setLayout(grid);
    grid->setColumnStretch(1, 1);
    grid->setSpacing(0);

    auto pageGui = std::make_shared<KnobPageGui>();
    pageGui->tab = tab;
    pageGui->currentRow = 0;
    pageGui->pageKnob = page;
    pageGui->gridLayout = grid;

    if (const KnobSignalSlotHandlerPtr handler = page->getSignalSlotHandler()) {
        QObject::connect(handler.get(), &KnobSignalSlotHandler::labelChanged, _imp->signalsHandler,
                         &KnobGuiContainerSignalsHandler::onPageLabelChangedInternally);
        QObject::connect(handler.get(), &KnobSignalSlotHandler::secretChanged, _imp->signalsHandler,
                         &KnobGuiContainerSignalsHandler::onPageSecretnessChanged);
    }
    addPageToPagesContainer(pageGui);
    // The page's help is its plug-in's or its project's text, shown as rich text.
    tab->setToolTip(safeRichText(QString::fromStdString(page->getHintToolTip())));
    _imp->pages.emplace(page, pageGui);
    return pageGui;
}

KnobPageGuiPtr KnobGuiContainerHelper::getOrCreateDefaultPage() {
    KnobPagePtr first;
    for (const KnobIPtr& knob : _imp->holder->getKnobs()) {
        auto page = std::dynamic_pointer_cast<KnobPage>(knob);
        // A viewer's tool-bar page has no tab to hold rows.
        if (!page || isToolBarPage(page)) continue;
        if (page->isDeclaredByPlugin()) return getOrCreatePage(page);
        if (!first) first = page;
    }
    if (first) return getOrCreatePage(first);
    auto page = KnobFactory::createKnob<KnobPage>(_imp->holder, QObject::tr("Settings").toStdString(), 1, true);
    if (!page) return nullptr;
    // Only the label follows the language: scripts and saved projects find the page by the same name everywhere.
    page->setName("Settings");
    return getOrCreatePage(page);
}

void KnobGuiContainerHelper::initializeKnobVector(const KnobsVec& knobs) {
    std::vector<KnobPagePtr> pages;
    KnobsVec regular;
    for (const KnobIPtr& knob : knobs) {
        if (auto page = std::dynamic_pointer_cast<KnobPage>(knob)) {
            if (!isToolBarPage(page)) pages.push_back(page);
        } else {
            regular.push_back(knob);
        }
    }
    for (const KnobPagePtr& page : pages) {
        findKnobGuiOrCreate(page, true, 0, nullptr, {});
        initializeKnobVectorInternal(page->getChildren(), &regular);
    }
    initializeKnobVectorInternal(regular, nullptr);
    refreshTabWidgetMaxHeight();
}

void KnobGuiContainerHelper::initializeKnobVectorInternal(const KnobsVec& knobs, KnobsVec* regularKnobsToRemove) {
    // The rows are worked out before any widget is made: placing a parameter without parent puts it in the default
    // page, and the next one of its row would no longer count it as a neighbour.
    std::vector<std::vector<KnobIPtr>> sameLines(knobs.size());
    KnobIPtr before;
    for (int i = 0; i < static_cast<int>(knobs.size()); ++i) {
        const KnobIPtr& knob = knobs[i];
        if (!knob) continue;
        const KnobIPtr previous = std::exchange(before, knob);
        if (std::dynamic_pointer_cast<KnobGroup>(knob)) continue;
        // Only a parameter that shares a row needs the search.
        const bool shares = (previous && !previous->isNewLineActivated()) || !knob->isNewLineActivated();
        if (!shares) continue;
        if (auto parentGroup = std::dynamic_pointer_cast<KnobGroup>(knob->getParentKnob())) {
            sameLines[i] = findKnobsOnSameLine(parentGroup->getChildren(), knob);
        } else {
            sameLines[i] = findKnobsOnSameLine(knobs, i);
        }
    }
    KnobIPtr previous;
    QWidget* lastRowWidget = nullptr;
    std::unordered_set<const KnobI*> placed;
    for (int i = 0; i < static_cast<int>(knobs.size()); ++i) {
        const KnobIPtr& knob = knobs[i];
        if (!knob) continue;
        const bool isGroup = bool(std::dynamic_pointer_cast<KnobGroup>(knob));
        bool makeNewLine = true;
        int spacing = 0;
        if (!isGroup && previous && !previous->isNewLineActivated()) {
            makeNewLine = false;
            spacing = previous->getSpacingBetweenitems();
        }
        const KnobGuiPtr gui = findKnobGuiOrCreate(knob, makeNewLine, spacing, lastRowWidget, sameLines[i]);
        if (!isGroup && gui) lastRowWidget = gui->getFieldContainer();
        if (regularKnobsToRemove) placed.insert(knob.get());
        previous = knob;
    }
    if (regularKnobsToRemove && !placed.empty()) {
        auto& v = *regularKnobsToRemove;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const KnobIPtr& k) { return placed.count(k.get()) > 0; }),
                v.end());
    }
}

KnobGuiPtr KnobGuiContainerHelper::createKnobGui(const KnobIPtr& knob) {
    if (KnobGuiPtr existing = getKnobGui(knob)) return existing;
    KnobGuiPtr gui = createKnobGuiForKnob(knob);
    if (!gui) return nullptr;
    gui->initialize();
    _imp->append(knob, gui);
    return gui;
}

KnobGuiPtr KnobGuiContainerHelper::findKnobGuiOrCreate(const KnobIPtr& knob, bool makeNewLine, int lastRowSpacing,
                                                       QWidget* lastRowWidget,
                                                       const std::vector<KnobIPtr>& knobsOnSameLine) {
    if (!knob) return nullptr;
    const auto asPage = std::dynamic_pointer_cast<KnobPage>(knob);
    const auto asGroup = std::dynamic_pointer_cast<KnobGroup>(knob);
    if (const KnobGuiPtr existing = getKnobGui(knob)) {
        if (asPage || (asGroup && asGroup->isTab()) || existing->hasWidgetBeenCreated()) return existing;
    } else if (asPage) {
        const KnobsVec children = asPage->getChildren();
        if (children.empty()) return nullptr;
        getOrCreatePage(asPage);
        initializeKnobVector(children);
        return nullptr;
    }

    const KnobGuiPtr gui = createKnobGui(knob);
    if (!gui) return nullptr;

    // The parent: a group's widget first; a parameter without parent goes to the default page.
    KnobIPtr parent = knob->getParentKnob();
    auto parentGroup = std::dynamic_pointer_cast<KnobGroup>(parent);
    std::shared_ptr<KnobGuiGroup> parentGroupGui;
    if (parentGroup) {
        parentGroupGui =
            std::dynamic_pointer_cast<KnobGuiGroup>(findKnobGuiOrCreate(parentGroup, true, 0, nullptr, {}));
    } else if (!parent) {
        if (const KnobPageGuiPtr defaultPage = getOrCreateDefaultPage()) {
            if (const KnobPagePtr pageKnob = defaultPage->pageKnob.lock()) {
                pageKnob->addKnob(knob);
                parent = pageKnob;
            }
        }
    }

    if (asGroup && asGroup->isTab()) {
        if (auto parentPage = std::dynamic_pointer_cast<KnobPage>(parent)) {
            const KnobPageGuiPtr pageGui = getOrCreatePage(parentPage);
            if (pageGui) {
                if (!pageGui->tabGroup) {
                    pageGui->tabGroup = new TabGroup(getPagesContainer());
                    pageGui->gridLayout->addWidget(pageGui->tabGroup, pageGui->currentRow, 0, 1, 2);
                }
                pageGui->tabGroup->addTab(asGroup, QString::fromStdString(asGroup->getLabel()));
                pageGui->tabGroup->refreshTabSecretNess(asGroup);
            }
        } else if (parentGroup && parentGroupGui) {
            if (TabGroup* tabs = parentGroupGui->getOrCreateTabWidget()) {
                tabs->addTab(asGroup, QString::fromStdString(asGroup->getLabel()));
                if (parentGroup->isTab()) {
                    // The tabs go inside the tab of the parent group, wherever that tab is held.
                    QGridLayout* grid = nullptr;
                    const KnobIPtr grandParent = parentGroup->getParentKnob();
                    if (auto grandPage = std::dynamic_pointer_cast<KnobPage>(grandParent)) {
                        const KnobPageGuiPtr grandPageGui = getOrCreatePage(grandPage);
                        if (grandPageGui && grandPageGui->tabGroup)
                            grid = grandPageGui->tabGroup->addTab(parentGroup,
                                                                  QString::fromStdString(parentGroup->getLabel()));
                    } else if (auto grandGroup = std::dynamic_pointer_cast<KnobGroup>(grandParent)) {
                        auto grandGui = std::dynamic_pointer_cast<KnobGuiGroup>(getKnobGui(grandGroup));
                        TabGroup* grandTabs = grandGui ? grandGui->getOrCreateTabWidget() : nullptr;
                        if (grandTabs)
                            grid = grandTabs->addTab(parentGroup, QString::fromStdString(parentGroup->getLabel()));
                    }
                    if (grid) grid->addWidget(tabs, 0, 0, 1, 2);
                } else {
                    // The tabs go below the row of their group, in the grid that holds that row: the grid of a tab
                    // when the group lies in one, where they show and hide with that tab.
                    const KnobPagePtr top = knob->getTopLevelPage();
                    const KnobPageGuiPtr topGui = top ? getOrCreatePage(top) : nullptr;
                    QWidget* groupRow = parentGroupGui->getFieldContainer();
                    QWidget* rowHolder = groupRow ? groupRow->parentWidget() : nullptr;
                    auto* groupGrid = rowHolder ? qobject_cast<QGridLayout*>(rowHolder->layout()) : nullptr;
                    if (groupGrid && (!topGui || groupGrid != topGui->gridLayout)) {
                        if (groupGrid->indexOf(tabs) < 0) {
                            groupGrid->addWidget(tabs, groupGrid->rowCount(), 0, 1, 2);
                            moveFillerToBottom(groupGrid, _imp->fillers[groupGrid]);
                        }
                    } else if (topGui) {
                        topGui->gridLayout->addWidget(tabs, topGui->currentRow, 0, 1, 2);
                    }
                }
                tabs->refreshTabSecretNess(asGroup);
                // The group shows and hides the rows of its tabs as it unfolds and folds, with its other rows.
                parentGroupGui->addKnob(gui);
            }
        }
        initializeKnobVector(asGroup->getChildren());
        return gui;
    }

    if (gui->hasWidgetBeenCreated()) {
        if (asGroup) initializeKnobVector(asGroup->getChildren());
        return gui;
    }

    KnobPagePtr rowPage = std::dynamic_pointer_cast<KnobPage>(parent);
    if (!rowPage && parentGroup) rowPage = pageAbove(knob);
    const KnobPageGuiPtr page = getOrCreatePage(rowPage);
    if (!page) return gui;

    // A row continues only where the previous parameter left a row with a horizontal layout.
    QHBoxLayout* fieldLayout = nullptr;
    QWidget* fieldContainer = nullptr;
    if (!makeNewLine && lastRowWidget) fieldLayout = qobject_cast<QHBoxLayout*>(lastRowWidget->layout());
    if (!makeNewLine && fieldLayout) {
        --page->currentRow;
        fieldContainer = lastRowWidget;
    } else {
        makeNewLine = true;
        fieldContainer = createKnobHorizontalFieldContainer(page->tab);
        fieldLayout = new QHBoxLayout(fieldContainer);
        setRowMargins(fieldLayout);
        fieldLayout->setAlignment(Qt::AlignLeft);
    }

    QWidget* labelContainer = nullptr;
    KnobClickableLabel* label = nullptr;
    if (gui->shouldCreateLabel()) {
        if (makeNewLine) {
            labelContainer = new QWidget(page->tab);
            auto* labelLayout = new QHBoxLayout(labelContainer);
            setRowMargins(labelLayout);
        }
        label = new KnobClickableLabel(QString(), gui, page->tab);
        // The warning indicator comes with the first warning.
        gui->makeWarningIndicatorOnDemand();
        const int side = label->fontMetrics().height();
        QStyle* style = label->style();
        const QPixmap icon = iconForLabel(knob->getIconLabel(false), side, style);
        if (!knob->getIconLabel(false).empty() && !icon.isNull()) {
            label->setPixmap(icon);
        } else {
            label->setBold(gui->isLabelBold());
            label->setText_overload(QString::fromStdString(gui->getDescriptionLabel()));
        }
        QObject::connect(label, &ClickableLabel::clicked, gui.get(), &KnobGui::labelClicked);
        if (makeNewLine) labelContainer->layout()->addWidget(label);
    }

    // Inside a tab group the rows go to the grid of that tab.
    QGridLayout* grid = page->gridLayout;
    bool insideTab = false;
    for (KnobIPtr up = parent; up; up = up->getParentKnob()) {
        auto tabGroup = std::dynamic_pointer_cast<KnobGroup>(up);
        if (!tabGroup || !tabGroup->isTab()) continue;
        QGridLayout* tabGrid = nullptr;
        const KnobIPtr holderOfTab = tabGroup->getParentKnob();
        if (auto holderGroup = std::dynamic_pointer_cast<KnobGroup>(holderOfTab)) {
            auto holderGui = std::dynamic_pointer_cast<KnobGuiGroup>(findKnobGuiOrCreate(holderGroup, true, 0, nullptr, {}));
            if (TabGroup* tabs = holderGui ? holderGui->getOrCreateTabWidget() : nullptr)
                tabGrid = tabs->addTab(tabGroup, QString::fromStdString(tabGroup->getLabel()));
        } else if (auto holderPage = std::dynamic_pointer_cast<KnobPage>(holderOfTab)) {
            const KnobPageGuiPtr holderPageGui = getOrCreatePage(holderPage);
            if (holderPageGui && holderPageGui->tabGroup)
                tabGrid = holderPageGui->tabGroup->addTab(tabGroup, QString::fromStdString(tabGroup->getLabel()));
        }
        if (tabGrid) {
            grid = tabGrid;
            insideTab = true;
        }
        break;
    }

    gui->createGUI(fieldContainer, labelContainer, label, nullptr, fieldLayout, makeNewLine, lastRowSpacing,
                   knobsOnSameLine);
    gui->setEnabledSlot();

    if (makeNewLine) {
        int row = page->currentRow;
        if (insideTab) {
            row = grid->rowCount();
        } else if (parentGroupGui && knob->isDynamicallyCreated()) {
            // The group's rows may have rows of other parameters below them already.
            if (const int last = lastRowOf(*grid, *parentGroupGui); last >= 0) {
                row = last + 1;
                makeRoomAt(grid, row);
            }
        }

        if (label && gui->isLabelOnSameColumn()) {
            labelContainer->layout()->addWidget(fieldContainer);
            grid->addWidget(labelContainer, row, 0, 1, 2);
        } else if (label) {
            grid->addWidget(labelContainer, row, 0, 1, 1, asGroup ? Qt::AlignLeft : Qt::AlignRight);
            grid->addWidget(fieldContainer, row, 1, 1, 1);
        } else {
            grid->addWidget(fieldContainer, row, 0, 1, 2);
        }
        moveFillerToBottom(grid, _imp->fillers[grid]);
    }

    gui->setSecret();
    if (knob->isNewLineActivated() && gui->shouldAddStretch()) fieldLayout->addStretch();
    ++page->currentRow;
    if (parentGroupGui) parentGroupGui->addKnob(gui);
    if (asGroup) initializeKnobVector(asGroup->getChildren());
    return gui;
}

void KnobGuiContainerHelper::refreshPagesEnabledness() {
    const KnobPageGuiPtr current = getCurrentPage();
    // The holder hears of each page switched, and its callback may destroy the holder with this container: the
    // pages are walked from a copy, and nothing of the container is touched once it is gone.
    std::vector<std::pair<KnobPagePtr, bool>> pages;
    for (const auto& entry : _imp->pages)
        if (const KnobPagePtr page = entry.second->pageKnob.lock()) pages.emplace_back(page, entry.second == current);
    const std::weak_ptr<char> alive = _imp->alive;
    for (const auto& [page, shouldBeEnabled] : pages) {
        if (alive.expired()) return;
        if (page->isEnabled(0) == shouldBeEnabled) continue;
        page->setEnabled(0, shouldBeEnabled);
        page->evaluateValueChange(0, page->getCurrentTime(), ViewSpec(0), eValueChangedReasonUserEdited);
    }
}

void KnobGuiContainerHelper::setPageActiveIndex(const KnobPagePtr& page) {
    const auto it = _imp->pages.find(page);
    if (it == _imp->pages.end()) {
        // A new user page gets its tab with its first parameter, at the next rebuild.
        _imp->pageToActivate = page;
        return;
    }
    _imp->pageToActivate.reset();
    refreshPagesEnabledness();
    onPageActivated(it->second);
}

void KnobGuiContainerHelper::deleteKnobGui(const KnobIPtr& knob) {
    if (!knob) return;
    if (auto page = std::dynamic_pointer_cast<KnobPage>(knob); page && isPagingEnabled()) {
        const auto it = _imp->pages.find(page);
        if (it == _imp->pages.end()) return;
        refreshPagesEnabledness();
        for (const KnobIPtr& child : page->getChildren()) deleteKnobGui(child);
        const KnobPageGuiPtr pageGui = it->second;
        if (pageGui->tab) pageGui->tab->deleteLater();
        pageGui->currentRow = 0;
        _imp->pages.erase(page);
        return;
    }
    if (auto group = std::dynamic_pointer_cast<KnobGroup>(knob)) {
        for (const KnobIPtr& child : group->getChildren()) deleteKnobGui(child);
        if (group->isTab()) {
            const KnobIPtr parent = group->getParentKnob();
            if (auto parentPage = std::dynamic_pointer_cast<KnobPage>(parent)) {
                const auto it = _imp->pages.find(parentPage);
                if (it != _imp->pages.end() && it->second->tabGroup) {
                    it->second->tabGroup->removeTab(group);
                    if (it->second->tabGroup->isEmpty()) {
                        it->second->tabGroup->deleteLater();
                        it->second->tabGroup = nullptr;
                    }
                }
            } else if (auto parentGroup = std::dynamic_pointer_cast<KnobGroup>(parent)) {
                auto parentGui = std::dynamic_pointer_cast<KnobGuiGroup>(getKnobGui(parentGroup));
                if (TabGroup* tabs = parentGui ? parentGui->getOrCreateTabWidget() : nullptr) {
                    tabs->removeTab(group);
                    if (tabs->isEmpty()) parentGui->removeTabWidget();
                }
            }
            const auto it = _imp->find(knob);
            if (it != _imp->knobsMapping.end()) _imp->erase(it);
            return;
        }
    }
    const auto it = _imp->find(knob);
    if (it == _imp->knobsMapping.end()) return;
    if (it->second) it->second->removeGui();
    _imp->erase(it);
}

void KnobGuiContainerHelper::refreshGuiForKnobsChanges(bool restorePageIndex) {
    const KnobPageGuiPtr current = restorePageIndex && isPagingEnabled() ? getCurrentPage() : nullptr;
    KnobsGuiMapping moved;
    moved.swap(_imp->knobsMapping);
    _imp->index.clear();
    for (auto& entry : moved) {
        if (const KnobIPtr knob = entry.first.lock()) knob->setKnobGuiPointer(KnobGuiIPtr());
        if (entry.second) entry.second->removeGui();
    }
    moved.clear();
    for (auto& entry : _imp->pages) {
        removePageFromContainer(entry.second);
        if (entry.second->tab) entry.second->tab->deleteLater();
        entry.second->currentRow = 0;
    }
    _imp->pages.clear();
    clearUndoRedoStack();
    initializeKnobVector(_imp->holder->getKnobs());
    refreshPagesOrder(current, restorePageIndex);
    refreshCurrentPage();
    onKnobsRecreated();
    refreshPagesEnabledness();
}

void KnobGuiContainerHelper::recreateUserKnobs(bool restorePageIndex) {
    std::list<KnobPage*> userPages;
    _imp->holder->getUserPages(userPages);
    KnobPageGuiPtr current;
    if (isPagingEnabled()) {
        if (restorePageIndex) current = getCurrentPage();
        for (KnobPage* page : userPages) deleteKnobGui(page->shared_from_this());
    } else {
        const KnobsVec knobs = _imp->holder->getKnobs();
        for (const KnobIPtr& knob : knobs) deleteKnobGui(knob);
    }
    initializeKnobVector(_imp->holder->getKnobs());
    refreshPagesOrder(current, restorePageIndex);
    refreshCurrentPage();
    onKnobsRecreated();
}

void KnobGuiContainerHelper::refreshPagesOrder(const KnobPageGuiPtr& currentPage, bool restorePageIndex) {
    if (!isPagingEnabled()) return;
    // A page rebuilt since `currentPage` was taken has a new page object: find it by its parameter.
    KnobPageGuiPtr current = currentPage;
    if (const KnobPagePtr currentKnob = pageKnobOf(currentPage)) {
        const auto it = _imp->pages.find(currentKnob);
        if (it != _imp->pages.end()) current = it->second;
    }
    if (const KnobPagePtr asked = _imp->pageToActivate.lock()) {
        const auto it = _imp->pages.find(asked);
        if (it != _imp->pages.end() && !asked->getChildren().empty()) {
            current = it->second;
            restorePageIndex = true;
            _imp->pageToActivate.reset();
        }
    }
    std::list<KnobPageGuiPtr> ordered;
    for (const KnobIPtr& knob : _imp->holder->getKnobs()) {
        auto page = std::dynamic_pointer_cast<KnobPage>(knob);
        if (!page) continue;
        const auto it = _imp->pages.find(page);
        if (it == _imp->pages.end()) continue;
        if (page->getChildren().empty()) {
            if (it->second->tab) it->second->tab->hide();
            continue;
        }
        if (it->second->tab) it->second->tab->show();
        ordered.push_back(it->second);
    }
    setPagesOrder(ordered, current, restorePageIndex);
}

std::shared_ptr<QUndoStack> KnobGuiContainerHelper::getUndoStack() const { return _imp->undoStack; }

bool KnobGuiContainerHelper::isRunningStep() const { return _imp->stepsRunning > 0; }

void KnobGuiContainerHelper::runStep(const std::function<void()>& step) {
    const std::shared_ptr<void> owner = getUndoStackOwner();
    const std::shared_ptr<QUndoStack> stack = _imp->undoStack;
    const std::weak_ptr<char> alive = _imp->alive;
    ++_imp->stepsRunning;
    step();
    if (!alive.expired()) --_imp->stepsRunning;
}

const QUndoCommand* KnobGuiContainerHelper::getLastUndoCommand() const {
    const int index = _imp->undoStack->index();
    return index > 0 && !_imp->clearPending ? _imp->undoStack->command(index - 1) : nullptr;
}

void KnobGuiContainerHelper::pushUndoCommand(QUndoCommand* command) {
    if (!command) return;
    if (!getGui()) {
        // No window to undo from: the edit still happens.
        command->redo();
        delete command;
        return;
    }
    // The window's undo and redo keys reach the stack that was edited last.
    getGui()->registerNewUndoStack(_imp->undoStack.get());
    _imp->undoStack->setActive(true);
    // A later edit of the same turn (the next one of a plug-in's batch, which merges into the last step) must not
    // keep that command undoable.
    if (std::exchange(_imp->clearPending, false)) _imp->undoStack->clear();
    // The command may tell the user of a refusal and wait for his answer (a name that another node has), while a
    // script destroys the node and this container with it: the stack stays until its push is over, and nothing of
    // the container is touched after it.
    const std::shared_ptr<void> owner = getUndoStackOwner();
    const std::shared_ptr<QUndoStack> stack = _imp->undoStack;
    const std::weak_ptr<char> alive = _imp->alive;
    ++_imp->stepsRunning;
    stack->push(command);
    if (alive.expired()) return;
    --_imp->stepsRunning;
    if (_imp->clearPending) {
        refreshUndoRedoButtonsEnabledNess(false, false);
        return;
    }
    refreshUndoRedoButtonsEnabledNess(_imp->undoStack->canUndo(), _imp->undoStack->canRedo());
}

void KnobGuiContainerHelper::clearUndoRedoStack() {
    if (!_imp->undoStack) return;
    // Clearing now would delete the command that may be running.
    if (!std::exchange(_imp->clearPending, true)) Q_EMIT _imp->signalsHandler->deleteCurCmdLater();
    refreshUndoRedoButtonsEnabledNess(false, false);
}

void KnobGuiContainerHelper::onDeleteCurCmdLater() {
    if (!std::exchange(_imp->clearPending, false)) return;
    _imp->undoStack->clear();
    refreshUndoRedoButtonsEnabledNess(_imp->undoStack->canUndo(), _imp->undoStack->canRedo());
}

}  // namespace Ombrix
