#pragma once

#include <QPointer>
#include <QString>
#include <list>
#include <memory>
#include <string>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/geometry/ViewIdx.h"
#include "gui/GuiFwd.h"

class QDrag;

namespace Ombrix {

class GuiAppInstancePrivate;

/// The nodes that the file dialog made to preview a file, outside the project. All null in a new one.
struct FileDialogPreviewProvider {
    /// Its pane is one of the window's viewer panes, which closing the project deletes: it is then null.
    QPointer<ViewerTab> viewerUI;
    NodePtr viewerNode;
    NodeGuiPtr viewerNodeGui;
    NodePtr readerNode;
};
using FileDialogPreviewProviderPtr = std::shared_ptr<FileDialogPreviewProvider>;

/// One project window: the GUI's answers to the engine's requests for dialogs, node items, viewers, progress, paint
/// strokes and time-line marks, most of them forwarded to the main window. It is always owned by a shared pointer.
/// Main thread, unless an operation says otherwise.
class GuiAppInstance : public AppInstance {
    Q_OBJECT

public:
    explicit GuiAppInstance(int appID);
    ~GuiAppInstance() override;

    /// The main window; null before load() has built it and after the instance has quit.
    Gui* getGui() const;
    /// True once the window has begun to close.
    bool isClosing() const;

    bool isBackground() const override { return false; }
    void aboutToQuit() override;
    /// Lets the event loop handle what is pending from inside a command, as a long operation does to show its
    /// progress. A window that a quit closes meanwhile stays, hidden, and its project as it was, until every such
    /// call has returned to the command that made it, which may still use both. Main thread.
    static void letEventsThroughFromCommand();
    void processEventsFromCommand() override { letEventsThroughFromCommand(); }

    // Start-up.
    /// Offers to restore the auto-saves of projects that were never saved, each in its own window. True once one is
    /// restored in this window, or once a script put another project in its place meanwhile; one that fails is
    /// reported and left in the folder, and the others are restored all the same. No deletes exactly the files offered.
    bool findAndTryLoadUntitledAutoSave();

