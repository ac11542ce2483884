#pragma once

// The state of a GUI application instance, shared by its sources.

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/KeyframeIndicators.h"
#include "gui/app/PaintStrokeHandOver.h"

class QDrag;

namespace Ombrix {

class LoadProjectSplashScreen;

class GuiAppInstancePrivate {
public:
    QPointer<Gui> gui;
    bool closing = false;
    mutable std::mutex dialogMutex;
    mutable int showingDialogs = 0;
    FileDialogPreviewProviderPtr previewProvider = std::make_shared<FileDialogPreviewProvider>();
    mutable std::mutex timelineViewerMutex;
    NodePtr lastTimelineViewer;
    QPointer<LoadProjectSplashScreen> loadProjectSplash;
    int overlayRedrawRequests = 0;
    PaintStrokeHandOver paintStroke;
    QMetaObject::Connection paintedNodeDeactivated;
    KeyframeIndicators keyframes;
    KeyframeIndicators userKeyframes;
    std::weak_ptr<KnobI> knobDnDKnob;
    int knobDnDDimension = 0;
    QPointer<QDrag> knobDnDDrag;
    /// The Python text that declared this instance's variables, shown in the script editor.
    std::string declaredVariablesScript;
    /// The dates of the files of readers whose panel was never opened, which have no file widget to keep them.
    std::map<std::weak_ptr<KnobFile>, std::map<std::string, QDateTime>, std::owner_less<std::weak_ptr<KnobFile>>>
        readerFileDates;
};

}  // namespace Ombrix
