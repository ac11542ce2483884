/*
 * Turns a key press into a pane action by walking a static table of rows, each pairing a registry
 * group and action name with a lambda; the first row that matches wins. The rows hold no pane:
 * keyPressEvent passes the ViewerTab and its private state at each run, so one table serves every
 * pane. Where a row applies a change directly, it sets the matching box without its signal so that
 * the change isn't applied twice; elsewhere the box's signal does the work. Changes to settings
 * the project keeps are reported through noteSavedSettingEdited, and the current view is shared
 * under currentViewMutex.
 */
#include <QKeyEvent>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerStepping.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/window/Gui.h"

// The keys of the viewer pane: first the overlays, then the pane's shortcut table in its order, then the panel's
// generic handling; and the channel, layer and view choices the keys step through.

namespace Ombrix {

namespace {

/// One row of the pane's shortcut table.
struct ViewerShortcut {
    // Both names are kept as bare pointers, so a row may only be given strings that live as long
    // as the table: literals or static storage.
    const char* group;
    const char* action;
    std::function<void(ViewerTab&, ViewerTabPrivate&)> run;
};

/// Toggles entry `entry` of the channels box against RGB, on both inputs or on input A.
void toggleChannels(ViewerTab& pane, ViewerTabPrivate& imp, int entry, bool bothInputs) {
    // Cleared before the box is tested, so the key drops the flag even in a pane that has no
    // channels box.
    imp.channelsForcedToAlpha = false;
    if (!imp.channelsCombo) return;
    // Entry 1 is RGB. With the box on 5, the key for entry 2 gives 2; pressed again, with the box
    // on 2, it gives 1.
    const int index = imp.channelsCombo->activeIndex() == entry ? 1 : entry;
    // No signal here: the call below applies the choice with the caller's bothInputs, while
    // onViewerChannelsChanged would pass false.
    imp.channelsCombo->setCurrentIndex_no_emit(index);
    pane.setDisplayChannels(index, bothInputs);
    imp.noteSavedSettingEdited();
}

// Flips the button's down state and hands the new state to `apply`. Without a button there is no
// state to flip, so `apply` is not called either.
void toggleButton(Button* button, const std::function<void(bool)>& apply, bool alsoChecked = false) {
    if (!button) return;
    const bool state = !button->isDown();
    button->setDown(state);
    if (alsoChecked) button->setChecked(state);
    apply(state);
}

/// A row whose effect changes a setting that the project keeps: it leaves changes to save.
std::function<void(ViewerTab&, ViewerTabPrivate&)> saved(std::function<void(ViewerTab&, ViewerTabPrivate&)> run) {
    // The edit is noted after the wrapped action has run. The channel rows go without this wrapper
    // because toggleChannels notes the edit itself.
    return [run = std::move(run)](ViewerTab& pane, ViewerTabPrivate& imp) {
        run(pane, imp);
        imp.noteSavedSettingEdited();
    };
}

// Built once, on the first call, and shared from then on. Row order is priority: when two rows
// match the same key, keyPressEvent runs the earlier one only.
const std::vector<ViewerShortcut>& shortcutTable() {
    using P = ViewerTab&;
    using I = ViewerTabPrivate&;
    static const std::vector<ViewerShortcut> table = [] {
        // The channel rows pass box entries 0 and 2 to 6. Entry 1 has no row of its own, as it is
        // what a second press of any of them returns to.
        std::vector<ViewerShortcut> rows = {
            {"Viewer", "luminance", [](P p, I i) { toggleChannels(p, i, 0, true); }},
            {"Viewer", "channelR", [](P p, I i) { toggleChannels(p, i, 2, true); }},
            {"Viewer", "channelG", [](P p, I i) { toggleChannels(p, i, 3, true); }},
            {"Viewer", "channelB", [](P p, I i) { toggleChannels(p, i, 4, true); }},
            {"Viewer", "channelA", [](P p, I i) { toggleChannels(p, i, 5, true); }},
            {"Viewer", "luminanceA", [](P p, I i) { toggleChannels(p, i, 0, false); }},
            {"Viewer", "channelRA", [](P p, I i) { toggleChannels(p, i, 2, false); }},
            {"Viewer", "channelGA", [](P p, I i) { toggleChannels(p, i, 3, false); }},
            {"Viewer", "channelBA", [](P p, I i) { toggleChannels(p, i, 4, false); }},
            {"Viewer", "channelAA", [](P p, I i) { toggleChannels(p, i, 5, false); }},
            {"Viewer", "matteOverlay", [](P p, I i) { toggleChannels(p, i, 6, false); }},
            {"Viewer", "pauseUpdates", saved([](P p, I) { p.toggleViewerPauseMode(true); })},
            {"Viewer", "pauseUpdatesA", saved([](P p, I) { p.toggleViewerPauseMode(false); })},
            {"Player", "prev", [](P p, I) { p.previousFrame(); }},
            {"Player", "backward",
             [](P p, I i) { p.startBackward(!(i.playBackwardButton && i.playBackwardButton->isDown())); }},
            {"Player", "stop", [](P p, I) { p.abortRendering(); }},
            {"Player", "forward",
             [](P p, I i) { p.startPause(!(i.playForwardButton && i.playForwardButton->isDown())); }},
            {"Player", "next", [](P p, I) { p.nextFrame(); }},
            {"Player", "prevIncr", [](P p, I) { p.previousIncrement(); }},
            {"Player", "nextIncr", [](P p, I) { p.nextIncrement(); }},
            {"Player", "first", [](P p, I) { p.firstFrame(); }},
            {"Player", "last", [](P p, I) { p.lastFrame(); }},
            {"Player", "pbIn", [](P p, I) { p.onPlaybackInButtonClicked(); }},
            {"Player", "pbOut", [](P p, I) { p.onPlaybackOutButtonClicked(); }},
            // The keyframes are the project's: a file dialog's preview, on a time line of its own, moves no frame.
            {"Player", "prevKF",
             [](P p, I) {
                 if (Gui* gui = p.isFileDialogViewer() ? nullptr : p.getGui())
                     if (auto app = gui->getApp()) app->goToPreviousKeyframe();
             }},
            {"Player", "nextKF",
             [](P p, I) {
                 if (Gui* gui = p.isFileDialogViewer() ? nullptr : p.getGui())
                     if (auto app = gui->getApp()) app->goToNextKeyframe();
             }},
            {"Viewer", "fitViewer", [](P p, I) { p.centerViewer(); }},
            {"Viewer", "clipEnabled", saved([](P p, I i) {
                 // The handler is given the wanted state, the opposite of the present one; unlike
                 // toggleButton, the row doesn't move the button itself.
                 if (i.clipToProjectButton) p.onClipToProjectButtonToggle(!i.clipToProjectButton->isDown());
             })},
            {"Viewer", "fullFrameProc", saved([](P p, I i) {
                 if (i.fullFrameButton) p.onFullFrameButtonToggle(!i.fullFrameButton->isDown());
             })},
            {"Viewer", "refresh", [](P p, I) { p.refresh(false); }},
            {"Viewer", "refreshWithStats", [](P p, I) { p.refresh(true); }},
            {"Viewer", "userRoiEnabled", saved([](P, I i) {
                 // The lambda may capture `i` by reference because toggleButton calls it before
                 // returning and doesn't keep it.
                 toggleButton(
                     i.userRoIButton,
                     [&](bool s) {
                         if (i.viewer) i.viewer->setUserRoIEnabled(s);
                     },
                     true);
             })},
            {"Viewer", "newRoi", saved([](P p, I) { p.onCreateNewRoIPressed(); })},
            {"Viewer", "proxyEnabled", saved([](P p, I i) { p.onRenderScaleButtonClicked(!i.proxyActive); })},
        };
        const char* proxies[] = {"proxy2", "proxy4", "proxy8", "proxy16", "proxy32"};
        // The level is the entry's index in the box, so proxy2 picks entry 0 and proxy8 entry 2.
        // It is captured by value, since the row outlives the loop variable. The emitting setter
        // is used, as the row does nothing else to apply the level.
        for (int level = 0; level < 5; ++level) {
            rows.push_back({"Viewer", proxies[level], [level](P, I i) {
                                if (i.proxyLevelCombo) i.proxyLevelCombo->setCurrentIndex(level);
                            }});
        }
        rows.push_back({"Viewer", "zoom100", [](P, I i) {
                            // The viewer is zoomed directly, so the box merely follows, without
                            // its signal.
                            if (i.viewer) i.viewer->zoomSlot(100);
                            if (i.zoomCombo) i.zoomCombo->setCurrentIndex_no_emit(7);
                        }});
        rows.push_back({"Viewer", "zoomIn", [](P p, I) { p.zoomIn(); }});
        rows.push_back({"Viewer", "zoomOut", [](P p, I) { p.zoomOut(); }});
        rows.push_back({"Viewer", "nextLayer", [](P p, I) { p.nextLayer(); }});
        rows.push_back({"Viewer", "prevLayer", [](P p, I) { p.previousLayer(); }});
        // Static because the rows keep the c_str() pointers: plain local arrays would be destroyed
        // when this lambda returns and leave the names dangling.
        static const std::string inputA[10] = {"connectViewerInput1", "connectViewerInput2", "connectViewerInput3",
                                               "connectViewerInput4", "connectViewerInput5", "connectViewerInput6",
                                               "connectViewerInput7", "connectViewerInput8", "connectViewerInput9",
                                               "connectViewerInput10"};
        static const std::string inputB[10] = {"connectViewerBInput1", "connectViewerBInput2", "connectViewerBInput3",
                                               "connectViewerBInput4", "connectViewerBInput5", "connectViewerBInput6",
                                               "connectViewerBInput7", "connectViewerBInput8", "connectViewerBInput9",
                                               "connectViewerBInput10"};
        // Names count from 1 and inputs from 0: connectViewerInput1 connects input 0,
        // connectViewerInput10 input 9.
        for (int n = 0; n < 10; ++n)
            rows.push_back({"Global", inputA[n].c_str(), [n](P p, I) { p.connectToAInput(n); }});
        for (int n = 0; n < 10; ++n)
            rows.push_back({"Global", inputB[n].c_str(), [n](P p, I) { p.connectToBInput(n); }});
        // Copied to the end of the table, so these rows give way to any earlier one bound to the
        // same key.
        const ViewerShortcut tail[] = {
            {"Viewer", "hideOverlays", [](P, I i) { if (i.viewer) i.viewer->toggleOverlays(); }},
            {"Viewer", "toggleWipe", [](P, I i) { if (i.viewer) i.viewer->toggleWipe(); }},
            {"Viewer", "centerWipe", [](P, I i) { if (i.viewer) i.viewer->centerWipe(); }},
            {"Viewer", "hideAll", [](P p, I) { p.hideAllToolbars(); }},
            {"Viewer", "showAll", [](P p, I) { p.showAllToolbars(); }},
            {"Viewer", "hidePlayer", [](P p, I) { p.togglePlayerVisibility(); }},
            {"Viewer", "hideTimeline", [](P p, I) { p.toggleTimelineVisibility(); }},
            {"Viewer", "hideInfo", [](P p, I) { p.toggleInfobarVisbility(); }},
            {"Viewer", "hideLeft", [](P p, I) { p.toggleLeftToolbarVisiblity(); }},
            {"Viewer", "hideRight", [](P p, I) { p.toggleRightToolbarVisibility(); }},
            {"Viewer", "hideTop", [](P p, I) { p.toggleTopToolbarVisibility(); }},
        };
        rows.insert(rows.end(), std::begin(tail), std::end(tail));
        return rows;
    }();
    return table;
}

/// The rows after Escape, which the pane tests itself between the two parts.
const ViewerShortcut kAfterEscape[] = {
    {"Viewer", "switchAB",
     [](ViewerTab& p, ViewerTabPrivate& i) {
         // Without focus in the viewer nothing is swapped, yet the key still counts as handled and
         // goes no further.
         if (i.viewer && i.viewer->hasFocus()) p.switchInputAAndB();
     }},
    {"Viewer", "prevView", [](ViewerTab& p, ViewerTabPrivate&) { p.previousView(); }},
    {"Viewer", "nextView", [](ViewerTab& p, ViewerTabPrivate&) { p.nextView(); }},
};

// The registry is asked at each press rather than its bindings being stored in the rows. With no
// registry no row matches, and keys fall through to Escape and the generic handling.
bool matches(const ViewerShortcut& row, Qt::KeyboardModifiers modifiers, int key) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind(row.group, row.action, modifiers, key);
}

// Turns a level into a scale by halving: level 0 gives 1, level 1 gives 1/2, level 3 gives 1/8.
// Without a viewer the scale is 1. The cap at 30 keeps the shift within a signed 32-bit int.
RenderScale overlayScale(ViewerGL* viewer) {
    const unsigned level = viewer ? viewer->getCurrentRenderScale() : 0;
    return RenderScale(1. / (1 << std::min(level, 30u)));
}

}  // namespace

