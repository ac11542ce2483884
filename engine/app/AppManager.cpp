// The manager's life, and its small services. The larger ones are in manager/.

#include "engine/app/AppManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <clocale>
#include <iostream>
#include <locale>
#ifdef __linux__
#include <sched.h>
#endif

#include "engine/app/AppInstance.h"
#include "engine/app/Settings.h"
#include "engine/app/manager/AppInstanceList.h"
#include "engine/app/manager/OpenGLSupport.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/app/plugins/PluginRegistry.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/RenderWatchdog.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/image/caches/ApplicationCaches.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/output/process/ProcessInputChannel.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {

// Sets up and tears down the services that the engine shares, and reaches them through this one
// global pointer. The constructor publishes the pointer before it builds the OFX host, and the
// destructor clears it last, so what runs in between can use it. The rest is process-wide state:
// thread limits that feed Qt's global pool, an error log behind its own mutex, and the failure
// marks from which the exit status is worked out.
AppManager* appPTR = nullptr;

namespace {

// The cores that this process may run on: a render pinned to a few cores gets that many threads, not one per core
// of the machine.
int usableCores() {
    // At least 1, whatever Qt reports, because the result becomes the size of the thread pool.
    const int machine = std::max(1, QThread::idealThreadCount());
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // The smaller count wins: 64 cores with an affinity of 4 give 4. The call can fail, for one
    // when the kernel's mask is larger than cpu_set_t; the machine's count then stands.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return std::min(machine, CPU_COUNT(&set));
#endif
    return machine;
}

}  // namespace

AppManager::AppManager()
    : _idealThreadCount(usableCores()),
      _openGL(std::make_unique<OpenGLSupport>()),
      _plugins(std::make_unique<PluginRegistry>()),
      _instances(std::make_unique<AppInstanceList>()) {
    // Set before the host is built, so that its constructor can already use the pointer. The
    // members in the initializer list are built earlier and cannot count on it.
    appPTR = this;
    _ofxHost = std::make_shared<OfxHost>();
}

