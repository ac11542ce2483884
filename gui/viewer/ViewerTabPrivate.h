#pragma once

// The private state of the viewer pane, shared by its source files. Render threads read the settings that have a
// lock of their own; the locks are the standard ones, whose hand-overs the thread sanitizer follows.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/base/Enums.h"
#include "engine/image/ImagePlaneDesc.h"
#include "gui/GuiFwd.h"
#include "gui/viewer/OverlayDispatch.h"

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace Ombrix {

class Button;
class ClickableLabel;
class ComboBox;
class InfoViewerWidget;
class Label;
class NodeViewerContext;
class ScaleSliderQWidget;
class SpinBox;
class TimeLineGui;
class ViewerTab;

/// Freezes or thaws the window (turbo mode) and shows it on every pane's turbo button.
void setGuiFrozen(Gui* gui, bool frozen);

/// The label of a viewer node's pane: the node's label after those of the groups that hold it, each followed by "/".
QString viewerPaneLabel(const NodePtr& node);

/// The info bar's text for a format: "name WxH" for a known format, else "WxH", with ":par" when par is not 1.
QString resolutionText(const std::string& formatName, int width, int height, double par);

class ViewerTabPrivate {
public:
    ViewerTabPrivate(ViewerTab* pane, ViewerInstance* node);

    /// The window, while it exists: a pane that the window let go of (a file dialog's preview, a viewer whose node
    /// went) is deleted later, possibly after the window.
    QPointer<Gui> window;

    /// The application of the viewer node, else of the main window; null without either or without its project.
    AppInstancePtr app() const;
    /// Its project; null without one.
    ProjectPtr project() const;
    bool isProjectLoading() const;
    /// The pane's bounds, tool bars and display settings are saved with the project: an edit of one leaves changes
    /// to save, so that closing asks first. Nothing for a file dialog's preview.
    void noteSavedSettingEdited() const;
    /// Shows `frame` in the frame box, where the time line moved it, unless the user is typing a frame there: that
    /// stays until the box takes it, at Return or when it loses the focus.
    void showFrameInBox(SequenceTime frame);
    /// Holds the pane to the least width of those of its tool bars and player bar that show, which changes with
    /// their choices: the pane's size policy lets a splitter give it less, and the bars' parts would overlap.
    void keepRoomForBars();
    /// The planes that inputs A and B offer at the current frame, each once.
    std::set<ImagePlaneDesc> getComponentsAvailabel() const;

    struct InputName {
        QString label;  ///< the node's label as the A and B boxes hold it: its ampersands doubled
        std::weak_ptr<Node> node;
    };
    struct ActiveNodeContext {
        std::string pluginID;
        std::weak_ptr<NodeGui> node;
        std::shared_ptr<NodeViewerContext> context;
    };

    ViewerTab* pane;
    ViewerGL* viewer = nullptr;
    QWidget* viewerContainer = nullptr;
    QHBoxLayout* viewerLayout = nullptr;
    QWidget* viewerSubContainer = nullptr;
    QVBoxLayout* viewerSubContainerLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QWidget* topRow1 = nullptr;
    QWidget* topRow2 = nullptr;
    QHBoxLayout* topRow1Layout = nullptr;
    QHBoxLayout* topRow2Layout = nullptr;
    ComboBox* layerCombo = nullptr;
    ComboBox* alphaChannelCombo = nullptr;
    mutable std::mutex layerChoiceMutex;
    QString currentLayerText;
    QString currentAlphaText;
    ComboBox* channelsCombo = nullptr;
    bool channelsForcedToAlpha = false;
    ComboBox* zoomCombo = nullptr;
    Button* syncViewersButton = nullptr;
    Button* centerViewerButton = nullptr;
    Button* clipToProjectButton = nullptr;
    Button* fullFrameButton = nullptr;
    Button* userRoIButton = nullptr;
    Button* refreshButton = nullptr;
    Button* pauseButton = nullptr;
    QIcon refreshIdleIcon, refreshBusyIcon;
    Button* proxyButton = nullptr;
    bool proxyActive = false;
    ComboBox* proxyLevelCombo = nullptr;
    Label* inputALabel = nullptr;
    ComboBox* inputACombo = nullptr;
    Label* compositingLabel = nullptr;
    ComboBox* compositingCombo = nullptr;
    Label* inputBLabel = nullptr;
    ComboBox* inputBCombo = nullptr;
    Button* gainToggleButton = nullptr;
    SpinBox* gainBox = nullptr;
    ScaleSliderQWidget* gainSlider = nullptr;
    double lastFstop = 0.;
    Button* autoContrastButton = nullptr;
    SpinBox* gammaBox = nullptr;
    double lastGamma = 1.;
    Button* gammaToggleButton = nullptr;
    ScaleSliderQWidget* gammaSlider = nullptr;
    ComboBox* colorSpaceCombo = nullptr;
    Button* checkerboardButton = nullptr;
    Button* pickerButton = nullptr;
    ComboBox* viewsCombo = nullptr;
    mutable std::mutex currentViewMutex;
    int currentViewIndex = 0;
    std::array<InfoViewerWidget*, 2> infoWidget{{nullptr, nullptr}};

    QWidget* playerButtonsContainer = nullptr;
    QHBoxLayout* playerLayout = nullptr;
    SpinBox* currentFrameBox = nullptr;
    Button* firstFrameButton = nullptr;
    Button* previousKeyFrameButton = nullptr;
    Button* playBackwardButton = nullptr;
    Button* previousFrameButton = nullptr;
    Button* nextFrameButton = nullptr;
    Button* playForwardButton = nullptr;
    Button* nextKeyFrameButton = nullptr;
    Button* lastFrameButton = nullptr;
    Button* previousIncrementButton = nullptr;
    SpinBox* incrementSpinBox = nullptr;
    Button* nextIncrementButton = nullptr;
    Button* playbackModeButton = nullptr;
    Button* playbackInButton = nullptr;
    SpinBox* playbackInSpinBox = nullptr;
    Button* playbackOutButton = nullptr;
    SpinBox* playbackOutSpinBox = nullptr;
    mutable std::mutex playbackModeMutex;
    int playbackMode = 0;
    Button* tripleSyncButton = nullptr;
    QCheckBox* canEditFpsBox = nullptr;
    ClickableLabel* canEditFpsLabel = nullptr;
    mutable std::mutex fpsLockedMutex;
    bool fpsLocked = true;
    SpinBox* fpsBox = nullptr;
    double userFps = 24.;
    ComboBox* timeFormat = nullptr;
    Button* turboButton = nullptr;
    QTimer playbackButtonsTimer;
    TimeLineGui* timeLineGui = nullptr;

    std::map<std::weak_ptr<NodeGui>, std::shared_ptr<NodeViewerContext>, std::owner_less<std::weak_ptr<NodeGui>>>
        nodeViewerContexts;
    std::list<ActiveNodeContext> activeNodeContexts;
    std::map<int, InputName> inputNames;

    mutable std::mutex compositingMutex;
    ViewerCompositingOperatorEnum compositingOperator = eViewerCompositingOperatorNone;
    ViewerCompositingOperatorEnum previousCompositingOperator = eViewerCompositingOperatorWipeUnder;

    /// The viewer node, null once it is going. The main thread clears it while render threads read it (the shown
    /// area and the render scale): a thread that uses it twice copies it once.
    class NodePointer {
    public:
        explicit NodePointer(ViewerInstance* node) : _node(node) {}
        NodePointer& operator=(ViewerInstance* node) {
            _node.store(node);
            return *this;
        }
        operator ViewerInstance*() const { return _node.load(); }
        ViewerInstance* operator->() const { return _node.load(); }

    private:
        std::atomic<ViewerInstance*> _node;
    };
    NodePointer viewerNode;

    mutable std::mutex visibilityMutex;
    bool infobarVisible = true;
    bool playerVisible = true;
    bool timelineVisible = true;
    bool leftToolbarVisible = true;
    bool rightToolbarVisible = true;
    bool topToolbarVisible = true;
    bool isFileDialogViewer = false;
    mutable std::mutex checkerboardMutex;
    bool checkerboardEnabled = false;
    mutable std::mutex fpsMutex;
    double fps = 24.;
    // The overlays of the nodes shown in the pane (made on first use).
    std::unique_ptr<OverlayDispatchHost> overlayHost;
    std::unique_ptr<OverlayDispatch> overlayDispatch;
    OverlayDispatch& overlays();
    ~ViewerTabPrivate();

    /// The shown context of a plug-in family (Roto and RotoPaint are one); end() when none.
    std::list<ActiveNodeContext>::iterator findActiveNodeContextForPlugin(const std::string& pluginID);
    /// Whether the pane shows the viewer interface of another node of `node`'s plug-in family.
    bool hasInactiveNodeViewerContext(const NodePtr& node);
};

}  // namespace Ombrix
