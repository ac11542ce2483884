#pragma once

// The pane that lists the long-running tasks of one window: renders of writers, here or in a background process,
// and any other node task that reports progress (tracking, analysis). One task a node.

#include <QString>
#include <QWidget>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/dialogs/ProgressTaskInfo.h"
#include "gui/panes/PanelWidget.h"

class QCheckBox;
class QTableWidget;
class QTableWidgetItem;

namespace Ombrix {

/// Main thread, except `progressStart`, `updateTask` and `endTask`, which any thread may call: off the main thread
/// they register or look the task up at once and queue the work on widgets to the main thread, in call order.
class ProgressPanel : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    explicit ProgressPanel(Gui* gui, QWidget* parent = nullptr);
    ~ProgressPanel() override;

    /// Creates the task of `node`, replacing (and cancelling) the one it had. Main thread.
    void startTask(const NodePtr& node, int firstFrame, int lastFrame, int frameStep, bool canPause, bool canCancel,
                   const QString& message, const ProcessHandlerPtr& process = ProcessHandlerPtr());
    /// A task without a frame range that cannot pause. Any thread; once it returns, `updateTask` finds the task.
    void progressStart(const NodePtr& node, const std::string& message, const std::string& messageid,
                       bool canCancel = true);
    /// Reports progress in [0, 1]. False when the node has no task or the user cancelled it: the caller must stop.
    /// Any thread.
    bool updateTask(const NodePtr& node, double progress);
    /// Any thread.
    void endTask(const NodePtr& node);
    /// A paused or finished render started again, in a new background process when `process` is set. Main thread.
    void onTaskRestarted(const NodePtr& node, const ProcessHandlerPtr& process);
    /// The node's render, which waited its turn, was dropped without rendering: its task ends as failed. Main thread.
    void onRenderDropped(const NodePtr& node);
    void onRenderQueuingSettingChanged(bool enabled);
    /// The window's project was closed: its tasks leave the list, a worker still reporting on one is told to stop,
    /// and the window that a render froze is thawed. Main thread.
    void clearTasks();
    bool isRemoveTasksAfterFinishChecked() const;
    /// Whether a writer renders in this process, or waits for its turn to, for a task other than `except`: the
    /// window that its start froze stays frozen until its end. Main thread.
    bool rendersHere(const ProgressTaskInfo* except = nullptr) const;
    /// Thaws the window that renders and playback froze, once neither a render here (other than `ending`'s) nor a
    /// playback of the project's viewers goes on. Main thread.
    void thawWhenIdle(const ProgressTaskInfo* ending = nullptr);

    /// The task of the node, or null. Any thread.
    ProgressTaskInfoPtr getTask(const NodePtr& node) const;
    QTableWidget* getView() const { return _view; }

    // Called by the tasks.
    void addTaskToTable(const ProgressTaskInfoPtr& task);
    void removeTaskFromTable(const ProgressTaskInfoPtr& task);
    void removeTasksFromTable(const std::list<ProgressTaskInfoPtr>& tasks);
    void onLastTaskAddedFinished(const ProgressTaskInfo* task);
    void getSelectedTask(std::list<ProgressTaskInfoPtr>& tasks) const;

public Q_SLOTS:
    void onCancelTasksTriggered();
    void onQueueRendersCheckboxChecked();
    void onShowProgressPanelTimerTriggered();
    void onItemRightClicked(QTableWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    using TaskMap = std::map<std::weak_ptr<Node>, ProgressTaskInfoPtr, std::owner_less<std::weak_ptr<Node>>>;

    ProgressTaskInfoPtr findTaskLocked(const NodePtr& node) const;
    /// Makes the task and puts it in place of the node's old one, which it returns. Any thread.
    ProgressTaskInfoPtr registerTask(const NodePtr& node, int firstFrame, int lastFrame, int frameStep, bool canPause,
                                     bool canCancel, const QString& message, const ProcessHandlerPtr& process,
                                     ProgressTaskInfoPtr* created);
    /// Ends the old task and gives the new one its row and connections. Main thread.
    void activateTask(const ProgressTaskInfoPtr& old, const ProgressTaskInfoPtr& task);
    void connectProcess(const ProgressTaskInfoPtr& task, const ProcessHandlerPtr& process);
    /// The task follows the writer's render in this process.
    void connectEngine(const ProgressTaskInfoPtr& task, OutputEffectInstance& output);
    static bool isMainThread();

    QCheckBox* _queueTasksCheckbox;
    QCheckBox* _removeTasksAfterFinishCheckbox;
    QTableWidget* _view;
    mutable std::mutex _tasksMutex;
    TaskMap _tasks;
    std::vector<ProgressTaskInfoPtr> _tasksOrdered;
    ProgressTaskInfoPtr _lastTaskAdded;
    int _processEventsDepth = 0;
};

}  // namespace Ombrix
