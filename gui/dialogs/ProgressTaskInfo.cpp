#include "gui/dialogs/ProgressTaskInfo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLapse.h"
#include "engine/base/time/Timer.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/process/ProcessHandler.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

const QColor kPausedColor(243, 147, 0, 255);

int scaledX(double v) {
    return int(v * (appPTR ? appPTR->getLogicalDPIXRATIO() : 1.));
}
int scaledY(double v) {
    return int(v * (appPTR ? appPTR->getLogicalDPIYRATIO() : 1.));
}

QIcon iconOf(PixmapEnum value) {
    QPixmap pixmap;
    if (GuiApplicationManager* gui = guiApp()) gui->getIcon(value, scaledX(18), &pixmap);
    return QIcon(pixmap);
}

QTableWidgetItem* newItem() {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

long long progressTaskFrameCount(int firstFrame, int lastFrame, int frameStep) {
    if (frameStep < 1 || lastFrame < firstFrame) return 0;
    return (static_cast<long long>(lastFrame) - firstFrame) / frameStep + 1;
}

ProgressTaskInfo::ProgressTaskInfo(ProgressPanel* panel, const NodePtr& node, int firstFrame, int lastFrame,
                                   int frameStep, bool canPause, bool canCancel, const QString& message,
                                   const ProcessHandlerPtr& process)
    : _panel(panel),
      _node(node),
      _canPause(canPause),
      _canCancel(canCancel),
      _firstFrame(firstFrame),
      _lastFrame(lastFrame),
      _frameStep(frameStep),
      _timer(std::make_unique<TimeLapse>()),
      _refreshLabelTimer(new QTimer(this)),
      _message(message),
      _process(process) {
    _refreshLabelTimer->setInterval(1000);
    connect(_refreshLabelTimer, &QTimer::timeout, this, &ProgressTaskInfo::onRefreshLabelTimeout);
    // A task made by a worker's progressStart belongs to the main thread all the same.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

ProgressTaskInfo::~ProgressTaskInfo() = default;

void ProgressTaskInfo::start() {
    _refreshLabelTimer->start();
}

NodePtr ProgressTaskInfo::getNode() const {
    return _node.lock();
}

bool ProgressTaskInfo::wasCanceled() const {
    std::lock_guard lock(_canceledMutex);
    return _canceled;
}

bool ProgressTaskInfo::isOutputNode() const {
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    return effect && effect->isOutput();
}

std::vector<QTableWidgetItem*> ProgressTaskInfo::getTableItems() const {
    return {_nameItem, _progressItem, _statusItem, _controlsItem, _timeRemainingItem, _frameRangeItem, _taskInfoItem};
}

void ProgressTaskInfo::createItems() {
    if (_nameItem) return;
    const NodePtr node = getNode();
    QColor color;
    bool hasColor = false;
    if (node) {
        if (auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())) {
            double r = 0, g = 0, b = 0;
            item->getColor(&r, &g, &b);
            color.setRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 1.);
            hasColor = true;
        }
    }
    createCellWidgets();
    _nameItem = newItem();
    if (hasColor) {
        _nameItem->setForeground(Qt::black);
        _nameItem->setBackground(color);
    }
    _nameItem->setText(node ? QString::fromStdString(node->getLabel_mt_safe()) : QString());
    _progressItem = newItem();
    _statusItem = newItem();
    setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Queued"), Qt::yellow);
    _controlsItem = newItem();
    if (hasColor) _controlsItem->setData(Qt::DecorationRole, QIcon());
    _controlsItem->setText(_canPause ? QCoreApplication::translate("ProgressTaskInfo", "Yes")
                                     : QCoreApplication::translate("ProgressTaskInfo", "No"));
    _timeRemainingItem = newItem();
    _timeRemainingItem->setText(QCoreApplication::translate("ProgressTaskInfo", "N/A"));
    _frameRangeItem = newItem();
    _frameRangeItem->setText(isOutputNode()
                                 ? QString::number(_firstFrame) + QLatin1Char('-') + QString::number(_lastFrame)
                                 : QCoreApplication::translate("ProgressTaskInfo", "N/A"));
    _taskInfoItem = newItem();
    _taskInfoItem->setText(_message);
    _panel->addTaskToTable(shared_from_this());
}

void ProgressTaskInfo::clearItems() {
    _nameItem = _progressItem = _statusItem = _controlsItem = _timeRemainingItem = _frameRangeItem = _taskInfoItem =
        nullptr;
    _progressBar = nullptr;
    _controlsButtonsContainer = nullptr;
    _pauseButton = _restartButton = _cancelButton = nullptr;
}

