#pragma once

// One task of the progress panel: the work of one node (a render of a writer, here or in a background process, or any
// other task that reports progress), its row in the panel's table, its status and its time estimate.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"

namespace Ombrix {
class ProcessHandler;
using ProcessHandlerPtr = std::shared_ptr<ProcessHandler>;
}  // namespace Ombrix

class QPushButton;
class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QWidget;

namespace Ombrix {

class PanelWidget;
class ProgressPanel;
class TimeLapse;

enum ProgressTaskStatusEnum {
    eProgressTaskStatusPaused = 0,
    eProgressTaskStatusRunning = 1,
    eProgressTaskStatusQueued = 2,
    eProgressTaskStatusFinished = 3,
    eProgressTaskStatusCanceled = 4,
};

class ProgressTaskInfo;
using ProgressTaskInfoPtr = std::shared_ptr<ProgressTaskInfo>;

/// Lives on the main thread and does all its work there; only `wasCanceled()` may be called from any thread. A task
/// may be made on another thread (`progressStart` from a worker): it then moves itself to the main thread, and its
/// timers start with `start()`, which the panel calls there.
class ProgressTaskInfo : public QObject, public std::enable_shared_from_this<ProgressTaskInfo> {
    Q_OBJECT

public:
    ProgressTaskInfo(ProgressPanel* panel, const NodePtr& node, int firstFrame, int lastFrame, int frameStep,
                     bool canPause, bool canCancel, const QString& message, const ProcessHandlerPtr& process);
    ~ProgressTaskInfo() override;

    /// Starts the refresh of the time-remaining text. Main thread.
    void start();

    NodePtr getNode() const;
    ProgressTaskStatusEnum getStatus() const { return _status; }
    bool wasCanceled() const;
    bool canPause() const { return _canPause; }
    ProcessHandlerPtr getProcess() const { return _process; }
    void setProcesshandler(const ProcessHandlerPtr& process) { _process = process; }
    int getFirstFrame() const { return _firstFrame; }
    int getLastFrame() const { return _lastFrame; }
    int getLastRenderedFrame() const { return _lastRenderedFrame; }
    /// Where a restart of a paused render begins: the end of the unbroken run of reported frames from the first one,
    /// rendered again. Frames render several at once and report in any order, so the last report may lie past frames
    /// that the pause stopped half-way. The first frame when none or all of them were reported.
    int getResumeFrame() const;
    double getProgressPercent() const { return _progressPercent; }

    /// Ends the task (only the first call after a (re)start changes the status): Finished or Failed when the engine
    /// or process reports the end, else Paused (tasks that can pause) or Canceled.
    void cancelTask(bool calledFromRenderEngine, int retCode);
    /// Why the task stands as it does, shown over its status until the status changes.
    void setStatusReason(const QString& reason);
    /// Renders again from the resume frame, or from the first once the render had finished.
    void restartTask();
    /// The task's project is closed and its row gone: the task ends where it stands, and what its work still reports
    /// (progress already on its way, a last frame or the end of a render) changes nothing and shows nothing.
    void abandon();
    void updateProgress(int frame, double progress);
    void updateProgressBar(double totalProgress, double subTaskProgress);

    // The row. The table owns the items and the cell widgets once they are placed.
    void createItems();
    void clearItems();
    std::vector<QTableWidgetItem*> getTableItems() const;
    void createCellWidgets();
    void setCellWidgets(int row, QTableWidget* view);
    QPushButton* pauseButton() const { return _pauseButton; }
    QPushButton* restartButton() const { return _restartButton; }
    QPushButton* cancelButton() const { return _cancelButton; }

Q_SIGNALS:
    void taskCanceled();

public Q_SLOTS:
    void onShowProgressPanelTimerTimeout();
    void onRefreshLabelTimeout();
    void onRenderEngineFrameComputed(int frame, double progress);
    void onRenderEngineStopped(int retCode);
    void onProcessCanceled();
    /// The task's process fell silent or spoke again.
    void onProcessSilenceChanged();
    void onPauseTriggered();
    void onCancelTriggered();
    void onRestartTriggered();

private:
    bool isSenderValid() const;
    bool isOutputNode() const;
    void setStatusText(const QString& text, const QColor& color);
    void refreshButtons();
    /// While the task has not ended and its process says nothing, its info column tells for how long, in place of the
    /// task's message. True while it does.
    bool refreshSilenceNote();

    ProgressPanel* _panel;
    std::weak_ptr<Node> _node;
    QTableWidgetItem* _nameItem = nullptr;
    QTableWidgetItem* _progressItem = nullptr;
    QTableWidgetItem* _statusItem = nullptr;
    QTableWidgetItem* _controlsItem = nullptr;
    QTableWidgetItem* _timeRemainingItem = nullptr;
    QTableWidgetItem* _frameRangeItem = nullptr;
    QTableWidgetItem* _taskInfoItem = nullptr;
    ProgressTaskStatusEnum _status = eProgressTaskStatusQueued;
    QProgressBar* _progressBar = nullptr;
    double _progressPercent = 0;
    QWidget* _controlsButtonsContainer = nullptr;
    QPushButton* _restartButton = nullptr;
    QPushButton* _pauseButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    double _timeRemaining = -1;
    bool _canPause;
    mutable std::mutex _canceledMutex;
    bool _canceled = false;
    bool _abandoned = false;
    bool _canCancel;
    bool _updatedOnce = false;
    /// Paused while the engine's run was under way: its stop report is still to come, and a restart before it would
    /// take that report for the end of the new run. Restart waits for it.
    bool _awaitingStop = false;
    int _firstFrame, _lastFrame, _frameStep;
    int _lastRenderedFrame = -1;
    int _nFramesRendered = 0;
    /// The frames reported since the task began or last started again from its first frame.
    std::set<int> _reportedFrames;
    std::unique_ptr<TimeLapse> _timer;
    QTimer* _refreshLabelTimer;
    QString _message;
    ProcessHandlerPtr _process;
    /// The tab that was in front before the task brought the panel forward; it may be closed since.
    QPointer<QWidget> _lastWidgetCurrent;
};

/// The total frame count of a range: (last - first) / step + 1, 0 for an empty range or a step below 1.
long long progressTaskFrameCount(int firstFrame, int lastFrame, int frameStep);

}  // namespace Ombrix
