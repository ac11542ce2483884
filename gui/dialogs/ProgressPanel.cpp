/*
 * Keeps one progress task a node and shows the tasks as table rows. A start first registers the
 * task in _tasks, under _tasksMutex and on the calling thread, then activates it on the main
 * thread, where the old task ends and the new one is connected to a render engine or a background
 * process. Updates and ends look the task up by its node and are queued to the main thread when
 * they come from a worker. _tasksOrdered mirrors the table, index for row, so both must change
 * together. The mutex guards the two containers, not the widgets, which belong to the main thread.
 */
#include "gui/dialogs/ProgressPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/threading/HandOver.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/process/ProcessHandler.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

double dpiX() {
    return appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
}

QString richTip(const QString& text) {
    // Qt wraps the lines of a tool tip only when it is rich text, so the plain text is escaped and
    // converted.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

bool isOutput(const NodePtr& node) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    return effect && effect->isOutput();
}

}  // namespace

ProgressPanel::ProgressPanel(Gui* gui, QWidget* parent) : QWidget(parent), PanelWidget(this, gui) {
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    mainLayout->addWidget(header);

    _queueTasksCheckbox = new QCheckBox(QCoreApplication::translate("ProgressPanel", "Queue Renders"), header);
    _queueTasksCheckbox->setToolTip(richTip(QCoreApplication::translate(
        "ProgressPanel",
        "When checked, renders will be queued in the Progress Panel and will start only when all other prior "
        "renders are done. This does not apply to other tasks such as Tracking or analysis.")));
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    // Set before the signal is connected, so that showing the stored preference does not write it
    // back to the settings.
    _queueTasksCheckbox->setChecked(settings && settings->isRenderQueuingEnabled());
    connect(_queueTasksCheckbox, &QCheckBox::stateChanged, this, &ProgressPanel::onQueueRendersCheckboxChecked);
    headerLayout->addWidget(_queueTasksCheckbox);
    headerLayout->addSpacing(int(20 * dpiX()));
    _removeTasksAfterFinishCheckbox =
        new QCheckBox(QCoreApplication::translate("ProgressPanel", "Remove Finished Tasks"), header);
    _removeTasksAfterFinishCheckbox->setToolTip(richTip(QCoreApplication::translate(
        "ProgressPanel",
        "When checked, finished tasks that can be paused will be automatically removed from the task list "
        "when they are finished. When unchecked, the tasks may be restarted.")));
    _removeTasksAfterFinishCheckbox->setChecked(false);
    headerLayout->addWidget(_removeTasksAfterFinishCheckbox);
    headerLayout->addStretch();

    _view = new QTableWidget(0, 7, this);
    _view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A sorted view would move rows away from their index in _tasksOrdered, and selection and
    // removal would then pick the wrong tasks.
    _view->setSortingEnabled(false);
    _view->setSelectionBehavior(QAbstractItemView::SelectRows);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    _view->setHorizontalHeaderLabels({QCoreApplication::translate("ProgressPanel", "Node"),
                                      QCoreApplication::translate("ProgressPanel", "Progress"),
                                      QCoreApplication::translate("ProgressPanel", "Status"),
                                      QCoreApplication::translate("ProgressPanel", "Controls"),
                                      QCoreApplication::translate("ProgressPanel", "Time remaining"),
                                      QCoreApplication::translate("ProgressPanel", "Frame Range"),
                                      QCoreApplication::translate("ProgressPanel", "Task")});
    _view->horizontalHeader()->setStretchLastSection(true);
    _view->setColumnWidth(4, int(150 * dpiX()));
    // Each title shows whole, also in the bold that it takes over a selected row.
    QHeaderView* titles = _view->horizontalHeader();
    titles->ensurePolished();
    // Columns 0 to 5 only: the seventh stretches to fill what is left.
    for (int column = 0; column < 6; ++column)
        titles->resizeSection(column, std::max(titles->sectionSize(column), titles->sectionSizeHint(column)));
    connect(_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { onItemRightClicked(_view->itemAt(pos)); });
    mainLayout->addWidget(_view);
}

