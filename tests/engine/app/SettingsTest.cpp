/*
 * Checks that preferences are stored, read back, reset and applied. Each test starts from an
 * emptied QSettings store and a restarted application. It then changes values through Settings or
 * writes them straight into the store, and restarts to see what survives. Since store opens the
 * same settings as the application, a test can both plant values and inspect what was saved.
 */
#include "engine/app/Settings.h"

#include <QSettings>
#include <QThreadPool>

#include "engine/app/PluginIds.h"
#include "engine/app/settings/PreferenceTable.h"
#include "engine/knobs/types/KnobTypes.h"
#include "tests/support/EngineTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Preferences : public EngineTest {
protected:
    void SetUp() override {
        // Emptied before the restart, because stored values are read as the application starts;
        // this makes each test begin like a first run.
        store.clear();
        ASSERT_TRUE(restart({}));
    }

    // Fetched through appPTR on each call, so that no test holds on to an object from before a
    // restart.
    static Settings& settings() { return *appPTR->getCurrentSettings(); }
    static Plugin& dot() { return *appPTR->getPluginBinary(kPluginIdDot, -1, -1, false); }
    template <typename K>
    static K& knob(const char* name) {
        // The pointer is not checked, so the name must belong to an existing parameter and K must
        // fit its type.
        return *settings().getKnobByNameAndType<K>(name);
    }

    QSettings store{"Velka", "Ombrix"};
};

TEST_F(Preferences, EveryRowIsAParameterUnderItsOwnName) {
    for (const PreferencePage& page : preferencePages()) {
        for (const Preference& row : page.preferences) {
            EXPECT_TRUE(settings().getKnobByName(row.name)) << row.name;
            // Compares addresses, not contents. If two rows had the same name, the lookup could
            // return just one of them and the other would fail here.
            EXPECT_EQ(findPreference(row.name), &row) << row.name;
        }
    }
    // 10 GiB, that is 10 * 1024 * 1024 * 1024 bytes.
    EXPECT_EQ(settings().getMaximumDiskCacheNodeSize(), 10737418240u);
    EXPECT_EQ(settings().getHostName(), "Ombrix");
    EXPECT_FALSE(settings().isOpenGLRenderingEnabled());
    EXPECT_THAT(settings().makeHTMLDocumentation(true).toStdString(), HasSubstr("<body role=\"document\">"));
}

TEST_F(Preferences, EachKindSurvivesARestart) {
    EXPECT_FALSE(settings().didSettingsExistOnStartup());
    settings().setNumberOfThreads(3);
    settings().setUseGlobalThreadPool(false);
    // The comma, the accented letters and the markup characters in this text and the next path are
    // the ones that a plain list or tag format would damage.
    settings().setOnProjectLoadedCB("a, é");
    settings().appendPythonGroupsPath("/É <&>");
    knob<KnobChoice>("texturesBitDepth").setValue(1);
    // Changes the third component alone, so red and green must come back with their defaults.
    knob<KnobColor>("selection").setValue(0.125, ViewSpec::all(), 2);
    dot().setMultiThreadingEnabled(false);
    settings().saveAllSettings();
    // A choice is stored by the text of its entry, not its index, and a colour under one key per
    // component, counted from 0.
    EXPECT_EQ(store.value("texturesBitDepth"), "32-bit floating-point");
    EXPECT_EQ(store.value("selection.2").toDouble(), 0.125);
    // The fallback is true, so a key that was not written would fail this check; the same trick is
    // used for the enabled key below.
    EXPECT_FALSE(store.value("velkafx.built-in.Dot_1_0_mt", true).toBool());

    // Drops the values held in memory, so whatever is found from here on was read from the store.
    ASSERT_TRUE(restart({}));
    std::list<std::string> paths;
    settings().getPythonGroupsSearchPaths(&paths);
    double r, g, b;
    settings().getSelectionColor(&r, &g, &b);
    EXPECT_TRUE(settings().didSettingsExistOnStartup());
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 3);
    EXPECT_FALSE(appPTR->getUseThreadPool());
    EXPECT_EQ(settings().getDefaultOnProjectLoadedCB(), "a, é");
    EXPECT_THAT(paths, ElementsAre("/É <&>"));
    EXPECT_EQ(settings().getViewersBitDepth(), eImageBitDepthFloat);
    EXPECT_THAT((std::vector{r, g, b}), ElementsAre(0.95, 0.54, 0.125));
    EXPECT_FALSE(dot().isMultiThreadingEnabled());

    // Resets the values in memory and also removes their keys from the store.
    settings().restoreDefault();
    EXPECT_EQ(settings().getNumberOfThreads(), 0);
    EXPECT_FALSE(store.contains("noRenderThreads"));

    dot().setActivated(false);
    // Writes the plug-in switches alone: texturesBitDepth, removed by the restore, must not
    // reappear.
    settings().savePluginsSettings();
    EXPECT_FALSE(store.value("velkafx.built-in.Dot_1_0_enabled", true).toBool());
    EXPECT_FALSE(store.contains("texturesBitDepth"));
}

TEST_F(Preferences, UnusableStoredValuesGiveTheDefault) {
    // One value for each way of being unusable: a number out of range, a text where a number
    // belongs, an unknown choice entry and markup that is not closed. Each must fall back to its
    // default without disturbing the others.
    store.setValue("viewerTiling", 30);
    store.setValue("maxPanels", "many");
    store.setValue("texturesBitDepth", "5-bit");
    store.setValue("extraPluginsSearchPaths", "<Name>unclosed");
    ASSERT_TRUE(restart({}));

    std::list<std::string> paths;
    settings().getOpenFXPluginsSearchPaths(&paths);
    EXPECT_EQ(settings().getViewerTilesPowerOf2(), 8);
    EXPECT_EQ(settings().getMaxPanelsOpened(), 10);
    EXPECT_EQ(settings().getViewersBitDepth(), eImageBitDepthByte);
    EXPECT_TRUE(paths.empty());
}

