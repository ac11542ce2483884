#include "tests/gui/support/GuiApp.h"

#include <gtest/gtest.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QScreen>
#include <QMenu>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <iostream>
#include <set>
#include <xcb/xcb.h>

#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "engine/python/Interpreter.h"
#include "gui/python/GuiModule.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitClock.h"
#include "tests/gui/support/WaitScale.h"

namespace Ombrix::Test {

namespace {

constexpr int kModalPollMS = 50;

/// The names that start-up put into __main__ go with the run.
constexpr char kResetMainModule[] = R"(
import sys
sys.pristine_main = getattr(sys, 'pristine_main', None) or dict(globals())
(lambda names, pristine: (names.clear(), names.update(pristine)))(globals(), sys.pristine_main)
)";

}  // namespace

/// The real manager, with two hooks: a watch for modal dialogs from the start of the event loop on, and the body
/// once the first window has loaded.
class GuiApp::Manager : public GuiApplicationManager {
public:
    Manager(GuiApp& owner, std::function<void(GuiApp&)> body) : _owner(owner), _body(std::move(body)) {}

protected:
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        std::unique_ptr<QCoreApplication> app = GuiApplicationManager::initializeQApp(argc, argv);
        // The pointer starts where a new display has it, in the middle of the screen, rather than where the last
        // program of the same test binary left it: over a widget of the new window, that place could take the
        // keyboard focus from the one a test gives it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) QCursor::setPos(screen, screen->geometry().center());
        _modalWatch = new QTimer(app.get());
        QObject::connect(_modalWatch, &QTimer::timeout, &_context, [this] { answerModal(); });
        _modalWatch->start(kModalPollMS);
        return app;
    }

    void onLoadCompleted() override {
        GuiApplicationManager::onLoadCompleted();
        QTimer::singleShot(0, &_context, [this] {
            if (_body) _body(_owner);
            _owner.quit();
        });
    }

private:
    void answerModal() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || _answered.count(dialog)) return;
        _answered.insert(dialog);
        // A later dialog may be built at the same address (one on the stack of the same function).
        QObject::connect(dialog, &QObject::destroyed, _modalWatch, [this, dialog] { _answered.erase(dialog); });
        if (_owner.whenModal) {
            _owner.whenModal(dialog);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    }

    // Calls still queued when the manager starts to go (its quitting runs the event loop) go with this, before the
    // manager's own parts.
    QObject _context;
    GuiApp& _owner;
    std::function<void(GuiApp&)> _body;
    QTimer* _modalWatch = nullptr;
    std::set<QWidget*> _answered;
};

GuiApp::GuiApp() {
    if (const char* home = std::getenv("HOME")) _savedHome = home;
    settings[QStringLiteral("checkForUpdates")] = false;
}

GuiApp::~GuiApp() {
    unsetenv("OFX_PLUGIN_PATH");
    setenv("HOME", _savedHome.c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(_savedHome) + "/.config");
}

std::string GuiApp::settingsFile() const {
    return _home.path() + "/.config/" + kOrganizationName + '/' + kApplicationName + ".conf";
}

std::string GuiApp::autoSavesDir() const {
    return _home.path() + "/.local/share/" + kOrganizationName + '/' + kApplicationName + "/Autosaves";
}

int GuiApp::run(const QStringList& arguments, const std::function<void(GuiApp&)>& body) {
    setenv("HOME", _home.path().c_str(), 1);
    // The bundles that the program finds beside itself.
    if (bundledPlugins) setenv("OFX_PLUGIN_PATH", OMBRIX_BINARY_DIR "/Plugins/OFX/Ombrix", 1);
    // Qt reads the store's folder once per process; each run names its own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(_home.path()) + "/.config");
    {
        QSettings store(kOrganizationName, kApplicationName);
        for (auto entry = settings.cbegin(); entry != settings.cend(); ++entry) store.setValue(entry.key(), entry.value());
        store.sync();
    }

    std::vector<std::string> words{kApplicationName};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // PySide cannot be imported again into an interpreter started anew: one interpreter serves every run.
    Python::startInterpreter([] {
        Python::registerEngineModule();
        Python::registerGuiModule();
    });
    Python::runScript(kResetMainModule);

    const CLArgs args(argc, argv.data(), false);
    if (args.getError() > 0) return 1;
    // The program makes its own application: beside another, what it leaves in that one's event dispatcher would
    // outlive it.
    if (QCoreApplication::instance()) {
        std::cerr << "GuiApp: another Qt application lives already" << std::endl;
        return 1;
    }
    Manager manager(*this, body);
    _manager = &manager;
    manager.load(argc, argv.data(), args);
    _manager = nullptr;
    return manager.getExitStatus();
}

