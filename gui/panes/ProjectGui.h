#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "gui/GuiFwd.h"

class QVBoxLayout;
class QWidget;

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

class KnobColor;
class NodeBackdropSerialization;
class NodeGuiSerialization;
class ProjectGuiSerialization;
class PythonPanelSerialization;
class ViewerData;

/// What the GUI section needs of node items and viewer panes, which their own rooms provide. Each may be empty; the
/// section then leaves that part out on saving and skips it on opening.
struct ProjectGuiItems {
    /// Fills the record of a node's visible item; false when the node has none.
    std::function<bool(const NodePtr& node, NodeGuiSerialization* record)> captureNode;
    /// Puts a node's item where the record says: position, preview, size and selection.
    std::function<void(const NodePtr& node, const NodeGuiSerialization& record)> restoreNode;
    /// Sets the colour, or the overlay colour, of a node's item.
    std::function<void(const NodePtr& node, float r, float g, float b)> setNodeColor;
    std::function<void(const NodePtr& node, double r, double g, double b)> setOverlayColor;
    /// Fills the settings of a viewer node's pane; false when it has none.
    std::function<bool(const NodePtr& viewer, ViewerData* data)> captureViewer;
    /// Applies them; `first` and `last` are the project's frame range.
    std::function<void(const NodePtr& viewer, const ViewerData& data, int first, int last)> restoreViewer;
    /// Fits a viewer's image once the project has loaded, as a new viewer's is: for a viewer that has no settings.
    std::function<void(const NodePtr& viewer)> fitViewer;
    /// Opens a node's settings panel.
    std::function<void(const NodePtr& node)> openSettingsPanel;
    /// Gives a backdrop node made from an old project's record its place, size, colour and text.
    std::function<void(const NodePtr& backdrop, const NodeBackdropSerialization& record)> restoreOldBackdrop;
    /// The records of the window's script panels (from any thread), and giving a panel its saved text and
    /// parameters: `made` is the panel that the record's function just registered, or null.
    std::function<std::list<std::shared_ptr<PythonPanelSerialization>>(Gui* gui)> capturePythonPanels;
    std::function<void(Gui* gui, const PythonPanelSerialization& record, QWidget* made)> restorePythonPanel;
    /// The object names of a window's histogram panes, and a new one by that name, registered as a tab and in no pane
    /// yet (null when the window already has a tab of that name).
    std::function<std::list<std::string>(Gui* gui)> histograms;
    std::function<PanelWidget*(Gui* gui, const std::string& name)> makeHistogram;
    /// The text of a window's script editor input, as the project keeps it, and giving it the text of a project.
    std::function<std::string(Gui* gui)> scriptEditorInput;
    std::function<void(Gui* gui, const std::string& text)> setScriptEditorInput;
};

/// The most histograms that opening a project makes; a file that lists more gets the first ones, and the user is told.
constexpr size_t kMaxRestoredHistograms = 100;
/// The same for the user's script panels.
constexpr size_t kMaxRestoredPythonPanels = 100;

/// The GUI side of the project: its settings panel, the colour pickers, and the GUI section of its file. The main
/// window owns one. Main thread.
class ProjectGui : public QObject {
    Q_OBJECT

public:
    explicit ProjectGui(Gui* gui);
    ~ProjectGui() override;

    /// Builds the project's settings panel in `container`.
    void create(const ProjectPtr& project, QVBoxLayout* container, QWidget* parent);
    bool isVisible() const;
    DockablePanel* getPanel() const { return _panel; }
    Gui* getGui() const { return _gui; }
    ProjectPtr getProject() const;

    /// The node items and viewer panes, as the rooms that build them offer them. The node items' hooks are
    /// installed by the first window's ProjectGui.
    static ProjectGuiItems& items();

    /// At most one colour parameter picks at a time.
    void registerNewColorPicker(const std::shared_ptr<KnobColor>& knob);
    void removeColorPicker(const std::shared_ptr<KnobColor>& knob);
    void clearColorPickers();
    /// Whether a parameter picks; one whose node a script destroyed picks nothing.
    bool hasPickers() const;
    void setPickersColor(double r, double g, double b, double a);

    /// Writes the element "ProjectGui".
    void save(boost::archive::xml_oarchive& archive) const;
    /// Reads the element "ProjectGui" completely, then applies it. With `isAutoSave`, or when the preferences ask
    /// for it, the saved workspace replaces the current one. A section that cannot be read applies nothing, and the
    /// script editor says why; the project's nodes are open all the same.
    void load(bool isAutoSave, boost::archive::xml_iarchive& archive);
    /// Applies a section that was read.
    void apply(const ProjectGuiSerialization& record, bool restoreWorkspace);

public Q_SLOTS:
    void createNewFormat();
    void setVisible(bool visible);
    void initializeKnobsGui();

private:
    Gui* _gui;
    std::weak_ptr<Project> _project;
    DockablePanel* _panel = nullptr;
    bool _created = false;
    std::vector<std::shared_ptr<KnobColor>> _colorPickers;
};

/// Installs the hooks that reach the node items of the graphs.
void installNodeItemHooks(ProjectGuiItems& items);
/// Fills the histogram hooks.
void installHistogramHooks(ProjectGuiItems& items);
/// Fills the hooks that capture and apply the settings of viewer panes.
void installViewerHooks(ProjectGuiItems& items);
/// Re-attaches the edges of every item of the project's graphs, once all stand where they were saved.
void refreshNodeItems(const NodeCollection& project);
/// Clears the selection of the window's project graph.
void clearGraphSelection(Gui* gui);

/// Whether a text names a Python function as a dotted path of plain identifiers, such as "mymodule.makePanel".
bool isDottedIdentifier(const std::string& text);

/// Whether a saved colour differs from the default of the node's kind by more than 0.05 in a component.
bool differsFromDefaultColor(const float saved[3], const float defaults[3]);

}  // namespace Ombrix
