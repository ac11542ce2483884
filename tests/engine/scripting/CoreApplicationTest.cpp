/*
 * Checks the application-wide scripting handle: what it reports of version and platform, which
 * instances and plug-ins it lists, and how it reaches the search path and the preferences. Objects
 * that come back as raw pointers go straight into a unique_ptr, because the caller owns them.
 * Changes made through a handle are read back afterwards, from the handle or from the engine.
 */
#include "engine/app/Settings.h"
#include "tests/engine/scripting/ScriptingTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class CoreApplicationTest : public ScriptingTest {};

TEST_F(CoreApplicationTest, VersionAndPlatform) {
    const PyCoreApplication core;
    // Two decimal digits go to the minor number and two to the revision: 2 * 10000 + 3 * 100 + 14
    // = 20314.
    EXPECT_EQ(core.getOmbrixVersionEncoded(), 20314);
    EXPECT_EQ(core.getOmbrixVersionString(), "2.3.14");
    EXPECT_EQ(
        core.getOmbrixVersionMajor() * 10000 + core.getOmbrixVersionMinor() * 100 + core.getOmbrixVersionRevision(),
        20314);
    EXPECT_EQ(core.getBuildNumber(), 0);
    EXPECT_EQ(core.getOmbrixDevelopmentStatus(), "Release");
    EXPECT_TRUE(core.isLinux());
    EXPECT_TRUE(core.isUnix());
    EXPECT_FALSE(core.isMacOSX());
    EXPECT_FALSE(core.isWindows());
    EXPECT_TRUE(core.is64Bit());
    EXPECT_TRUE(core.isBackground());
    EXPECT_GE(core.getNumCpus(), 1);
}

TEST_F(CoreApplicationTest, InstancesPluginsAndPaths) {
    const std::string pluginID = registerEffect<ControlsEffect>();
    restart({"--no-settings"});
    PyCoreApplication core;
    EXPECT_EQ(core.getNumInstances(), 1);
    const std::unique_ptr<App> first(core.getInstance(0)), active(core.getActiveInstance());
    ASSERT_TRUE(first);
    ASSERT_TRUE(active);
    // Both handles stand for the one running instance, yet each call makes a new object, so the
    // addresses differ.
    EXPECT_NE(first, active);
    EXPECT_EQ(first->getInternalApp(), app());
    EXPECT_EQ(core.getInstance(99), nullptr);

    EXPECT_TRUE(core.getPluginIDs().contains(QString::fromStdString(pluginID)));
    // The upper-case fragment finds the plug-in, so the filter ignores case and accepts part of a
    // name.
    EXPECT_EQ(core.getPluginIDs("TEST.CONTR"), QStringList({QString::fromStdString(pluginID)}));
    EXPECT_TRUE(core.getPluginIDs("no plug-in has this").isEmpty());

    core.appendToOmbrixPath("/opt/scripted");
    EXPECT_TRUE(core.getOmbrixPath().contains("/opt/scripted"));
    core.setOnProjectCreatedCallback("onCreated");
    EXPECT_EQ(appPTR->getCurrentSettings()->getOnProjectCreatedCB(), "onCreated");
}

TEST_F(CoreApplicationTest, PreferencesAreParameters) {
    PyCoreApplication core;
    const std::unique_ptr<AppSettings> settings(core.getSettings()), again(core.getSettings());
    EXPECT_NE(settings, again);
    EXPECT_EQ(settings->getParam("noSuchPreference"), nullptr);
    const auto params = owned(settings->getParams());
    EXPECT_FALSE(params.empty());
    for (const auto& param : params) EXPECT_TRUE(param) << "a preference without a handle in the list";

    const auto delay = std::unique_ptr<IntParam>(dynamic_cast<IntParam*>(settings->getParam("autoSaveDelay")));
    ASSERT_TRUE(delay);
    // Read before the change, so that the reset below has a known value to return to.
    const int byDefault = delay->getDefaultValue();
    delay->set(byDefault + 7);
    EXPECT_EQ(delay->get(), byDefault + 7);
    settings->restoreDefaultSettings();
    // The handle dates from before the reset, so this shows that it reads the live preference and
    // keeps no copy.
    EXPECT_EQ(delay->get(), byDefault);
}

}  // namespace
}  // namespace Ombrix::Test
