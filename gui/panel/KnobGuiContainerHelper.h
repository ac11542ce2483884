#pragma once

#include <QObject>
#include <list>
#include <map>
#include <functional>
#include <memory>
#include <vector>

#include "engine/knobs/core/DockablePanelI.h"
#include "gui/GuiFwd.h"
#include "gui/panel/KnobGuiContainerI.h"

class QGridLayout;
class QUndoCommand;
class QUndoStack;
class QWidget;

namespace Ombrix {

class KnobGuiContainerHelper;
class KnobGuiContainerHelperPrivate;
class TabGroup;

/// One page of a container: the widget handed to the pages container (a scroll area or the page's main widget)
/// and the two-column grid of its rows.
struct KnobPageGui {
    QWidget* tab = nullptr;
    int currentRow = 0;
    TabGroup* tabGroup = nullptr;
    std::weak_ptr<KnobPage> pageKnob;
    QGridLayout* gridLayout = nullptr;
};
using KnobPageGuiPtr = std::shared_ptr<KnobPageGui>;
using KnobPageGuiWPtr = std::weak_ptr<KnobPageGui>;
using KnobsGuiMapping = std::list<std::pair<std::weak_ptr<KnobI>, KnobGuiPtr>>;
using PagesMap = std::map<std::weak_ptr<KnobPage>, KnobPageGuiPtr, std::owner_less<std::weak_ptr<KnobPage>>>;

/// Relays the signals of the page parameters and the deferred clear of the undo stack to the container.
class KnobGuiContainerSignalsHandler : public QObject {
    Q_OBJECT

public:
    explicit KnobGuiContainerSignalsHandler(KnobGuiContainerHelper* container);

Q_SIGNALS:
    void deleteCurCmdLater();

public Q_SLOTS:
    void onDeleteCurCmdLaterTriggered();
    void onPageLabelChangedInternally();
    void onPageSecretnessChanged();

private:
    KnobGuiContainerHelper* _container;
};

/// The common part of the widgets that show the parameters of one holder: one parameter widget per parameter,
/// spread over pages (one per page parameter) as two-column grids of rows (label, fields), several parameters on
/// a row when they ask for it, groups as folding rows or as tabs; and the container's undo stack, its own or
/// shared. The concrete container supplies the widgets that hold the pages. Main thread.
class KnobGuiContainerHelper : public KnobGuiContainerI, public DockablePanelI {
public:
    /// With an empty `stack` the container makes its own.
    KnobGuiContainerHelper(KnobHolder* holder, const std::shared_ptr<QUndoStack>& stack);
    ~KnobGuiContainerHelper() override;

    KnobHolder* getHolder() const;

    /// Builds the widget of every parameter of the holder. Once, after the concrete container's own widgets exist.
    void initializeKnobs();
    void initializeKnobVector(const KnobsVec& knobs);
    KnobGuiPtr findKnobGuiOrCreate(const KnobIPtr& knob, bool makeNewLine, int lastRowSpacing,
                                   QWidget* lastRowWidget, const std::vector<KnobIPtr>& knobsOnSameLine);
    /// Empty for a viewer tool-bar page.
    KnobPageGuiPtr getOrCreatePage(const KnobPagePtr& page);
    KnobPageGuiPtr getOrCreateDefaultPage();

    const PagesMap& getPages() const;
    const KnobsGuiMapping& getKnobsMapping() const;
    void getUserPages(std::list<KnobPage*>& pages) const;
    KnobPageGuiPtr getCurrentPage() const;
    void setCurrentPage(const KnobPageGuiPtr& page);
    /// The same for a page that the user turned to: the page is current at once, while the page parameters report
    /// the switch to their holder once the event that asked is over, since the holder's callback may destroy the
    /// holder with this container and the widget that sent the event.
    void setCurrentPageTellingLater(const KnobPageGuiPtr& page);
    /// Makes the page's tab current when the container shows it.
    void setPageActiveIndex(const KnobPagePtr& page);

