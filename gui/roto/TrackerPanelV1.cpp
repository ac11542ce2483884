// The old point tracker's panel: export of the tracks to a corner pin, their average, and the retired track buttons.

#include "gui/roto/TrackerPanelV1.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/run/TrackScheduler.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The longest range of frames that "Average tracks" keys frame by frame: over an hour of footage at 24 frames a
/// second.
constexpr double kMaxAveragedFrames = 100000;

// Looks texts up in the "TrackerPanel" context, while the rest of the panel uses "TrackerPanelV1";
// a text with no entry in a context comes back from Qt untranslated. The result is a std::string
// because the dialogs take one.
std::string trPanel(const char* text) {
    return QCoreApplication::translate("TrackerPanel", text).toStdString();
}

// One row of the export menu: what the user reads, and the three switches handed to
// createCornerPinFromSelection when that row is active.
struct ExportMode {
    const char* text;
    const char* tip;
    // True makes each "to" point an expression that follows its track; false copies the track's
    // curves, so later edits to the track don't reach the corner pin.
    bool linked;
    // Takes the "from" points at the panel's Reference Frame value instead of the timeline's
    // current frame.
    bool useTransformRefFrame;
    // Sets the corner pin's "invert" switch, which turns following the tracks into holding them
    // still.
    bool invert;
};

// Shared by the three copy rows. QT_TRANSLATE_NOOP only marks the text for extraction; the lookup
// happens when the menu is filled, in the same "TrackerPanelV1" context.
const char* const kCopyTip = QT_TRANSLATE_NOOP(
    "TrackerPanelV1",
    "Same as the linked version except that it copies values instead of referencing them via a link to the track");

// The order matters: a row's position here is also its index in the combo box, and the export
// handler uses that index to find the row again. Index 1, for example, is the linked stabilize
// mode: linked and invert true, reference frame switch false.
const ExportMode kExportModes[] = {
    {QT_TRANSLATE_NOOP("TrackerPanelV1", "CornerPin (Use current frame. Linked)"),
     QT_TRANSLATE_NOOP("TrackerPanelV1",
                       "Warp the image according to the relative transform using the current frame as reference."),
     true, false, false},
    {QT_TRANSLATE_NOOP("TrackerPanelV1", "CornerPin (Stabilize. Linked)"),
     QT_TRANSLATE_NOOP("TrackerPanelV1", "Transform the image so that the tracked points do not move."), true, false,
     true},
    {QT_TRANSLATE_NOOP("TrackerPanelV1", "CornerPin (Use current frame. Copy)"), kCopyTip, false, false, false},
    {QT_TRANSLATE_NOOP("TrackerPanelV1", "CornerPin (Stabilize. Copy)"), kCopyTip, false, false, true},
    {QT_TRANSLATE_NOOP("TrackerPanelV1", "CornerPin (Use transform ref frame. Copy)"), kCopyTip, false, true, false},
};

// Gives null for a null node, for a node with no "center" parameter and for one whose "center" is
// not a KnobDouble, so callers test the result before using it.
KnobDoublePtr centerOf(Node* node) {
    return node ? std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("center")) : nullptr;
}

// Only the text is lowered, so the word must be passed in lower case: "Average2" contains
// "average", but searching for "Average" would find nothing.
bool containsNoCase(const std::string& text, const std::string& word) {
    std::string lower(text.size(), ' ');
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(word) != std::string::npos;
}

}  // namespace

// Shortens a track's full name to the part that follows the corner pin's group. With the group
// "Group1", "Group1.Tracker1.track1" becomes "Tracker1.track1"; a name outside that group, or an
// empty group path, returns the name whole.
std::string trackPathFromGroup(const std::string& trackFullName, const std::string& pinGroupPath) {
    if (pinGroupPath.empty()) return trackFullName;
    // The dot is part of the prefix so that only whole path components match: "Group1" must not be
    // stripped from "Group10.Tracker1".
    const std::string prefix = pinGroupPath + '.';
    return trackFullName.compare(0, prefix.size(), prefix) == 0 ? trackFullName.substr(prefix.size()) : trackFullName;
}