void ProgressTaskInfo::createCellWidgets() {
    _progressBar = new QProgressBar;
    _progressBar->setRange(0, 100);
    _progressBar->setValue(int(_progressPercent));
    _controlsButtonsContainer = new QWidget;
    auto* layout = new QHBoxLayout(_controlsButtonsContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QIcon pauseIcon;
    {
        QPixmap on, off;
        if (GuiApplicationManager* gui = guiApp()) {
            gui->getIcon(OMBRIX_PIXMAP_PLAYER_PAUSE_ENABLED, scaledX(18), &on);
            gui->getIcon(OMBRIX_PIXMAP_PLAYER_PAUSE_DISABLED, scaledX(18), &off);
        }
        pauseIcon.addPixmap(on, QIcon::Normal, QIcon::On);
        pauseIcon.addPixmap(off, QIcon::Normal, QIcon::Off);
    }
    const QSize buttonSize(scaledX(22), scaledY(22)), iconSize(scaledX(18), scaledY(18));
    auto makeButton = [&](const QIcon& icon, const QString& tip, void (ProgressTaskInfo::*slot)()) {
        auto* button = new Button(icon, QString(), _controlsButtonsContainer);
        button->setFixedSize(buttonSize);
        button->setIconSize(iconSize);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, slot);
        layout->addWidget(button);
        return button;
    };
    _pauseButton = makeButton(
        pauseIcon,
        QCoreApplication::translate(
            "ProgressTaskInfo", "Pause the task. Tasks that can be paused may be restarted with the restart button."),
        &ProgressTaskInfo::onPauseTriggered);
    _pauseButton->setEnabled(_canPause);
    _restartButton = makeButton(iconOf(OMBRIX_PIXMAP_PLAYER_PLAY_ENABLED),
                                QCoreApplication::translate("ProgressTaskInfo", "Restart task"),
                                &ProgressTaskInfo::onRestartTriggered);
    _restartButton->setEnabled(false);
    _cancelButton =
        makeButton(iconOf(OMBRIX_PIXMAP_PLAYER_STOP_DISABLED),
                   QCoreApplication::translate("ProgressTaskInfo", "Cancel and remove the task from the list"),
                   &ProgressTaskInfo::onCancelTriggered);
    refreshButtons();
}

void ProgressTaskInfo::setCellWidgets(int row, QTableWidget* view) {
    if (_progressBar) view->setCellWidget(row, 1, _progressBar);
    if (_controlsButtonsContainer) view->setCellWidget(row, 3, _controlsButtonsContainer);
}

void ProgressTaskInfo::setStatusText(const QString& text, const QColor& color) {
    if (!_statusItem) return;
    _statusItem->setForeground(color);
    _statusItem->setText(text);
    // A reason given for the former status does not hold for this one.
    _statusItem->setToolTip(QString());
}

void ProgressTaskInfo::setStatusReason(const QString& reason) {
    // A reason quotes file names, errors and what a render process said: it shows as written, never as markup.
    if (_statusItem)
        _statusItem->setToolTip(Qt::mightBeRichText(reason) ? Qt::convertFromPlainText(reason, Qt::WhiteSpaceNormal)
                                                            : reason);
}

void ProgressTaskInfo::refreshButtons() {
    if (!_pauseButton || !_restartButton) return;
    switch (_status) {
        case eProgressTaskStatusPaused:
            _pauseButton->setEnabled(false);
            _restartButton->setEnabled(_canPause && !_awaitingStop);
            break;
        case eProgressTaskStatusRunning:
            _pauseButton->setEnabled(_canPause);
            _restartButton->setEnabled(false);
            break;
        case eProgressTaskStatusQueued:
        case eProgressTaskStatusCanceled:
            _pauseButton->setEnabled(false);
            _restartButton->setEnabled(false);
            break;
        case eProgressTaskStatusFinished: {
            _pauseButton->setEnabled(false);
            const NodePtr node = getNode();
            const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
            if (effect) _restartButton->setEnabled(effect->isOutput());
            break;
        }
    }
}