TEST_F(Preferences, AStoredFontOutlivesARunThatKnowsNoFonts) {
    store.setValue("scriptEditorFont", "Mono");
    ASSERT_TRUE(restart({}));
    // At this point no font list has been supplied, so saving must not replace the stored Mono
    // with an empty or default choice.
    settings().saveAllSettings();
    settings().populateSystemFonts(store, {"Arial", "Droid Sans", "Mono"});
    EXPECT_EQ(settings().getSEFontFamily(), "Mono");
    // Nothing is stored for this font, so its default is picked from the list, although Arial
    // comes first.
    EXPECT_EQ(knob<KnobChoice>("systemFont").getActiveEntry().id, "Droid Sans");

    // A machine without the script editor's default family keeps it, for the editors to stand in a fixed-pitch one.
    store.remove("scriptEditorFont");
    ASSERT_TRUE(restart({}));
    settings().populateSystemFonts(store, {"Arial", "DejaVu Sans"});
    EXPECT_EQ(settings().getSEFontFamily(), "Courier New");
}

TEST_F(Preferences, ColoursStoredBeforeTheCurrentAppearanceAreOfferedItUntilRestored) {
    const auto selection = [] {
        double r, g, b;
        settings().getSelectionColor(&r, &g, &b);
        return std::vector{r, g, b};
    };
    // The store has no appearance version at this point either, so a missing version must count as
    // outdated only if settings were stored before.
    EXPECT_FALSE(settings().isDefaultAppearanceOutdated()) << "a first run starts with the current appearance";
    knob<KnobColor>("selection").setValue(0.125, ViewSpec::all(), 2);
    // Reaches the store without saveAllSettings, unlike the colour set just above.
    settings().setCheckUpdatesEnabled(true);
    EXPECT_TRUE(store.value("checkForUpdates").toBool()) << "saved at once";
    settings().saveAllSettings();

    store.remove("AppearanceVersion");  // as an earlier release left the store
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(settings().isDefaultAppearanceOutdated());
    // Being outdated changes nothing by itself; the stored colour stays until the user accepts the
    // new appearance.
    EXPECT_THAT(selection(), ElementsAre(0.95, 0.54, 0.125));
    settings().restoreDefaultAppearance();
    EXPECT_FALSE(settings().isDefaultAppearanceOutdated());
    EXPECT_THAT(selection(), ElementsAre(0.95, 0.54, 0));

    // Nothing has been saved explicitly since the restore, so this restart shows that
    // restoreDefaultAppearance writes its result itself.
    ASSERT_TRUE(restart({}));
    EXPECT_FALSE(settings().isDefaultAppearanceOutdated());
    EXPECT_THAT(selection(), ElementsAre(0.95, 0.54, 0));
    // Restoring the appearance must leave unrelated preferences alone.
    EXPECT_TRUE(settings().isCheckForUpdatesEnabled());
}

TEST_F(Preferences, NoSettingsNeitherReadsNorWritesTheStore) {
    // Leaves a disabled plug-in and the value 4 in the store, so that reading it by mistake would
    // show up after the restart.
    dot().setActivated(false);
    settings().setMaxPanelsOpened(4);
    settings().saveAllSettings();
    ASSERT_TRUE(restart({"--no-settings"}));
    EXPECT_EQ(settings().getMaxPanelsOpened(), 10);
    EXPECT_TRUE(dot().isActivated());
    settings().setMaxPanelsOpened(7);
    // Restoring normally removes stored keys. Here neither that nor the changes on either side of
    // it may reach the store, which must still hold 4.
    settings().restoreDefault();
    settings().setMaxPanelsOpened(8);
    EXPECT_EQ(store.value("maxPanels").toInt(), 4);
}

TEST_F(Preferences, ChangesTakeEffectAtOnceOrAskForARestart) {
    int redraws = 0;
    QObject::connect(appPTR, &AppManager::checkerboardSettingsChanged, [&] { ++redraws; });
    knob<KnobInt>("checkerboardTileSize").setValue(3);
    // A setting of -1 leaves a single thread, while getNThreadsSettings below still reports the -1
    // itself.
    settings().setNumberOfThreads(-1);
    // Exactly one signal: the tile size causes it and the thread count does not add another.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(appPTR->getMaxThreadCount(), 1);
    knob<KnobInt>("nThreadsPerEffect").setValue(5);
    settings().setUseGlobalThreadPool(false);
    int renderThreads = 0, threadsPerEffect = 0;
    appPTR->getNThreadsSettings(&renderThreads, &threadsPerEffect);
    EXPECT_EQ(renderThreads, -1);
    EXPECT_EQ(threadsPerEffect, 5);
    EXPECT_FALSE(appPTR->getUseThreadPool());

    testing::internal::CaptureStderr();
    // Saving maxPanels needs no restart and must print nothing. The second call saves two
    // parameters, and the expected text holds a single warning for the whole call.
    settings().saveSettings({&knob<KnobI>("maxPanels")}, true, false);
    settings().saveSettings({&knob<KnobI>("rgbSupport"), &knob<KnobI>("useBundledPlugins")}, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Preferences: Some of these changes take effect only after a restart of Ombrix.\n");
}

}  // namespace
}  // namespace Ombrix::Test
