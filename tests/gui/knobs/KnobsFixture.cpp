/*
 * Gives each widget test a running engine, a node with parameters and a window to put widgets in.
 * SetUp restores the Python namespace, loads a manager that registers the test plug-in, creates
 * its node and makes the container last. Rows built by place tie widgets to parameters, and
 * setFrame moves the time line and delivers the queued events. TearDown goes the other way round,
 * so that the widgets go before the node and the engine.
 */
#include "tests/gui/knobs/KnobsFixture.h"

#include <QDir>
#include <cstdlib>
#include <QScreen>
#include <QSurfaceFormat>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/time/TimeLine.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/project/Project.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/node/Node.h"
#include "engine/python/Interpreter.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix::Test {

KnobsEffect::KnobsEffect(const NodePtr& node) : EffectInstance(node) {}

void KnobsEffect::addAcceptedComponents(int, PlaneList* planes) {
    planes->push_back(ImagePlaneDesc::getRGBAComponents());
}

void KnobsEffect::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    depths->push_back(eImageBitDepthFloat);
}

void KnobsEffect::initializeKnobs() {
    translate = KnobFactory::createKnob<KnobDouble>(this, "Translate", 3);
    translate->setName("translate");
    gain = KnobFactory::createKnob<KnobDouble>(this, "Gain");
    gain->setName("gain");
    gain->setHintToolTip("How much brighter.");
    check = KnobFactory::createKnob<KnobBool>(this, "g");
    check->setName("check");
    button = KnobFactory::createKnob<KnobButton>(this, "Press");
    button->setName("press");
    toggle = KnobFactory::createKnob<KnobButton>(this, "Toggle");
    toggle->setName("toggle");
    toggle->setCheckable(true);
    choice = KnobFactory::createKnob<KnobChoice>(this, "Mode");
    choice->setName("mode");
    colorRGB = KnobFactory::createKnob<KnobColor>(this, "Tint", 3);
    colorRGB->setName("tint");
    colorRGBA = KnobFactory::createKnob<KnobColor>(this, "Fill", 4);
    colorRGBA->setName("fill");
    count = KnobFactory::createKnob<KnobInt>(this, "Count");
    count->setName("count");
    const char* labels[4] = {"Still", "Between keys", "On a key", "Expression"};
    for (int i = 0; i < 4; ++i) {
        states[i] = KnobFactory::createKnob<KnobBool>(this, labels[i]);
        states[i]->setName("state" + std::to_string(i));
    }
}

namespace {

EffectInstancePtr buildKnobsEffect(const NodePtr& node) {
    return std::make_shared<KnobsEffect>(node);
}

class Manager : public AppManager {
private:
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        return std::make_unique<QApplication>(argc, argv);
    }
    void setLoadingStatus(const QString&) override {}
    // The test plug-in is registered while the manager loads its own, so that createNode can find
    // "test.KnobsEffect" once load has returned.
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        AppManager::loadBuiltinNodePlugins(readers, writers);
        registerBuiltinPlugin(buildKnobsEffect);
    }
    // KnobsTest::app() casts the instance to MarkersApp and dereferences it, so this has to return
    // that type or one derived from it.
    AppInstancePtr makeNewInstance(int appID) const override { return std::make_shared<MarkersApp>(appID); }
};

}  // namespace

TestContainer::TestContainer() : window(std::make_unique<QWidget>()) {
    window->setLayout(new QVBoxLayout);
    window->resize(520, 400);
    containerWidget = window.get();
}

TestContainer::~TestContainer() {
    clear();
}

const QUndoCommand* TestContainer::getLastUndoCommand() const {
    // index() is where the next command would go: after three pushes and one undo it is 2, so this
    // gives command 1, the last one still applied. On an empty stack, command(-1) is null.
    return stack.command(stack.index() - 1);
}

KnobGuiPtr TestContainer::getKnobGui(const KnobIPtr& knob) const {
    const auto it = widgets.find(knob);
    return it == widgets.end() ? KnobGuiPtr() : it->second;
}