// Passes false for both inputs, as the input A shortcuts do.
void ViewerTab::onViewerChannelsChanged(int index) { setDisplayChannels(index, false); }

// `index` is an entry of the channels box, which displayChannelsOfEntry maps to the engine's
// value. An explicit choice ends the forced alpha state, even when there is no viewer node to
// tell.
void ViewerTab::setDisplayChannels(int index, bool setBothInputs) {
    _imp->channelsForcedToAlpha = false;
    if (_imp->viewerNode)
        _imp->viewerNode->setDisplayChannels(static_cast<DisplayChannelsEnum>(displayChannelsOfEntry(index)),
                                             setBothInputs);
}

// Watches events without consuming them: the base class's filter returns false, so each one still
// reaches its target.
bool ViewerTab::eventFilter(QObject* target, QEvent* e) {
    // A press anywhere in the pane makes its viewer node the graph's selection; the press goes on to its target.
    Gui* gui = getGui();
    if (e->type() == QEvent::MouseButtonPress && gui && gui->getApp() && _imp->viewerNode) {
        const NodePtr node = _imp->viewerNode->getNode();
        // The node may have no graph item, or one of another type; the cast then gives null and
        // the selection stays as it is.
        if (auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr) gui->selectNode(item);
    }
    // A bar whose least width changed has asked the pane to lay it out again.
    if (target == this && e->type() == QEvent::LayoutRequest) _imp->keepRoomForBars();
    return QWidget::eventFilter(target, e);
}

