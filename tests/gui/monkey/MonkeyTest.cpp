#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/base/threading/RenderWatchdog.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/window/Gui.h"
#include "tests/gui/monkey/Monkey.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

// The full run takes minutes under the address sanitizer, for which it is made. The ordinary suite runs a shorter
// one, and so does the thread sanitizer's, in which the monkey is one of the threaded programs (a few minutes).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#if defined(__SANITIZE_THREAD__)
constexpr int kDefaultEvents = 1000;
#else
constexpr int kDefaultEvents = 10000;
#endif
// Moving the properties pane with a few panels in it restyles every widget of the panels: under the address
// sanitizer on a busy machine, that alone has taken 80 s.
constexpr int kHangSeconds = 240;
#else
constexpr int kDefaultEvents = 1000;
constexpr int kHangSeconds = 30;
#endif

/// Should a render ever start this program as its render process after all, that process ends at once rather than
/// running the tests again.
const bool kNotARenderProcess = [] {
    QFile command(QStringLiteral("/proc/self/cmdline"));
    if (command.open(QIODevice::ReadOnly) && command.readAll().contains("--IPCpipe")) std::_Exit(1);
    return true;
}();

/// Links the monkey opens (the documentation, the website) go nowhere.
class NoBrowser : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl&) {}
};

/// Asks what the program asks of a render that still works long after it was aborted, and kills nothing, whatever
/// the answer: killing a render's threads may well end the process, as the question warns, and a run ended so tells
/// nothing about the program.
class AskButKillNothing : public StalledRenderHandler {
public:
    NodeDescription describeNode(const Node& node) const override {
        const EffectInstancePtr effect = node.getEffectInstance();
        return {node.getFullyQualifiedName(), node.getPluginID(), effect && (effect->isReader() || effect->isWriter())};
    }

    bool askToKill(const std::string& title, const std::string& message) override {
        Dialogs::questionDialog(title, message, false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo);
        return false;
    }
};

NodePtr create(const GuiAppInstancePtr& app, const std::string& id) {
    CreateNodeArgs args(id, std::static_pointer_cast<NodeCollection>(app->getProject()));
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app->createNode(args);
}

/// The real program on a small project, a plate through a transform, a grade and a merge over a constant, with a
/// roto node, a panel open and the viewer on the merge; then the monkey's events, with no dialog answered for it. A
/// stalled render's threads are not killed, even when the monkey says yes.
int runMonkey(const Monkey::Options& options, int* done) {
    GuiApp program;
    // A render from the window would start this test program as its render process.
    program.settings["renderNewProcess"] = false;
    program.whenModal = [](QWidget*) {};
    QImage plate(64, 48, QImage::Format_RGB32);
    plate.fill(QColor(200, 120, 40));
    const std::string platePath = program.home().file("plate.png");
    plate.save(QString::fromStdString(platePath));
    NoBrowser noBrowser;
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &noBrowser, "open");
    // Files that the events save land in the run's home.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(program.home().path()));

    const int status = program.run({QString::fromStdString(platePath)}, [&](GuiApp& app) {
        RenderWatchdog::setHandler(std::make_shared<AskButKillNothing>());
        const GuiAppInstancePtr instance = app.firstInstance();
        ASSERT_TRUE(instance);
        NodePtr read;
        NodePtr viewer;
        for (const NodePtr& node : instance->getProject()->getNodes()) {
            if (node->getPluginID() == "velkafx.built-in.Viewer") {
                viewer = node;
            } else {
                read = node;
            }
        }
        const NodePtr transform = create(instance, "kelvo.openfx.TransformPlugin");
        const NodePtr grade = create(instance, "kelvo.openfx.GradePlugin");
        const NodePtr constant = create(instance, "kelvo.openfx.ConstantPlugin");
        const NodePtr merge = create(instance, "kelvo.openfx.MergePlugin");
        const NodePtr roto = create(instance, "velkafx.built-in.Roto");
        ASSERT_TRUE(read && viewer && transform && grade && constant && merge && roto);
        ASSERT_TRUE(transform->connectInput(read, 0));
        ASSERT_TRUE(grade->connectInput(transform, 0));
        ASSERT_TRUE(merge->connectInput(constant, 0));
        ASSERT_TRUE(merge->connectInput(grade, 1));
        ASSERT_TRUE(roto->connectInput(merge, 0));
        ASSERT_TRUE(viewer->replaceInput(roto, 0));

        Gui* window = instance->getGui();
        ASSERT_TRUE(window);
        Monkey monkey(window, options);
        EXPECT_TRUE(monkey.run()) << "a dialog that the events opened would not close (seed " << options.seed << ")";
        *done = monkey.eventsDone();
        EXPECT_TRUE(app.firstInstance() && app.firstInstance()->getGui()) << "the window is still there";
    });
    QDir::setCurrent(previous);
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    return status;
}

/// Random clicks, drags, wheel turns, keys and menu picks over the whole window: no crash, no hang, no sanitizer
/// report. The seed is printed first; OMBRIX_MONKEY_SEED replays it (or draws one: "random") and OMBRIX_MONKEY_EVENTS
/// sets the length.
TEST(Monkey, RandomInputOverTheWholeWindowNeitherCrashesNorHangs) {
    Monkey::Options options = Monkey::fromEnvironment(kDefaultEvents, 1);
    options.hangSeconds = kHangSeconds;
    std::fprintf(stderr, "monkey: seed %llu, %d events (OMBRIX_MONKEY_SEED=%llu replays this run)\n",
                 static_cast<unsigned long long>(options.seed), options.events,
                 static_cast<unsigned long long>(options.seed));
    int done = 0;
    EXPECT_EQ(runMonkey(options, &done), 0);
    EXPECT_EQ(done, options.events) << "seed " << options.seed;
}

}  // namespace
}  // namespace Ombrix::Test

#include "MonkeyTest.moc"