ProgressPanel::~ProgressPanel() {
    // The table goes later, with the QWidget base, while a task may live on through a reference
    // held elsewhere: it must let go of its items before they are deleted.
    std::lock_guard lock(_tasksMutex);
    for (auto& [node, task] : _tasks) task->clearItems();
}

bool ProgressPanel::isMainThread() {
    // Without an application object the answer is false, and callers take the queued path.
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

ProgressTaskInfoPtr ProgressPanel::findTaskLocked(const NodePtr& node) const {
    // A node that is gone locks to null too: no node has no task.
    if (!node) return ProgressTaskInfoPtr();
    // The caller must hold _tasksMutex. The mutex is not recursive, so code that already holds it
    // calls this method and not getTask, which would lock it a second time.
    for (const auto& [weak, task] : _tasks) {
        if (weak.lock() == node) return task;
    }
    return ProgressTaskInfoPtr();
}

ProgressTaskInfoPtr ProgressPanel::getTask(const NodePtr& node) const {
    std::lock_guard lock(_tasksMutex);
    return findTaskLocked(node);
}


ProgressTaskInfoPtr ProgressPanel::registerTask(const NodePtr& node, int firstFrame, int lastFrame, int frameStep,
                                                bool canPause, bool canCancel, const QString& message,
                                                const ProcessHandlerPtr& process, ProgressTaskInfoPtr* created) {
    auto task = std::make_shared<ProgressTaskInfo>(this, node, firstFrame, lastFrame, frameStep, canPause, canCancel,
                                                   message, process);
    std::lock_guard lock(_tasksMutex);
    // Looked up before the assignment below overwrites the entry. The old task is only returned,
    // not cancelled, because this may be a worker thread and ending a task touches the table.
    ProgressTaskInfoPtr old = findTaskLocked(node);
    // Expired keys would otherwise pile up: a task of a deleted node has nothing left to report to.
    for (auto it = _tasks.begin(); it != _tasks.end();) {
        // An expired entry whose task still has a row is kept: onItemRightClicked searches the
        // map, and would no longer find the task of that row.
        if (it->first.expired() && std::find(_tasksOrdered.begin(), _tasksOrdered.end(), it->second) ==
                                       _tasksOrdered.end())
            it = _tasks.erase(it);
        else
            ++it;
    }
    _tasks[std::weak_ptr<Node>(node)] = task;
    *created = task;
    return old;
}

void ProgressPanel::activateTask(const ProgressTaskInfoPtr& old, const ProgressTaskInfoPtr& task) {
    if (old) {
        // The old task ends and loses its row before the new one can add its own, so a node does
        // not show twice in the table.
        old->cancelTask(false, 1);
        removeTaskFromTable(old);
    }
    // The task may have been replaced or ended before the main thread reached it.
    if (task->wasCanceled()) return;
    const NodePtr node = task->getNode();
    if (!node) return;
    task->start();
    // Other tasks get no row at this point. One that runs for long enough adds its row later, from
    // its progress, so that short work does not flash in the list.
    if (task->canPause() || isOutput(node)) {
        task->createItems();
        QTimer::singleShot(3000, this, &ProgressPanel::onShowProgressPanelTimerTriggered);
    }
    // The process is asked first because the node of a background render can be an output too: its
    // frames are reported by the process, and the engine in this program has nothing to tell.
    if (const ProcessHandlerPtr process = task->getProcess()) {
        connectProcess(task, process);
    } else if (isOutput(node)) {
        const EffectInstancePtr effect = node->getEffectInstance();
        if (auto* output = dynamic_cast<OutputEffectInstance*>(effect.get())) {
            Gui* gui = getGui();
            const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
            // Only a render in this process freezes the window, and only if it is not frozen yet.
            // thawWhenIdle undoes it under the same setting once the last such render has ended.
            if (gui && !gui->isGUIFrozen() && settings && settings->isAutoTurboEnabled())
                gui->onFreezeUIButtonClicked(true);
            connectEngine(task, *output);
        }
    }
}

void ProgressPanel::connectEngine(const ProgressTaskInfoPtr& task, OutputEffectInstance& output) {
    const RenderEnginePtr engine = output.getRenderEngine();
    if (!engine) return;
    // The same task and engine can meet here twice, when a render goes from this process to a
    // background one and back again. A second plain connection would count each frame twice.
    const auto unique = Qt::UniqueConnection;
    connect(engine.get(), &RenderEngine::frameRendered, task.get(), &ProgressTaskInfo::onRenderEngineFrameComputed,
            unique);
    connect(engine.get(), &RenderEngine::renderFinished, task.get(), &ProgressTaskInfo::onRenderEngineStopped, unique);
    connect(task.get(), &ProgressTaskInfo::taskCanceled, engine.get(), &RenderEngine::abortRendering_non_blocking,
            unique);
}

void ProgressPanel::connectProcess(const ProgressTaskInfoPtr& task, const ProcessHandlerPtr& process) {
    // Cancelling travels from the task to the process; frames, the end and silence travel back.
    // The process also confirms its own cancellation to the task.
    connect(task.get(), &ProgressTaskInfo::taskCanceled, process.get(), &ProcessHandler::onProcessCanceled);
    connect(process.get(), &ProcessHandler::processCanceled, task.get(), &ProgressTaskInfo::onProcessCanceled);
    connect(process.get(), &ProcessHandler::frameRendered, task.get(),
            &ProgressTaskInfo::onRenderEngineFrameComputed);
    connect(process.get(), &ProcessHandler::processFinished, task.get(), &ProgressTaskInfo::onRenderEngineStopped);
    connect(process.get(), &ProcessHandler::silenceChanged, task.get(), &ProgressTaskInfo::onProcessSilenceChanged);
}

void ProgressPanel::startTask(const NodePtr& node, int firstFrame, int lastFrame, int frameStep, bool canPause,
                              bool canCancel, const QString& message, const ProcessHandlerPtr& process) {
    if (!node) return;
    ProgressTaskInfoPtr task;
    // Both steps run at once here because the caller is on the main thread; progressStart may have
    // to put them apart.
    const ProgressTaskInfoPtr old =
        registerTask(node, firstFrame, lastFrame, frameStep, canPause, canCancel, message, process, &task);
    activateTask(old, task);
}

void ProgressPanel::progressStart(const NodePtr& node, const std::string& message, const std::string& /*messageid*/,
                                  bool canCancel) {
    if (!node) return;
    const QString text = QString::fromStdString(message);
    ProgressTaskInfoPtr task;
    // Registered now, whatever the thread, so that the caller's next updateTask finds it.
    ProgressTaskInfoPtr old = registerTask(node, INT_MIN, INT_MAX, 1, false, canCancel, text, {}, &task);
    if (isMainThread()) {
        activateTask(old, task);
    } else {
        // A task belongs to the main thread, with its timer: a worker hands its references over rather than keeping
        // them, so that the last one never goes on the worker after the main thread has dropped the task.
        QMetaObject::invokeMethod(
            this, handOver([this, old = std::move(old), task = std::move(task)] { activateTask(old, task); }),
            Qt::QueuedConnection);
    }
}

bool ProgressPanel::updateTask(const NodePtr& node, double progress) {
    ProgressTaskInfoPtr task = getTask(node);
    if (!task) return false;
    if (!isMainThread()) {
        // Read before the move below, which leaves `task` null. The worker does not wait for the
        // queued update, so the answer is the state at the time of this call.
        const bool canceled = task->wasCanceled();
        // The worker keeps no reference of its own once the update is queued (see progressStart).
        QMetaObject::invokeMethod(
            this, handOver([task = std::move(task), progress] { task->updateProgressBar(progress, progress); }),
            Qt::QueuedConnection);
        return !canceled;
    }
    task->updateProgressBar(progress, progress);
    if (task->wasCanceled()) return false;
    // Letting events through keeps the window alive during work on the main thread, but an event
    // may lead back into updateTask. The nested call sees a depth of 1 and only updates its bar,
    // so event handling does not nest deeper with each report.
    if (_processEventsDepth == 0) {
        _processEventsDepth = 1;
        GuiAppInstance::letEventsThroughFromCommand();
        --_processEventsDepth;
    }
    // If the user cancels while the events above run, the next call returns false, either because
    // the task is marked as cancelled or because it has left the map.
    return true;
}

void ProgressPanel::endTask(const NodePtr& node) {
    if (!node) return;
    // The task that the node has now: one that the caller starts after this call is not ended by it, even when the
    // main thread gets to this end only after that start.
    ProgressTaskInfoPtr task = getTask(node);
    if (!task) return;
    if (isMainThread())
        task->cancelTask(false, 0);
    else
        QMetaObject::invokeMethod(this, handOver([task = std::move(task)] { task->cancelTask(false, 0); }),
                                  Qt::QueuedConnection);
}

void ProgressPanel::onTaskRestarted(const NodePtr& node, const ProcessHandlerPtr& process) {
    ProgressTaskInfoPtr task;
    {
        std::lock_guard lock(_tasksMutex);
        task = findTaskLocked(node);
    }
    if (!task) return;
    if (process) {
        // The task must hold the new handler, not just be connected to it: rendersHere and the
        // process log in the context menu both go by getProcess.
        task->setProcesshandler(process);
        connectProcess(task, process);
        return;
    }
    // A render that began in a background process and starts again here (the preference changed in between) is
    // followed through the writer's engine, and no longer through the process it left.
    if (!task->getProcess()) return;
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    auto* output = dynamic_cast<OutputEffectInstance*>(effect.get());
    if (!output) return;
    // With no handler the task counts as a render in this process again, so rendersHere keeps a
    // frozen window frozen until it ends.
    task->setProcesshandler(ProcessHandlerPtr());
    connectEngine(task, *output);
}

void ProgressPanel::onRenderDropped(const NodePtr& node) {
    // Only a task that waits for that render: one that ended already stays as it ended.
    const ProgressTaskInfoPtr task = getTask(node);
    // A null node leaves here as well, since getTask finds nothing for it; `node` is therefore set
    // wherever it is used below.
    if (!task || task->wasCanceled() || task->getStatus() != eProgressTaskStatusQueued) return;
    task->cancelTask(true, 1);
    // "Failed" alone would not tell that nothing was rendered, nor why.
    task->setStatusReason(node->isActivated()
                              ? tr("Not rendered: the writer is disabled at every frame of its range.")
                              : tr("Not rendered: the writer was deleted before its turn came."));
}

void ProgressPanel::clearTasks() {
    std::list<ProgressTaskInfoPtr> all;
    {
        std::lock_guard lock(_tasksMutex);
        for (const auto& [node, task] : _tasks) all.push_back(task);
        // The map alone can miss a row: when a worker registers a new task for a node, the old one
        // has left the map but stays in the table until activateTask runs. Conversely, a task
        // without a row is only in the map.
        for (const ProgressTaskInfoPtr& task : _tasksOrdered)
            if (std::find(all.begin(), all.end(), task) == all.end()) all.push_back(task);
    }
    // A timer of activateTask may still be pending: with no last task it does nothing.
    _lastTaskAdded.reset();
    removeTasksFromTable(all);
    // Reports of their work may still be on their way: they must not bring a row back into the next project's list.
    for (const ProgressTaskInfoPtr& task : all) task->abandon();
    // The renders that froze the window went with the project, and their ends will not reach a task to thaw it.
    Gui* gui = getGui();
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    if (gui && gui->isGUIFrozen() && settings && settings->isAutoTurboEnabled()) gui->onFreezeUIButtonClicked(false);
}

bool ProgressPanel::rendersHere(const ProgressTaskInfo* except) const {
    std::lock_guard lock(_tasksMutex);
    for (const auto& [node, task] : _tasks) {
        // A task whose node is deleted does not count, because the weak pointer locks to null and
        // isOutput then says false. Background renders are left out since they never froze the
        // window.
        if (task.get() != except && !task->wasCanceled() && !task->getProcess() && isOutput(node.lock())) return true;
    }
    return false;
}

void ProgressPanel::thawWhenIdle(const ProgressTaskInfo* ending) {
    Gui* gui = getGui();
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    // The ending task may still be in the map as a running one, so it is excluded by name;
    // otherwise it would hold the window frozen by itself.
    if (!gui || !gui->isGUIFrozen() || !settings || !settings->isAutoTurboEnabled() || rendersHere(ending)) return;
    // A file preview's playback never froze the window.
    for (ViewerTab* pane : gui->getViewersList()) {
        ViewerInstance* viewer = pane->isFileDialogViewer() ? nullptr : pane->getInternalNode();
        const RenderEnginePtr engine = viewer ? viewer->getRenderEngine() : RenderEnginePtr();
        // One viewer still playing is enough to keep the window frozen.
        if (engine && engine->isDoingSequentialRender()) return;
    }
    gui->onFreezeUIButtonClicked(false);
}

void ProgressPanel::onRenderQueuingSettingChanged(bool enabled) {
    // Without the blocker, setChecked would emit stateChanged and write the value back to the
    // settings it has just come from.
    const QSignalBlocker block(_queueTasksCheckbox);
    _queueTasksCheckbox->setChecked(enabled);
}

bool ProgressPanel::isRemoveTasksAfterFinishChecked() const {
    return _removeTasksAfterFinishCheckbox->isChecked();
}

void ProgressPanel::onQueueRendersCheckboxChecked() {
    if (const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr())
        settings->setRenderQueuingEnabled(_queueTasksCheckbox->isChecked());
}

void ProgressPanel::onShowProgressPanelTimerTriggered() {
    // The timer does not know which task started it and acts on the last row added. If A gets its
    // row at 0 s and B at 1 s, the timer at 3 s takes B, provided it still runs, and the one at 4
    // s finds nothing left to do.
    if (!_lastTaskAdded) return;
    const ProgressTaskStatusEnum status = _lastTaskAdded->getStatus();
    if (status == eProgressTaskStatusFinished || status == eProgressTaskStatusCanceled) {
        _lastTaskAdded.reset();
        return;
    }
    {
        std::lock_guard lock(_tasksMutex);
        if (std::find(_tasksOrdered.begin(), _tasksOrdered.end(), _lastTaskAdded) == _tasksOrdered.end()) return;
    }
    // Taken out of the member before the call, so that the call already runs with no last task set
    // and may set a new one.
    const ProgressTaskInfoPtr task = std::move(_lastTaskAdded);
    _lastTaskAdded.reset();
    task->onShowProgressPanelTimerTimeout();
}

void ProgressPanel::onLastTaskAddedFinished(const ProgressTaskInfo* task) {
    // Compared by identity: an older task that ends must not clear a newer one that still waits
    // for its timer.
    if (_lastTaskAdded.get() == task) _lastTaskAdded.reset();
}

void ProgressPanel::addTaskToTable(const ProgressTaskInfoPtr& task) {
    // The row goes last, as push_back does below, which keeps table and list in step: with three
    // tasks listed, the new one gets row 3 and index 3.
    const int row = _view->rowCount();
    _view->insertRow(row);
    const std::vector<QTableWidgetItem*> items = task->getTableItems();
    // From here the table owns the items, and the task keeps only plain pointers to them.
    for (int column = 0; column < int(items.size()); ++column) _view->setItem(row, column, items[column]);
    task->setCellWidgets(row, _view);
    _lastTaskAdded = task;
    // A long task adds its row late, from its progress, while a render thread may be reading the list.
    std::lock_guard lock(_tasksMutex);
    _tasksOrdered.push_back(task);
}

void ProgressPanel::removeTaskFromTable(const ProgressTaskInfoPtr& task) {
    removeTasksFromTable({task});
}

void ProgressPanel::removeTasksFromTable(const std::list<ProgressTaskInfoPtr>& tasks) {
    auto listed = [&](const ProgressTaskInfoPtr& t) { return std::find(tasks.begin(), tasks.end(), t) != tasks.end(); };
    std::vector<int> rowsToRemove;
    {
        // Released before the table is touched, so that nothing the widgets set off while rows are
        // deleted can meet a locked mutex.
        std::lock_guard lock(_tasksMutex);
        for (const ProgressTaskInfoPtr& task : tasks) {
            if (!task) continue;
            // Only this very task leaves the map: the node may already have a newer one.
            for (auto it = _tasks.begin(); it != _tasks.end(); ++it) {
                if (it->second == task) {
                    _tasks.erase(it);
                    break;
                }
            }
        }
        std::vector<ProgressTaskInfoPtr> kept;
        // The index in the list is the row in the table. Tasks that never got a row are not met
        // here and only leave the map.
        for (int row = 0; row < int(_tasksOrdered.size()); ++row) {
            if (listed(_tasksOrdered[row]))
                rowsToRemove.push_back(row);
            else
                kept.push_back(_tasksOrdered[row]);
        }
        _tasksOrdered = std::move(kept);
    }
    // The table deletes the removed rows' items and widgets: the tasks forget them first.
    for (const ProgressTaskInfoPtr& task : tasks)
        if (task) task->clearItems();
    // Removed from the bottom up, since each removal shifts the rows below it. For rows 1 and 3,
    // taking 1 first would turn 3 into 2, and the second call would delete the wrong row.
    for (auto it = rowsToRemove.rbegin(); it != rowsToRemove.rend(); ++it) _view->removeRow(*it);
}

void ProgressPanel::getSelectedTask(std::list<ProgressTaskInfoPtr>& tasks) const {
    // A selected row yields an index for each of its cells; the set reduces them to one and sorts
    // them, so the tasks come out in table order.
    std::set<int> rows;
    for (const QModelIndex& index : _view->selectionModel()->selectedIndexes()) rows.insert(index.row());
    // A row without an entry in the list is skipped. Tasks are appended to the caller's list,
    // which is not emptied first.
    std::lock_guard lock(_tasksMutex);
    for (int row : rows)
        if (row < int(_tasksOrdered.size())) tasks.push_back(_tasksOrdered[row]);
}

void ProgressPanel::onCancelTasksTriggered() {
    std::list<ProgressTaskInfoPtr> selected;
    getSelectedTask(selected);
    // Cancelled before removal, while each task still has its row. The local list keeps the tasks
    // alive, and no lock is held here because removeTasksFromTable takes it.
    for (const ProgressTaskInfoPtr& task : selected) task->cancelTask(false, 0);
    removeTasksFromTable(selected);
}

void ProgressPanel::onItemRightClicked(QTableWidgetItem* item) {
    // Null when the click falls below the last row or on a cell without an item.
    if (!item) return;
    ProgressTaskInfoPtr task;
    {
        std::lock_guard lock(_tasksMutex);
        for (const auto& [node, t] : _tasks) {
            // Matched by item and not by row number, so any cell that belongs to the task will do.
            const std::vector<QTableWidgetItem*> items = t->getTableItems();
            if (std::find(items.begin(), items.end(), item) != items.end()) {
                task = t;
                break;
            }
        }
    }
    if (!task) return;
    Menu menu(this);
    QAction* showLog = nullptr;
    // This reference keeps the process, and its log, alive while the menu and the dialog run their
    // own event loops, even if the task ends or changes its process meanwhile.
    const ProcessHandlerPtr process = task->getProcess();
    if (process) showLog = menu.addAction(QCoreApplication::translate("ProgressPanel", "Show Process Log"));
    // Tasks without a background process have nothing to offer, and no empty menu pops up.
    if (menu.isEmpty()) return;
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen && chosen == showLog) {
        LogWindowModal dialog(process->getProcessLog(), this);
        dialog.setWindowTitle(QCoreApplication::translate("ProgressPanel", "Background Render Log"));
        dialog.exec();
    }
}

void ProgressPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        // Both keys act on the whole selection and stop here, so no shortcut elsewhere in the
        // window sees them.
        onCancelTasksTriggered();
        takeClickFocus();
        e->accept();
        return;
    }
    handleUnCaughtKeyPressEvent(e);
    QWidget::keyPressEvent(e);
}

void ProgressPanel::keyReleaseEvent(QKeyEvent* e) {
    // Every release is passed on, also that of Delete or Backspace, although their press was
    // handled by this pane alone.
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void ProgressPanel::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void ProgressPanel::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

}  // namespace Ombrix
