// The file form of the GUI's records: the GUI section of a project file and the layout file.

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>

#include "engine/python/ScriptNames.h"
#include "engine/serialization/archive/Records.h"
#include "gui/panes/ProjectGuiSerialization.h"

// Gives each GUI record one serialize template that serves both directions: it moves the fields in
// file order, and the parts that belong to reading alone stand behind kIsReading. Version tests
// choose the fields that an older file holds, so the order of the calls and the tests together are
// the format. The read functions at the end open a ReadScope, in which each pane and splitter
// notes that its own text was read; a child without that note makes the whole file refused. The
// write functions need no scope.
OMBRIX_ARCHIVE_RECORD(ProjectGuiSerialization, 11)
OMBRIX_ARCHIVE_RECORD(NodeGuiSerialization, 6)
OMBRIX_ARCHIVE_RECORD(ViewerData, 14)
OMBRIX_ARCHIVE_RECORD(PythonPanelSerialization, 1)
OMBRIX_ARCHIVE_RECORD(NodeBackdropSerialization, 2)
OMBRIX_ARCHIVE_RECORD(GuiLayoutSerialization, 2)
OMBRIX_ARCHIVE_RECORD(ApplicationWindowSerialization, 1)
OMBRIX_ARCHIVE_RECORD(SplitterSerialization, 1)
OMBRIX_ARCHIVE_RECORD(PaneLayout, 5)

