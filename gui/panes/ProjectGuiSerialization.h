#pragma once

// The records of the GUI section of a project file: node items, viewer settings, the layout, open panels, the script
// editor's text and script panels. Plain values filled from the live GUI or from a file; their file form is in
// GuiRecords.cpp, and ProjectGui applies them.

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/base/geometry/RectD.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/GuiFwd.h"
#include "gui/panes/LayoutSerialization.h"

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

/// A node's item in a graph, and those of a group's nodes as children.
class NodeGuiSerialization {
public:
    std::string fullyQualifiedName;
    double posX = 0;
    double posY = 0;
    double width = 0;
    double height = 0;
    bool previewEnabled = false;
    float r = 0;
    float g = 0;
    float b = 0;
    /// Whether the file held a colour.
    bool colorWasFound = false;
    bool selected = false;
    bool hasOverlayColor = false;
    double overlayR = 1;
    double overlayG = 1;
    double overlayB = 1;
    std::list<std::shared_ptr<NodeGuiSerialization>> children;
};

/// The settings of a viewer pane.
class ViewerData {
public:
    double zoomLeft = 0;
    double zoomBottom = 0;
    double zoomFactor = 1;
    bool userRoIEnabled = false;
    RectD userRoI;
    bool isClippedToProject = true;
    bool autoContrastEnabled = false;
    double gain = 1;
    double gamma = 1;
    std::string colorSpace;
    std::string layerName;
    std::string alphaLayerName;
    std::string channels;
    bool renderScaleActivated = false;
    int mipMapLevel = 0;
    bool zoomOrPanSinceLastFit = false;
    int wipeCompositingOp = 0;
    int leftBound = 1;
    int rightBound = 1;
    bool leftToolbarVisible = true;
    bool rightToolbarVisible = true;
    bool topToolbarVisible = true;
    bool playerVisible = true;
    bool timelineVisible = true;
    bool infobarVisible = true;
    bool isPauseEnabled[2] = {false, false};
    bool checkerboardEnabled = false;
    double fps = 24;
    bool fpsLocked = true;
    int aChoice = -1;
    int bChoice = -1;
    bool isFullFrameProcessEnabled = false;
    /// The version with which the record was last written or read.
    unsigned int version = 14;
};

/// A script panel: the function that makes it, its parameters and its own text.
class PythonPanelSerialization {
public:
    std::string name;
    std::string pythonFunction;
    std::list<std::shared_ptr<KnobSerialization>> knobs;
    std::string userData;
};

/// A backdrop of an old project, which stored them apart from the nodes.
class NodeBackdropSerialization {
public:
    double posX = 0;
    double posY = 0;
    int width = 0;
    int height = 0;
    std::string name;
    std::string masterBackdropName;
    std::shared_ptr<KnobSerialization> label;
    float r = 0;
    float g = 0;
    float b = 0;
    bool selected = false;
    bool isNull = true;
};

/// The GUI section of a project file.
class ProjectGuiSerialization {
public:
    /// Fills the record from the live window.
    void initialize(const ProjectGui* projectGui);

    std::list<NodeGuiSerialization> serializedNodes;
    GuiLayoutSerialization layoutSerialization;
    /// By the viewer node's fully qualified name.
    std::map<std::string, ViewerData> viewersData;
    std::list<std::string> histograms;
    std::list<NodeBackdropSerialization> backdrops;
    std::list<std::string> openedPanelsOrdered;
    std::string scriptEditorInput;
    std::list<std::shared_ptr<PythonPanelSerialization>> pythonPanels;
    /// After reading, the version that the file stored.
    int version = 11;
};

/// Writes the element "ProjectGui" of a project file.
void writeProjectGuiSection(boost::archive::xml_oarchive& archive, ProjectGuiSerialization& record);
/// Reads the element "ProjectGui" completely.
void readProjectGuiSection(boost::archive::xml_iarchive& archive, ProjectGuiSerialization& record);

/// The viewer settings of a viewer node by its fully qualified name; an entry of an older file that keyed it by
/// the script name alone serves when no entry has the full name, unless that script name is also the full name of a
/// top-level node (`isTopLevelNode`): the entry is then that node's own.
const ViewerData* findViewerData(const std::map<std::string, ViewerData>& viewers, const std::string& fullName,
                                 const std::function<bool(const std::string&)>& isTopLevelNode = {});

}  // namespace Ombrix
