#include "tests/gui/monkey/Monkey.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerTab.h"
#include "tests/gui/support/WaitClock.h"
#include "tests/support/ChildReports.h"

namespace Ombrix::Test {

namespace {

/// Milliseconds of the time in which this process was let run, from an arbitrary start: the time in which the
/// machine held up the whole process is left out (WaitClock.h).
long long runMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           WaitClock::heldUpMs();
}

// What the watchdog prints when it ends the process: written by the main thread, read by the watchdog's.
std::mutex lastEventMutex;
std::string lastEvent;

/// What a crash prints, the event and the seed that replays it: written before each event, read by the signal
/// handler, which can neither lock nor allocate.
char crashLine[512] = "";
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction formerHandlers[std::size(kCrashSignals)];

void onCrash(int signal, siginfo_t* info, void*) {
    if (crashLine[0]) {
        const ssize_t written = write(STDERR_FILENO, crashLine, std::strlen(crashLine));
        (void)written;
    }
    // The handler that was there before (the default one, or a sanitizer's) takes the signal as it comes again: a
    // fault comes again as its instruction runs again. A signal that a process sent, this one's abort() or another
    // process, comes only once, and the run would go on: it goes again as it came, to this thread, where the handler
    // restored gets it once this one returns and can tell who sent it.
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (kCrashSignals[i] == signal) sigaction(signal, &formerHandlers[i], nullptr);
    }
    if (info->si_code <= 0) syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), signal, info);
}

void setCrashHandlers(bool on) {
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        if (on) {
            struct sigaction handler {};
            handler.sa_sigaction = onCrash;
            handler.sa_flags = SA_SIGINFO;
            sigemptyset(&handler.sa_mask);
            sigaction(kCrashSignals[i], &handler, &formerHandlers[i]);
        } else {
            sigaction(kCrashSignals[i], &formerHandlers[i], nullptr);
        }
    }
}

/// Where every thread of the process stands, printed by a debugger that attaches to it, when there is one: what a
/// hang was waiting for. Called by the watchdog while the main thread is stuck; gives up after a minute. The main
/// thread's stack follows in full, from its outermost frames: the loops nested under what it is doing when it hangs
/// (a menu's, a dialog's, a drag's) are what tell one hang from another.
void printStacks() {
    // A system that lets a process be traced only by its parent lets this one through.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    // The program is read through the process's own link to it: a binary rebuilt since the start would give the
    // debugger other symbols than the ones this process runs.
    const std::string program = "/proc/" + pid + "/exe";
    const char* argv[] = {"gdb", "-nx", "-batch", program.c_str(), "-p", pid.c_str(),
                          "-ex", "thread apply all bt 60", "-ex", "thread apply 1 bt -200", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own output goes where the watchdog writes, and it reads nothing.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t debugger = 0;
    const int failed = posix_spawnp(&debugger, "gdb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "monkey: no debugger to show the threads' stacks (%s)\n", std::strerror(failed));
        return;
    }
    std::fprintf(stderr, "monkey: the threads' stacks:\n");
    std::fflush(stderr);
    for (int waited = 0; waited < 600; ++waited) {
        if (waitpid(debugger, nullptr, WNOHANG) == debugger) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(debugger, SIGKILL);
    waitpid(debugger, nullptr, 0);
}

/// The global entries that end the run or leave its home: quitting, closing or replacing the project, a render in a
/// process of its own (this program is not the one it would start), layouts and group exports written to disk.
constexpr const char* kOutOfBoundsActions[] = {"quit",          "closeProject",  "newProject",   "openProject",
                                              "reloadProject", "saveAndIncr",   "renderSelect", "renderAll",
                                              "importLayout",  "exportLayout",  "exportAsGroup"};

/// The same entries by the text that menus show them with, for the menus that are not built from the shortcut table.
constexpr const char* kOutOfBoundsTexts[] = {"Quit",          "Close Project", "New Project",  "Open Project",
                                            "Reload Project", "New Project Version", "Render", "Import Layout",
                                            "Export Layout", "Export Project As Group", "Open Recent"};

constexpr int kKeys[] = {
    Qt::Key_A,      Qt::Key_B,        Qt::Key_C,        Qt::Key_D,      Qt::Key_E,         Qt::Key_F,
    Qt::Key_G,      Qt::Key_H,        Qt::Key_I,        Qt::Key_J,      Qt::Key_K,         Qt::Key_L,
    Qt::Key_M,      Qt::Key_N,        Qt::Key_O,        Qt::Key_P,      Qt::Key_Q,         Qt::Key_R,
    Qt::Key_S,      Qt::Key_T,        Qt::Key_U,        Qt::Key_V,      Qt::Key_W,         Qt::Key_X,
    Qt::Key_Y,      Qt::Key_Z,        Qt::Key_0,        Qt::Key_1,      Qt::Key_2,         Qt::Key_3,
    Qt::Key_5,      Qt::Key_9,        Qt::Key_Space,    Qt::Key_Tab,    Qt::Key_Return,    Qt::Key_Escape,
    Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,    Qt::Key_Right,  Qt::Key_Up,        Qt::Key_Down,
    Qt::Key_Home,   Qt::Key_End,      Qt::Key_PageUp,   Qt::Key_PageDown, Qt::Key_Plus,    Qt::Key_Minus,
    Qt::Key_Period, Qt::Key_Comma,    Qt::Key_F1,       Qt::Key_F2,     Qt::Key_F3,        Qt::Key_F4,
    Qt::Key_F5,     Qt::Key_F6,       Qt::Key_F7,       Qt::Key_F8,     Qt::Key_F9,        Qt::Key_F10,
    Qt::Key_F11,    Qt::Key_F12,      Qt::Key_BracketLeft, Qt::Key_BracketRight};

/// How long a step may run the event loop itself before the next steps run inside it.
constexpr long long kNestedLoopMs = 3000;

constexpr char kTyped[] = "abcdefghijklmnopqrstuvwxyz0123456789 .-+*/_";

QString plainText(const QAction* action) {
    return action->text().remove(QLatin1Char('&'));
}

QString describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += QLatin1Char('"') + widget->objectName() + QLatin1Char('"');
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty()) {
        text += QStringLiteral(" '") + button->text() + QLatin1Char('\'');
    }
    return text;
}