void TestContainer::place(const KnobGuiPtr& gui) {
    const KnobIPtr knob = gui->getKnob();
    gui->initialize();
    // Entered before createGUI, so that getKnobGui already finds the widget while its row is being
    // built. Placing a second widget for the same parameter replaces the entry.
    widgets[knob] = gui;
    auto* row = new QWidget(window.get());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    auto* warning = new QLabel(QStringLiteral("!"), row);
    warning->hide();
    QLabel* label = nullptr;
    if (gui->shouldCreateLabel()) {
        auto* clickable = new KnobClickableLabel(QString::fromStdString(gui->getDescriptionLabel()), gui, row);
        QObject::connect(clickable, &ClickableLabel::clicked, gui.get(), &KnobGui::labelClicked);
        label = clickable;
    }
    rowLayout->addWidget(warning);
    if (label) rowLayout->addWidget(label);
    labels[knob] = label;
    warnings[knob] = warning;
    gui->createGUI(row, nullptr, label, warning, rowLayout, true, 0, {});
    if (gui->shouldAddStretch()) rowLayout->addStretch();
    window->layout()->addWidget(row);
    gui->setEnabledSlot();
    gui->setSecret();
}

void TestContainer::clear() {
    // Every widget is told before the map lets go of the first. The rows are children of window
    // and stay until it is destroyed; labels and warnings keep their entries too.
    for (auto& [knob, gui] : widgets) gui->setGuiRemoved();
    widgets.clear();
}

void KnobsTest::SetUp() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(format);
    // The interpreter outlives the managers: the bindings cannot start twice in one process.
    Python::startInterpreter();
    // The first run stores a copy of the globals in sys; every run then empties the globals and
    // refills them from that copy, so a name defined by one test is gone in the next. Both
    // dictionaries are passed as arguments because clear() also removes the name sys before update
    // runs.
    ASSERT_TRUE(Python::interpretPythonScript(R"(
import sys
sys.pristine_main = getattr(sys, 'pristine_main', None) or dict(globals())
(lambda names, pristine: (names.clear(), names.update(pristine)))(globals(), sys.pristine_main)
)", nullptr, nullptr));
    // Set before load, so that the engine starts with it; the 1 overwrites a value inherited from
    // the environment.
    setenv("OFX_PLUGIN_PATH", OMBRIX_KNOBS_PROBE_DIR, 1);
    _manager = std::make_unique<Manager>();
    const CLArgs args(QStringList{"test", "--no-settings"}, false);
    ASSERT_TRUE(_manager->load(0, nullptr, args));
    CreateNodeArgs nodeArgs("test.KnobsEffect", NodeCollectionPtr());
    _node = app().createNode(nodeArgs);
    ASSERT_TRUE(_node);
    _effect = std::dynamic_pointer_cast<KnobsEffect>(_node->getEffectInstance());
    ASSERT_TRUE(_effect);
    container = std::make_unique<TestContainer>();
}

std::shared_ptr<KnobsEffect> KnobsTest::makeOtherEffect() const {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const NodePtr node = app().createNode(args);
    return node ? std::dynamic_pointer_cast<KnobsEffect>(node->getEffectInstance()) : nullptr;
}

// Also runs when an assertion ended SetUp early: resetting a pointer that is still null does
// nothing.
void KnobsTest::TearDown() {
    container.reset();
    _effect.reset();
    _node.reset();
    _manager.reset();
}

MarkersApp& KnobsTest::app() const {
    return *std::dynamic_pointer_cast<MarkersApp>(appPTR->getAppInstance(0));
}

void KnobsTest::setFrame(int frame) {
    app().getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    // What the main window does when the time line moves.
    _effect->refreshAfterTimeChange(false, frame);
    processEvents();
}

void KnobsTest::processEvents() {
    // A handler may post further events, so several passes are made; the fixed count bounds them.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QImage KnobsTest::screenshot(const QString& name) {
    container->window->show();
    processEvents();
    const QImage image = container->window->grab().toImage();
    const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
    // An unset variable and an empty one both skip saving. With the name "fold" the file is
    // fold.png, and mkpath creates missing parent folders too.
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

}  // namespace Ombrix::Test