void ProgressTaskInfo::updateProgressBar(double totalProgress, double subTaskProgress) {
    if (!std::isfinite(totalProgress)) totalProgress = 0;
    if (!std::isfinite(subTaskProgress)) subTaskProgress = 0;
    totalProgress = std::clamp(totalProgress, 0., 1.);
    subTaskProgress = std::clamp(subTaskProgress, 0., 1.);
    _progressPercent = totalProgress * 100.;
    if (_progressBar) _progressBar->setValue(int(_progressPercent));
    const double elapsed = _timer->getTimeSinceCreation();
    // Nothing can be told of the time left before the work has moved.
    _timeRemaining = subTaskProgress == 0 ? -1. : (1. - subTaskProgress) * elapsed / subTaskProgress;
    if (!_nameItem && !wasCanceled() && elapsed * 1000. > 1000. && _timeRemaining * 1000. > 4000.) {
        createItems();
        _panel->onShowProgressPanelTimerTriggered();
    }
    if (!_updatedOnce && _statusItem) {
        _updatedOnce = true;
        _status = eProgressTaskStatusRunning;
        setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Running"), Qt::green);
        refreshButtons();
    }
}

bool ProgressTaskInfo::refreshSilenceNote() {
    // The process may only be slow: the task keeps its status, and nothing is stopped. A process can also fall silent
    // before its first frame, while its task is still Queued.
    const bool silent = !wasCanceled() && _process && _process->isSilent();
    if (_taskInfoItem) {
        _taskInfoItem->setText(
            silent ? QCoreApplication::translate("ProgressTaskInfo", "No word from the render process for %1")
                         .arg(Timer::printAsTime(_process->secondsSinceLastWord(), true))
                   : _message);
    }
    return silent;
}

void ProgressTaskInfo::onProcessSilenceChanged() {
    auto* process = qobject_cast<ProcessHandler*>(sender());
    if (_abandoned || !process || process != _process.get()) return;
    // An ended task shows its end, which its refresh would overwrite.
    if (wasCanceled())
        refreshSilenceNote();
    else
        onRefreshLabelTimeout();
}

void ProgressTaskInfo::onRefreshLabelTimeout() {
    if (!_timeRemainingItem) return;
    // An estimate from before the process fell silent no longer holds.
    if (refreshSilenceNote() || _timeRemaining < 0 || !std::isfinite(_timeRemaining))
        _timeRemainingItem->setText(QCoreApplication::translate("ProgressTaskInfo", "N/A"));
    else
        _timeRemainingItem->setText(Timer::printAsTime(_timeRemaining, true));
}

bool ProgressTaskInfo::isSenderValid() const {
    if (_abandoned) return false;
    QObject* s = sender();
    if (auto* engine = qobject_cast<RenderEngine*>(s)) {
        const OutputEffectInstancePtr output = engine->getOutput();
        if (!output) return false;
        // While this task's render waits in the queue, the writer's engine can only be reporting on an earlier run:
        // one that this task replaced, whose end and last frames would otherwise pass for those of the new render.
        const NodePtr node = getNode();
        const AppInstancePtr app = node ? node->getApp() : AppInstancePtr();
        return !(app && app->isRenderWaiting(output.get()));
    }
    // A process that a restart replaced may still report its last frames and its end: only the task's own counts. It
    // renders the project as it was saved for it, so it still counts once its writer is gone from the window.
    if (auto* process = qobject_cast<ProcessHandler*>(s)) {
        return process == _process.get() && process->getWriter() != nullptr;
    }
    return false;
}

void ProgressTaskInfo::onRenderEngineFrameComputed(int frame, double progress) {
    if (!isSenderValid()) return;
    updateProgress(frame, progress);
}

void ProgressTaskInfo::updateProgress(int frame, double progress) {
    ++_nFramesRendered;
    const long long total = progressTaskFrameCount(_firstFrame, _lastFrame, _frameStep);
    const double totalProgress = total == 0 ? 0. : double(_nFramesRendered) / double(total);
    _lastRenderedFrame = frame;
    _reportedFrames.insert(frame);
    updateProgressBar(totalProgress, progress);
}

void ProgressTaskInfo::onRenderEngineStopped(int retCode) {
    if (!isSenderValid()) return;
    const ProgressTaskInfoPtr self = shared_from_this();
    const bool running = !wasCanceled();
    self->cancelTask(true, retCode);
    if (std::exchange(_awaitingStop, false)) refreshButtons();
    // "Failed" alone would not tell why: a write error, or, for a render here, the deletion or switch of its writer,
    // a change of its input or the deletion of a node above it. A writer in the first two states could not have
    // started. A background render tells its own reason at its end.
    if (!running || retCode == 0) return;
    if (_process) {
        setStatusReason(_process->getRenderStopReason());
        return;
    }
    const NodePtr node = getNode();
    if (!node || !node->isActivated()) {
        setStatusReason(QCoreApplication::translate("ProgressTaskInfo",
                                                    "Stopped: the writer was deleted while it rendered."));
    } else if (node->isNodeDisabled() && !node->isDisabledStateTimeDependent()) {
        setStatusReason(QCoreApplication::translate("ProgressTaskInfo",
                                                    "Stopped: the writer was disabled while it rendered."));
    } else if (const auto* engine = qobject_cast<RenderEngine*>(sender())) {
        if (const OutputEffectInstancePtr output = engine->getOutput()) setStatusReason(output->getRenderStopReason());
    }
}