bool isFileDialog(const QWidget* widget) {
    for (const QMetaObject* type = widget->metaObject(); type; type = type->superClass()) {
        if (QByteArray(type->className()).contains("FileDialog")) return true;
    }
    return false;
}

QString keyName(int key, Qt::KeyboardModifiers modifiers) {
    return QKeySequence(static_cast<int>(modifiers) | key).toString();
}

}  // namespace

HangWatch::HangWatch(long long limitMs, std::function<void(long long)> onHang)
    : _limitMs(limitMs), _onHang(std::move(onHang)), _beat(runMs()), _thread([this] {
          while (!_stop) {
              std::this_thread::sleep_for(std::chrono::milliseconds(250));
              const long long silent = runMs() - _beat.load();
              if (silent > _limitMs) {
                  _onHang(silent);
                  return;
              }
          }
      }) {}

HangWatch::~HangWatch() {
    _stop = true;
    _thread.join();
}

void HangWatch::beat() {
    _beat = runMs();
}

Monkey::Monkey(QWidget* mainWindow, const Options& options)
    : _main(mainWindow), _options(options), _random(options.seed) {}

Monkey::~Monkey() = default;

Monkey::CrashGuard::CrashGuard() {
    setCrashHandlers(true);
}

Monkey::CrashGuard::~CrashGuard() {
    setCrashHandlers(false);
    crashLine[0] = 0;
}

Monkey::Options Monkey::fromEnvironment(int defaultEvents, std::uint64_t defaultSeed) {
    Options options;
    options.events = defaultEvents;
    if (const char* count = std::getenv("OMBRIX_MONKEY_EVENTS"); count && *count) options.events = std::atoi(count);
    // A fixed seed unless one is asked for: the suite runs the same events each time. "random" draws one.
    options.seed = defaultSeed;
    if (const char* seed = std::getenv("OMBRIX_MONKEY_SEED"); seed && *seed) {
        options.seed = std::string(seed) == "random" ? std::random_device{}() : std::strtoull(seed, nullptr, 0);
    }
    return options;
}

bool Monkey::isOutOfBounds(const QAction* action) {
    const QString text = plainText(action);
    for (const char* word : kOutOfBoundsTexts) {
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive)) return true;
    }
    // Entries of a list of recent files open projects from outside the run.
    return text.contains(QLatin1Char('/'));
}

bool Monkey::isOutOfBounds(int key, Qt::KeyboardModifiers modifiers) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    if (!registry) return false;
    for (const char* id : kOutOfBoundsActions) {
        if (registry->matchesKeybind("Global", id, modifiers, key)) return true;
    }
    return false;
}