// Holds the panel's state. The widget and parameter pointers stay null until the append and
// initialize methods run, and for good when the main instance is not a point tracker, so code that
// reads them must allow for null.
class TrackerPanelPrivateV1 {
public:
    // The scheduler gets the panel as a raw pointer and the node as a weak one, so it doesn't keep
    // the node alive. A null node gives an empty weak pointer rather than a crash.
    TrackerPanelPrivateV1(TrackerPanelV1* panel, const NodeGuiPtr& node)
        : publicInterface(panel),
          scheduler(std::make_unique<TrackScheduler>(panel, node ? NodeWPtr(node->getNode()) : NodeWPtr())) {}

    TrackerPanelV1* publicInterface;
    Button* averageTracksButton = nullptr;
    Label* exportLabel = nullptr;
    QWidget* exportContainer = nullptr;
    QHBoxLayout* exportLayout = nullptr;
    ComboBox* exportChoice = nullptr;
    Button* exportButton = nullptr;
    KnobPagePtr transformPage;
    KnobIntPtr referenceFrame;
    // Owned here and bound to the panel's raw pointer, so it must not outlive the panel.
    std::unique_ptr<TrackScheduler> scheduler;

    // Decides whether the export row, the average button, the transform page and the track menu
    // exist at all. It asks the main instance each time and is false when there is none.
    bool isPointTracker() const {
        const NodePtr node = publicInterface->getMainInstance();
        return node && node->isPointTrackerNode();
    }

    /// The selected tracks' buttons of that name, for a run over them; false when nothing is selected or a track has
    /// no effect.
    bool getTrackInstancesForButton(std::vector<KnobButton*>* out, const std::string& buttonName) const {
        std::list<Node*> selected;
        publicInterface->getSelectedInstances(&selected);
        if (selected.empty()) {
            Dialogs::warningDialog(trPanel("Tracker"), trPanel("You must select something to track first"));
            return false;
        }
        // A panel without a button of this name is not an error: the result is true and the list
        // is left as it was, so true does not promise that there is a button to run.
        if (!publicInterface->getKnobByName(buttonName)) return true;
        for (Node* node : selected) {
            if (!node->getEffectInstance()) return false;
            // Disabled tracks are passed over silently and don't make the call fail.
            if (node->isNodeDisabled()) continue;
            // The list receives raw pointers that own nothing; the buttons remain the property of
            // their nodes.
            if (auto* button = dynamic_cast<KnobButton*>(node->getKnobByName(buttonName).get()))
                out->push_back(button);
        }
        return true;
    }
};

TrackerPanelV1::TrackerPanelV1(const NodeGuiPtr& node)
    : MultiInstancePanel(node), _imp(std::make_unique<TrackerPanelPrivateV1>(this, node)) {
    connect(_imp->scheduler.get(), &TrackScheduler::trackingStarted, this, &TrackerPanelV1::onTrackingStarted);
    connect(_imp->scheduler.get(), &TrackScheduler::trackingFinished, this, &TrackerPanelV1::onTrackingFinished);
}

TrackerPanelV1::~TrackerPanelV1() {
    // Runs while _imp still exists, since members are destroyed only after the destructor's body;
    // the thread is told to quit before the scheduler is freed.
    _imp->scheduler->quitThread(false);
}

// Null when the panel is not for a point tracker or appendExtraGui has not run yet.
ComboBox* TrackerPanelV1::getExportChoice() const {
    return _imp->exportChoice;
}




void TrackerPanelV1::setIconForButton(KnobButton* button) {
    // Matched by script name, the same four names that onButtonTriggered dispatches on; renaming a
    // button means changing both places. A button that is not listed keeps its appearance.
    static const std::pair<const char*, const char*> icons[] = {
        {"trackPrevious", ":/Resources/Images/back1.png"},
        {"trackNext", ":/Resources/Images/forward1.png"},
        {"trackBackward", ":/Resources/Images/rewind.png"},
        {"trackForward", ":/Resources/Images/play.png"},
    };
    for (const auto& icon : icons) {
        if (button->getName() == icon.first) button->setIconLabel(icon.second, false);
    }
}