    // Dialogs: any thread. Without a window nothing shows and a question answers Ignore.
    void errorDialog(const std::string& title, const std::string& message, bool useHtml) const override;
    void errorDialog(const std::string& title, const std::string& message, bool* stopAsking,
                     bool useHtml) const override;
    void warningDialog(const std::string& title, const std::string& message, bool useHtml) const override;
    void warningDialog(const std::string& title, const std::string& message, bool* stopAsking,
                       bool useHtml) const override;
    void informationDialog(const std::string& title, const std::string& message, bool useHtml) const override;
    void informationDialog(const std::string& title, const std::string& message, bool* stopAsking,
                           bool useHtml) const override;
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                      StandardButtons buttons, StandardButtonEnum defaultButton) const override;
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                      StandardButtons buttons, StandardButtonEnum defaultButton,
                                      bool* stopAsking) const override;
    /// True while a message box or file dialog of the window is open or waited for. Any thread.
    bool isShowingDialog() const override;
    /// Counts one message box of the window as shown, from before it opens until `dialogClosed`, whoever asked for
    /// it: the window itself or the engine through this instance. Any thread.
    void dialogOpened() const;
    void dialogClosed() const;
    /// The main window's sequence file dialogs, shown on the main thread: the chosen pattern, empty when cancelled
    /// or without a window.
    std::string openImageFileDialog() override;
    std::string saveImageFileDialog() override;

    // The window.
    void createNodeGui(const NodePtr& node, const NodePtr& multiInstanceParent, const CreateNodeArgs& args) override;
    /// Places a new group beside the first selected node of its graph, then lets the engine finish it.
    void onGroupCreationFinished(const NodePtr& node, const NodeSerializationPtr& serialization,
                                 bool autoConnect) override;
    /// The GUI section of the project file, through the main window.
    void loadProjectGui(bool isAutosave, boost::archive::xml_iarchive& archive) override;
    void onProjectLoadedWithoutGui() override;
    void saveProjectGui(boost::archive::xml_oarchive& archive) override;
    void* getOfxHostOSHandle() const override;
    void createLoadProjectSplashScreen(const QString& projectFile) override;
    void updateProjectLoadStatus(const QString& status) override;
    void closeLoadPRojectSplashScreen() override;
    void refreshAllPreviews() override;
    void setUndoRedoStackLimit(int limit);
    void reloadScriptEditorFonts() override;
    /// Into the window's script editor; any thread. Without a window, as a background run does.
    void appendToScriptEditor(const std::string& text) override;
    /// A notice of a variable the program declared, into the script editor. Main thread.
    void printAutoDeclaredVariable(const std::string& statement) override;
    /// Binds the instance's variable to its window's application object of the OmbrixGui module.
    void declareCurrentAppVariable_Python() override;

    // Forwarded to the main window; without one they do nothing (a progress update answers "go on").
    bool shouldRefreshPreview() const override;
    void connectViewersToViewerCache() override;
    void disconnectViewersFromViewerCache() override;
    void setupViewersForViews(const std::vector<std::string>& viewNames) override;
    void setViewersCurrentView(ViewIdx view);
    void notifyRenderStarted(const QString& sequenceName, int firstFrame, int lastFrame, int frameStep,
                             bool canPause, OutputEffectInstance* writer, const ProcessHandlerPtr& process) override;
    void notifyRenderRestarted(OutputEffectInstance* writer, const ProcessHandlerPtr& process) override;
    void notifyRenderDropped(OutputEffectInstance* writer) override;
    /// Any thread.
    bool isGuiFrozen() const override;
    /// Any thread.
    void progressStart(const NodePtr& node, const std::string& message, const std::string& messageId,
                       bool canCancel) override;
    void progressEnd(const NodePtr& node) override;
    bool progressUpdate(const NodePtr& node, double t) override;
    void onMaxPanelsOpenedChanged(int maxPanels) override;
    void onRenderQueuingChanged(bool queueRenders) override;
    void clearViewersLastRenderedTexture() override;
    void toggleAutoHideGraphInputs() override;
    void renderAllViewers(bool canAbort) override;
    void abortAllViewers() override;
    /// Any thread.
    bool isDraftRenderEnabled() const override;
    void setDraftRenderEnabled(bool enabled) override;
    bool isRenderStatsActionChecked() const override;
    /// An empty name saves under the project's own name, or asks for one when it was never saved.
    bool save(const std::string& filename) override;
    bool saveAs(const std::string& filename) override;
    AppInstancePtr loadProject(const std::string& filename) override;
    AppInstancePtr newProject() override;

    // Viewers. The time-line record may be used from any thread.
    void setLastViewerUsingTimeline(const NodePtr& node) override;
    ViewerInstance* getLastViewerUsingTimeline() const override;
    /// Forgets the viewer that last drove the time line, as its pane goes.
    void discardLastViewerUsingTimeline();
    void queueRedrawForAllViewers() override;
    int getOverlayRedrawRequestsCount() const;
    void clearOverlayRedrawRequests();

    // The project.
    bool resetProject() override;
    bool closeProject() override;

    // The file dialog's preview nodes.
    const FileDialogPreviewProviderPtr& getPreviewProvider() const;
    void resetPreviewProvider();
    /// Destroys the preview nodes; the instance then holds no provider until resetPreviewProvider().
    void deletePreviewProvider();

    /// The parameter being dragged to link it; the knob comes back null once it no longer exists.
    void setKnobDnDData(QDrag* drag, const KnobIPtr& knob, int dimension);
    void getKnobDnDData(QDrag** drag, KnobIPtr* knob, int* dimension) const;

    // The stroke being painted: see PaintStrokeHandOver. Any thread.
    void setUserIsPainting(const NodePtr& rotoPaint, const RotoStrokeItemPtr& stroke, bool isPainting) override;
    void getActiveRotoDrawingStroke(NodePtr* node, RotoStrokeItemPtr* stroke, bool* isPainting) const override;
    void updateLastPaintStrokeData(int newAge, const StrokePoints& points, const RectD& lastPointsBbox,
                                   int strokeIndex) override;
    void getLastPaintStrokePoints(std::list<StrokePoints>* strokes, int* strokeIndex) const override;
    int getStrokeLastIndex() const override;
    void getStrokeAndMultiStrokeIndex(RotoStrokeItemPtr* stroke, int* strokeIndex) const override;
    void getRenderStrokeData(RectD* lastMovementBbox, StrokePoints* lastMovementPoints, double* distNextIn,
                             ImagePtr* strokeImage) const override;
    void updateStrokeImage(const ImagePtr& image, double distNextOut, bool setDistNextOut) override;
    RectD getLastPaintStrokeBbox() const override;
    RectD getPaintStrokeWholeBbox() const override;

    // Keyframe marks of the time line, a multiset of frames; keyframeIndicatorsChanged() follows a change.
    void removeAllKeyframesIndicators() override;
    void addKeyframeIndicator(int time) override;
    void addMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool emitSignal) override;
    void removeKeyFrameIndicator(int time) override;
    void removeMultipleKeyframeIndicator(const std::list<int>& times, bool emitSignal) override;
    /// One signal after the whole list.
    void addNodesKeyframesToTimeline(const std::list<Node*>& nodes) override;
    void addNodeKeyframesToTimeline(Node* node) override;
    void removeNodesKeyframesFromTimeline(const std::list<Node*>& nodes) override;
    void removeNodeKeyframesFromTimeline(Node* node) override;
    void getKeyframes(std::list<int>* times) const override;
    void removeAllUserKeyframesIndicators() override;
    void addUserKeyframeIndicator(int time) override;
    void addUserMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool emitSignal) override;
    void removeUserKeyFrameIndicator(int time) override;
    void removeUserMultipleKeyframeIndicator(const std::list<int>& times, bool emitSignal) override;
    void getUserKeyframes(std::list<int>* times) const override;