Monkey::MenuGuard::MenuGuard() {
    qApp->installEventFilter(this);
}

Monkey::MenuGuard::~MenuGuard() {
    if (qApp) qApp->removeEventFilter(this);
}

bool Monkey::MenuGuard::eventFilter(QObject* watched, QEvent* event) {
    const auto* menu = qobject_cast<const QMenu*>(watched);
    if (!menu) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const QAction* under = menu->actionAt(static_cast<const QMouseEvent*>(event)->pos());
        return under && isOutOfBounds(under);
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
        case Qt::Key_Space: {
            const QAction* active = menu->activeAction();
            return active && isOutOfBounds(active);
        }
        default:
            break;
    }
    if (key->text().size() != 1) return false;
    const uint typed = key->text().at(0).toUpper().unicode();
    for (const QAction* action : menu->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty() && static_cast<uint>(mnemonic[0] & 0xffff) == typed && isOutOfBounds(action)) {
            return true;
        }
    }
    return false;
}

bool Monkey::run() {
    const MenuGuard menuGuard;
    const CrashGuard crashGuard;
    _watchdog = std::make_unique<HangWatch>(_options.hangSeconds * 1000LL, [this](long long silentMs) {
        std::lock_guard<std::mutex> lock(lastEventMutex);
        std::fprintf(stderr,
                     "monkey: the event loop has not answered for %lld s, at %s (seed %llu; replay with "
                     "OMBRIX_MONKEY_SEED=%llu)\n",
                     silentMs / 1000, lastEvent.c_str(), static_cast<unsigned long long>(_options.seed),
                     static_cast<unsigned long long>(_options.seed));
        std::fflush(stderr);
        printStacks();
        // The abort ends the process before the test main prints what the children reported.
        ChildReports::print();
        std::abort();
    });

    QEventLoop loop;
    bool closed = true;
    QTimer::singleShot(0, &_context, [this] { turn(); });
    auto* finishing = new QTimer(&loop);
    int attempts = 0;
    bool quitAsked = false;
    QObject::connect(finishing, &QTimer::timeout, &loop, [&] {
        // Until the loop returns: the dialogs' loops end one after the other. A loop that still runs after a few
        // seconds is a hang, which the watchdog reports once these beats no longer hold it off.
        if (++attempts > 200) {
            closed = false;
            finishing->stop();
            loop.quit();
            return;
        }
        _watchdog->beat();
        if (closeLeftovers()) {
            // The loop did not return when asked: a loop that no window shows runs under it, a drag that an event
            // started and that waits for a button that the events will no longer release.
            if (quitAsked) QDrag::cancel();
            quitAsked = true;
            loop.quit();
        }
    });
    // Once the events are done, what they left open closes, from whichever loop runs then.
    _onFinished = [finishing] { finishing->start(20); };
    loop.exec();
    // The finishing step ends with its loop: the release below lets timers fire, and its beat needs the watchdog.
    finishing->stop();
    _onFinished = {};
    _watchdog.reset();
    // A button the last event held stays held for the next run otherwise.
    if (_held && _heldOn) QTest::mouseRelease(_heldOn, Qt::LeftButton);
    return closed;
}

void Monkey::pressKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!window) return;
    QPointer<QWindow> to(window);
    // Each event goes to the window that is still there, else to the one that has the focus now, as the keyboard's
    // next events would; with neither, the rest of the key goes nowhere.
    const auto send = [&to](QEvent::Type type, int code, Qt::KeyboardModifiers held, const QString& typed) {
        if (!to) to = QGuiApplication::focusWindow();
        if (!to) return;
        qt_handleKeyEvent(to.data(), type, code, held, typed);
        QCoreApplication::processEvents();
    };
    static constexpr std::pair<Qt::KeyboardModifier, int> kModifierKeys[] = {
        {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}};
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifierKey] : kModifierKeys) {
        if (!(modifiers & modifier)) continue;
        send(QEvent::KeyPress, modifierKey, held, QString());
        held |= modifier;
    }
    send(QEvent::KeyPress, key, modifiers, text);
    send(QEvent::KeyRelease, key, modifiers, text);
    for (auto it = std::rbegin(kModifierKeys); it != std::rend(kModifierKeys); ++it) {
        if (!(modifiers & it->first)) continue;
        send(QEvent::KeyRelease, it->second, held, QString());
        held &= ~it->first;
    }
}

