#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "engine/tracker/model/TrackerContext.h"
#include "gui/roto/MultiInstancePanel.h"

namespace Ombrix {

class TrackerPanelPrivateV1;

/// The panel of the old point tracker, whose tracks are the instances of a multi-instance node: the multi-instance
/// panel with a corner-pin export of 1 to 4 selected tracks, an average of the selected tracks, a reference frame
/// for the export, and a menu that copies a track's animation. Tracking itself has moved to the tracker node: the
/// track buttons only say so. A node of another plug-in gets the plain multi-instance panel. Main thread.
class TrackerPanelV1 : public MultiInstancePanel, public TrackerParamsProvider {
    Q_OBJECT

public:
    explicit TrackerPanelV1(const NodeGuiPtr& node);
    ~TrackerPanelV1() override;

    void setIconForButton(KnobButton* button) override;
    void appendExtraGui(QVBoxLayout* layout) override;
    void appendButtons(QHBoxLayout* layout) override;
    void initializeExtraKnobs() override;
    void showMenuForInstance(Node* instance) override;
    void onButtonTriggered(KnobButton* button) override;

    bool trackBackward(ViewerInstance* viewer);
    bool trackForward(ViewerInstance* viewer);
    bool trackPrevious(ViewerInstance* viewer);
    bool trackNext(ViewerInstance* viewer);
    void stopTracking();
    bool isTracking() const;

    void clearAllAnimationForSelection();
    void clearBackwardAnimationForSelection();
    void clearForwardAnimationForSelection();

    /// A new corner pin beside the tracker, from 1 to 4 selected tracks: linked to them (the pin follows the tracks)
    /// or with their animation copied, at the current frame or at the reference frame, inverted to stabilise. Null
    /// when it was not made.
    NodePtr createCornerPinFromSelection(const std::list<Node*>& selection, bool linked, bool useTransformRefFrame,
                                         bool invert);
    /// The export choice, for tests and the window; null for a node that is not a point tracker.
    ComboBox* getExportChoice() const;

Q_SIGNALS:
    void trackingEnded();

public Q_SLOTS:
    void onAverageTracksButtonClicked();
    void onExportButtonClicked();
    void onTrackingStarted(int step);
    void onTrackingFinished();

private:
    /// Calls `edit` with every dimension of every parameter of the selected tracks.
    void forEachSelectedDimension(const std::function<void(KnobI&, int)>& edit);

    friend class TrackerPanelPrivateV1;
    std::unique_ptr<TrackerPanelPrivateV1> _imp;
};

/// What an expression of a corner pin in `pinGroupPath` (a group's fully qualified name, empty at the top level)
/// names a track by: its fully qualified name from within that group.
std::string trackPathFromGroup(const std::string& trackFullName, const std::string& pinGroupPath);

}  // namespace Ombrix
