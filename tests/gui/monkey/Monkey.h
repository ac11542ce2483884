#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

class QAction;
class QWindow;

namespace Ombrix::Test {

/// A thread that calls `onHang` once, with how long the silence has lasted, when beat() has not come for `limitMs`
/// of the time in which this process was let run (WaitClock.h): a main thread that is blocked or loops for ever trips
/// it, a machine that holds up the whole process, however long, does not. Stops when it goes.
class HangWatch {
public:
    HangWatch(long long limitMs, std::function<void(long long silentMs)> onHang);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    /// Any thread.
    void beat();

private:
    const long long _limitMs;
    const std::function<void(long long)> _onHang;
    std::atomic<long long> _beat;
    std::atomic<bool> _stop{false};
    // Last: it starts once the rest is there.
    std::thread _thread;
};

/// Random but valid input over the real main window: clicks, double clicks, drags, wheel turns, keys, typed words and
/// menu picks, on whatever the window shows, including the dialogs and menus that the input itself opens. Each event
/// is a row of primitive steps (a press, a move, a release...), one step a turn of the event loop, so that a step that
/// opens a dialog or a menu leaves the following ones to run inside the dialog's own loop. A watchdog thread ends the
/// process when the event loop stops answering.
///
/// The seed decides everything the monkey picks; what it picks from is what the window shows at that moment, so a seed
/// replays the same run as long as the program answers the same way.
class Monkey {
public:
    struct Options {
        std::uint64_t seed = 0;
        int events = 0;
        /// How long one step may keep the event loop before the watchdog ends the process, in the time in which the
        /// process was let run (HangWatch).
        int hangSeconds = 60;
        /// Prints each event as it starts.
        bool verbose = true;
    };

    Monkey(QWidget* mainWindow, const Options& options);
    ~Monkey();
    Monkey(const Monkey&) = delete;
    Monkey& operator=(const Monkey&) = delete;

    /// Runs the events inside the event loop, then closes the dialogs and menus left open. False when a dialog
    /// would not close.
    bool run();
    int eventsDone() const { return _done; }

    /// The seed and the number of events of the environment (OMBRIX_MONKEY_SEED, a number or "random";
    /// OMBRIX_MONKEY_EVENTS), or these.
    static Options fromEnvironment(int defaultEvents, std::uint64_t defaultSeed);

    /// Whether the monkey leaves this menu entry alone: quitting, closing or replacing the project, starting a render
    /// process, reading or writing files outside the run.
    static bool isOutOfBounds(const QAction* action);
    /// Whether the monkey leaves this key alone, for the same reasons.
    static bool isOutOfBounds(int key, Qt::KeyboardModifiers modifiers);

    /// While it lives, no input triggers an entry of an open menu that the monkey leaves alone: a button released
    /// over one (a click or the end of a drag), Return or Space on it, or its mnemonic key goes nowhere, and the
    /// menu stays open. The menu picks never choose such an entry; the clicks, drags and keys that land in a menu
    /// would, and a project closed by one ends the run. The monkey holds one for the length of its run.
    class MenuGuard : public QObject {
    public:
        MenuGuard();
        ~MenuGuard() override;
        MenuGuard(const MenuGuard&) = delete;
        MenuGuard& operator=(const MenuGuard&) = delete;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    /// While it lives, a crash (a fault, an abort, or such a signal sent by another process) prints the event that was
    /// running and the seed that replays it, then takes its course with the handlers that were there before, which
    /// see the signal as it came.
    class CrashGuard {
    public:
        CrashGuard();
        ~CrashGuard();
        CrashGuard(const CrashGuard&) = delete;
        CrashGuard& operator=(const CrashGuard&) = delete;
    };

    /// A key as the keyboard gives it, each event on its own and followed by a turn of the loop: the modifiers down
    /// one by one, the key down and up, the modifiers up. A key may close the window it goes to (Alt closes an open
    /// menu, which goes at the next turn): the events after it go to the window that has the focus then.
    static void pressKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text);
    /// The same with the text that the key types on a plain keyboard.
    static void pressKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    using Step = std::function<void()>;

    void turn();
    void planNext();
    QWidget* target();
    /// A widget shown in `top`; with `canvas`, a large one that no other covers the middle of, when there is one.
    QWidget* pickWidget(QWidget* top, bool canvas);
    QPoint pickPoint(QWidget* top, QWidget** on, bool canvas = false);
    void planClick(QWidget* top);
    void planDrag(QWidget* top);
    void planWheel(QWidget* top);
    void planKeys(QWidget* top);
    void planMenuPick(QWidget* top);
    void log(const QString& what);
    /// Prints the number of widgets and what grew most since the last count.
    void countWidgets();
    bool closeLeftovers();

    int pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(_random)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(_random); }

    QPointer<QWidget> _main;
    Options _options;
    std::mt19937_64 _random;
    std::deque<Step> _steps;
    int _done = 0;
    QString _current;
    bool _finished = false;
    bool _inStep = false;
    long long _stepStart = 0;
    QWidget* _stepModal = nullptr;
    QWidget* _stepPopup = nullptr;
    std::function<void()> _onFinished;
    std::map<QByteArray, int> _widgetCounts;
    Qt::MouseButtons _held;
    QPointer<QWindow> _heldOn;

    /// The turns still asked for go with the monkey.
    QObject _context;
    /// While the events run.
    std::unique_ptr<HangWatch> _watchdog;
};

}  // namespace Ombrix::Test