void TrackerPanelV1::appendExtraGui(QVBoxLayout* layout) {
    if (!_imp->isPointTracker()) return;
    QWidget* parent = layout->parentWidget();
    _imp->exportLabel = new Label(QCoreApplication::translate("TrackerPanelV1", "Export data"), parent);
    layout->addWidget(_imp->exportLabel);
    layout->addSpacing(10);
    _imp->exportContainer = new QWidget(parent);
    _imp->exportLayout = new QHBoxLayout(_imp->exportContainer);
    _imp->exportLayout->setContentsMargins(0, 0, 0, 0);
    _imp->exportChoice = new ComboBox(_imp->exportContainer);
    // The lambda translates its arguments at run time, so the literals passed to it are not marked
    // for extraction by this call itself.
    const auto paragraph = [](const char* title, const char* body) {
        return QStringLiteral("<p><b>") + QCoreApplication::translate("TrackerPanelV1", title) +
               QStringLiteral("</p></b>") + QStringLiteral("<p>") +
               QCoreApplication::translate("TrackerPanelV1", body) + QStringLiteral("</p>");
    };
    _imp->exportChoice->setToolTip(
        paragraph("CornerPinOFX (Use current frame):",
                  "Warp the image according to the relative transform using the current frame as reference.") +
        paragraph("CornerPinOFX (Use transform ref frame):",
                  "Warp the image according to the relative transform using the reference frame specified in the "
                  "transform tab.") +
        paragraph("CornerPinOFX (Stabilize):", "Transform the image so that the tracked points do not move."));
    // Rows are added in table order with none skipped or inserted, which is what lets the active
    // index address kExportModes directly.
    for (const ExportMode& mode : kExportModes)
        _imp->exportChoice->addItem(QCoreApplication::translate("TrackerPanelV1", mode.text), QIcon(), QKeySequence(),
                                    QCoreApplication::translate("TrackerPanelV1", mode.tip));
    _imp->exportButton = new Button(QCoreApplication::translate("TrackerPanelV1", "Export"), _imp->exportContainer);
    connect(_imp->exportButton, &QAbstractButton::clicked, this, &TrackerPanelV1::onExportButtonClicked);
    _imp->exportLayout->addWidget(_imp->exportChoice);
    _imp->exportLayout->addWidget(_imp->exportButton);
    _imp->exportLayout->addStretch();
    layout->addWidget(_imp->exportContainer);
}

void TrackerPanelV1::appendButtons(QHBoxLayout* layout) {
    if (!_imp->isPointTracker()) return;
    _imp->averageTracksButton =
        new Button(QCoreApplication::translate("TrackerPanelV1", "Average tracks"), layout->parentWidget());
    _imp->averageTracksButton->setToolTip(convertFromPlainText(
        QCoreApplication::translate("TrackerPanelV1", "Make a new track which is the average of the selected tracks."),
        eWhiteSpaceNormal));
    connect(_imp->averageTracksButton, &QAbstractButton::clicked, this, &TrackerPanelV1::onAverageTracksButtonClicked);
    layout->addWidget(_imp->averageTracksButton);
}

void TrackerPanelV1::initializeExtraKnobs() {
    if (!_imp->isPointTracker()) return;
    _imp->transformPage = KnobFactory::createKnob<KnobPage>(
        this, QCoreApplication::translate("TrackerPanelV1", "Transform").toStdString(), 1, false);
    _imp->referenceFrame = KnobFactory::createKnob<KnobInt>(
        this, QCoreApplication::translate("TrackerPanelV1", "Reference Frame").toStdString(), 1, false);
    // The export reads this parameter with no time argument, as one number for the whole shot, so
    // keys on it would make no sense.
    _imp->referenceFrame->setAnimationEnabled(false);
    _imp->referenceFrame->setHintToolTip(QCoreApplication::translate(
        "TrackerPanelV1", "This is the frame number at which the transform will be an identity."));
    _imp->transformPage->addKnob(_imp->referenceFrame);
}