void ProgressTaskInfo::onProcessCanceled() {
    auto* process = qobject_cast<ProcessHandler*>(sender());
    if (_abandoned || !process || process != _process.get()) return;
    const ProgressTaskInfoPtr self = shared_from_this();
    self->cancelTask(true, 1);
}

void ProgressTaskInfo::cancelTask(bool calledFromRenderEngine, int retCode) {
    // A task of a closed project is over: its late end neither thaws the window nor turns a tab.
    if (_abandoned) return;
    const ProgressTaskInfoPtr self = shared_from_this();  // the panel may drop its own reference below
    _refreshLabelTimer->stop();
    Gui* gui = _panel ? _panel->getGui() : nullptr;
    if (_panel) _panel->thawWhenIdle(this);
    if (calledFromRenderEngine) {
        if (gui) gui->ensureProgressPanelVisible();
        _panel->onLastTaskAddedFinished(this);
        // The panel stays in front at the end of the render: the tab it pushed back is not brought back later, when
        // the next render of the writer replaces this ended task.
        _lastWidgetCurrent.clear();
    } else if (_lastWidgetCurrent) {
        if (auto* previous = dynamic_cast<PanelWidget*>(_lastWidgetCurrent.data())) {
            if (TabWidget* pane = previous->getParentPane()) pane->setCurrentWidget(previous);
        }
        _lastWidgetCurrent.clear();
    }
    {
        std::lock_guard lock(_canceledMutex);
        if (_canceled) return;
        _canceled = true;
    }
    if (_timeRemainingItem) _timeRemainingItem->setText(QCoreApplication::translate("ProgressTaskInfo", "N/A"));
    if (calledFromRenderEngine) {
        _status = eProgressTaskStatusFinished;
        if (retCode != 0) {
            setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Failed"), Qt::red);
        } else {
            setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Finished"), Qt::black);
            _progressPercent = 100.;
            if (_progressBar) _progressBar->setValue(100);
        }
    } else if (_canPause) {
        _status = eProgressTaskStatusPaused;
        setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Paused"), kPausedColor);
    } else {
        _status = eProgressTaskStatusCanceled;
        setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Canceled"), kPausedColor);
    }
    refreshButtons();
    refreshSilenceNote();
    if (const NodePtr node = getNode()) {
        const EffectInstancePtr effect = node->getEffectInstance();
        auto* output = dynamic_cast<OutputEffectInstance*>(effect.get());
        if (const AppInstancePtr app = node->getApp(); app && output) app->removeRenderFromQueue(output);
    }
    if ((retCode == 0 && _panel->isRemoveTasksAfterFinishChecked()) || (!_canPause && !calledFromRenderEngine))
        _panel->removeTaskFromTable(self);
    if (!calledFromRenderEngine) Q_EMIT taskCanceled();
}

void ProgressTaskInfo::abandon() {
    _abandoned = true;
    _refreshLabelTimer->stop();
    std::lock_guard lock(_canceledMutex);
    _canceled = true;
}

int ProgressTaskInfo::getResumeFrame() const {
    if (_frameStep < 1 || _reportedFrames.count(_firstFrame) == 0) return _firstFrame;
    long long frame = _firstFrame;
    while (frame + _frameStep <= _lastFrame && _reportedFrames.count(int(frame + _frameStep))) frame += _frameStep;
    return frame + _frameStep > _lastFrame ? _firstFrame : int(frame);
}

void ProgressTaskInfo::onPauseTriggered() {
    if (!_canPause) return;
    if (_process && !wasCanceled()) {
        // A background render ends in its own time too, and it reports that end to this task until a restart gives
        // the task another process: a restart that waited in the render queue would take that report for its own end.
        _awaitingStop = _process->isRunning();
    } else if (!wasCanceled()) {
        const NodePtr node = getNode();
        const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
        auto* output = dynamic_cast<OutputEffectInstance*>(effect.get());
        const RenderEnginePtr engine = output ? output->getRenderEngine() : RenderEnginePtr();
        _awaitingStop = engine && engine->isDoingSequentialRender();
    }
    cancelTask(false, 1);
}