    // KnobGuiContainerI
    const QUndoCommand* getLastUndoCommand() const override;
    /// Runs the command through the undo stack and records it. Without a main window the command runs once and is
    /// not recorded, so that the edit is never lost. Takes ownership.
    void pushUndoCommand(QUndoCommand* command) override;
    KnobGuiPtr getKnobGui(const KnobIPtr& knob) const override;
    int getItemsSpacingOnSameLine() const override;
    virtual bool isPagingEnabled() const { return true; }
    virtual bool useScrollAreaForTabs() const { return false; }

    // DockablePanelI
    void deleteKnobGui(const KnobIPtr& knob) override;
    void recreateUserKnobs(bool restorePageIndex) override;
    void refreshGuiForKnobsChanges(bool restorePageIndex) override;

    void refreshPagesOrder(const KnobPageGuiPtr& currentPage, bool restorePageIndex);

    std::shared_ptr<QUndoStack> getUndoStack() const;
    /// Whether a step of the container's history is running, pushed or undone from the container: the widget that
    /// made it may still be in its own event handler, and must not be deleted before the step is over.
    bool isRunningStep() const;
    /// What owns the undo stack when the container shares another's (a node's item owns its panel's), kept while a
    /// step runs: a step may wait on the user while a script destroys that owner. Empty when the container owns it.
    virtual std::shared_ptr<void> getUndoStackOwner() const { return nullptr; }
    void clearUndoRedoStack();
    void onDeleteCurCmdLater();

    /// The page parameter whose page holds `page`'s rows after a rebuild; for restoring the current tab.
    static KnobPagePtr pageKnobOf(const KnobPageGuiPtr& page);

protected:
    /// Runs `step` on the history as one running step (see isRunningStep), the stack and its owner kept meanwhile.
    void runStep(const std::function<void()>& step);

    virtual void onKnobsInitialized() {}
    virtual void onPageActivated(const KnobPageGuiPtr& page) = 0;
    virtual void refreshCurrentPage() = 0;
    virtual QWidget* createKnobHorizontalFieldContainer(QWidget* parent) const;
    virtual QWidget* getPagesContainer() const = 0;
    virtual QWidget* createPageMainWidget(QWidget* parent) const = 0;
    /// The widget that holds a page's main widget as its tab; the main widget itself unless the container frames it.
    virtual QWidget* createPageTab(QWidget* mainWidget) const { return mainWidget; }
    virtual void addPageToPagesContainer(const KnobPageGuiPtr& page) = 0;
    virtual void removePageFromContainer(const KnobPageGuiPtr& page) = 0;
    virtual void refreshUndoRedoButtonsEnabledNess(bool canUndo, bool canRedo) = 0;
    /// `currentPage` is the page to show again when `restorePageIndex`; it may come from before a rebuild.
    virtual void setPagesOrder(const std::list<KnobPageGuiPtr>& pages, const KnobPageGuiPtr& currentPage,
                               bool restorePageIndex) = 0;
    virtual void onKnobsRecreated() {}
    virtual void onPageLabelChanged(const KnobPageGuiPtr& page) = 0;
    /// A new widget for the parameter, from the widget factory; null for a type without widget.
    virtual KnobGuiPtr createKnobGuiForKnob(const KnobIPtr& knob);

private:
    friend class KnobGuiContainerSignalsHandler;
    void refreshPagesEnabledness();
    KnobGuiPtr createKnobGui(const KnobIPtr& knob);
    void initializeKnobVectorInternal(const KnobsVec& knobs, KnobsVec* regularKnobsToRemove);

    std::unique_ptr<KnobGuiContainerHelperPrivate> _imp;
};

/// The parameters of `knobs` that share a row with `knob`: backwards the nearest first, then forwards.
std::vector<KnobIPtr> findKnobsOnSameLine(const KnobsVec& knobs, const KnobIPtr& knob);
/// The same for the parameter at `index`.
std::vector<KnobIPtr> findKnobsOnSameLine(const KnobsVec& knobs, int index);

}  // namespace Ombrix