// Routes the four track buttons by script name and ignores any other button. The null viewer is
// harmless here because the four methods don't use their argument.
void TrackerPanelV1::onButtonTriggered(KnobButton* button) {
    const std::string& name = button->getName();
    if (name == "trackBackward") {
        trackBackward(nullptr);
    } else if (name == "trackForward") {
        trackForward(nullptr);
    } else if (name == "trackPrevious") {
        trackPrevious(nullptr);
    } else if (name == "trackNext") {
        trackNext(nullptr);
    }
}

namespace {

// Shows the notice and returns false so that the four track methods can end with a single return
// statement, reporting that no tracking was started.
bool retired() {
    Dialogs::errorDialog(QCoreApplication::translate("TrackerPanelV1", "Tracker").toStdString(),
                         QCoreApplication::translate("TrackerPanelV1",
                                                     "ZururidER is now depecrated and can only be used to retrieve "
                                                     "animation tracked from older projects, please use the Tracker "
                                                     "node from now on.")
                             .toStdString());
    return false;
}

}  // namespace

bool TrackerPanelV1::trackBackward(ViewerInstance*) {
    return retired();
}

bool TrackerPanelV1::trackForward(ViewerInstance*) {
    return retired();
}

bool TrackerPanelV1::trackPrevious(ViewerInstance*) {
    return retired();
}

bool TrackerPanelV1::trackNext(ViewerInstance*) {
    return retired();
}

void TrackerPanelV1::stopTracking() {
    _imp->scheduler->abortThreadedTask(true);
}

bool TrackerPanelV1::isTracking() const {
    // Only the active state counts as tracking; any other state of the scheduler's thread reads as
    // not tracking.
    return _imp->scheduler->getThreadState() == eThreadStateActive;
}

void TrackerPanelV1::onTrackingStarted(int) {
    // Parameters stay frozen for the whole run; onTrackingFinished must follow to release them.
    setKnobsFrozen(true);
    // The progress display is tied to the main instance, and onTrackingFinished ends it with that
    // same node. Without a Gui the run goes on with no progress shown.
    if (Gui* gui = getGui())
        gui->progressStart(getMainInstance(),
                           QCoreApplication::translate("TrackerPanelV1", "Tracking...").toStdString(), std::string(),
                           true);
}

void TrackerPanelV1::onTrackingFinished() {
    // Released before trackingEnded is emitted, so directly connected slots find the parameters
    // editable again.
    setKnobsFrozen(false);
    Q_EMIT trackingEnded();
    if (Gui* gui = getGui()) gui->progressEnd(getMainInstance());
}

// ---- Animation of the selected tracks ---------------------------------------------------------------------------

void TrackerPanelV1::forEachSelectedDimension(const std::function<void(KnobI&, int)>& edit) {
    // Visits every dimension of every parameter of each selected track, not just its centre, so
    // the clear commands built on it affect all of the track's animation. An empty selection makes
    // it do nothing.
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    for (Node* node : selected) {
        for (const KnobIPtr& knob : node->getKnobs()) {
            for (int d = 0; d < knob->getDimension(); ++d) edit(*knob, d);
        }
    }
}

void TrackerPanelV1::clearAllAnimationForSelection() {
    forEachSelectedDimension([](KnobI& knob, int d) { knob.removeAnimation(ViewSpec::all(), d); });
}

void TrackerPanelV1::clearBackwardAnimationForSelection() {
    const AppInstancePtr app = getApp();
    // With no application to ask, frame 0 stands in for the current frame. The time is read once
    // so that all tracks are cut at the same frame.
    const double time = app ? app->getTimeLine()->currentFrame() : 0;
    forEachSelectedDimension([time](KnobI& knob, int d) {
        knob.deleteAnimationBeforeTime(time, ViewSpec::all(), d, eValueChangedReasonPluginEdited);
    });
}