public Q_SLOTS:
    void reloadStylesheet();
    void redrawAllViewers() override;
    void projectFormatChanged(const Ombrix::Format& format);
    /// Whether the file of an active reader changed on disk since it was read; such readers forget their images.
    /// With `errorAndAbortRender` they also show why and stop rendering. Every reader is checked.
    bool checkAllReadersModificationDate(bool errorAndAbortRender);
    /// A project file (".oxp") opens as a project, any other file as an image read into a viewer.
    void handleFileOpenEvent(const std::string& filename);
    /// Jump to the nearest keyframe mark before (after) the current frame; the user's marks take no part.
    void goToPreviousKeyframe() override;
    void goToNextKeyframe() override;
    /// A jump to a key moves the time line without the checks of a seek (as a playback step, or as the tracker's and
    /// the roto tools' jumps do); once it lands, this does what a seek does besides: it checks the readers' files on
    /// disk and refreshes the parameters that evaluate at each frame.
    void catchUpAfterKeyframeJump() override;

Q_SIGNALS:
    void keyframeIndicatorsChanged();

protected:
    void loadInternal(const CLArgs& args, bool makeEmptyInstance) override;

private:
    /// Notes the date of the file that `node`, when it is a reader, shows at `frame`, unless one is noted already.
    void noteReaderFileDate(const NodePtr& node, double frame);
    void noteAllReaderFileDates(double frame);

    void askStartupQuestions();
    /// When the stored shortcuts were made for an older default table.
    void askAboutOutdatedShortcuts();
    /// The project or script of the command line, else a viewer and the image named there.
    void openCommandLineFiles(const CLArgs& args);

    std::unique_ptr<GuiAppInstancePrivate> _imp;
};

}  // namespace Ombrix