void Monkey::pressKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers) {
    const char typed = QTest::keyToAscii(static_cast<Qt::Key>(key));
    pressKey(window, key, modifiers, typed ? QString(QLatin1Char(typed)) : QString());
}

namespace {

/// A click whose press may close the window it went to (a menu, a dialog): the release goes only to a window that is
/// still there.
void click(const QPointer<QWindow>& window, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& at) {
    if (window) QTest::mousePress(window.data(), button, modifiers, at);
    if (window) QTest::mouseRelease(window.data(), button, modifiers, at);
}

}  // namespace

void Monkey::turn() {
    if (_finished) return;
    QWidget* const modal = QApplication::activeModalWidget();
    QWidget* const popup = QApplication::activePopupWidget();
    if (_inStep && modal == _stepModal && popup == _stepPopup && runMs() - _stepStart < kNestedLoopMs) {
        // The events that a step sends are delivered at once, and the loop then runs here, inside the step: the next
        // step waits for it to end. A dialog or a menu that the step opened runs the next steps in its loop, and so
        // does any other loop that the step keeps running.
        QTimer::singleShot(5, &_context, [this] { turn(); });
        return;
    }
    if (_watchdog) _watchdog->beat();
    while (_steps.empty()) {
        if (_done >= _options.events) {
            _finished = true;
            if (_onFinished) _onFinished();
            return;
        }
        ++_done;
        if (_done % 500 == 0) countWidgets();
        planNext();
    }
    Step step = std::move(_steps.front());
    _steps.pop_front();
    // Asked before the step: a step that opens a dialog or a menu does not return until it closes, and the next ones
    // run in its loop meanwhile.
    QTimer::singleShot(0, &_context, [this] { turn(); });
    const bool outerInStep = _inStep;
    QWidget* const outerModal = _stepModal;
    QWidget* const outerPopup = _stepPopup;
    const long long outerStart = _stepStart;
    _inStep = true;
    _stepStart = runMs();
    _stepModal = modal;
    _stepPopup = popup;
    step();
    _inStep = outerInStep;
    _stepStart = outerStart;
    _stepModal = outerModal;
    _stepPopup = outerPopup;
}

void Monkey::countWidgets() {
    // What the window holds now, and which classes grew most since the last count: widgets that pile up make every
    // restyle and every change of the enabled state slower.
    std::map<QByteArray, int> counts;
    const QWidgetList all = QApplication::allWidgets();
    for (const QWidget* widget : all) ++counts[QByteArray(widget->metaObject()->className())];
    std::vector<std::pair<int, QByteArray>> grown;
    for (const auto& [name, count] : counts) {
        const int more = count - _widgetCounts[name];
        if (more > 0) grown.emplace_back(more, name);
    }
    std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Where they are. Most are rows of parameter panels: a node keeps its panel, closed and hidden, for as long as it
    // lives, and for as long as it can come back through an undo once removed. The viewer panes come next: each holds
    // the viewer tools of every node that has some. Widgets outside both that keep growing are worth a look.
    int inPanels = 0;
    int inViewers = 0;
    std::set<const DockablePanel*> panels;
    std::set<const QWidget*> viewers;
    for (const QWidget* widget : all) {
        for (const QWidget* up = widget; up; up = up->parentWidget()) {
            if (const auto* panel = qobject_cast<const DockablePanel*>(up)) {
                ++inPanels;
                panels.insert(panel);
                break;
            }
            if (qobject_cast<const ViewerTab*>(up)) {
                ++inViewers;
                viewers.insert(up);
                break;
            }
        }
    }
    int open = 0;
    int removed = 0;
    for (const DockablePanel* panel : panels) {
        if (!panel->isClosed()) ++open;
        const auto* settings = qobject_cast<const NodeSettingsPanel*>(panel);
        const NodeGuiPtr item = settings ? settings->getNodeGui() : NodeGuiPtr();
        const NodePtr node = item ? item->getNode() : NodePtr();
        if (settings && (!node || !node->isActivated())) ++removed;
    }
    QString text = QStringLiteral("monkey: %1 events, %2 widgets (%3 in %4 panels, %5 open, %6 of removed nodes; %7 in %8 "
                                  "viewer panes)")
                       .arg(_done)
                       .arg(all.size())
                       .arg(inPanels)
                       .arg(panels.size())
                       .arg(open)
                       .arg(removed)
                       .arg(inViewers)
                       .arg(viewers.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, grown.size()); ++i) {
        text += QStringLiteral(", %1 +%2").arg(QString::fromLatin1(grown[i].second)).arg(grown[i].first);
    }
    if (_options.verbose) std::fprintf(stderr, "%s\n", qPrintable(text));
    _widgetCounts = std::move(counts);
}