void ProgressTaskInfo::onCancelTriggered() {
    const ProgressTaskInfoPtr self = shared_from_this();
    cancelTask(false, 0);
    _panel->removeTaskFromTable(self);
}

void ProgressTaskInfo::onRestartTriggered() {
    if (!wasCanceled() || _awaitingStop) return;
    // A disabled writer renders nothing: the render queue passes over it, and the task would wait as Queued for
    // ever. The user is told why, and the task stays as it was until the writer is enabled again. One that an
    // expression, keys or a lifetime turn off at the time line's frame is left to the queue, which reads its frames.
    const NodePtr node = getNode();
    if (node && node->isActivated() && node->isNodeDisabled() && !node->isDisabledStateTimeDependent()) {
        Dialogs::warningDialog(node->getLabel_mt_safe(),
                               QCoreApplication::translate("ProgressTaskInfo", "%1 is disabled. Enable it to render it.")
                                   .arg(QString::fromStdString(node->getLabel_mt_safe()))
                                   .toStdString());
        return;
    }
    restartTask();
}

void ProgressTaskInfo::restartTask() {
    const bool wasFinished = _status == eProgressTaskStatusFinished;
    {
        std::lock_guard lock(_canceledMutex);
        _canceled = false;
    }
    _updatedOnce = false;
    // The estimate of the run before tells nothing of this one.
    _timeRemaining = -1.;
    _timer = std::make_unique<TimeLapse>();
    _refreshLabelTimer->start(1000);
    if (_pauseButton) _pauseButton->setEnabled(true);
    if (_restartButton) _restartButton->setEnabled(false);
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    auto* output = dynamic_cast<OutputEffectInstance*>(effect.get());
    if (!node || !node->isActivated() || !effect || !effect->isOutput() || !output) {
        // Nothing can render any more (the node is gone, or deleted from the graph and only kept for an undo): the
        // task ends as failed rather than wait for ever.
        const ProgressTaskInfoPtr self = shared_from_this();
        self->cancelTask(true, 1);
        setStatusReason(QCoreApplication::translate("ProgressTaskInfo", "Not rendered: the writer was deleted."));
        return;
    }
    // A render that ended starts again from its first frame; a paused one resumes where its unbroken run of frames
    // ends. The frames before that point stay counted; those from it on are rendered, and counted, again.
    int resume = wasFinished ? _firstFrame : getResumeFrame();
    if (resume == _firstFrame) {
        _reportedFrames.clear();
        _nFramesRendered = 0;
    } else {
        _nFramesRendered = int(progressTaskFrameCount(_firstFrame, resume, _frameStep) - 1);
    }
    // The bar shows what stays done: a run that fails before its first frame is not shown as complete.
    const long long total = progressTaskFrameCount(_firstFrame, _lastFrame, _frameStep);
    _progressPercent = total == 0 ? 0. : std::min(100., 100. * double(_nFramesRendered) / double(total));
    if (_progressBar) _progressBar->setValue(int(_progressPercent));
    _status = eProgressTaskStatusQueued;
    setStatusText(QCoreApplication::translate("ProgressTaskInfo", "Queued"), Qt::yellow);
    refreshButtons();
    AppInstance::RenderWork work;
    work.writer = output;
    work.firstFrame = resume;
    work.lastFrame = _lastFrame;
    work.frameStep = _frameStep;
    const AppInstancePtr app = node->getApp();
    work.useRenderStats = app && app->isRenderStatsActionChecked();
    work.isRestart = true;
    bool started = false;
    try {
        started = app && app->startWritersRendering(false, {work});
    } catch (const std::exception& e) {
        started = false;
        Dialogs::errorDialog(node->getLabel_mt_safe(), e.what());
    }
    // A restart that could not begin would otherwise wait as Queued for ever.
    if (!started) {
        const ProgressTaskInfoPtr self = shared_from_this();
        self->cancelTask(true, 1);
    }
}

void ProgressTaskInfo::onShowProgressPanelTimerTimeout() {
    Gui* gui = _panel ? _panel->getGui() : nullptr;
    PanelWidget* previous = gui ? gui->ensureProgressPanelVisible() : nullptr;
    _lastWidgetCurrent = previous ? previous->getWidget() : nullptr;
}

}  // namespace Ombrix
