/*
 * Runs an engine inside a test by subclassing the application's manager and instance so that both
 * report back to the fixture. A restart drops the old manager, resets Python's main module, then
 * loads a new manager, which takes up the effects and file formats that the fixture remembers.
 * Registrations therefore go both into the running engine and into the fixture's own lists. Script
 * editor text is gathered under a mutex and carries over from one restart to the next within a
 * test.
 */
#include "tests/support/EngineTest.h"

#include <QCoreApplication>
#include <stdexcept>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/python/Interpreter.h"

namespace Ombrix::Test {

namespace {

/// An interpreter cannot be restarted, so the tests of one process share it and get `__main__` back as it first was.
constexpr char kResetMainModule[] = R"(
import sys
sys.pristine_main = getattr(sys, 'pristine_main', None) or dict(globals())
(lambda names, pristine: (names.clear(), names.update(pristine)))(globals(), sys.pristine_main)
)";

}  // namespace

class EngineTest::Manager : public AppManager {
public:
    explicit Manager(EngineTest& test) : _test(test) {}

    // Asked anew at each call, so a test can change the answer while the engine runs.
    bool isBackground() const override { return !_test.showsDialogs; }

private:
    void setLoadingStatus(const QString&) override {}
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        AppManager::loadBuiltinNodePlugins(readers, writers);
        // Registered before the formats below, which name their plug-ins by identifier.
        for (const EffectBuilder buildEffect : _test._builders) registerBuiltinPlugin(buildEffect);
        // Kept so that registerFileFormat() can add to the tables of a manager that has already
        // loaded; stop() clears both pointers.
        _test._readers = readers;
        _test._writers = writers;
        for (const FileFormat& format : _test._fileFormats) {
            (format.isReader ? *readers : *writers)[format.extension].insert(format.plugin);
        }
    }
    AppInstancePtr makeNewInstance(int appID) const override { return _test.makeInstance(appID); }

    EngineTest& _test;
};

class EngineTest::RecordingInstance : public AppInstance {
public:
    RecordingInstance(int appID, EngineTest& test) : AppInstance(appID), _test(test) {}

    void appendToScriptEditor(const std::string& text) override {
        // The lock lets the engine append from one thread while the test reads from another.
        // Appending "a" and then "b" gives "a\nb\n".
        const std::lock_guard lock(_test._scriptEditorMutex);
        _test._scriptEditorText += text + '\n';
    }

private:
    EngineTest& _test;
};

void EngineTest::SetUp() {
    // A fatal failure here makes GoogleTest skip the test's body, but TearDown() still runs.
    ASSERT_TRUE(restart({"--no-settings"}));
}

void EngineTest::TearDown() {
    stop();
}

void EngineTest::stop() {
    // The manager goes first, so the table pointers are still set while it is being destroyed.
    // Calling this with no engine running does nothing.
    _manager.reset();
    _readers = _writers = nullptr;
}

bool EngineTest::restart(const std::vector<std::string>& arguments) {
    stop();
    Python::startInterpreter();
    // Comes before the manager loads, so that names which the load puts into the main module are
    // not wiped.
    runPython(kResetMainModule);

    // The first item stands for the program's name, as in argv; the arguments proper follow it.
    QStringList commandLine = {"test"};
    for (const std::string& argument : arguments) commandLine << QString::fromStdString(argument);
    const CLArgs args(commandLine, false);
    // A command line that does not parse throws, whereas a failed load returns false. Either way
    // the former engine is already gone.
    if (args.getError() != 0) throw std::invalid_argument("Wrong command line");
    _manager = std::make_unique<Manager>(*this);
    return _manager->load(0, nullptr, args);
}

AppInstancePtr EngineTest::makeInstance(int appID) {
    return std::make_shared<RecordingInstance>(appID, *this);
}

std::string EngineTest::registerBuilder(EffectBuilder buildEffect) {
    // A set, so a builder registered twice in a test is handed only once to the next manager.
    _builders.insert(buildEffect);
    if (Plugin* plugin = appPTR->registerBuiltinPlugin(buildEffect)) {
        plugin->setLabelWithoutSuffix(Plugin::makeLabelWithoutSuffix(plugin->getPluginLabel()));
    }
    // The identifier comes from a throwaway effect built without a node, so it is returned even
    // when the registration above gave no plug-in.
    return buildEffect(nullptr)->getPluginID();
}

void EngineTest::registerFileFormat(bool isReader, const std::string& extension, const std::string& pluginID,
                                    double rank) {
    const FileFormat format{isReader, {pluginID, rank}, extension};
    _fileFormats.push_back(format);
    // With no engine running the table is null, and the format waits in the list for the next
    // load.
    if (IOPluginsMap* table = isReader ? _readers : _writers) (*table)[extension].insert(format.plugin);
}

NodePtr EngineTest::createNode(const std::string& pluginID, const NodeCollectionPtr& group) {
    CreateNodeArgs args(pluginID, group);
    NodePtr node = app()->createNode(args);
    if (!node) throw std::runtime_error("Cannot create a node of " + pluginID);
    return node;
}

EngineTest::DeletedGroup EngineTest::makeDeletedGroup() {
    const auto contentsOf = [](const NodePtr& group) {
        return std::dynamic_pointer_cast<NodeCollection>(effectInstanceOf(group));
    };
    const NodePtr gone = createNode(kPluginIdGroup);
    // Must precede the creation of the second group, which can take the name only once the first
    // has given it up.
    gone->deactivate();
    const NodePtr taker = createNode(kPluginIdGroup);
    return {gone, contentsOf(gone), contentsOf(taker)};
}

EffectInstancePtr EngineTest::effectInstanceOf(const NodePtr& node) {
    return node->getEffectInstance();
}

std::string EngineTest::scriptEditorText() const {
    const std::lock_guard lock(_scriptEditorMutex);
    return _scriptEditorText;
}

void EngineTest::runPython(const std::string& script) {
    const Python::ScriptResult result = Python::runScript(script);
    if (!result.succeeded()) throw std::runtime_error(result.error);
}

std::string EngineTest::evalPython(const std::string& expression) {
    // The result passes through a global of the main module, so each call overwrites the name
    // `evaluated` there.
    runPython("evaluated = str(" + expression + ")");
    // Declared before the return statement, so the lock outlives the temporary that holds the
    // Python object.
    const PythonGILLocker lock;
    bool isDefined = false;
    return Python::PyStringToStdString(
        Python::getAttrRecursive("evaluated", Python::getMainModule(), &isDefined).get());
}

void EngineTest::processEvents() {
    QCoreApplication::processEvents();
}

}  // namespace Ombrix::Test