void ViewerTab::keyPressEvent(QKeyEvent* e) {
    Gui* gui = getGui();
    if (!gui || !gui->getApp()) return;
    gui->setActiveViewer(this);
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    // With the viewer-keys preference, digits are read from the keys themselves, whatever the layout types.
    const int key = Gui::handleNativeKeys(e->key(), e->nativeScanCode(), e->nativeVirtualKey());
    const RenderScale scale = overlayScale(_imp->viewer);
    bool handled = false;
    // A repeat is offered to the overlays as a repeat first. If they decline it, the next test
    // offers the same event as a key down, so an overlay that knows only presses can still take a
    // held key.
    if (e->isAutoRepeat() && notifyOverlaysKeyRepeat(scale, e)) {
        update();
        handled = true;
    } else if (notifyOverlaysKeyDown(scale, e)) {
        update();
        handled = true;
    }
    if (!handled) {
        // Reached only when no overlay took the key, so an active overlay tool can shadow any
        // shortcut of the pane.
        for (const ViewerShortcut& row : shortcutTable()) {
            if (matches(row, modifiers, key)) {
                row.run(*this, *_imp);
                handled = true;
                break;
            }
        }
    }
    // Modifiers aren't tested, so Shift+Escape that no row claims acts the same way.
    if (!handled && key == Qt::Key_Escape) {
        // In a file dialog the key cancels the dialog, wherever its focus is: the preview has no selection to clear.
        if (isFileDialogViewer()) {
            // An ignored key event is passed by Qt to the parent widget, which is how it gets up
            // to the dialog.
            e->ignore();
            return;
        }
        if (_imp->viewer) _imp->viewer->clearSelection();
        update();
        handled = true;
    }
    if (!handled) {
        for (const ViewerShortcut& row : kAfterEscape) {
            if (matches(row, modifiers, key)) {
                row.run(*this, *_imp);
                handled = true;
                break;
            }
        }
    }
    if (!handled) {
        // The base class ignores the event, which lets it travel on to the parent widgets;
        // returning here keeps the accept() below from stopping it.
        handleUnCaughtKeyPressEvent(e);
        QWidget::keyPressEvent(e);
        return;
    }
    // Only a handled key moves the focus, and a file dialog's preview leaves it where the user has
    // it.
    if (!isFileDialogViewer()) takeClickFocus();
    e->accept();
}

