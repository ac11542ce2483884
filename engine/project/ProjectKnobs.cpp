/*
 * Builds the parameters that hold a project's settings and gives them their starting values.
 * `ProjectKnobs::create()` opens one page after another on the project and hands each to a helper,
 * which adds its parameters and stores the pointers in the `ProjectKnobs` members. Starting values
 * come from constants, from the application's preferences, or from the moment of creation, such as
 * the author and the date. The script names matter beyond this code: when a project is loaded,
 * `ProjectLoader::restoreSettings()` walks the project's parameters and looks up the saved record
 * of the same name. Creation therefore has to come before any load.
 */
#include "engine/project/ProjectKnobs.h"

#include <QDateTime>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/project/PathVariables.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFiles.h"
#include "engine/project/ProjectTables.h"

namespace Ombrix {

namespace {

// Adds a string parameter and sets its default in one step. With `traits` left at 0 the parameter
// carries no flags, so a caller that wants it read-only or unsaved must say so.
KnobStringPtr addText(PageBuilder& page, const char* name, const QString& label, const std::string& defaultValue,
                      const QString& hint = {}, unsigned traits = 0) {
    auto knob = page.add<KnobString>(name, label, hint, traits);
    knob->setDefaultValue(defaultValue);
    return knob;
}

// Both names go in through a single two-argument `arg()` call, which fills every `%1` and `%2` in
// one pass. Chained calls would scan the first name again for markers. A translation may repeat or
// reorder the markers, but must keep their numbers.
QString pathsHint() {
    return Project::tr(
               "Specify here project paths. Any path can be used in file paths and can be used between brackets, for "
               "example: \n[%1]MyProject.oxp \nYou can add as many project paths as you want and can name them as you "
               "want. This way it makes it easy to share your projects and move files around. You can chain up paths, "
               "like so:\n [%1] = <PathToProject> \n[Scene1] = [%1]/Rush/S_01 \n[Shot1] = [Scene1]/Shot001 \nBy default "
               "if a file-path is NOT absolute (i.e: not starting with '/'  on Unix or a drive name on Windows) then it "
               "will be expanded using the [%1] path. Absolute paths are treated as normal. The [%1] path will be set "
               "automatically to  the location of the project file when saving and loading a project. The [%2] path "
               "will also be set automatically for better sharing of projects with reader nodes.")
        .arg(QString::fromStdString(PathVariables::kProject), QString::fromStdString(PathVariables::kOCIO));
}

// Continues the page that `createSettingsPage()` has begun. The builder is taken by reference, so
// these parameters follow the ones already added there.
void addFrameSettings(ProjectKnobs& knobs, PageBuilder& page) {
    // One parameter of two dimensions, as the last argument says: 0 is the first frame and 1 the
    // last. `kKnobSameLine` pairs it with the parameter added next, so `lockRange` should stay
    // directly after it.
    knobs.frameRange = page.add<KnobInt>(
        "frameRange", Project::tr("Frame Range"),
        Project::tr("The frame range of the project as seen by the plug-ins. New viewers are created automatically with "
                    "this frame-range. By default when a new Reader node is created, its frame range is unioned to this "
                    "frame-range, unless the Lock frame range parameter is checked."),
        kKnobNoRender | kKnobSameLine, 2);
    knobs.frameRange->setDimensionName(0, "first");
    knobs.frameRange->setDimensionName(1, "last");
    // The value comes first and the dimension second, the reverse of `setDimensionName()` above.
    // The two calls give a default range of 1 to 250; with the arguments swapped, the first would
    // set dimension 1 to 0.
    knobs.frameRange->setDefaultValue(1, 0);
    knobs.frameRange->setDefaultValue(250, 1);

    knobs.lockRange = page.add<KnobBool>("lockRange", Project::tr("Lock Range"),
                                         Project::tr("By default when a new Reader node is created, its frame range is "
                                                     "unioned to the project frame-range, unless this parameter is checked."),
                                         kKnobNoRender);

    // Does not carry `kKnobNoRender`, unlike the frame range and its lock: effects take their
    // default rate from this value.
    knobs.frameRate = page.add<KnobDouble>("frameRate", Project::tr("Frame Rate"),
                                           Project::tr("The frame rate of the project. This will serve as a default value "
                                                       "for all effects that don't produce special frame rates."));
    knobs.frameRate->setDefaultValue(24);
    // 0 to 50 is only the range on display. No hard minimum or maximum is set here, so code that
    // reads the rate should not count on these bounds.
    knobs.frameRate->setDisplayMinimum(0);
    knobs.frameRate->setDisplayMaximum(50);
}

// Takes the preferences because the choice depends on them: it is created in either case, but can
// only be edited while OpenGL rendering is enabled there.
void addGPUSetting(ProjectKnobs& knobs, PageBuilder& page, const Settings& preferences) {
    knobs.gpuRendering = page.add<KnobChoice>(
        "gpuRendering", Project::tr("GPU Rendering"),
        Project::tr("Select when to activate GPU rendering for plug-ins. Note that if the OpenGL Rendering parameter in "
                    "the Preferences/GPU Rendering is set to disabled then GPU rendering will not be activated "
                    "regardless of that value."),
        kKnobNoRender);
    const auto option = [](const char* id, const QString& hint) { return ChoiceOption(id, "", hint.toStdString()); };
    // The order must match `ProjectKnobs::GPURendering`, whose values are indices into this list:
    // "Disabled if background" is entry 2, `kGPUDisabledInBackground`. The ids matter as well,
    // since a load compares them with the saved text. A saved index 2 is kept if entry 2 still has
    // the saved id; otherwise the entry is looked up by id. Changing an id thus affects projects
    // already saved.
    knobs.gpuRendering->populateChoices({
        option("Enabled",
               Project::tr("Enable GPU rendering if required resources are available and the plugin supports it.")),
        option("Disabled", Project::tr("Disable GPU rendering for all plug-ins.")),
        option("Disabled if background",
               Project::tr("Disable GPU rendering when rendering with OmbrixRenderer but not in GUI mode.")),
    });
    // Evaluated once, at creation. It changes whether the parameter is enabled, not which option
    // is selected.
    knobs.gpuRendering->setAllDimensionsEnabled(preferences.isOpenGLRenderingEnabled());
}

void createSettingsPage(ProjectKnobs& knobs, PageBuilder page, const Settings& preferences) {
    knobs.projectPaths = page.add<KnobPath>("projectPaths", Project::tr("Project Paths"), pathsHint());
    knobs.projectPaths->setMultiPath(true);
    // Stays without options here. They have to be in place before a saved choice is restored,
    // because the restore checks the saved index against the entries present; `restoreSettings()`
    // hands over the file's additional formats before it goes through the parameters.
    knobs.outputFormat =
        page.add<KnobChoice>("outputFormat", Project::tr("Output Format"),
                             Project::tr("The project output format is what is used as canvas on the viewers."), kKnobSameLine);
    knobs.newFormat = page.add<KnobButton>("newFormat", Project::tr("New Format..."));
    knobs.autoPreviews = page.add<KnobBool>("autoPreviews", Project::tr("Auto Previews"),
                                            Project::tr("When checked, preview images on the node graph will be refreshed "
                                                        "automatically. You can uncheck this option to improve performances."),
                                            kKnobNoRender);
    // The preference only supplies the default. A project file that holds a record for this
    // parameter replaces it on load.
    knobs.autoPreviews->setDefaultValue(preferences.isAutoPreviewOnForNewProjects());
    addFrameSettings(knobs, page);
    addGPUSetting(knobs, page, preferences);
}

// The views are kept as text in a path parameter that is switched to a plain list of strings, one
// view per row.
void createViewsPage(ProjectKnobs& knobs, PageBuilder page) {
    knobs.viewsList = page.add<KnobPath>("viewsList", Project::tr("Views List"),
                                         Project::tr("The list of the views in the project"), kKnobNoRender);
    knobs.viewsList->setAsStringList(true);
    // The default has to be in the parameter's own table encoding, so the parameter encodes it
    // itself. A new project starts with the single view "Main".
    knobs.viewsList->setDefaultValue(knobs.viewsList->encodeToKnobTableFormatSingleCol({"Main"}));
    knobs.setupForStereo = page.add<KnobButton>("setupForStereo", Project::tr("Setup views for stereo"),
                                                Project::tr("Quickly setup the views list for stereo"), kKnobNoRender);
}

void createLayersPage(ProjectKnobs& knobs, PageBuilder page) {
    knobs.defaultLayers =
        page.add<KnobLayers>("defaultLayers", Project::tr("Default Layers"),
                             Project::tr("The list of the default layers available in layers menus on nodes."), kKnobNoRender);
    // One row per standard layer, one string per column.
    std::list<std::vector<std::string>> rows;
    for (const ImagePlaneDesc& plane : standardLayers()) {
        rows.push_back(layerRow(plane));
        // The channels label is appended after the cells `layerRow()` returns, so it is the last
        // column. A change to the cells of `layerRow()` shifts the columns of this default too.
        rows.back().push_back(plane.getChannelsLabel());
    }
    knobs.defaultLayers->setDefaultValue(knobs.defaultLayers->encodeToKnobTableFormat(rows));
}

void createLUTPage(ProjectKnobs& knobs, PageBuilder page) {
    // The three choices differ only in name, label, default and hint, so they share one list of
    // options. It captures `page` by reference, which is sound because it is only called within
    // this function.
    const auto add = [&page](const char* name, const QString& label, int defaultIndex, const QString& hint) {
        auto choice = page.add<KnobChoice>(name, label, hint);
        // Same order as `ProjectKnobs::ColorSpace`: `kLinear` is 0, `kSRGB` 1 and `kRec709` 2. The
        // default is an index into this list, so `kRec709` for 16-bit selects "Rec.709". An option
        // inserted in the middle needs the same change in the enum.
        choice->populateChoices({ChoiceOption("Linear"), ChoiceOption("sRGB"), ChoiceOption("Rec.709")});
        choice->setDefaultValue(defaultIndex);
        return choice;
    };
    knobs.defaultColorSpace8u = add("defaultColorSpace8u", Project::tr("8-Bit LUT"), ProjectKnobs::kSRGB,
                                    Project::tr("Defines the 1D LUT used to convert to 8-bit image data if an effect "
                                                "cannot process floating-point images."));
    knobs.defaultColorSpace16u = add("defaultColorSpace16u", Project::tr("16-Bit LUT"), ProjectKnobs::kRec709,
                                     Project::tr("Defines the 1D LUT used to convert to 16-bit image data if an effect "
                                                 "cannot process floating-point images."));
    knobs.defaultColorSpace32f =
        add("defaultColorSpace32f", Project::tr("32-Bit Floating Point LUT "), ProjectKnobs::kLinear,
            Project::tr("Defines the 1D LUT used to convert from 32-bit floating-point image data if an effect cannot "
                        "process floating-point images."));
}

void createInfoPage(ProjectKnobs& knobs, PageBuilder page) {
    // For facts the user may read but not edit. `kKnobNotSaved` is left out, as these values are
    // meant to travel with the project file.
    constexpr unsigned kFact = kKnobReadOnly | kKnobNoRender;
    // Generated once and used for both authors, so a new project starts with the same text in
    // each.
    const std::string author = generateAuthorName();
    // The name and the path are not saved: a load names the project after the directory and file
    // name it was opened with, so a file that was moved or renamed does not bring back its old
    // ones.
    knobs.projectName =
        addText(page, "projectName", Project::tr("Project Name"), kUntitledProjectName, {}, kKnobNotSaved | kKnobReadOnly);
    knobs.projectPath = addText(page, "projectPath", Project::tr("Project path"), {}, {}, kKnobNotSaved | kKnobReadOnly);
    // Starts as the running version. During a load it briefly holds the file's value, which
    // `restoreSettings()` compares with a version text; only afterwards does `loadFile()` set it
    // to the running version again. Overwriting it earlier would defeat that comparison.
    knobs.softwareVersion =
        addText(page, "softwareVersion", Project::tr("Saved With"), savedWithText(),
                     Project::tr("The version of %1 that saved this project for the last time.").arg("Ombrix"), kFact);
    knobs.originalAuthor =
        addText(page, "originalAuthor", Project::tr("Original Author"), author,
                     Project::tr("The user name and host name of the original author of the project."), kFact);
    knobs.lastAuthor = addText(page, "lastAuthor", Project::tr("Last Author"), author,
                                    Project::tr("The user name and host name of the last author of the project."), kFact);
    // The time at which the parameters are created, not that of the first save. It is stored as
    // text, in the default format of `QDateTime::toString()`.
    knobs.creationDate =
        addText(page, "creationDate", Project::tr("Created On"), QDateTime::currentDateTime().toString().toStdString(),
                     Project::tr("The creation date of the project."), kFact);
    knobs.lastSaveDate = addText(page, "lastSaveDate", Project::tr("Last Saved On"), {},
                                      Project::tr("The date this project was last saved."), kFact);
    // Has no member in `ProjectKnobs`; the returned pointer is used only to make the field
    // multi-line. Saved comments still come back on load, because the restore goes through the
    // project's own list of parameters by name.
    page.add<KnobString>("comments", Project::tr("Comments"),
                         Project::tr("This area is a good place to write some informations about the project such as its "
                                     "authors, license and anything worth mentionning about it."))
        ->setAsMultiLine();
}

// Each field holds the name of a Python function, not its code. The starting names are read from
// the preferences when the project's parameters are created.
void createPythonPage(ProjectKnobs& knobs, PageBuilder page, const Settings& preferences) {
    knobs.afterProjectLoad = addText(page, 
        "afterProjectLoad", Project::tr("After Project Loaded"), preferences.getDefaultOnProjectLoadedCB(),
        Project::tr("Add here the name of a Python-defined function that will be called each time this project is loaded "
                    "either from an auto-save or by a user action. It will be called immediately after all nodes are "
                    "re-created. This callback will not be called when creating new projects.\n The signature of the "
                    "callback is: callback(app) where:\n- app: points to the current application instance."));
    knobs.beforeProjectSave = addText(page, 
        "beforeProjectSave", Project::tr("Before Project Save"), preferences.getDefaultOnProjectSaveCB(),
        Project::tr("Add here the name of a Python-defined function that will be called each time this project is saved "
                    "by the user. This will be called prior to actually saving the project and can be used to change the "
                    "filename of the file.\nThe signature of the callback is: callback(filename,app,autoSave) where:\n- "
                    "filename: points to the filename under which the project will be saved- app: points to the current "
                    "application instance\n- autoSave: True if the save was called due to an auto-save, False "
                    "otherwise\nYou should return the new filename under which the project should be saved."));
    knobs.beforeProjectClose = page.add<KnobString>(
        "beforeProjectClose", Project::tr("Before Project Close"),
        Project::tr("Add here the name of a Python-defined function that will be called each time this project is closed "
                    "or if the user closes the application while this project is opened. This is called prior to removing "
                    "anything from the project.\nThe signature of the callback is: callback(app) where:\n- app: points to "
                    "the current application instance."));
    knobs.beforeProjectClose->setValue(preferences.getDefaultOnProjectCloseCB());
    knobs.afterNodeCreated = addText(page, 
        "afterNodeCreated", Project::tr("After Node Created"), preferences.getDefaultOnNodeCreatedCB(),
        Project::tr("Add here the name of a Python-defined function that will be called each time a node is created. The "
                    "boolean variable userEdited will be set to True if the node was created by the user or False "
                    "otherwise (such as when loading a project, or pasting a node).\nThe signature of the callback is: "
                    "callback(thisNode, app, userEdited) where:\n- thisNode: the node which has just been created\n- "
                    "userEdited: a boolean indicating whether the node was created by user interaction or from a "
                    "script/project load/copy-paste\n- app: points to the current application instance."));
    knobs.beforeNodeRemoval = addText(page, 
        "beforeNodeRemoval", Project::tr("Before Node Removal"), preferences.getDefaultOnNodeDeleteCB(),
        Project::tr("Add here the name of a Python-defined function that will be called each time a node is about to be "
                    "deleted. This function will not be called when the project is closing.\nThe signature of the callback "
                    "is: callback(thisNode, app) where:\n- thisNode: the node about to be deleted\n- app: points to the "
                    "current application instance."));
}

}  // namespace

// Needs `appPTR` and its current settings to exist already, as both are dereferenced at once. The
// same preferences serve the first and the last page; the four between them do not depend on them.
void ProjectKnobs::create(KnobHolder& project) {
    const Settings& preferences = *appPTR->getCurrentSettings();
    createSettingsPage(*this, {project, "Settings", Project::tr("Settings")}, preferences);
    createViewsPage(*this, {project, "Views", Project::tr("Views")});
    createLayersPage(*this, {project, "Layers", Project::tr("Layers")});
    createLUTPage(*this, {project, "LUT", Project::tr("LUT")});
    createInfoPage(*this, {project, "Info", Project::tr("Info")});
    createPythonPage(*this, {project, "Python", Project::tr("Python")}, preferences);
}

}  // namespace Ombrix