namespace Ombrix {

namespace {

/// The splitter and pane records read so far in one read. A window's child is written in the archive's pointer form,
/// and a forged file could make it name a record that another record already owns; such a file is refused.
thread_local std::set<const void*>* readRecords = nullptr;

// Makes a fresh set current for the length of one read and puts the former one back at the end,
// also when the read throws. A read started inside another thus keeps its own notes.
class ReadScope {
public:
    ReadScope() : _previous(readRecords) { readRecords = &_records; }
    ~ReadScope() { readRecords = _previous; }

private:
    // Destroyed only after the destructor's body has put the former pointer back. Records that
    // outlive the read, as those of a loaded layout do, then no longer reach this set when they
    // are destroyed.
    std::set<const void*> _records;
    std::set<const void*>* _previous;
};

// Called at the start of the pane and splitter serialize functions, so an address in the set
// proves that the function ran for that record. Does nothing when writing.
template <typename Archive>
void noteRead(const void* record) {
    if constexpr (kIsReading<Archive>) {
        // Null outside a ReadScope. requireRead then accepts the record too, so a new entry point
        // that reads panes or splitters needs a scope of its own for the check to work.
        if (readRecords) readRecords->insert(record);
    }
}

// Called by the destructors. A later record may be allocated at the address of a freed one, and an
// entry left behind would let it pass requireRead without having been read.
void forgetRead(const void* record) {
    if (readRecords) readRecords->erase(record);
}

/// Refuses the file when `record`, just read, was never read into: its text named an object read before.
void requireRead(const void* record) {
    if (readRecords && !readRecords->count(record)) {
        throwDamagedArchive("a window shares its content with another record");
    }
}

/// A window's child in the archive's pointer form. It is read in place, into a record of the kind that the window
/// names: the form's attributes read as those of an object, and the archive never makes a record of the class that
/// the file names, which a forged file could give as the other kind or as a number that the archive looks up
/// unchecked. A child that names an object read before is not read at all: the record stays unread, and the file
/// is refused.
template <typename Archive, typename Record>
void childPointer(Archive& archive, std::unique_ptr<Record>& child) {
    if constexpr (kIsReading<Archive>) {
        auto record = std::make_unique<Record>();
        element(archive, "Child", *record);
        // Checked while the local pointer still owns the record: on a throw the record is freed
        // and the window's child stays as it was.
        requireRead(record.get());
        child = std::move(record);
    } else {
        // The pointer form is given a plain pointer to write through; the window keeps ownership.
        Record* saved = child.get();
        element(archive, "Child", saved);
    }
}

// Changes three old tab names to the present ones, by exact match: "NodeGraph" becomes
// "nodeGraph", while a name such as "Viewer1" stays. Tabs are looked up by name when panes are
// filled, so an old name left alone would not match one registered under the new name.
void convertOldTabNames(std::list<std::string>& tabs) {
    for (std::string& tab : tabs) {
        if (tab == "CurveEditor") tab = "curveEditor";
        if (tab == "NodeGraph") tab = "nodeGraph";
        if (tab == "Properties") tab = "properties";
    }
}

}  // namespace

PaneLayout::~PaneLayout() {
    forgetRead(this);
}

// The children are members and are destroyed after this body, so each nested pane and splitter
// takes its own address out in turn.
SplitterSerialization::~SplitterSerialization() {
    forgetRead(this);
}

ApplicationWindowSerialization::~ApplicationWindowSerialization() = default;
GuiLayoutSerialization::~GuiLayoutSerialization() = default;

template <typename Archive>
void serialize(Archive& archive, PaneLayout& pane, unsigned int version) {
    noteRead<Archive>(&pane);
    if (version >= 4) {
        collection(archive, "Tabs", pane.tabs);
        element(archive, "Index", pane.currentIndex);
        element(archive, "Name", pane.name);
        element(archive, "IsAnchor", pane.isAnchor);
    } else {
        // Before version 4 a pane described its own splits and window place. Those values are read
        // and dropped, since the fields after them can be reached only in order; the floating flag
        // is kept just to tell whether a place follows.
        const bool floating = transfer<bool>(archive, "Floating");
        skipCollection<std::list<bool>>(archive, "Splits");
        transfer<std::string>(archive, "ParentName");
        skipCollection<std::list<std::string>>(archive, "SplitsNames");
        collection(archive, "Tabs", pane.tabs);
        // A version 1 pane has no index, and the record keeps the one it had.
        if (version >= 2) element(archive, "Index", pane.currentIndex);
        if (version >= 3 && floating) {
            for (const char* name : {"x", "y", "w", "h"}) transfer<int>(archive, name);
        }
    }
    if constexpr (kIsReading<Archive>) {
        // The test includes version 4, which has the present fields but may still hold the old tab
        // names.
        if (version <= 4) convertOldTabNames(pane.tabs);
    }
}

template <typename Archive>
void serialize(Archive& archive, SplitterSerialization& splitter, unsigned int /*version*/) {
    // Splitters hold splitters, so this function runs once more for each level of the tree. The
    // guard lives until the children are done.
    const NestingGuard nesting;
    noteRead<Archive>(&splitter);
    element(archive, "Sizes", splitter.sizes);
    element(archive, "Orientation", splitter.orientation);
    if constexpr (kIsReading<Archive>) {
        // A record that is read into twice would otherwise end up with four children, which the
        // writing branch refuses.
        splitter.children.clear();
        // The file holds no child count: the reader takes exactly two, which is why the writer
        // throws on any other number.
        for (int i = 0; i < 2; ++i) {
            SplitterChild& child = splitter.children.emplace_back();
            if (transfer<bool>(archive, "ChildIsSplitter")) {
                child.splitter = std::make_unique<SplitterSerialization>();
                element(archive, "Child", *child.splitter);
                requireRead(child.splitter.get());
            } else {
                child.pane = std::make_unique<PaneLayout>();
                element(archive, "Child", *child.pane);
                requireRead(child.pane.get());
            }
        }
    } else {
        // Sizes and orientation are already in the archive at this point. For a layout file that
        // text is still a string in memory, so the throw comes before the stream receives
        // anything.
        if (splitter.children.size() != 2) throw std::runtime_error("Splitter has a child count that is not 2");
        for (SplitterChild& child : splitter.children) {
            if (!child.splitter && !child.pane) throw std::runtime_error("Splitter has an empty child");
            // The flag must agree with the branch below, as the reader picks the kind of record
            // from it. A child with both pointers set is written as a splitter.
            transfer(archive, "ChildIsSplitter", child.splitter != nullptr);
            if (child.splitter) {
                element(archive, "Child", *child.splitter);
            } else {
                element(archive, "Child", *child.pane);
            }
        }
    }
}

template <typename Archive>
void serialize(Archive& archive, ApplicationWindowSerialization& window, unsigned int /*version*/) {
    const int type = transfer(archive, "ChildType", static_cast<int>(window.currentChildType()));
    if constexpr (kIsReading<Archive>) {
        // Keeps the enum within its three values. The branches below test the number as read: a
        // type of 7 is stored as 2, yet no child is read for it.
        window.childType = static_cast<ApplicationWindowSerialization::ChildType>(std::clamp(type, 0, 2));
    }
    if (type == 0) {
        childPointer(archive, window.splitter);
    } else if (type == 1) {
        childPointer(archive, window.pane);
    } else if (type == 2) {
        // A floating parameter panel is stored by name alone. With neither splitter nor pane,
        // restoreWorkspaceLayout builds no window for this record and leaves it to
        // restoreFloatingPanels.
        element(archive, "Child", window.panelName);
    }
    element(archive, "MainWindow", window.isMainWindow);
    element(archive, "x", window.x);
    element(archive, "y", window.y);
    element(archive, "w", window.w);
    element(archive, "h", window.h);
}

template <typename Archive>
void serialize(Archive& archive, GuiLayoutSerialization& layout, unsigned int version) {
    layout.isOldForm = version <= 1;
    if (version <= 1) {
        // The old form is two flat lists and fills no window, so isRestorableLayout finds no pane
        // in a fresh record read from it.
        collection(archive, "Gui_Layout", layout.oldPanes);
        collection(archive, "Splitters_states", layout.oldSplitters);
        return;
    }
    const int count = transfer(archive, "NbWindows", static_cast<int>(layout.windows.size()));
    if constexpr (kIsReading<Archive>) {
        layout.windows.clear();
        // Windows are added one at a time as they are read, and nothing is reserved from the
        // count. A count of zero or less leaves the list empty.
        for (int i = 0; i < count; ++i) {
            layout.windows.push_back(std::make_unique<ApplicationWindowSerialization>());
            element(archive, "Window", *layout.windows.back());
        }
    } else {
        for (auto& window : layout.windows) element(archive, "Window", *window);
    }
}

template <typename Archive>
void serialize(Archive& archive, NodeGuiSerialization& node, unsigned int version) {
    const NestingGuard nesting;
    element(archive, "Name", node.fullyQualifiedName);
    element(archive, "X_position", node.posX);
    element(archive, "Y_position", node.posY);
    element(archive, "Preview_enabled", node.previewEnabled);
    // Runs the corrections for old files at whichever field the version ends. A version 3 node
    // stops after Selected, gets a script-friendly name and has its overlay color turned off.
    // Version 5 needs neither correction and returns plainly.
    const auto stop = [&] {
        if constexpr (kIsReading<Archive>) {
            if (version <= 3) node.fullyQualifiedName = Python::makeNameScriptFriendlyWithDots(node.fullyQualifiedName);
            if (version <= 4) node.hasOverlayColor = false;
        }
    };
    if (version <= 1) return stop();
    element(archive, "r", node.r);
    element(archive, "g", node.g);
    element(archive, "b", node.b);
    // Tells a color that came from the file from the record's initial one; a version 1 node ends
    // before this and leaves the flag alone.
    if constexpr (kIsReading<Archive>) node.colorWasFound = true;
    if (version == 2) return stop();
    element(archive, "Selected", node.selected);
    if (version == 3) return stop();
    element(archive, "Width", node.width);
    element(archive, "Height", node.height);
    if (version == 4) return stop();
    element(archive, "HasOverlayColor", node.hasOverlayColor);
    // The flag just moved decides whether three more fields follow, in both directions.
    if (node.hasOverlayColor) {
        element(archive, "oR", node.overlayR);
        element(archive, "oG", node.overlayG);
        element(archive, "oB", node.overlayB);
    }
    if (version == 5) return;
    sharedRecords(archive, "Children", "item", node.children);
}

template <typename Archive>
void serialize(Archive& archive, ViewerData& viewer, unsigned int version) {
    // The number written here must rise together with the one registered for ViewerData at the
    // top.
    viewer.version = kIsReading<Archive> ? version : 14;
    element(archive, "zoomLeft", viewer.zoomLeft);
    element(archive, "zoomBottom", viewer.zoomBottom);
    element(archive, "zoomFactor", viewer.zoomFactor);
    if (version <= 6) transfer<double>(archive, "zoomPAR");
    element(archive, "UserRoIEnabled", viewer.userRoIEnabled);
    element(archive, "UserRoI", viewer.userRoI);
    element(archive, "ClippedToProject", viewer.isClippedToProject);
    element(archive, "AutoContrast", viewer.autoContrastEnabled);
    element(archive, "Gain", viewer.gain);
    // Gamma goes under the tag "Gain" a second time. Its place after the gain tells the two apart,
    // and files since version 10 hold it this way.
    if (version >= 10) element(archive, "Gain", viewer.gamma);
    element(archive, "ColorSpace", viewer.colorSpace);
    if (version >= 13) {
        element(archive, "Layer", viewer.layerName);
        element(archive, "AlphaLayer", viewer.alphaLayerName);
    }
    element(archive, "Channels", viewer.channels);
    element(archive, "RenderScaleActivated", viewer.renderScaleActivated);
    element(archive, "MipMapLevel", viewer.mipMapLevel);
    if (version >= 2) {
        element(archive, "ZoomOrPanSinceFit", viewer.zoomOrPanSinceLastFit);
        element(archive, "CompositingOP", viewer.wipeCompositingOp);
    }
    // Only versions 3 to 8 hold this flag. It is read to get past it, and from version 9 the two
    // bounds stand in its place.
    if (version >= 3 && version <= 8) transfer<bool>(archive, "FrameRangeLocked");
    if (version >= 9) {
        element(archive, "LeftBound", viewer.leftBound);
        element(archive, "RightBound", viewer.rightBound);
    }
    if (version >= 4) {
        element(archive, "LeftToolbarVisible", viewer.leftToolbarVisible);
        element(archive, "RightToolbarVisible", viewer.rightToolbarVisible);
        element(archive, "TopToolbarVisible", viewer.topToolbarVisible);
        element(archive, "PlayerVisible", viewer.playerVisible);
        element(archive, "TimelineVisible", viewer.timelineVisible);
        element(archive, "InfobarVisible", viewer.infobarVisible);
    }
    // The blocks stand in file order, not in version order: this one, new in version 12, comes
    // before the checkerboard of version 5. Moving it would break the reading of existing files.
    if (version >= 12) {
        element(archive, "isInputAPaused", viewer.isPauseEnabled[0]);
        element(archive, "isInputBPaused", viewer.isPauseEnabled[1]);
    }
    if (version >= 5) element(archive, "CheckerboardEnabled", viewer.checkerboardEnabled);
    if (version >= 6) element(archive, "Fps", viewer.fps);
    if (version >= 8) element(archive, "FpsLocked", viewer.fpsLocked);
    if (version >= 11) {
        element(archive, "aInput", viewer.aChoice);
        element(archive, "bInput", viewer.bChoice);
    }
    if (version >= 14) element(archive, "fullFrame", viewer.isFullFrameProcessEnabled);
}

template <typename Archive>
void serialize(Archive& archive, PythonPanelSerialization& panel, unsigned int /*version*/) {
    element(archive, "Label", panel.name);
    element(archive, "PythonFunction", panel.pythonFunction);
    sharedRecords(archive, "NumParams", "item", panel.knobs);
    element(archive, "UserData", panel.userData);
}

template <typename Archive>
void serialize(Archive& archive, NodeBackdropSerialization& backdrop, unsigned int version) {
    element(archive, "X_position", backdrop.posX);
    element(archive, "Y_position", backdrop.posY);
    element(archive, "Width", backdrop.width);
    element(archive, "Height", backdrop.height);
    element(archive, "Name", backdrop.name);
    element(archive, "MasterName", backdrop.masterBackdropName);
    sharedRecord(archive, "Label", backdrop.label);
    element(archive, "r", backdrop.r);
    element(archive, "g", backdrop.g);
    element(archive, "b", backdrop.b);
    if (version >= 2) element(archive, "Selected", backdrop.selected);
    // Marks the record as filled from a file.
    if constexpr (kIsReading<Archive>) backdrop.isNull = false;
}

template <typename Archive>
void serialize(Archive& archive, ProjectGuiSerialization& record, unsigned int version) {
    collection(archive, "NodesGui", record.serializedNodes);
    if (version > 5) {
        element(archive, "Gui_Layout", record.layoutSerialization);
    } else {
        collection(archive, "Gui_Layout", record.layoutSerialization.oldPanes);
        collection(archive, "Splitters_states", record.layoutSerialization.oldSplitters);
        // Up to version 4 the splitter states are read only to get past them, then dropped;
        // version 5 keeps them.
        if (version != 5) record.layoutSerialization.oldSplitters.clear();
    }
    collection(archive, "ViewersData", record.viewersData);
    if (version <= 2) transfer<bool>(archive, "PreviewsTurnedOffGlobaly");
    collection(archive, "Histograms", record.histograms);
    // From version 10 on the section has no backdrops, so those in the record are not written.
    if (version >= 2 && version <= 9) collection(archive, "Backdrops", record.backdrops);
    if (version >= 4) collection(archive, "OpenedPanels", record.openedPanelsOrdered);
    if (version >= 9) element(archive, "ScriptEditorInput", record.scriptEditorInput);
    if (version >= 11) sharedRecords(archive, "NumPyPanels", "item", record.pythonPanels);
    record.version = static_cast<int>(version);
}

// The serialize templates are defined in this source file, so a new record type needs a line here,
// below its definition, as well as one in the list at the top.
OMBRIX_INSTANTIATE_RECORD(PaneLayout);
OMBRIX_INSTANTIATE_RECORD(SplitterSerialization);
OMBRIX_INSTANTIATE_RECORD(ApplicationWindowSerialization);
OMBRIX_INSTANTIATE_RECORD(GuiLayoutSerialization);
OMBRIX_INSTANTIATE_RECORD(NodeGuiSerialization);
OMBRIX_INSTANTIATE_RECORD(ViewerData);
OMBRIX_INSTANTIATE_RECORD(PythonPanelSerialization);
OMBRIX_INSTANTIATE_RECORD(NodeBackdropSerialization);
OMBRIX_INSTANTIATE_RECORD(ProjectGuiSerialization);

void writeProjectGuiSection(XmlWriter& archive, ProjectGuiSerialization& record) {
    record.version = 11;
    element(archive, "ProjectGui", record);
}

// Reads one section of an archive that the caller has open. Errors pass through as they are,
// unlike in readLayoutFile.
void readProjectGuiSection(XmlReader& archive, ProjectGuiSerialization& record) {
    const ReadScope scope;
    element(archive, "ProjectGui", record);
}

std::string writeLayoutFile(const GuiLayoutSerialization& layout) {
    return writeXmlArchive([&](XmlWriter& archive) { element(archive, "Layout", const_cast<GuiLayoutSerialization&>(layout)); });
}

// Callers need to catch only std::runtime_error. The layout is filled in place, so after a throw
// it may hold part of the file.
void readLayoutFile(const std::string& text, GuiLayoutSerialization& layout) {
    const ReadScope scope;
    try {
        readXmlArchive(text, [&](XmlReader& archive) { element(archive, "Layout", layout); });
    } catch (const std::runtime_error&) {
        // Rethrown as it is, which keeps the derived type; other standard exceptions keep only
        // their message.
        throw;
    } catch (const std::exception& error) {
        throw std::runtime_error(error.what());
    }
}

void writeLayoutArchive(std::ostream& stream, const GuiLayoutSerialization& layout) {
    stream << writeLayoutFile(layout);
    if (!stream) throw std::runtime_error("The layout could not be written");
}

// Takes the stream up to its end, and `layout` must not be null.
void readLayoutArchive(std::istream& stream, GuiLayoutSerialization* layout) {
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators also keep white space, which formatted reading would skip.
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    readLayoutFile(text, *layout);
}

// Looks for the full name first, then for its last part: "Group1.Viewer1" falls back to a record
// named "Viewer1". The result points into `viewers` and is valid as long as that entry is.
const ViewerData* findViewerData(const std::map<std::string, ViewerData>& viewers, const std::string& fullName,
                                 const std::function<bool(const std::string&)>& isTopLevelNode) {
    if (const auto found = viewers.find(fullName); found != viewers.end()) return &found->second;
    const size_t dot = fullName.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const std::string scriptName = fullName.substr(dot + 1);
    // A top-level node of that name is the owner of the short record, so the viewer in the group
    // gets none. Without a callback the fallback is taken unchecked.
    if (isTopLevelNode && isTopLevelNode(scriptName)) return nullptr;
    const auto found = viewers.find(scriptName);
    return found == viewers.end() ? nullptr : &found->second;
}

}  // namespace Ombrix
