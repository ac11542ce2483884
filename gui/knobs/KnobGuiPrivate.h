#pragma once

#include <QPointer>
#include <map>
#include <set>
#include <vector>

#include "gui/knobs/CustomParamInteract.h"
#include "gui/knobs/KnobGui.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QSpacerItem;
class QWidget;

namespace Ombrix {

/// The first of the parameters that read `knob` (in the order of its listeners) that is an alias of it; null when
/// none is. Links and expressions that read it are listeners too, and may come before the alias.
KnobIPtr firstAliasOf(const KnobIPtr& knob);

/// The curve of `dimension` that the editors show: while a render holds the node, the keys set or removed meanwhile
/// wait there, and the parameter's own curve takes them once the render ends. The parameter's own curve when no
/// widget shows one.
CurvePtr shownCurveOf(const KnobI& knob, int dimension, bool byPassMaster);

/// The state of a parameter widget's row. The widgets are owned by their Qt parents; QPointer forgets one that its
/// parent deleted first.
class KnobGuiPrivate {
public:
    explicit KnobGuiPrivate(KnobGuiContainerI* container);

    /// Erases the first entry that designates `knob` (an expired entry designates null).
    void removeFromKnobsOnSameLineVector(const KnobIPtr& knob);
    /// The right-click menu, made on first use with the container's widget as its parent; null once that parent
    /// deleted it.
    QMenu* ensureRightClickMenu();
    /// Puts a hidden warning indicator before the label, when the container left it to the widget and the label is
    /// in a row's box layout; false when none was made.
    bool makeWarningIndicator();

    bool widgetCreated = false;
    KnobGuiContainerI* container;
    QPointer<QMenu> rightClickMenu;
    bool rightClickMenuMade = false;
    QHBoxLayout* containerLayout = nullptr;
    /// The space put before this parameter in a row that it shares, owned by `containerLayout`; null when none.
    QSpacerItem* rowSpacing = nullptr;
    std::vector<KnobIWPtr> knobsOnSameLine;
    QPointer<QWidget> fieldContainer;
    QPointer<QWidget> labelContainer;
    QPointer<QLabel> descriptionLabel;
    QPointer<QLabel> warningIndicator;
    bool warningIndicatorOnDemand = false;
    std::map<KnobGui::KnobWarningEnum, QString> warnings;
    bool isOnNewLine = false;
    /// hide() ran last, not show(): the warning indicator stays hidden with the label, whatever it holds.
    bool hidden = false;
    /// The label was left without text: it stays hidden while the row shows.
    bool labelEmpty = false;
    QPointer<CustomParamInteract> customInteract;
    std::vector<CurvePtr> guiCurves;
    /// The parameter that the curves are copies of, which keeps the edits waiting on them when this widget goes.
    KnobIWPtr curvesKnob;
    bool guiRemoved = false;
    bool inViewerContext;
    /// The frames of the markers that this widget put on the time line of `markersApp`, in ascending order.
    std::vector<int> markers;
    AppInstanceWPtr markersApp;
    bool markersRefreshPending = false;
    /// Open beginKeyEdits() calls, and the dimensions whose keys were set or removed meanwhile.
    int keyEditsHeld = 0;
    std::set<int> heldKeysSet;
    std::set<int> heldKeysRemoved;
    /// The value changes (dimension, reason) and the curve redraws (reason) that came meanwhile.
    std::set<std::pair<int, int>> heldValueChanges;
    std::set<int> heldRedraws;
};

}  // namespace Ombrix