void TrackerPanelV1::clearForwardAnimationForSelection() {
    const AppInstancePtr app = getApp();
    const double time = app ? app->getTimeLine()->currentFrame() : 0;
    forEachSelectedDimension([time](KnobI& knob, int d) {
        knob.deleteAnimationAfterTime(time, ViewSpec::all(), d, eValueChangedReasonPluginEdited);
    });
}

void TrackerPanelV1::showMenuForInstance(Node* instance) {
    if (!_imp->isPointTracker() || !instance) return;
    Menu menu(getGui());
    QAction* copy = menu.addAction(QCoreApplication::translate("TrackerPanelV1", "Copy track animation"));
    // exec blocks until the menu closes and returns null when it is dismissed, which also differs
    // from the copy action and so leaves here.
    if (menu.exec(QCursor::pos()) != copy) return;
    // The track has no panel and so no widget to copy from: its centre goes to the clipboard directly, as a
    // widget's "Copy Animation" puts it there, for a paste onto any two-dimensional parameter.
    GuiApplicationManager* manager = guiApp();
    if (const KnobDoublePtr center = centerOf(instance); center && manager)
        manager->setKnobClipBoard(eKnobClipBoardTypeAnimation, center, -1);
}

// ---- Average ----------------------------------------------------------------------------------------------------

void TrackerPanelV1::onAverageTracksButtonClicked() {
    // The selection is taken before the new track is made, so the average can't include the new
    // track even if adding it changes what is selected.
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    if (selected.empty()) {
        Dialogs::warningDialog(QCoreApplication::translate("TrackerPanelV1", "Average").toStdString(),
                               QCoreApplication::translate("TrackerPanelV1", "No tracks selected").toStdString());
        return;
    }
    // Undoable once it has its name: the step reads "Add Average1", not the name the track was made with.
    const NodePtr average = addInstanceInternal(false);
    if (!average) return;
    // Numbers the new track by how many instances already have "average" in their script name, in
    // any case: with two such tracks the new one is asked to be "Average3".
    int count = 0;
    for (const auto& entry : getInstances()) {
        // Instances are held weakly, so one that has gone away gives null and is not counted.
        const NodePtr node = entry.first.lock();
        if (node && containsNoCase(node->getScriptName(), "average")) ++count;
    }
    const std::string name = "Average" + std::to_string(count + 1);
    try {
        average->setScriptName(name);
    } catch (const std::exception&) {
        // The track keeps the name that it was made with.
    }
    // The name is read back from the node instead of using the requested one, because the rename
    // may have been refused.
    average->updateEffectLabelKnob(QString::fromStdString(average->getScriptName()));
    pushAddInstanceCommand(average);

    const KnobDoublePtr newCenter = centerOf(average.get());
    // The track has already been added and stays; it just gets no curves.
    if (!newCenter) return;
    std::list<KnobDoublePtr> centers;
    // Starting values that are deliberately the wrong way round: any real key narrows them, and if
    // none is found the minimum remains above the maximum, which is tested below.
    double minTime = INT_MAX, maxTime = INT_MIN;
    for (Node* node : selected) {
        const KnobDoublePtr center = centerOf(node);
        if (!center) continue;
        centers.push_back(center);
        double first = 0, last = 0;
        // The range comes from the keys of x alone and is the union over the tracks: keys on 10 to
        // 50 and on 30 to 80 give 10 to 80. A track without keys doesn't widen it but still joins
        // the sum.
        if (center->getFirstKeyFrameTime(ViewSpec(0), 0, &first) && center->getLastKeyFrameTime(ViewSpec(0), 0, &last)) {
            minTime = std::min(minTime, first);
            maxTime = std::max(maxTime, last);
        }
    }
    if (centers.empty()) return;
    // No track has keys, so the range shrinks to frame 0 and the result is a single key there
    // holding the average of the constant positions.
    if (minTime > maxTime) minTime = maxTime = 0;
    // Every frame of the range, unless the range is longer than any shot (keys a script set far apart): walking it
    // would take as long as its span and fill the memory, and the new track is then keyed where the selected ones
    // are, inside the range.
    std::vector<double> times;
    // The comparison is strict, so a span of exactly 100000 already takes the sparse path.
    if (maxTime - minTime < kMaxAveragedFrames) {
        // Each time is computed from the index instead of by repeated addition, which avoids
        // accumulated rounding. Steps are one frame from the first key, both ends included: 10 to
        // 14 gives five times, and a start at 10.5 gives 10.5, 11.5 and so on.
        for (long i = 0; minTime + double(i) <= maxTime; ++i) times.push_back(minTime + double(i));
    } else {
        // The set sorts the times and merges those that several tracks, or both dimensions, have
        // in common, so each time is evaluated once.
        std::set<double> keyed;
        for (const KnobDoublePtr& center : centers) {
            for (int dimension = 0; dimension < 2; ++dimension) {
                const CurvePtr curve = center->getCurve(ViewSpec(0), dimension);
                if (!curve) continue;
                // Works on the key set returned by the thread-safe accessor rather than on the
                // curve's internals.
                for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                    if (key.getTime() >= minTime && key.getTime() <= maxTime) keyed.insert(key.getTime());
                }
            }
        }
        times.assign(keyed.begin(), keyed.end());
    }
    // The curves are built apart and put in place whole: key by key, each key would be announced and shown on its
    // own, which grows with the number of keys already there.
    Curve xs, ys;
    for (const double t : times) {
        // Each track is evaluated at the time itself, whether or not it has a key there. With
        // three tracks at x = 10, 20 and 60, the key gets 90 / 3 = 30.
        double x = 0, y = 0;
        for (const KnobDoublePtr& center : centers) {
            x += center->getValueAtTime(t, 0);
            y += center->getValueAtTime(t, 1);
        }
        // Every selected track counts, with or without keys.
        x /= double(selected.size());
        y /= double(selected.size());
        // Infinite and NaN results are left out, axis by axis, so x can have a key at a time where
        // y has none.
        if (std::isfinite(x)) xs.addKeyFrame(KeyFrame(t, x));
        if (std::isfinite(y)) ys.addKeyFrame(KeyFrame(t, y));
    }
    // Brackets both curve replacements so that they are handled as one change instead of x and
    // then y.
    newCenter->beginChanges();
    newCenter->cloneCurve(ViewSpec::all(), 0, xs);
    newCenter->cloneCurve(ViewSpec::all(), 1, ys);
    newCenter->endChanges();
}

