#pragma once

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"

namespace Ombrix::Test {

/// A fixture with a running engine: a background manager with default preferences that are never saved, and one
/// instance with an empty project. Link `ombrix_test_engine`. Each test gets its own manager and its own `__main__`.
class EngineTest : public testing::Test {
protected:
    /// Fixtures that override these call them first, and last.
    void SetUp() override;
    void TearDown() override;

    /// Ends the engine, if it runs, and starts it as a command line with these arguments would. Tells whether
    /// AppManager::load() succeeded. Without "--no-settings" it reads and writes the temporary home's preferences.
    bool restart(const std::vector<std::string>& arguments);
    void stop();

    /// For a fixture that plays the GUI or records what the engine tells it. By default, script editor output goes to
    /// scriptEditorText() and not to standard output.
    virtual AppInstancePtr makeInstance(int appID);

    /// Set it after start-up: the manager then claims a GUI, and so hands dialogs to the instance.
    std::atomic<bool> showsDialogs{false};

    /// The first instance; null once it has closed.
    AppInstancePtr app() const { return appPTR->getAppInstance(0); }
    ProjectPtr project() const { return app()->getProject(); }

    /// Registers an effect class, for restarts too, and returns its plug-in identifier. Its constructor takes a
    /// NodePtr, which is null for the effect that the registry examines.
    template <typename Effect>
    std::string registerEffect() {
        return registerBuilder([](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<Effect>(node); });
    }
    std::string registerBuilder(EffectBuilder buildEffect);
    /// Makes a plug-in a reader (or a writer) of files with that extension, for restarts too. The highest `rank` of
    /// an extension is its preferred plug-in.
    void registerFileFormat(bool isReader, const std::string& extension, const std::string& pluginID, double rank);

    /// In the project unless a group is given. Throws when no node results.
    NodePtr createNode(const std::string& pluginID, const NodeCollectionPtr& group = {});
    /// Registers the class and creates a node of it.
    template <typename Effect>
    NodePtr createNode(const NodeCollectionPtr& group = {}) {
        return createNode(registerEffect<Effect>(), group);
    }
    /// A group deleted (kept for undo), and the group made next, which took its name.
    struct DeletedGroup {
        NodePtr node;
        NodeCollectionPtr contents;
        NodeCollectionPtr takerContents;
    };
    DeletedGroup makeDeletedGroup();
    template <typename Effect>
    static std::shared_ptr<Effect> effectOf(const NodePtr& node) {
        return std::dynamic_pointer_cast<Effect>(effectInstanceOf(node));
    }

    /// Everything that the default instances were asked to show in the script editor, one line each time.
    std::string scriptEditorText() const;
    /// Runs statements in `__main__`; throws the Python error.
    static void runPython(const std::string& script);
    /// `str()` of an expression; throws the Python error.
    static std::string evalPython(const std::string& expression);
    /// Delivers what is queued for the main thread.
    static void processEvents();

private:
    class Manager;
    class RecordingInstance;

    static EffectInstancePtr effectInstanceOf(const NodePtr& node);

    mutable std::mutex _scriptEditorMutex;
    std::string _scriptEditorText;
    std::set<EffectBuilder> _builders;
    struct FileFormat {
        bool isReader;
        IOPluginEvaluation plugin;
        std::string extension;
    };
    std::vector<FileFormat> _fileFormats;
    IOPluginsMap* _readers = nullptr;
    IOPluginsMap* _writers = nullptr;
    std::unique_ptr<AppManager> _manager;
};

}  // namespace Ombrix::Test