void Monkey::log(const QString& what) {
    _current = QStringLiteral("event %1: %2").arg(_done).arg(what);
    {
        std::lock_guard<std::mutex> lock(lastEventMutex);
        lastEvent = _current.toStdString();
    }
    std::snprintf(crashLine, sizeof(crashLine), "monkey: crashed at event %d (seed %llu; replay with OMBRIX_MONKEY_SEED=%llu)\n",
                  _done, static_cast<unsigned long long>(_options.seed), static_cast<unsigned long long>(_options.seed));
    if (_options.verbose) std::fprintf(stderr, "monkey %s\n", qPrintable(_current));
}

QWidget* Monkey::target() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QList<QWidget*> others;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == _main || !top->isVisible() || !top->windowHandle() || top->windowType() == Qt::ToolTip ||
            top->windowType() == Qt::SplashScreen || top->width() < 4 || top->height() < 4) {
            continue;
        }
        others.push_back(top);
    }
    // The application lists its windows in no fixed order: sorted, the same seed picks the same window.
    const auto key = [](const QWidget* window) {
        return std::make_tuple(QByteArray(window->metaObject()->className()), window->objectName(),
                               window->windowTitle(), window->x(), window->y(), window->width(), window->height());
    };
    std::stable_sort(others.begin(), others.end(), [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
    if (_main && (others.isEmpty() || chance(0.8))) return _main;
    return others.isEmpty() ? nullptr : others[pick(others.size())];
}

QWidget* Monkey::pickWidget(QWidget* top, bool canvas) {
    QList<QWidget*> shown{top};
    QList<QWidget*> canvases;
    for (QWidget* child : top->findChildren<QWidget*>()) {
        // Only the part that is on the screen: the inside of a scroll area reaches past the window.
        const QRect visible = child->visibleRegion().boundingRect();
        if (child->isVisible() && child->isEnabled() && child->window() == top && visible.width() > 2 &&
            visible.height() > 2) {
            shown.push_back(child);
            // A large area with nothing on top of its middle: a graph, a viewer, a curve editor, a list.
            if (visible.width() >= 160 && visible.height() >= 100 && !child->childAt(visible.center())) {
                canvases.push_back(child);
            }
        }
    }
    if (canvas && !canvases.isEmpty()) return canvases[pick(canvases.size())];
    return shown[pick(shown.size())];
}

QPoint Monkey::pickPoint(QWidget* top, QWidget** on, bool canvas) {
    QWidget* widget = pickWidget(top, canvas);
    const QRect visible = widget == top ? top->rect() : widget->visibleRegion().boundingRect();
    const QPoint local(visible.x() + pick(visible.width()), visible.y() + pick(visible.height()));
    QPoint at = widget->mapTo(top, local);
    at.setX(qBound(0, at.x(), top->width() - 1));
    at.setY(qBound(0, at.y(), top->height() - 1));
    if (on) *on = top->childAt(at) ? top->childAt(at) : top;
    return at;
}

void Monkey::planNext() {
    QWidget* top = target();
    if (!top || !top->windowHandle()) {
        log(QStringLiteral("waits: no window"));
        _steps.push_back([] {});
        return;
    }
    if (isFileDialog(top)) {
        // Files outside the run's home are not the monkey's to open or overwrite.
        log(QStringLiteral("closes the file dialog ") + describe(top));
        QPointer<QWidget> dialog(top);
        _steps.push_back([dialog] {
            if (auto* asDialog = qobject_cast<QDialog*>(dialog.data())) asDialog->reject();
        });
        return;
    }
    // A dialog or a menu is left as the user leaves it, now and then, so that the run does not stay inside it.
    if (top != _main && (QApplication::activeModalWidget() == top || QApplication::activePopupWidget() == top) &&
        chance(0.08)) {
        log(QStringLiteral("key Esc in %1").arg(describe(top)));
        QPointer<QWindow> window(top->windowHandle());
        _steps.push_back([window] {
            pressKey(window, Qt::Key_Escape);
        });
        return;
    }
    const int roll = pick(100);
    if (roll < 35) {
        planClick(top);
    } else if (roll < 55) {
        planDrag(top);
    } else if (roll < 65) {
        planWheel(top);
    } else if (roll < 90) {
        planKeys(top);
    } else {
        planMenuPick(top);
    }
}

void Monkey::planClick(QWidget* top) {
    QWidget* on = nullptr;
    const QPoint at = pickPoint(top, &on);
    const int which = pick(10);
    const Qt::MouseButton button = which < 7 ? Qt::LeftButton : which < 9 ? Qt::RightButton : Qt::MiddleButton;
    static const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier,
                                                       Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                       Qt::AltModifier};
    const Qt::KeyboardModifiers modifiers = kModifiers[pick(7)];
    const bool twice = chance(0.1);
    log(QStringLiteral("%1%2 button %3 at %4,%5 on %6 in %7")
            .arg(twice ? QStringLiteral("double click ") : QStringLiteral("click "))
            .arg(keyName(0, modifiers))
            .arg(static_cast<int>(button))
            .arg(at.x())
            .arg(at.y())
            .arg(describe(on), describe(top)));
    QPointer<QWindow> window(top->windowHandle());
    _steps.push_back([window, button, modifiers, at, twice] {
        if (!window) return;
        if (twice) {
            QTest::mouseDClick(window, button, modifiers, at);
        } else {
            click(window, button, modifiers, at);
        }
    });
}

