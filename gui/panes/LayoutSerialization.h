#pragma once

// The records of a workspace layout: the windows, the splitters that tile them and the panes, as the project file
// and the layout file store them. Plain values; their file form is in GuiRecords.cpp.

#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// One pane: its tabs' script names, its current tab, its name and whether it is the anchor.
class PaneLayout {
public:
    PaneLayout() = default;
    ~PaneLayout();
    PaneLayout(const PaneLayout&) = default;
    PaneLayout& operator=(const PaneLayout&) = default;

    void initialize(TabWidget* pane);

    std::list<std::string> tabs;
    int currentIndex = -1;
    bool isAnchor = false;
    std::string name;
};

class SplitterSerialization;

/// A child of a splitter: a splitter or a pane.
struct SplitterChild {
    std::unique_ptr<SplitterSerialization> splitter;
    std::unique_ptr<PaneLayout> pane;
};

/// One splitter: its sizes text, its orientation (1 horizontal, 2 vertical) and its two children.
class SplitterSerialization {
public:
    SplitterSerialization() = default;
    ~SplitterSerialization();
    SplitterSerialization(const SplitterSerialization&) = delete;
    SplitterSerialization& operator=(const SplitterSerialization&) = delete;

    /// Captures the splitter and, recursively, its children. A child that is neither a splitter nor a pane is left
    /// out, so a record may hold fewer than two children; the writer refuses such a record.
    void initialize(Splitter* splitter);

    std::string sizes;
    int orientation = 1;
    std::vector<SplitterChild> children;
};

/// One window: the main window or a floating one, what fills it, and its place and size.
class ApplicationWindowSerialization {
public:
    ApplicationWindowSerialization() = default;
    ~ApplicationWindowSerialization();
    ApplicationWindowSerialization(const ApplicationWindowSerialization&) = delete;
    ApplicationWindowSerialization& operator=(const ApplicationWindowSerialization&) = delete;

    /// `window` is the main window when `mainWindow`, else a floating window.
    void initialize(bool mainWindow, SerializableWindow* window);

    enum ChildType { eChildSplitter = 0, eChildPane = 1, eChildPanel = 2 };
    /// What the file says fills the window; the writer takes it from the children that are set.
    ChildType childType = eChildPanel;
    /// A splitter when set, else a pane when set, else a settings panel's name.
    ChildType currentChildType() const { return splitter ? eChildSplitter : pane ? eChildPane : eChildPanel; }

    std::unique_ptr<SplitterSerialization> splitter;
    std::unique_ptr<PaneLayout> pane;
    /// The full name of the node whose settings panel a floating window shows (its script name for a node of the
    /// project's graph), or the project settings panel's name.
    std::string panelName;
    bool isMainWindow = false;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

/// The whole workspace: the main window first, then the floating windows. A layout of an old form holds no window
/// but the old maps.
class GuiLayoutSerialization {
public:
    GuiLayoutSerialization() = default;
    ~GuiLayoutSerialization();
    GuiLayoutSerialization(const GuiLayoutSerialization&) = delete;
    GuiLayoutSerialization& operator=(const GuiLayoutSerialization&) = delete;

    void initialize(Gui* gui);

    /// Read from a file of the first forms, which hold no windows.
    bool isOldForm = false;
    std::map<std::string, PaneLayout> oldPanes;
    std::map<std::string, std::string> oldSplitters;
    std::list<std::unique_ptr<ApplicationWindowSerialization>> windows;
};

/// The name that a floating window stores for the project's settings panel.
constexpr char kProjectSettingsPanelName[] = "Ombrix_Project_Settings_Panel";

/// The text of a layout file, whose only item is "Layout". Throws std::runtime_error on a splitter that does not hold
/// two children.
std::string writeLayoutFile(const GuiLayoutSerialization& layout);
/// Reads a layout file. Throws std::runtime_error on a damaged text.
void readLayoutFile(const std::string& text, GuiLayoutSerialization& layout);
/// The same, on streams.
void writeLayoutArchive(std::ostream& stream, const GuiLayoutSerialization& layout);
void readLayoutArchive(std::istream& stream, GuiLayoutSerialization* layout);

}  // namespace Ombrix