// ---- Export -----------------------------------------------------------------------------------------------------

void TrackerPanelV1::onExportButtonClicked() {
    // The combo box exists only for a point tracker whose extra widgets were built.
    if (!_imp->exportChoice) return;
    const int index = _imp->exportChoice->activeIndex();
    // Guards the table access below against having no active row, as well as against an index past
    // the last mode.
    if (index < 0 || index >= int(std::size(kExportModes))) return;
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    const ExportMode& mode = kExportModes[index];
    createCornerPinFromSelection(selected, mode.linked, mode.useTransformRefFrame, mode.invert);
}

NodePtr TrackerPanelV1::createCornerPinFromSelection(const std::list<Node*>& selection, bool linked,
                                                    bool useTransformRefFrame, bool invert) {
    // A corner pin has four corners and each track drives one, so a fifth would have nowhere to
    // go. The test comes before anything is created, so a refusal leaves the graph untouched.
    if (selection.empty() || selection.size() > 4) {
        Dialogs::errorDialog(trPanel("Export"), trPanel("Export to corner pin needs between 1 and 4 selected tracks."));
        return nullptr;
    }
    std::vector<KnobDoublePtr> centers;
    // Null entries are kept on purpose: centers must stay parallel to the selection, because the
    // loop below uses one index for both and for the corner's number.
    for (Node* node : selection) centers.push_back(centerOf(node));

    const NodePtr main = getMainInstance();
    Gui* gui = getGui();
    const AppInstancePtr app = main ? main->getApp() : AppInstancePtr();
    if (!app) return nullptr;
    // The pin is created in the tracker's own group, which is what allows the expressions below to
    // reach the tracks through thisGroup.
    CreateNodeArgs args(kPluginIdOfxCornerPin, main->getGroup());
    // The corner pin is one step of its graph's undo stack, as any node made from the graph: undo takes it away,
    // redo brings it back with the values and expressions given below.
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    const NodePtr pin = app->createNode(args);
    if (!pin) return nullptr;

    // Two tracker widths to the right of the tracker.
    const NodeGuiPtr trackerItem = getMainInstanceGui();
    // Either item may be missing; the pin is then still created and filled in, only not moved.
    const auto pinItem = std::dynamic_pointer_cast<NodeGui>(pin->getNodeGui());
    if (trackerItem && pinItem) {
        QPointF position = trackerItem->scenePos();
        // The tracker's position is in scene coordinates; it is passed through the pin's own
        // coordinates into those of the pin's parent before being used to place the pin.
        position = pinItem->mapToParent(pinItem->mapFromScene(position));
        pinItem->refreshPosition(position.x() + 2 * trackerItem->getSize().width(), position.y(), false);
    }
    (void)gui;

    // The frame at which the "from" and "to" points coincide, making the warp an identity. If the
    // tab says 1 and the timeline is at 40, the reference frame mode uses 1 and the others 40.
    const double reference = useTransformRefFrame && _imp->referenceFrame
                                 ? _imp->referenceFrame->getValue(0)
                                 : app->getTimeLine()->currentFrame();
    // Expressions name the tracks from the corner pin's group: the group's own name is not repeated.
    std::string groupPath;
    // If the container is not a NodeGroup, or has no node of its own, the path stays empty and the
    // tracks are named by their full names.
    if (auto* group = dynamic_cast<NodeGroup*>(main->getGroup().get())) {
        if (const NodePtr groupNode = group->getNode()) groupPath = groupNode->getFullyQualifiedName();
    }
    std::size_t i = 0;
    for (Node* node : selection) {
        const KnobDoublePtr& center = centers[i];
        // Corners are numbered from 1 in selection order: the first selected track drives from1
        // and to1.
        const std::string n = std::to_string(i + 1);
        const auto from = std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("from" + n));
        const auto to = std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("to" + n));
        if (center && from) {
            // "from" receives plain values, the track's position at the reference frame, while
            // "to" follows the track over time. The difference between the two is the motion that
            // the pin applies.
            for (int d = 0; d < from->getDimension(); ++d)
                from->setValue(center->getValueAtTime(reference, d), ViewSpec::all(), d);
        }
        if (center && to) {
            if (linked) {
                // For a track "Group1.Tracker1.track1" and a pin in "Group1", the expression
                // becomes "thisGroup.Tracker1.track1.center.get(frame)[dimension]". Both
                // dimensions get the same text, and the index picks x or y.
                const std::string path = trackPathFromGroup(node->getFullyQualifiedName(), groupPath);
                // At the frame asked for, so that renders of other frames than the current one follow too.
                for (int d = 0; d < 2; ++d) {
                    to->setExpression(d, "thisGroup." + path + "." + center->getName() + ".get(frame)[dimension]",
                                      false, false);
                }
            } else {
                // Copies the centre as a whole, animation included, so no expression ties the pin
                // to the track.
                to->cloneAndUpdateGui(center.get());
            }
        }
        // Advances even when the track has no centre or the pin lacks a parameter, keeping the
        // index in step with the selection.
        ++i;
    }
    // Switches off the corners with no track: with two tracks selected, enable3 and enable4 are
    // set to false. With four selected the loop doesn't run.
    for (std::size_t corner = selection.size() + 1; corner <= 4; ++corner) {
        if (const auto enable = std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName("enable" + std::to_string(corner))))
            enable->setValue(false, ViewSpec::all(), 0);
    }
    // Set only when asked for; otherwise the pin keeps its own default.
    if (invert) {
        if (const auto flag = std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName("invert")))
            flag->setValue(true, ViewSpec::all(), 0);
    }
    return pin;
}

}  // namespace Ombrix