void Monkey::planDrag(QWidget* top) {
    QWidget* on = nullptr;
    // Half the drags in the graph, the viewer, the curve editor and the like, where dragging does the most.
    const QPoint from = pickPoint(top, &on, chance(0.5));
    QPoint to = chance(0.5) ? pickPoint(top, nullptr)
                            : from + QPoint(pick(401) - 200, pick(401) - 200);
    to.setX(qBound(0, to.x(), top->width() - 1));
    to.setY(qBound(0, to.y(), top->height() - 1));
    const Qt::MouseButton button = pick(10) < 8 ? Qt::LeftButton : Qt::MiddleButton;
    const Qt::KeyboardModifiers modifiers =
        pick(4) == 0 ? (chance(0.5) ? Qt::ControlModifier : Qt::ShiftModifier) : Qt::NoModifier;
    log(QStringLiteral("drag %1button %2 from %3,%4 on %5 to %6,%7 in %8")
            .arg(modifiers ? keyName(0, modifiers) + QLatin1Char(' ') : QString())
            .arg(static_cast<int>(button))
            .arg(from.x())
            .arg(from.y())
            .arg(describe(on))
            .arg(to.x())
            .arg(to.y())
            .arg(describe(top)));
    QPointer<QWindow> window(top->windowHandle());
    _steps.push_back([this, window, button, modifiers, from] {
        if (!window) return;
        QTest::mouseMove(window, from);
        QTest::mousePress(window, button, modifiers, from);
        _held = button;
        _heldOn = window;
    });
    const int moves = 2 + pick(6);
    for (int i = 1; i <= moves; ++i) {
        const QPoint at = from + (to - from) * i / moves;
        _steps.push_back([window, at] {
            if (window && window->isVisible()) QTest::mouseMove(window, at);
        });
    }
    _steps.push_back([this, window, button, modifiers, to] {
        // The press may have opened a dialog or a menu that took the window away; the button still comes up.
        QWindow* where = window ? window.data() : (_heldOn ? _heldOn.data() : nullptr);
        if (!where) {
            if (QWidget* top = QApplication::activeModalWidget()) where = top->windowHandle();
        }
        if (where) QTest::mouseRelease(where, button, modifiers, to);
        _held = Qt::NoButton;
        _heldOn = nullptr;
    });
}

