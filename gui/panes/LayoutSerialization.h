#pragma once

// The records of a workspace layout: the windows, the splitters that tile them and the panes, as the project file
// and the layout file store them. Plain values; their file form is in GuiRecords.cpp.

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

    /// 0 a splitter, 1 a pane, 2 a settings panel's name.
    int childType() const { return child_asSplitter ? 0 : child_asPane ? 1 : 2; }

    std::unique_ptr<SplitterSerialization> child_asSplitter;
    std::unique_ptr<PaneLayout> child_asPane;
    /// The script name of the settings panel that a floating window shows.
    std::string child_asDockablePanel;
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

}  // namespace Ombrix