// The instances go first, while the services they use still exist. The loop ends only because
// quitNow() takes the instance out of the list.
AppManager::~AppManager() {
    Python::cancelInterrupt();
    while (getNumInstances() > 0) quitNow(getAppInstances().front());
    RenderWatchdog::setHandler(nullptr);
    _inputChannel.reset();
    if (_qApp) {
        // Pool tasks may still use the services released below, so they finish first. The events
        // they posted are then delivered while their receivers exist. Deferred deletions need a
        // call of their own: outside an event loop, Qt leaves them out of the plain one.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Released by hand because members would otherwise be destroyed after this body, when Python
    // has ended and the global pointer is null.
    _caches.reset();
    _plugins.reset();
    _ofxHost.reset();
    _openGL.reset();
    _settings.reset();
    _termination.reset();
    // Before Python ends, or PySide would delete it. Every thread of ours has ended by now. What Qt's own threads
    // allocated for it (the X plug-in's event reader, under a flood of input), the application object frees under
    // Qt's locks, which the thread sanitizer cannot see; it does not watch this destruction.
    {
        const UnwatchedQtCall unwatched;
        _qApp.reset();
    }
    if (_ownsInterpreter) Python::stopInterpreter();
    appPTR = nullptr;
}

int AppManager::exec() {
    return QCoreApplication::exec();
}

void AppManager::markRunFailed() {
    if (isBackground()) _failed = true;
}

int AppManager::getExitStatus() const {
    if (isTerminationRequested()) return 1;
    // POSIX systems keep only the low 8 bits of an exit status, so 256 would reach the shell as 0,
    // a success. Such a value falls through to the next line and becomes 1, while 3 is returned as
    // it is.
    if (_requestedExitStatus % 256 != 0) return _requestedExitStatus;
    return _failed || _requestedExitStatus != 0 ? 1 : 0;
}

bool AppManager::isTerminationRequested() const {
    return TerminationWatcher::isRequested();
}

void AppManager::setApplicationLocale() {
    for (const char* name : {"en_US.UTF-8", "C.UTF-8", "UTF-8", "C"}) {
        if (!std::setlocale(LC_ALL, name)) continue;
        // Numbers keep the "C" form, so that streams write 0.5 with a point and without digit
        // grouping, whichever locale was accepted.
        std::locale::global(std::locale(std::locale(name), "C", std::locale::numeric));
        break;
    }
    // The C functions, such as strtod and printf, follow this category, which the setlocale() call
    // in the loop may have changed.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QString AppManager::qt_tildeExpansion(const QString& path, bool* expanded) {
    if (expanded) *expanded = path.startsWith('~');
    // Only a bare "~" as first section is replaced: "~/a" becomes the home folder plus "/a", while
    // "~bob/a" comes back unchanged.
    return path.section('/', 0, 0) == "~" ? QDir::homePath() + path.mid(1) : path;
}

std::string AppManager::getOCIOConfigPath() const {
    const QString config = qEnvironmentVariable("OCIO");
    // The folder that holds the config file, not the file: "/x/config.ocio" gives "/x".
    return config.isEmpty() ? std::string() : QFileInfo(config).absolutePath().toStdString();
}

bool AppManager::isAggressiveCachingEnabled() const {
    return _settings->isAggressiveCachingEnabled();
}

bool AppManager::isCopyInputImageForPluginRenderEnabled() const {
    return _settings->isCopyInputImageForPluginRenderEnabled();
}

const KnobFactory& AppManager::getKnobFactory() const {
    static const KnobFactory factory;
    return factory;
}

const std::vector<Format>& AppManager::getFormats() const {
    // Projects store indices into this list: only append to it.
    static const std::vector<Format> formats = {
        {0, 0, 720, 576, "PAL", 1.09},  {0, 0, 1280, 720, "HD_720"},    {0, 0, 1920, 1080, "HD"},
        {0, 0, 3840, 2160, "UHD"},      {0, 0, 2048, 1080, "2K"},       {0, 0, 4096, 2160, "4K"},
        {0, 0, 256, 256, "square_256"}, {0, 0, 512, 512, "square_512"}, {0, 0, 1024, 1024, "square_1K"},
    };
    return formats;
}

Format AppManager::findExistingFormat(int width, int height, double pixelAspectRatio) const {
    for (const Format& format : getFormats()) {
        if (format == Format(0, 0, width, height, {}, pixelAspectRatio)) return format;
    }
    // No match is not an error: the caller gets a default-constructed Format and has to recognize
    // it.
    return {};
}

AppTLS* AppManager::getAppTLS() const {
    // Built at the first call and kept until the process exits, so it outlives the manager.
    static AppTLS storage;
    return &storage;
}

int AppManager::getMaxThreadCount() const {
    return QThreadPool::globalInstance()->maxThreadCount();
}

void AppManager::getNThreadsSettings(int* renderThreads, int* threadsPerEffect) const {
    *renderThreads = _renderThreads;
    *threadsPerEffect = _threadsPerEffect;
}

bool AppManager::getUseThreadPool() const {
    return _useThreadPool;
}

void AppManager::setNThreadsToRender(int threads) {
    _renderThreads = threads;
    // With 4 usable cores, 0 gives 4 threads, -1 gives 1 and 8 gives 8. The setting itself is
    // stored unadjusted, so getNThreadsSettings() can report 0 where getMaxThreadCount() reports
    // 4.
    QThreadPool::globalInstance()->setMaxThreadCount(threads == 0 ? _idealThreadCount : std::max(threads, 1));
}

void AppManager::setNThreadsPerEffect(int threads) {
    _threadsPerEffect = threads;
}

void AppManager::setUseThreadPool(bool useThreadPool) {
    _useThreadPool = useThreadPool;
}

void AppManager::writeToErrorLog_mt_safe(const QString& context, const QDateTime& date, const QString& message,
                                         bool isHtml, const LogEntry::LogEntryColor& color) {
    const std::lock_guard lock(_errorLogMutex);
    _errorLog.push_back({context, date, message, isHtml, color});
}

void AppManager::getErrorLog_mt_safe(std::list<LogEntry>* entries) const {
    const std::lock_guard lock(_errorLogMutex);
    *entries = _errorLog;
}

void AppManager::clearErrorLog_mt_safe() {
    const std::lock_guard lock(_errorLogMutex);
    _errorLog.clear();
}

void AppManager::showErrorLog() {
    std::list<LogEntry> entries;
    // Prints from a copy, so that threads adding entries do not wait for the terminal.
    getErrorLog_mt_safe(&entries);
    for (const LogEntry& entry : entries) {
        // The arguments are substituted in one pass, so a "%1" inside a message stays as it is.
        // The date comes first: "[12:30:05.000] context: message".
        const QString line = tr("[%2] %1: %3").arg(entry.context, entry.date.toString("HH:mm:ss.zzz"), entry.message);
        std::cout << line.toStdString() << std::endl;
    }
}

bool AppManager::writeToOutputPipe(const QString& longMessage, const QString& shortMessage, bool printIfNoChannel) {
    // A GUI that never answered hears nothing, so the terminal is told instead.
    const bool hasChannel = _inputChannel && _inputChannel->isConnected();
    if (hasChannel) {
        _inputChannel->writeToOutputChannel(shortMessage);
    } else if (printIfNoChannel) {
        // The newline is joined to the text beforehand so that both go out in one insertion, which
        // makes it less likely that another thread's output splits the line.
        std::cout << longMessage.toStdString() + '\n' << std::flush;
    }
    // Tells whether the channel was used; a message printed on the terminal still gives false.
    return hasChannel;
}

void AppManager::setLoadingStatus(const QString& status) {
    std::cout << status.toStdString() << std::endl;
}

}  // namespace Ombrix