void Monkey::planWheel(QWidget* top) {
    QWidget* on = nullptr;
    const QPoint at = pickPoint(top, &on, chance(0.5));
    const int notches = (pick(2) ? 1 : -1) * (1 + pick(3));
    const Qt::KeyboardModifiers modifiers = pick(4) == 0 ? Qt::ControlModifier : Qt::NoModifier;
    log(QStringLiteral("wheel %1 notches at %2,%3 on %4 in %5")
            .arg(notches)
            .arg(at.x())
            .arg(at.y())
            .arg(describe(on), describe(top)));
    QPointer<QWidget> window(top);
    _steps.push_back([window, at, notches, modifiers] {
        if (!window) return;
        QWidget* under = window->childAt(at) ? window->childAt(at) : window.data();
        const QPoint local = under->mapFrom(window, at);
        QWheelEvent wheel(QPointF(local), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, notches * 120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
    });
}

void Monkey::planKeys(QWidget* top) {
    QPointer<QWindow> window(top->windowHandle());
    if (chance(0.25)) {
        QString word;
        const int length = 1 + pick(6);
        for (int i = 0; i < length; ++i) word += QLatin1Char(kTyped[pick(sizeof(kTyped) - 1)]);
        log(QStringLiteral("types \"%1\" in %2 (focus %3)").arg(word, describe(top), describe(top->focusWidget())));
        for (const QChar c : word) {
            _steps.push_back([window, c] {
                pressKey(window, QTest::asciiToKey(c.toLatin1()), Qt::NoModifier, QString(c));
            });
        }
        return;
    }
    static const Qt::KeyboardModifiers kModifiers[] = {
        Qt::NoModifier,      Qt::NoModifier,      Qt::NoModifier,    Qt::NoModifier,   Qt::NoModifier,
        Qt::NoModifier,      Qt::ShiftModifier,   Qt::ShiftModifier, Qt::ControlModifier, Qt::ControlModifier,
        Qt::ControlModifier, Qt::AltModifier,     Qt::ControlModifier | Qt::ShiftModifier};
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    do {
        key = kKeys[pick(static_cast<int>(std::size(kKeys)))];
        modifiers = kModifiers[pick(static_cast<int>(std::size(kModifiers)))];
    } while (isOutOfBounds(key, modifiers));
    log(QStringLiteral("key %1 in %2 (focus %3)")
            .arg(keyName(key, modifiers), describe(top), describe(top->focusWidget())));
    _steps.push_back([window, key, modifiers] {
        pressKey(window, key, modifiers);
    });
}

void Monkey::planMenuPick(QWidget* top) {
    // An open menu: one of its own entries, or away with it.
    if (auto* menu = qobject_cast<QMenu*>(top)) {
        QList<QAction*> entries;
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && action->isVisible() && !action->isSeparator() && !isOutOfBounds(action)) {
                entries.push_back(action);
            }
        }
        QPointer<QMenu> open(menu);
        if (entries.isEmpty() || chance(0.15)) {
            log(QStringLiteral("closes the menu"));
            _steps.push_back([open] {
                if (open) open->close();
            });
            return;
        }
        QPointer<QAction> entry(entries[pick(entries.size())]);
        log(QStringLiteral("picks \"%1\" in the open menu").arg(plainText(entry)));
        _steps.push_back([open, entry] {
            if (!open || !entry) return;
            if (entry->menu()) {
                open->setActiveAction(entry);
            } else {
                // Clicked where the entry is, as the user does; a menu that moved it away takes the trigger.
                const QRect where = open->actionGeometry(entry);
                if (where.isValid() && open->windowHandle()) {
                    click(open->windowHandle(), Qt::LeftButton, Qt::NoModifier, where.center());
                } else {
                    entry->trigger();
                }
            }
        });
        return;
    }
    // Otherwise an entry of the main window's menus, which a dialog running modally or an open pop-up keeps out of the
    // user's reach: a click in what is open then.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        planClick(top);
        return;
    }
    QList<QAction*> entries;
    std::function<void(const QList<QAction*>&, int)> gather = [&](const QList<QAction*>& actions, int depth) {
        for (QAction* action : actions) {
            if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || isOutOfBounds(action)) {
                continue;
            }
            if (QMenu* sub = action->menu()) {
                if (depth < 4) gather(sub->actions(), depth + 1);
            } else {
                entries.push_back(action);
            }
        }
    };
    auto* window = qobject_cast<QMainWindow*>(_main.data());
    if (window && window->menuWidget()) {
        if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget())) gather(bar->actions(), 0);
    }
    if (entries.isEmpty()) {
        planClick(top);
        return;
    }
    QPointer<QAction> entry(entries[pick(entries.size())]);
    log(QStringLiteral("menu pick \"%1\"").arg(plainText(entry)));
    _steps.push_back([entry] {
        if (entry && entry->isEnabled()) entry->trigger();
    });
}

bool Monkey::closeLeftovers() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return false;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            QTest::keyClick(modal, Qt::Key_Escape);
            modal->close();
        }
        return false;
    }
    return true;
}

}  // namespace Ombrix::Test