void ViewerTab::keyReleaseEvent(QKeyEvent* e) {
    if (!getGui()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    // Shortcut rows act on the press alone, so a release concerns just the overlays and then the
    // generic handling.
    if (notifyOverlaysKeyUp(overlayScale(_imp->viewer), e)) {
        if (_imp->viewer) _imp->viewer->redraw();
        return;
    }
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void ViewerTab::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void ViewerTab::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

void ViewerTab::nextLayer() {
    if (!_imp->layerCombo) return;
    // A negative result means there is no layer to step to, and the box is left alone. Otherwise
    // the emitting setter is used, so the new layer takes effect through the box's signal.
    const int next = nextLayerIndex(_imp->layerCombo->activeIndex(), _imp->layerCombo->count());
    if (next >= 0) _imp->layerCombo->setCurrentIndex(next);
}

void ViewerTab::previousLayer() {
    if (!_imp->layerCombo) return;
    const int previous = previousLayerIndex(_imp->layerCombo->activeIndex(), _imp->layerCombo->count());
    if (previous >= 0) _imp->layerCombo->setCurrentIndex(previous);
}

namespace {

// Steps from the stored view index, not from the box's entry. The mutex is held just for the read
// and the write, never across the calls into the box, the pane or the node, so code they reach can
// take it.
void stepView(ViewerTab& pane, ViewerTabPrivate& imp, bool forward) {
    if (!imp.viewsCombo) return;
    int current;
    {
        const std::lock_guard lock(imp.currentViewMutex);
        current = imp.currentViewIndex;
    }
    const int count = imp.viewsCombo->count();
    const int view = forward ? nextViewIndex(current, count) : previousViewIndex(current, count);
    if (view < 0) return;
    // Silent, because the index is stored and the render started right here.
    imp.viewsCombo->setCurrentIndex_no_emit(view);
    {
        const std::lock_guard lock(imp.currentViewMutex);
        imp.currentViewIndex = view;
    }
    // The new index is already stored at this point, so the running render is stopped first and
    // the one that replaces it starts with the new view in place.
    pane.abortRendering();
    if (imp.viewerNode) imp.viewerNode->renderCurrentFrame(true);
}

}  // namespace

// Connects the input to side A or B, and leaves changes to save only if the active pair really
// differs afterwards: with A already on input 2, asking for input 2 on A again notes no edit.
void ViewerTab::connectToInput(int inputNb, bool isASide) {
    if (!_imp->viewerNode) return;
    const auto inspector = std::dynamic_pointer_cast<InspectorNode>(_imp->viewerNode->getNode());
    if (!inspector) return;
    // Read once, so that raising and lowering the flag below stay paired.
    const bool autoWipe = appPTR->getCurrentSettings()->isAutoWipeEnabled();
    int a = -1, b = -1;
    getActiveInputs(&a, &b);
    // The flag is up only around this one call; left raised, it would mark later input changes
    // that don't come from the viewer.
    if (autoWipe) _imp->viewerNode->setActivateInputChangeRequestedFromViewer(true);
    inspector->setActiveInputAndRefresh(inputNb, isASide);
    if (autoWipe) _imp->viewerNode->setActivateInputChangeRequestedFromViewer(false);
    int newA = -1, newB = -1;
    getActiveInputs(&newA, &newB);
    if (newA != a || newB != b) _imp->noteSavedSettingEdited();
}

void ViewerTab::nextView() { stepView(*this, *_imp, true); }

void ViewerTab::previousView() { stepView(*this, *_imp, false); }

}  // namespace Ombrix
