#pragma once

#include <memory>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "gui/GuiFwd.h"

namespace Scripting {

/// A script's handle on a viewer node and the pane that shows it now: what the pane's controls do. While the node is
/// deleted (or has no pane) every operation does nothing and every query answers its default; undoing the deletion
/// makes the handle work again. Input indices are the viewer's inputs from 0 (-1 none); the proxy index is the
/// entry of the proxy box, 0 for half size (-1 full size); views are the project's. Main thread.
class PyViewer {
public:
    explicit PyViewer(const Ombrix::NodePtr& viewerNode);
    ~PyViewer();

    void seek(int frame);
    /// 0 by default.
    int getCurrentFrame();
    void startForward();
    void startBackward();
    /// Stops playback and renders of every viewer of the window.
    void pause();
    void redraw();
    /// With `useCache` a frame in the viewer's cache is shown as it is; without, it renders again.
    void renderCurrentFrame(bool useCache = true);
    void setFrameRange(int firstFrame, int lastFrame);
    /// Leaves both untouched by default.
    void getFrameRange(int* firstFrame, int* lastFrame);
    void setPlaybackMode(Ombrix::PlaybackModeEnum mode);
    Ombrix::PlaybackModeEnum getPlaybackMode();
    void setCompositingOperator(Ombrix::ViewerCompositingOperatorEnum op);
    Ombrix::ViewerCompositingOperatorEnum getCompositingOperator();
    /// Nothing unless an input is connected there.
    void setAInput(int index);
    /// -1 by default.
    int getAInput();
    void setBInput(int index);
    int getBInput();
    /// Matte has no entry in the channel box: nothing changes.
    void setChannels(Ombrix::DisplayChannelsEnum channels);
    Ombrix::DisplayChannelsEnum getChannels();
    void setProxyModeEnabled(bool enabled);
    bool isProxyModeEnabled();
    /// An index outside the proxy box (beyond -1..4) changes nothing.
    void setProxyIndex(int index);
    /// 0 by default, -1 at full size.
    int getProxyIndex();
    /// A negative view, or one past the view box, changes nothing.
    void setCurrentView(int index);
    int getCurrentView();

private:
    /// The pane while the node lives and is in its graph, else null.
    Ombrix::ViewerTab* livePane() const;

    std::weak_ptr<Ombrix::Node> _node;
};

}  // namespace Scripting
