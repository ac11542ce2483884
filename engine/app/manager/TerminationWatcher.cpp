#include "engine/app/manager/TerminationWatcher.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "engine/python/Interpreter.h"

namespace Ombrix {

namespace {

std::atomic<bool> requested{false};
std::atomic<int> wakeUpDescriptor{-1};
std::atomic<unsigned> grace{0};
pthread_t mainThread;

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void endNow(int) {
    _exit(1);
}

void onSignal(int number) {
    // A thread started after the watcher may take the signal; only the main thread's own delivery breaks off the
    // system call that its script waits in (a sleep, a read), so hand the signal over to it.
    if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, number);
        return;
    }
    if (requested.exchange(true)) endNow(number);
    const int savedErrno = errno;
    if (grace > 0) {
        signal(SIGALRM, endNow);
        alarm(grace);
    }
    Python::interruptMainThread();
    eventfd_write(wakeUpDescriptor, 1);
    errno = savedErrno;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onRequest, unsigned graceSeconds) {
    requested = false;
    grace = graceSeconds;
    mainThread = pthread_self();
    sigaction(SIGINT, nullptr, &_previousInterrupt);
    Python::enableInterrupts();

    wakeUpDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeUpDescriptor < 0) throw std::system_error(errno, std::generic_category(), "Cannot watch for signals");
    _notifier = std::make_unique<QSocketNotifier>(wakeUpDescriptor, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this, onRequest = std::move(onRequest)] {
        _notifier->setEnabled(false);
        onRequest();
    });

    // Without SA_RESTART, so that a script that sleeps or reads wakes up.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, &_previousTerminate);
    // What came while they were held arrives now.
    const sigset_t held = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

TerminationWatcher::~TerminationWatcher() {
    sigaction(SIGINT, &_previousInterrupt, nullptr);
    sigaction(SIGTERM, &_previousTerminate, nullptr);
    if (requested.exchange(false)) alarm(0);
    _notifier.reset();
    close(wakeUpDescriptor.exchange(-1));
}

bool TerminationWatcher::isRequested() {
    return requested;
}

void TerminationWatcher::holdRequests() {
    const sigset_t held = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace Ombrix