GuiApplicationManager& GuiApp::manager() const {
    return *_manager;
}

GuiAppInstancePtr GuiApp::firstInstance() const {
    return std::dynamic_pointer_cast<GuiAppInstance>(_manager->getAppInstance(0));
}

std::vector<GuiAppInstancePtr> GuiApp::windows() const {
    std::vector<GuiAppInstancePtr> result;
    for (const AppInstancePtr& app : _manager->getAppInstances()) {
        const auto gui = std::dynamic_pointer_cast<GuiAppInstance>(app);
        if (gui && gui->getGui()) result.push_back(gui);
    }
    return result;
}

void GuiApp::quit() {
    if (_manager && _manager->getNumInstances() > 0) _manager->exitApp(false);
}

bool GuiApp::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const WaitClock clock;
    const int limitMs = scaledWait(timeoutMs);
    while (!condition()) {
        if (clock.elapsedMs() > limitMs) return false;
        QTest::qWait(10);
    }
    return true;
}

void GuiApp::wait(int ms) {
    QTest::qWait(ms);
}

namespace {

/// Sees, in the stream of events that the X server sends the program, the message that marks the end of what the
/// server owed it when the message was sent; the message goes no further.
class SettledMark : public QAbstractNativeEventFilter {
public:
    unsigned int type = 0;
    unsigned int serial = 0;
    QEventLoop loop;
    bool seen = false;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (!type || client->type != type) return false;
        if (client->data.data32[1] == serial) {
            seen = true;
            loop.quit();
        }
        return true;
    }
};

/// Lets the event loop run until the program has handled every event that the X server owes it for the requests it
/// made so far: the configure notices of earlier shows, moves and resizes, and the exposures. The server sends its
/// events in order, so a message sent to the program once the server has handled those requests comes after them.
void waitForWindowSystem() {
    QGuiApplication::sync();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    static unsigned int serials = 0;
    SettledMark mark;
    mark.serial = ++serials;
    QWindow target;
    target.create();
    QGuiApplication::sync();
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    mark.type = sendClientMessage(target.winId(), "OMBRIX_TEST_SETTLED", nullptr, mark.serial);
    if (mark.type && !mark.seen) {
        const WaitClock clock;
        QTimer limit;
        QObject::connect(&limit, &QTimer::timeout, &mark.loop, [&] {
            if (clock.elapsedMs() > scaledWait(10000)) mark.loop.quit();
        });
        limit.start(100);
        mark.loop.exec();
    }
    QCoreApplication::instance()->removeNativeEventFilter(&mark);
    if (!mark.type) ADD_FAILURE() << "the X server could not be reached";
    else if (!mark.seen) ADD_FAILURE() << "the X server's events did not come";
}

}  // namespace

void GuiApp::settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // As QTest::qWait does: what was deleted later is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitForWindowSystem();
    }
}

void GuiApp::save(const QImage& image, const QString& name) {
    if (const char* folder = std::getenv("OMBRIX_TEST_SCREENSHOTS")) image.save(QString(folder) + '/' + name + ".png");
}

bool GuiApp::rightClick(QWidget* widget, const std::function<void(QMenu&)>& work) {
    bool ran = false;
    for (int attempt = 0; attempt < 3 && !ran; ++attempt) {
        QTimer poll;
        poll.setInterval(50);
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) {
                if (++tries > 200) poll.stop();
                return;
            }
            poll.stop();
            ran = true;
            work(*menu);
            menu->close();
        });
        poll.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(),
                                widget->mapToGlobal(widget->rect().center()));
        QApplication::sendEvent(widget, &event);
        if (!ran) wait(200);
    }
    return ran;
}

QAction* GuiApp::menuEntry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
        if (action->menu()) {
            if (QAction* inner = menuEntry(*action->menu(), text)) return inner;
        }
    }
    return nullptr;
}

}  // namespace Ombrix::Test
