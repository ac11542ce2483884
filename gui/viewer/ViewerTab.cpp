/*
 * Builds a viewer pane and connects it to its node, window and project. The constructor stacks the
 * tool bars, the image area, and the time line with the player bar, then wireControls connects
 * them, so it needs all of their widgets made. ViewerTabPrivate holds the widgets and state that
 * these steps share. Each row is a FittingBar, which hides or narrows its parts to suit its width,
 * while keepRoomForBars gives the pane the least width its rows can do with. The destructor takes
 * the pane out of its window and node before the widgets go.
 */
#include "gui/viewer/ViewerTab.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Title and description go in as rich text without escaping, so a description may carry its own
// markup, as the alpha channel's does. Text with a literal < or & belongs in plainTip.
QString titleTip(const QString& title, const QString& description) {
    return QStringLiteral("<p><b>") + title + QStringLiteral("</b></p><p>") + description + QStringLiteral("</p>");
}

// Turns the text into rich text, which escapes characters such as < and lets Qt wrap a long tip
// over several lines.
QString plainTip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// Builds an icon with one pixmap for the checked state and one for the unchecked. A size of 0 or
// less leaves the size to the manager's own getIcon overload. When the application object is not
// the GUI's, both pixmaps stay null and the icon shows nothing.
QIcon iconOf(PixmapEnum on, PixmapEnum off, int size = 0) {
    QPixmap a, b;
    if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) {
        if (size > 0) {
            manager->getIcon(on, size, &a);
            manager->getIcon(off, size, &b);
        } else {
            manager->getIcon(on, &a);
            manager->getIcon(off, &b);
        }
    }
    QIcon icon;
    icon.addPixmap(a, QIcon::Normal, QIcon::On);
    icon.addPixmap(b, QIcon::Normal, QIcon::Off);
    return icon;
}

// The one-pixmap form of the icon, for buttons that look the same whether on or off; it too comes
// out empty without the GUI's application object.
QIcon iconOf(PixmapEnum value, int size = 0) {
    QPixmap pixmap;
    if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) {
        if (size > 0) manager->getIcon(value, size, &pixmap);
        else manager->getIcon(value, &pixmap);
    }
    return QIcon(pixmap);
}

// The line is returned so that the caller can put it in a group that makes way with its buttons.
// The spaces on either side are layout items, not widgets: they stay when the line is hidden, and
// keptWidth counts them.
QFrame* addSeparator(QHBoxLayout* layout) {
    layout->addSpacing(5);
    auto* line = new QFrame(layout->parentWidget());
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Raised);
    QPalette palette = line->palette();
    palette.setBrush(QPalette::WindowText, QBrush(Qt::black));
    line->setPalette(palette);
    layout->addWidget(line);
    layout->addSpacing(5);
    return line;
}


/// A row of the viewer's bars: the player bar and the tool bars above the image. When the row is narrower than all
/// its parts it gives up room in this order, so that no part is drawn over its neighbour, cut, or pushed off the
/// row's end: the menus that may close up give up the room their choices leave empty; the least needed groups make
/// way, one after the other; and last, the menus that always stay shorten their choices with an ellipsis. The parts
/// in no group always stay.
class FittingBar : public QWidget {
public:
    explicit FittingBar(QWidget* parent) : QWidget(parent) {}

    /// The groups that may be hidden, the least needed first.
    void setLeastNeededFirst(std::vector<std::vector<QWidget*>> groups) {
        // Until groups are set fitToWidth does nothing, so this call makes the first real fit. The
        // row should have its parts, and its closing-up menus if it has such, by then. The
        // pointers are used without a null test.
        _groups = std::move(groups);
        fitToWidth();
    }

    /// Fixed-width menus that may close up, each down to the width in which its choice shows whole, or, for one in
    /// no group, to a letter or two and an ellipsis. Each keeps the width it has now as its own, which it gets back
    /// whenever the row has room; a choice wider than that widens the menu as far as the row has room for it.
    void setClosingUp(const std::vector<ComboBox*>& menus) {
        _closingUp.clear();
        for (ComboBox* menu : menus) {
            // The menu's own width is read here, so its fixed width must be set before. fitToWidth
            // later changes that same minimum width: a second call on a fitted row would take the
            // narrowed width for the menu's own.
            _closingUp.push_back({menu, menu->minimumWidth()});
            // A fixed-width widget asks its row for no new layout when its contents change: a new choice may need
            // more room than the menu kept.
            connect(menu, &ComboBox::minimumSizeChanged, this,
                    [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest)); });
        }
        fitToWidth();
    }

    // Replaces the least width that QWidget takes from its layout, which counts the parts shown
    // now. With that one the pane could not become narrow enough for a group to make way.
    QSize minimumSizeHint() const override {
        // The least the bar can be: every group that may go gone, and the menus that stay at their shortest.
        return {keptWidth(true), QWidget::minimumSizeHint().height()};
    }

protected:
    // Fitting may show, hide or resize parts, which asks for a new layout and comes back through
    // event(). It settles because fitToWidth touches just what differs from the state it wants.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        fitToWidth();
    }

    bool event(QEvent* e) override {
        const bool done = QWidget::event(e);
        // A part that needs more room than it did, such as a zoom choice grown from "50%" to "1600%", may leave
        // too little for a group that had it.
        if (e->type() == QEvent::LayoutRequest) {
            fitToWidth();
            // The pane keeps room for its bars' least widths: tell it when this one's changed.
            const int least = keptWidth(true);
            // Telling the parent just of a change keeps layout requests from going round between
            // the bar and the pane. _least starts at -1, which no real width equals, so the first
            // request reports.
            if (least != _least) {
                _least = least;
                updateGeometry();
            }
        }
        return done;
    }

private:
    // A menu and the width it had before any fitting. The row's parent owns the menu; this is a
    // plain pointer to it.
    struct ClosingUp {
        ComboBox* menu;
        int ownWidth;
    };
    // Finds the entry of a part that is a closing-up menu, or null for any other part. The result
    // points into _closingUp and holds until setClosingUp fills that list anew.
    const ClosingUp* closingUp(const QWidget* w) const {
        for (const ClosingUp& c : _closingUp) {
            if (c.menu == w) return &c;
        }
        return nullptr;
    }
    /// The width in which a menu's choice is drawn whole.
    static int wholeWidthOf(const ClosingUp& c) {
        return c.menu->shownTextWidth(ComboBox::displayedText(c.menu->getCurrentIndexText()));
    }
    /// The width of a menu that always stays, at its shortest.
    static int shortestWidthOf(const ClosingUp& c) {
        // A choice narrower than the sample, such as " - ", is its own shortest. So the shortest
        // width is at most the whole one, which the std::clamp calls in fitToWidth need of their
        // limits.
        return std::min(c.menu->shownTextWidth(QStringLiteral("Ww\u2026")), wholeWidthOf(c));
    }

    // Counts the group's parts whether they are shown or not, so that a hidden group can be
    // weighed for its return.
    int widthOf(const std::vector<QWidget*>& group) const {
        int width = 0;
        for (QWidget* w : group) width += leastWidthOf(w);
        return width;
    }
    /// The least width a row's layout gives `w`: its own least width where set, else the hint its size policy lets
    /// the layout shrink it to; for a menu that closes up, the width its choice needs.
    int leastWidthOf(const QWidget* w) const {
        if (const ClosingUp* c = closingUp(w)) return wholeWidthOf(*c);
        const QSizePolicy::Policy policy = w->sizePolicy().horizontalPolicy();
        if (policy == QSizePolicy::Ignored) return w->minimumWidth();
        int width = w->minimumWidth();
        // A minimum width of 0 means that none was set, and the hint decides. A policy that may
        // shrink gives the minimum hint, another the full hint. A button fixed at 22 has 22 as
        // both limits and comes out as 22.
        if (width <= 0) {
            width = (policy & QSizePolicy::ShrinkFlag) ? w->minimumSizeHint().width() : w->sizeHint().width();
        }
        return std::min(width, w->maximumWidth());
    }
    // The first part speaks for its group, since fitToWidth shows and hides the parts together.
    // isHidden is asked rather than isVisible, which is also false for a part merely because the
    // pane around it is not on screen yet.
    bool shown(const std::vector<QWidget*>& group) const {
        return !group.empty() && !group.front()->isHidden();
    }

    bool inAGroup(const QWidget* w) const {
        for (const std::vector<QWidget*>& group : _groups) {
            if (std::find(group.begin(), group.end(), w) != group.end()) return true;
        }
        return false;
    }
    /// The width of the parts that never make way and of the spaces between the parts; with `shortest`, that of the
    /// menus among them at their shortest.
    int keptWidth(bool shortest) const {
        // Grouped parts are left out even while shown, because fitToWidth adds them itself. A
        // hidden part in no group, such as the views menu in its starting state, takes nothing.
        // The layout's own spacing is not counted: the rows are built with a spacing of 0 and have
        // their gaps as items, which a new row must do too.
        int width = 0;
        QLayout* const l = layout();
        for (int i = 0; l && i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (QWidget* w = item->widget()) {
                if (w->isHidden() || inAGroup(w)) continue;
                const ClosingUp* c = shortest ? closingUp(w) : nullptr;
                width += c ? shortestWidthOf(*c) : leastWidthOf(w);
            } else {
                // An item that is no widget is a space or a stretch: a spacing of 5 counts 5 and a
                // stretch of 0 counts nothing.
                width += item->minimumSize().width();
            }
        }
        if (l) width += l->contentsMargins().left() + l->contentsMargins().right();
        return width;
    }

    void fitToWidth() {
        if (!layout() || _groups.empty()) return;
        // The sum starts as if every group were shown and the menus were closed up to their
        // choices, so the outcome depends on the width and the parts, not on what was hidden
        // before.
        int needed = keptWidth(false);
        for (const std::vector<QWidget*>& group : _groups) needed += widthOf(group);
        // With 300 kept, groups of 100, 80 and 60 and a width of 450, the need starts at 540. The
        // first group goes, which leaves 440, and the other two stay. The need falls and does not
        // rise again, so once the row fits, the later groups are all shown.
        for (const std::vector<QWidget*>& group : _groups) {
            const bool room = needed <= width();
            if (!room) needed -= widthOf(group);
            // Parts already in the wanted state are left alone, since each change of visibility
            // asks for another layout.
            if (shown(group) != room) {
                for (QWidget* w : group) w->setVisible(room);
            }
        }
        // What the row has left goes back to the menus that closed up, in the share of what each gave. What it still
        // lacks with every group gone, the longest choices of the menus that stay give up first, so that the short
        // ones stay whole.
        // Each menu's widths are measured once: a choice may be long, a node's label thousands of letters.
        struct Widths {
            ComboBox* menu;
            int whole, roomy, shortest;
            bool kept;
        };
        std::vector<Widths> menus;
        long given = 0;
        int longest = 0;
        for (const ClosingUp& c : _closingUp) {
            // This test has to follow the loop that shows and hides the groups: a menu that has
            // just made way must take no share of the room left.
            if (c.menu->isHidden()) continue;
            const int whole = wholeWidthOf(c);
            // When the row has room, a menu takes its own width, or more if its choice needs more.
            const Widths m{c.menu, whole, std::max(c.ownWidth, whole), shortestWidthOf(c), !inAGroup(c.menu)};
            menus.push_back(m);
            given += m.roomy - m.whole;
            if (m.kept) longest = std::max(longest, m.whole);
        }
        // `needed` counts the menus at the width of their choices, so whatever the row has beyond
        // it can be given back. The upper limit stops the menus at their roomy widths; the rest
        // goes to the row's stretches. A row that lacks room gives back nothing.
        const long spare = std::clamp<long>(width() - needed, 0, given);
        // The total width of the menus that stay when none may be wider than `cap`. Each stays
        // between its shortest and its whole width, so the total cannot fall as the cap rises, and
        // the search below relies on that.
        const auto keptMenusWidth = [&](int cap) {
            long total = 0;
            for (const Widths& m : menus) {
                if (m.kept) total += std::clamp(cap, m.shortest, m.whole);
            }
            return total;
        };
        // The widest cap, at most the longest choice, under which the kept menus fit in the room left; the width
        // they take grows with the cap.
        const long room = keptMenusWidth(longest) - std::max(0, needed - width());
        // With whole widths of 120 and 60, shortest widths of 30 and 40 pixels lacking, the room
        // is 140. The search ends at a cap of 80: the long menu shrinks to 80, the short one keeps
        // its 60. If even the shortest widths do not fit, the cap stays 0 and std::clamp gives
        // each menu its shortest.
        int cap = 0;
        for (int low = 1, high = longest; low <= high;) {
            const int middle = low + (high - low) / 2;
            if (keptMenusWidth(middle) <= room) {
                cap = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        for (const Widths& m : menus) {
            // The spare room is shared by what each menu gave. Of 30 spare pixels, with 60 given
            // in all, a menu that gave 40 gets 20 back and one that gave 20 gets 10. The test of
            // `given` avoids a division by zero when every menu is at its roomy width.
            int w = m.whole + (given > 0 ? static_cast<int>((m.roomy - m.whole) * spare / given) : 0);
            if (needed > width() && m.kept) w = std::clamp(cap, m.shortest, m.whole);
            // Setting a width anew asks for a layout, so it is done just for a real change;
            // otherwise each layout would bring on the next.
            if (m.menu->minimumWidth() != w || m.menu->maximumWidth() != w) m.menu->setFixedWidth(w);
        }
    }

    std::vector<std::vector<QWidget*>> _groups;
    std::vector<ClosingUp> _closingUp;
    int _least = -1;
};

/// Gives a field the least width in which `widest` is drawn whole, and so is the value it shows when that is wider.
void keepRoomFor(SpinBox* box, const QString& widest) {
    // Describes the field to the style as a line edit, so that sizeFromContents can add the frame
    // and padding that this style draws around the text. The width then suits the style and font
    // in use rather than a fixed guess.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = box->textMargins();
    // A line edit draws its text two pixels in from either side of its contents.
    const QFontMetrics metrics = box->fontMetrics();
    // Takes the wider of the usual text and the one shown now. A long value widens the field, and
    // when a short one replaces it the field falls back to its usual width.
    const int text = std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(box->text())) + 4 +
                     margins.left() + margins.right();
    const QSize size = box->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                      QSize(text, box->sizeHint().height()), box);
    // An unchanged width is not set again: this runs at every change of the text, and a new width
    // makes the row fit itself again.
    if (box->minimumWidth() != size.width()) box->setMinimumWidth(size.width());
}

/// Keeps room in the field for its widest usual value and for any wider value it comes to show, such as a frame
/// number taken from a time code: the bar then makes way with its least needed parts rather than cut the value.
void keepRoomForValues(SpinBox* box, const QString& usual) {
    // The first call covers the value the field holds already. The connection has the field itself
    // as its context, so it ends with the field.
    keepRoomFor(box, usual);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, usual] { keepRoomFor(box, usual); });
}

}  // namespace

// Walks from the viewer outwards and puts each name in front. For Viewer1 inside Group1 the first
// round gives "/Viewer1"; the second finds that Group1 is held by no group node, adds no slash,
// and gives "Group1/Viewer1". A null node gives an empty label.
QString viewerPaneLabel(const NodePtr& node) {
    QString result;
    NodePtr current = node;
    while (current) {
        QString label = QString::fromStdString(current->getLabel());
        const NodeCollectionPtr holder = current->getGroup();
        auto group = std::dynamic_pointer_cast<NodeGroup>(holder);
        if (group) label.prepend(QLatin1Char('/'));
        result.prepend(label);
        current = group ? group->getNode() : NodePtr();
    }
    return result;
}

ViewerTabPrivate::ViewerTabPrivate(ViewerTab* p, ViewerInstance* node) : pane(p), viewerNode(node) {}

// Asks the viewer node first and the pane's window next, so a pane without a node, or one whose
// node pointer was discarded, still finds its application. The result may be null, and callers
// test it; when it is not, it had a project at the time of the call.
AppInstancePtr ViewerTabPrivate::app() const {
    AppInstancePtr instance = viewerNode ? viewerNode->getApp() : AppInstancePtr();
    if (!instance && pane->getGui()) instance = pane->getGui()->getApp();
    // An instance still without its project (a window being built) is no instance yet.
    return instance && instance->getProject() ? instance : AppInstancePtr();
}

ProjectPtr ViewerTabPrivate::project() const {
    const AppInstancePtr instance = app();
    return instance ? instance->getProject() : ProjectPtr();
}

// Asks for an auto-save after the user changed a setting that the project keeps. A file dialog's
// viewer shows a file and not the project, so its changes ask for none.
void ViewerTabPrivate::noteSavedSettingEdited() const {
    if (isFileDialogViewer) return;
    if (const AppInstancePtr instance = app()) instance->triggerAutoSave();
}

// Leaves the box alone while the user is typing in it, since setting the value would replace the
// unfinished text. A frame already shown is not set again.
void ViewerTabPrivate::showFrameInBox(SequenceTime frame) {
    if (currentFrameBox->isEditedSinceValidation() || currentFrameBox->value() == frame) return;
    currentFrameBox->setValue(frame);
}

// The rows lie one above the other, so the widest of their least widths decides: rows that need
// 300, 250 and 400 give the pane 400 plus its margins. Each of those widths counts the groups as
// gone, which lets the pane shrink past the point where they disappear.
void ViewerTabPrivate::keepRoomForBars() {
    int least = 0;
    for (const QWidget* bar : {topRow1, topRow2, playerButtonsContainer}) {
        // A bar that is hidden, as in a file dialog's preview, takes no room.
        if (bar && !bar->isHidden()) least = std::max(least, bar->minimumSizeHint().width());
    }
    if (const QLayout* l = pane->layout()) least += l->contentsMargins().left() + l->contentsMargins().right();
    if (pane->minimumWidth() != least) pane->setMinimumWidth(least);
}

// Without an application or a project nothing is loading, and the answer is false.
bool ViewerTabPrivate::isProjectLoading() const {
    const ProjectPtr p = project();
    return p && p->isLoadingProject();
}

ViewerTab::ViewerTab(Gui* gui, ViewerInstance* node, QWidget* parent) : ViewerTab({}, {}, gui, node, parent) {}

ViewerTab::ViewerTab(const std::list<NodeGuiPtr>& existingNodesContext,
                     const std::list<NodeGuiPtr>& activePluginsContext, Gui* gui, ViewerInstance* node,
                     QWidget* parent)
    : QWidget(parent), PanelWidget(this, gui), _imp(std::make_unique<ViewerTabPrivate>(this, node)) {
    _imp->window = gui;
    // The pane watches its own events: eventFilter sees them before the pane's handlers do.
    installEventFilter(this);
    // A pane may have no viewer node, or one without its Node. It then gets no name here and
    // follows no renaming.
    if (const NodePtr internal = node ? node->getNode() : NodePtr()) {
        // The script name is made from the full path of the node with the dots replaced:
        // Group1.Viewer1 becomes Group1_Viewer1.
        setScriptName(QString::fromStdString(internal->getFullyQualifiedName()).replace(QLatin1Char('.'), QLatin1Char('_')));
        setLabel(viewerPaneLabel(internal));
        connect(internal.get(), &Node::scriptNameChanged, this, &ViewerTab::onInternalNodeScriptNameChanged);
        connect(internal.get(), &Node::labelChanged, this, &ViewerTab::onInternalNodeLabelChanged);
        // The names of the groups that hold the viewer are part of the pane's: a renamed group renames it too.
        NodePtr holder = internal;
        // Climbs from group to group until the holder is no group, as at the top of the project.
        // The chain is read once, while the pane is built, and each group on it is then followed
        // for its name and label.
        while (const auto group = std::dynamic_pointer_cast<NodeGroup>(holder->getGroup())) {
            holder = group->getNode();
            if (!holder) break;
            connect(holder.get(), &Node::scriptNameChanged, this, &ViewerTab::onInternalNodeScriptNameChanged);
            connect(holder.get(), &Node::labelChanged, this, &ViewerTab::onInternalNodeLabelChanged);
        }
    }
    _imp->mainLayout = new QVBoxLayout(this);
    _imp->mainLayout->setSpacing(0);
    _imp->mainLayout->setContentsMargins(0, 0, 0, 0);
    // The order matters twice. Each step adds its rows under those before it, and later steps use
    // earlier widgets: the player bar connects to the image view, and wireControls to the controls
    // of every row.
    buildTopToolBars();
    buildImageArea();
    buildPlayerBar();
    wireControls(existingNodesContext, activePluginsContext);
}

// Fills the two rows above the image. No control is connected here, so starting values can be set
// without setting anything off; wireControls connects them later.
void ViewerTab::buildTopToolBars() {
    ViewerTabPrivate& d = *_imp;
    const QSize buttonSize(scaledX(22), scaledY(22)), iconSize(scaledX(18), scaledY(18));
    const int pixmapSize = scaledX(22);
    // Makes a button of the bars' size that takes no keyboard focus, so a click on it leaves the
    // focus where it was. A checkable one gets its down state along with its checked state, and
    // code that changes one later must change the other.
    const auto makeButton = [&](QWidget* parent, bool checkable, bool on) {
        auto* button = new Button(parent);
        button->setFixedSize(buttonSize);
        button->setIconSize(iconSize);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCheckable(checkable);
        if (checkable) {
            button->setChecked(on);
            button->setDown(on);
        }
        return button;
    };
    // Fixes a menu's width to that of a sample text in the pane's font plus a margin. For the
    // menus handed to setClosingUp this is the width they get back when the row has room, so it
    // has to be set before that call.
    const auto fixedCombo = [&](ComboBox* combo, const QString& sample, int margin) {
        combo->setFixedWidth(fontMetrics().horizontalAdvance(sample) + margin);
        combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    };
    const int comboMargin = 3 * scaledX(6);

    // The local pointer keeps the FittingBar type for the two calls that set the row's rules once
    // it is filled.
    auto* topRow1 = new FittingBar(this);
    d.topRow1 = topRow1;
    d.topRow1Layout = new QHBoxLayout(d.topRow1);
    d.topRow1Layout->setContentsMargins(0, 0, 0, 0);
    d.topRow1Layout->setSpacing(0);
    d.mainLayout->addWidget(d.topRow1);
    QHBoxLayout* row = d.topRow1Layout;

    d.layerCombo = new ComboBox(d.topRow1);
    fixedCombo(d.layerCombo, QStringLiteral("Color.Toto.RGBA"), comboMargin);
    d.layerCombo->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Layer:"),
                 QCoreApplication::translate("ViewerTab",
                                             "The layer that the Viewer node will fetch upstream in the tree. "
                                             "The channels of the layer will be mapped to the RGBA channels "
                                             "of the viewer according to its number of channels. (e.g: UV "
                                             "would be mapped to RG)")));
    row->addWidget(d.layerCombo);
    d.alphaChannelCombo = new ComboBox(d.topRow1);
    fixedCombo(d.alphaChannelCombo, QStringLiteral("Color.alpha"), comboMargin);
    d.alphaChannelCombo->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Alpha channel:"),
                 QCoreApplication::translate("ViewerTab",
                                             "Select here a channel of any layer that will be used when displaying "
                                             "the alpha channel with the <b>Channels</b> choice on the right.")));
    row->addWidget(d.alphaChannelCombo);
    // Its outline tells which single channel the viewer shows.
    d.channelsCombo = new ChannelsComboBox(d.topRow1);
    fixedCombo(d.channelsCombo, QStringLiteral("Luminance"), comboMargin);
    d.channelsCombo->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Display Channels:"),
                 QCoreApplication::translate("ViewerTab", "The channels to display on the viewer.")));
    // The entries must stay in the order of the table in displayChannelsOfEntry: 0 is luminance, 1
    // is RGB, then red, green, blue, alpha and matte. An entry put in between would shift the
    // channels of those after it.
    d.channelsCombo->addAction(new ActionWithShortcut(
        "Viewer", "luminance", QCoreApplication::translate("ViewerTab", "Luminance").toStdString(), d.channelsCombo));
    d.channelsCombo->addAction(new QAction(QStringLiteral("RGB"), d.channelsCombo));
    const std::pair<const char*, const char*> channelActions[] = {
        {"channelR", "Red"}, {"channelG", "Green"}, {"channelB", "Blue"}, {"channelA", "Alpha"}, {"matteOverlay", "Matte"}};
    for (const auto& [id, label] : channelActions) {
        d.channelsCombo->addAction(new ActionWithShortcut("Viewer", id, label, d.channelsCombo));
    }
    // Entry 1 is RGB. It is chosen without a signal, as a starting state and not a choice of the
    // user's.
    d.channelsCombo->setCurrentIndex_no_emit(1);
    row->addWidget(d.channelsCombo);
    addSeparator(row);

    d.zoomCombo = new ComboBox(d.topRow1);
    d.zoomCombo->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Zoom:"),
                 QCoreApplication::translate("ViewerTab", "The zoom applied to the image on the viewer.")));
    // Fit, + and - are commands that share the list with the zoom values. They and 100% are
    // actions with a shortcut; the other percentages are plain entries.
    d.zoomCombo->addAction(new ActionWithShortcut("Viewer", "fitViewer", "Fit", this));
    d.zoomCombo->addAction(new ActionWithShortcut("Viewer", "zoomIn", "+", this));
    d.zoomCombo->addAction(new ActionWithShortcut("Viewer", "zoomOut", "-", this));
    d.zoomCombo->addSeparator();
    for (const char* percent : {"10%", "25%", "50%", "75%"}) d.zoomCombo->addItem(QString::fromLatin1(percent));
    d.zoomCombo->addAction(new ActionWithShortcut("Viewer", "zoom100", "100%", this));
    for (const char* percent : {"125%", "150%", "200%", "400%", "800%", "1600%", "2400%", "3200%", "6400%"}) {
        d.zoomCombo->addItem(QString::fromLatin1(percent));
    }
    // The sample has six digits because the highest zoom, 1024, reads as 102400%.
    d.zoomCombo->setMaximumWidthFromText(QStringLiteral("100000%"));
    row->addWidget(d.zoomCombo);
    // Starts unlocked; wireControls turns it on when the window's other viewers are synchronised
    // already.
    d.syncViewersButton = makeButton(d.topRow1, true, false);
    d.syncViewersButton->setIcon(iconOf(OMBRIX_PIXMAP_LOCKED, OMBRIX_PIXMAP_UNLOCKED, pixmapSize));
    d.syncViewersButton->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "When enabled, all viewers will be synchronized to the same portion of "
                                             "the image in the viewport.")));
    row->addWidget(d.syncViewersButton);
    d.centerViewerButton = makeButton(d.topRow1, false, false);
    d.centerViewerButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_CENTER));
    // The %1 in the text is left for the action to fill with the shortcut of the id before it. The
    // text must therefore keep its placeholders, in a translation too.
    d.centerViewerButton->addAction(new ToolTipActionShortcut(
        "Viewer", "fitViewer",
        QCoreApplication::translate(
            "ViewerTab",
            "<p>Scales the image so it doesn't exceed the size of the viewer and centers it.</p><p><b>Keyboard "
            "shortcut: %1</b></p>")
            .toStdString(),
        d.centerViewerButton));
    row->addWidget(d.centerViewerButton);
    // This line is kept in a variable because it goes and comes with the clip button: left behind,
    // it would divide nothing.
    QFrame* const beforeClip = addSeparator(row);

    d.clipToProjectButton = makeButton(d.topRow1, true, true);
    d.clipToProjectButton->setIcon(
        iconOf(OMBRIX_PIXMAP_VIEWER_CLIP_TO_PROJECT_ENABLED, OMBRIX_PIXMAP_VIEWER_CLIP_TO_PROJECT_DISABLED));
    d.clipToProjectButton->addAction(new ToolTipActionShortcut(
        "Viewer", "clipEnabled",
        QCoreApplication::translate(
            "ViewerTab",
            "<p>Clips the portion of the image displayed on the viewer to the input stream format.</p><p><b>Keyboard "
            "shortcut: %1</b></p>")
            .toStdString(),
        d.clipToProjectButton));
    row->addWidget(d.clipToProjectButton);
    d.fullFrameButton = makeButton(d.topRow1, true, false);
    d.fullFrameButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_FULL_FRAME_ON, OMBRIX_PIXMAP_VIEWER_FULL_FRAME_OFF));
    d.fullFrameButton->addAction(new ToolTipActionShortcut(
        "Viewer", "fullFrameProc",
        QCoreApplication::translate(
            "ViewerTab",
            "<p>When checked, the viewer will render the image in its entirety and not just the visible "
            "portion.</p><p><b>Keyboard shortcut: %1</b></p>")
            .toStdString(),
        d.fullFrameButton));
    row->addWidget(d.fullFrameButton);
    d.userRoIButton = makeButton(d.topRow1, true, false);
    d.userRoIButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_ROI_ENABLED, OMBRIX_PIXMAP_VIEWER_ROI_DISABLED));
    // With two ids the placeholders follow the order of the list: %1 is the shortcut of
    // userRoiEnabled and %2 that of newRoi. Swapping the ids would make the tip name the wrong
    // keys.
    d.userRoIButton->addAction(new ToolTipActionShortcut(
        "Viewer", std::list<std::string>{"userRoiEnabled", "newRoi"},
        QCoreApplication::translate(
            "ViewerTab",
            "<p>When active, enables the region of interest that limits the portion of the viewer that is kept "
            "updated.</p><p><b>Keyboard shortcut: %1</b></p><p>Press %2 to activate and drag a new region.</p>")
            .toStdString(),
        d.userRoIButton));
    row->addWidget(d.userRoIButton);
    d.proxyButton = makeButton(d.topRow1, true, false);
    d.proxyButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_RENDER_SCALE_CHECKED, OMBRIX_PIXMAP_VIEWER_RENDER_SCALE));
    d.proxyButton->addAction(new ToolTipActionShortcut(
        "Viewer", "proxyEnabled",
        QCoreApplication::translate(
            "ViewerTab",
            "<p><b>Proxy mode:</b></p><p>Activates the downscaling by the amount indicated by the value on the right. "
            "The rendered images are degraded and as a result of this the whole rendering pipeline is much "
            "faster.</p><p><b>Keyboard shortcut: %1</b></p>")
            .toStdString(),
        d.proxyButton));
    row->addWidget(d.proxyButton);
    d.proxyLevelCombo = new ComboBox(d.topRow1);
    d.proxyLevelCombo->setFocusPolicy(Qt::NoFocus);
    d.proxyLevelCombo->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "When proxy mode is activated, it scales down the rendered image by this "
                                             "factor to accelerate the rendering.")));
    // 2 << i runs through 2, 4, 8, 16 and 32. The number is both the entry's text and the end of
    // its shortcut id, from proxy2 to proxy32, so another factor needs a shortcut with a matching
    // id.
    for (int i = 0; i < 5; ++i) {
        const std::string factor = std::to_string(2 << i);
        d.proxyLevelCombo->addAction(new ActionWithShortcut("Viewer", "proxy" + factor, factor, d.proxyLevelCombo));
    }
    row->addWidget(d.proxyLevelCombo);
    // Kept for the same reason as the line before the clip button: it makes way together with
    // refresh and pause.
    QFrame* const beforeRefresh = addSeparator(row);

    // Both icons are made once and kept, so the button can change its look whenever a render
    // starts or ends without loading a pixmap again.
    d.refreshIdleIcon = iconOf(OMBRIX_PIXMAP_VIEWER_REFRESH);
    d.refreshBusyIcon = iconOf(OMBRIX_PIXMAP_VIEWER_REFRESH_ACTIVE);
    d.refreshButton = makeButton(d.topRow1, false, false);
    d.refreshButton->setIcon(d.refreshIdleIcon);
    d.refreshButton->addAction(new ToolTipActionShortcut(
        "Viewer", std::list<std::string>{"refresh", "refreshWithStats"},
        QCoreApplication::translate(
            "ViewerTab",
            "<p>Forces a new render of the current frame.</p><p><b>Keyboard shortcut: %1</b></p><p>Press %2 to "
            "activate in-depth render statistics useful for debugging the composition.</p>")
            .toStdString(),
        d.refreshButton));
    row->addWidget(d.refreshButton);
    d.pauseButton = makeButton(d.topRow1, true, false);
    d.pauseButton->setIcon(iconOf(OMBRIX_PIXMAP_PLAYER_PAUSE_ENABLED, OMBRIX_PIXMAP_PLAYER_PAUSE_DISABLED));
    // %1 takes the shortcut that pauses input A and %2 the one that pauses both, in the order of
    // the ids.
    d.pauseButton->addAction(new ToolTipActionShortcut(
        "Viewer", std::list<std::string>{"pauseUpdatesA", "pauseUpdates"},
        QCoreApplication::translate(
            "ViewerTab",
            "<p><b>Pause Updates:</b></p><p>When activated the viewer will not update after any change that would "
            "modify the image displayed in the viewport.</p><p><b>Keyboard shortcut: %1</b></p><p><b>Use %2 to pause "
            "both input A and B</b></p>")
            .toStdString(),
        d.pauseButton));
    row->addWidget(d.pauseButton);
    addSeparator(row);

    d.inputALabel = new Label(QCoreApplication::translate("ViewerTab", "A:"), d.topRow1);
    d.inputALabel->setToolTip(plainTip(QCoreApplication::translate("ViewerTab", "Viewer input A.")));
    row->addWidget(d.inputALabel);
    d.inputACombo = new ComboBox(d.topRow1);
    fixedCombo(d.inputACombo, QStringLiteral("ColorCorrect1"), 18);
    d.inputACombo->setToolTip(d.inputALabel->toolTip());
    // Entry 0 stands for no input. The names of connected inputs join it later; wireControls asks
    // for those that exist already.
    d.inputACombo->addItem(QStringLiteral(" - "));
    row->addWidget(d.inputACombo);
    d.compositingLabel = new Label(QString(), d.topRow1);
    QPixmap mergeIcon;
    if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) manager->getIcon(OMBRIX_PIXMAP_MERGE_GROUPING, pixmapSize, &mergeIcon);
    d.compositingLabel->setPixmap(mergeIcon);
    d.compositingLabel->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "Operation applied between viewer inputs A and B. a and b are the alpha "
                                             "components of each input. d is the wipe dissolve factor, controlled by "
                                             "the arc handle.")));
    row->addWidget(d.compositingLabel);
    d.compositingCombo = new ComboBox(d.topRow1);
    fixedCombo(d.compositingCombo, QStringLiteral("W-OnionSkin"), 18);
    d.compositingCombo->setToolTip(d.compositingLabel->toolTip());
    // The position of an operator is the index that onCompositingOperatorIndexChanged receives, so
    // the order is part of what that handler relies on. In the texts d is the wipe's dissolve: a
    // wipe under with d = 0.25 mixes 0.75 of A with 0.25 of B.
    const std::pair<const char*, const char*> operators[] = {
        {" - ", "No wipe or composite: A"},     {"W-Under", "Wipe under: A(1 - d) + Bd"},
        {"W-Over", "Wipe over: A + B(1 - a)d"}, {"W-Minus", "Wipe minus: A - B"},
        {"W-OnionSkin", "Wipe onion skin: A + B"}, {"S-Under", "Stack under: B"},
        {"S-Over", "Stack over: A + B(1 - a)"}, {"S-Minus", "Stack minus: A - B"},
        {"S-OnionSkin", "Stack onion skin: A + B"}};
    // The count has to match the table above. Entry 1, the under wipe, is the one that carries the
    // shortcut that toggles the wipe; the others are plain entries with a tip.
    for (int i = 0; i < 9; ++i) {
        if (i == 1) {
            auto* action = new ActionWithShortcut("Viewer", "toggleWipe", operators[i].first, d.compositingCombo);
            action->setToolTip(QCoreApplication::translate("ViewerTab", operators[i].second));
            d.compositingCombo->addAction(action);
        } else {
            d.compositingCombo->addItem(QCoreApplication::translate("ViewerTab", operators[i].first), QIcon(),
                                        QKeySequence(), QCoreApplication::translate("ViewerTab", operators[i].second));
        }
    }
    row->addWidget(d.compositingCombo);
    d.inputBLabel = new Label(QCoreApplication::translate("ViewerTab", "B:"), d.topRow1);
    d.inputBLabel->setToolTip(plainTip(QCoreApplication::translate("ViewerTab", "Viewer input B.")));
    row->addWidget(d.inputBLabel);
    d.inputBCombo = new ComboBox(d.topRow1);
    fixedCombo(d.inputBCombo, QStringLiteral("ColorCorrect1"), 18);
    d.inputBCombo->setToolTip(d.inputBLabel->toolTip());
    d.inputBCombo->addItem(QStringLiteral(" - "));
    row->addWidget(d.inputBCombo);
    // The stretch takes the spare width, which keeps the parts together at the left. It adds
    // nothing to the width the row needs.
    row->addStretch(0);
    // The menus give up their empty room before any button goes. The layer, the channels, the zoom and the two
    // inputs always stay; refresh, pause and the wipe, which an artist reaches for all the time, go last.
    topRow1->setClosingUp({d.layerCombo, d.alphaChannelCombo, d.channelsCombo, d.inputACombo, d.compositingCombo,
                           d.inputBCombo});
    // The closing-up menus are set first, so that the first fit, made in this call, knows them.
    // The alpha and operator menus are in both lists: they close up to their choice and vanish
    // when their group goes. The layer, channels and input menus are in no group and may be
    // shortened instead. A separator is listed with the buttons it precedes.
    topRow1->setLeastNeededFirst({
        {d.fullFrameButton, d.userRoIButton},
        {d.proxyButton, d.proxyLevelCombo},
        {d.syncViewersButton, d.centerViewerButton},
        {d.alphaChannelCombo},
        {beforeClip, d.clipToProjectButton},
        {beforeRefresh, d.refreshButton, d.pauseButton},
        {d.compositingLabel, d.compositingCombo},
    });

    // The second row is filled in the same way but has no closing-up menus, so its groups alone
    // make room.
    auto* topRow2 = new FittingBar(this);
    d.topRow2 = topRow2;
    d.topRow2Layout = new QHBoxLayout(d.topRow2);
    d.topRow2Layout->setContentsMargins(0, 0, 0, 0);
    d.topRow2Layout->setSpacing(0);
    d.mainLayout->addWidget(d.topRow2);
    row = d.topRow2Layout;
    d.gainToggleButton = makeButton(d.topRow2, true, false);
    d.gainToggleButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_GAIN_ENABLED, OMBRIX_PIXMAP_VIEWER_GAIN_DISABLED, pixmapSize));
    d.gainToggleButton->setToolTip(plainTip(QCoreApplication::translate(
        "ViewerTab", "Switch between \"neutral\" 1.0 gain f-stop and the previous setting.")));
    row->addWidget(d.gainToggleButton);
    const QString gainTip =
        titleTip(QCoreApplication::translate("ViewerTab", "Gain:"),
                 QCoreApplication::translate("ViewerTab",
                                             "Gain is shown as f-stops. The image is multipled by pow(2,value) "
                                             "before display."));
    d.gainBox = new SpinBox(d.topRow2, SpinBox::eSpinBoxTypeDouble);
    d.gainBox->setToolTip(gainTip);
    d.gainBox->setIncrement(0.1);
    // The slider gives every digit of its position; the box shows a few and keeps the rest.
    d.gainBox->setShowsRoundedValues(true);
    d.gainBox->setValue(0.);
    row->addWidget(d.gainBox);
    // The gain runs from -6 to 6 stops around a neutral 0. A value of 2 multiplies the image by 4,
    // and the ends stand for 1/64 and 64.
    d.gainSlider = new ScaleSliderQWidget(-6., 6., 0., false, ScaleSliderQWidget::eDataTypeDecimal, getGui(),
                                          ScaleSliderQWidget::eScaleTypeLinear, d.topRow2);
    d.gainSlider->setToolTip(gainTip);
    row->addWidget(d.gainSlider);
    d.autoContrastButton = makeButton(d.topRow2, true, false);
    d.autoContrastButton->setFocusPolicy(Qt::StrongFocus);
    d.autoContrastButton->setIcon(
        iconOf(OMBRIX_PIXMAP_VIEWER_AUTOCONTRAST_ENABLED, OMBRIX_PIXMAP_VIEWER_AUTOCONTRAST_DISABLED, pixmapSize));
    d.autoContrastButton->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Auto-contrast:"),
                 QCoreApplication::translate("ViewerTab",
                                             "Automatically adjusts the gain and the offset applied to the colors "
                                             "of the visible image portion on the viewer.")));
    row->addWidget(d.autoContrastButton);
    d.gammaToggleButton = makeButton(d.topRow2, true, false);
    d.gammaToggleButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_GAMMA_ENABLED, OMBRIX_PIXMAP_VIEWER_GAMMA_DISABLED));
    d.gammaToggleButton->setToolTip(plainTip(QCoreApplication::translate(
        "ViewerTab", "Viewer gamma correction: switch between gamma=1.0 and user setting.")));
    row->addWidget(d.gammaToggleButton);
    const QString gammaTip =
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "Viewer gamma correction level (applied after gain and before colorspace "
                                             "correction)."));
    d.gammaBox = new SpinBox(d.topRow2, SpinBox::eSpinBoxTypeDouble);
    d.gammaBox->setToolTip(gammaTip);
    d.gammaBox->setShowsRoundedValues(true);
    d.gammaBox->setValue(1.);
    row->addWidget(d.gammaBox);
    // The gamma slider runs from 0 to 4 and starts at the neutral 1, the same value the box was
    // given, so the two agree before either is touched.
    d.gammaSlider = new ScaleSliderQWidget(0., 4., 1., false, ScaleSliderQWidget::eDataTypeDecimal, getGui(),
                                           ScaleSliderQWidget::eScaleTypeLinear, d.topRow2);
    d.gammaSlider->setToolTip(gammaTip);
    row->addWidget(d.gammaSlider);
    d.colorSpaceCombo = new ComboBox(d.topRow2);
    d.colorSpaceCombo->setToolTip(
        titleTip(QCoreApplication::translate("ViewerTab", "Viewer color process:"),
                 QCoreApplication::translate("ViewerTab",
                                             "The operation applied to the image before it is displayed on screen. "
                                             "All the color pipeline is linear, thus the process converts from "
                                             "linear to your monitor's colorspace.")));
    for (const char* space : {"Linear(None)", "sRGB", "Rec.709"}) d.colorSpaceCombo->addItem(QString::fromLatin1(space));
    // Entry 1 is sRGB, chosen without a signal.
    d.colorSpaceCombo->setCurrentIndex_no_emit(1);
    row->addWidget(d.colorSpaceCombo);
    d.checkerboardButton = makeButton(d.topRow2, true, false);
    d.checkerboardButton->setIcon(iconOf(OMBRIX_PIXMAP_VIEWER_CHECKERBOARD_ENABLED,
                                         OMBRIX_PIXMAP_VIEWER_CHECKERBOARD_DISABLED, pixmapSize));
    d.checkerboardButton->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "If checked, the viewer draws a checkerboard under input A instead of "
                                             "black (disabled under the wipe area and in stack modes).")));
    row->addWidget(d.checkerboardButton);
    d.viewsCombo = new ComboBox(d.topRow2);
    d.viewsCombo->setToolTip(
        QStringLiteral("<p><b>") + QCoreApplication::translate("ViewerTab", "Active view:") +
        QStringLiteral("</b></p>") +
        QCoreApplication::translate("ViewerTab", "Tells the viewer what view should be displayed."));
    // Hidden before the project's views are filled in below. While it is hidden keptWidth skips
    // it, so it claims no room in the row.
    d.viewsCombo->hide();
    row->addWidget(d.viewsCombo);
    if (const ProjectPtr project = d.project()) updateViewsMenu(project->getProjectViewNames());
    // This stretch pushes the picker button, added after it, to the right end of the row.
    row->addStretch(0);
    // The picker starts on because A's information bar, which it shows and hides, starts visible.
    d.pickerButton = makeButton(d.topRow2, true, true);
    d.pickerButton->setIcon(iconOf(OMBRIX_PIXMAP_COLOR_PICKER, pixmapSize));
    d.pickerButton->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "Show/Hide information bar in the bottom of the viewer and if unchecked "
                                             "deactivate any active color picker.")));
    row->addWidget(d.pickerButton);
    // The gain, the gamma, the colour process and the picker always stay.
    topRow2->setLeastNeededFirst({
        {d.gammaSlider},
        {d.gainSlider},
        {d.checkerboardButton},
        {d.autoContrastButton},
        {d.gammaToggleButton, d.gainToggleButton},
    });
}

// Places the image view above the information bars of the sides A and B and gives both sides a
// first format. Needs the main layout, and is called between the two bar steps so that the image
// lands between them.
void ViewerTab::buildImageArea() {
    ViewerTabPrivate& d = *_imp;
    d.viewerContainer = new QWidget(this);
    d.viewerLayout = new QHBoxLayout(d.viewerContainer);
    d.viewerLayout->setContentsMargins(0, 0, 0, 0);
    d.viewerLayout->setSpacing(0);
    d.viewerSubContainer = new QWidget(d.viewerContainer);
    d.viewerSubContainerLayout = new QVBoxLayout(d.viewerSubContainer);
    d.viewerSubContainerLayout->setContentsMargins(0, 0, 0, 0);
    d.viewerSubContainerLayout->setSpacing(1);
    d.infoWidget[0] = new InfoViewerWidget(QStringLiteral("A:"), this);
    d.infoWidget[1] = new InfoViewerWidget(QStringLiteral("B:"), this);
    d.viewer = new ViewerGL(this);
    // The project's default format stands in until an image arrives; without a project the format
    // keeps its default construction.
    Format format;
    if (const ProjectPtr project = d.project()) project->getProjectDefaultFormat(&format);
    RectD canonical;
    // Canonical width includes the pixel aspect ratio: 1440 x 1080 pixels with a ratio of 4/3
    // cover 1920 x 1080. Level 0 means full resolution.
    format.toCanonical_noClipping(0, format.getPixelAspectRatio(), &canonical);
    // Both sides are prepared although B has nothing to show yet, so that turning B on later finds
    // a valid region and format.
    for (int i = 0; i < 2; ++i) {
        d.viewer->setInfoViewer(d.infoWidget[i], i);
        // Until the pointer comes over the viewer there is no position or colour to show: the bars start as leaving
        // the viewer leaves them, so that their empty fields take no room from the format texts.
        d.infoWidget[i]->hideColorInfo();
        d.infoWidget[i]->hideMouseInfo();
        d.viewer->setRegionOfDefinition(canonical, format.getPixelAspectRatio(), i);
        setInfoBarAndViewerResolution(format, canonical, format.getPixelAspectRatio(), i);
    }
    d.viewer->resetWipeControls();
    d.viewerSubContainerLayout->addWidget(d.viewer);
    d.viewerSubContainerLayout->addWidget(d.infoWidget[0]);
    d.viewerSubContainerLayout->addWidget(d.infoWidget[1]);
    // B's bar waits hidden until that side is in use; wireControls likewise connects the
    // information bar of side 0 alone.
    d.infoWidget[1]->setVisible(false);
    d.viewerLayout->addWidget(d.viewerSubContainer);
    d.mainLayout->addWidget(d.viewerContainer);
}

// Builds the time line and the row of playback controls under it, and joins the time line to the
// project's frame range and to the image view. The view must exist by now: its imageChanged signal
// drives the cursor during playback.
void ViewerTab::buildPlayerBar() {
    ViewerTabPrivate& d = *_imp;
    const QSize buttonSize(scaledX(22), scaledY(22)), iconSize(scaledX(18), scaledY(18));
    auto* playerBar = new FittingBar(this);
    d.playerButtonsContainer = playerBar;
    d.playerLayout = new QHBoxLayout(d.playerButtonsContainer);
    d.playerLayout->setSpacing(0);
    d.playerLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* bar = d.playerButtonsContainer;
    // The %1 stays in the text on purpose: toolButton hands the tip to an action that fills in the
    // shortcut.
    const auto shortcutTip = [](const QString& label) {
        return QStringLiteral("<p>") + label + QStringLiteral("</p><p><b>") +
               QCoreApplication::translate("ViewerTab", "Keyboard shortcut: %1") + QStringLiteral("</b></p>");
    };
    // This tip has a second placeholder for the key that stops playback, so the button needs two
    // ids, with "stop" as the second.
    const auto playTip = [](const QString& label) {
        return QStringLiteral("<p>") + label + QStringLiteral("</p><p><b>") +
               QCoreApplication::translate("ViewerTab", "Keyboard shortcut: %1") + QStringLiteral("</b> ") +
               QCoreApplication::translate("ViewerTab", "(%2 to stop)") + QStringLiteral("</p>");
    };
    // Makes a player button. Without shortcut ids the tip is set as it is; with them it goes
    // through an action, which fills the placeholders. A tip passed with an empty list must
    // therefore contain none.
    const auto toolButton = [&](const QIcon& icon, const std::list<std::string>& ids, const QString& tip) {
        auto* button = new Button(bar);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(buttonSize);
        button->setIconSize(iconSize);
        button->setIcon(icon);
        if (ids.empty()) button->setToolTip(tip);
        else button->addAction(new ToolTipActionShortcut("Player", ids, tip.toStdString(), button));
        return button;
    };
    const auto intBox = [&](const QString& tip) {
        auto* box = new SpinBox(bar, SpinBox::eSpinBoxTypeInt);
        box->setToolTip(tip);
        box->setAlignment(Qt::AlignCenter);
        return box;
    };
    d.currentFrameBox =
        intBox(QStringLiteral("<p><b>") + QCoreApplication::translate("ViewerTab", "Current frame number") +
               QStringLiteral("</b></p>"));
    d.currentFrameBox->setValue(0);
    d.firstFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_FIRST_FRAME), {"first"},
                                    shortcutTip(QCoreApplication::translate("ViewerTab", "First frame")));
    d.previousKeyFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_PREVIOUS_KEY), {"prevKF"},
                                          shortcutTip(QCoreApplication::translate("ViewerTab", "Previous Keyframe")));
    d.previousFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_PREVIOUS), {"prev"},
                                       shortcutTip(QCoreApplication::translate("ViewerTab", "Previous frame")));
    // The first pixmap is the one for the checked state, so a running play button shows the stop
    // sign, and clicking it again stops.
    d.playBackwardButton =
        toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_STOP_ENABLED, OMBRIX_PIXMAP_PLAYER_REWIND_DISABLED),
                   {"backward", "stop"}, playTip(QCoreApplication::translate("ViewerTab", "Play backward")));
    // toolButton makes plain buttons. The two play buttons are made checkable here because their
    // checked state tells which way playback runs.
    d.playBackwardButton->setCheckable(true);
    d.playForwardButton =
        toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_STOP_ENABLED, OMBRIX_PIXMAP_PLAYER_PLAY_DISABLED), {"forward", "stop"},
                   playTip(QCoreApplication::translate("ViewerTab", "Play forward")));
    d.playForwardButton->setCheckable(true);
    d.nextFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_NEXT), {"next"},
                                   shortcutTip(QCoreApplication::translate("ViewerTab", "Next frame")));
    d.nextKeyFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_NEXT_KEY), {"nextKF"},
                                      shortcutTip(QCoreApplication::translate("ViewerTab", "Next Keyframe")));
    d.lastFrameButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_LAST_FRAME), {"last"},
                                   shortcutTip(QCoreApplication::translate("ViewerTab", "Last Frame")));
    d.previousIncrementButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_PREVIOUS_INCR), {"prevIncr"},
                                           shortcutTip(QCoreApplication::translate("ViewerTab", "Previous Increment")));
    d.incrementSpinBox = intBox(
        QStringLiteral("<p><b>") + QCoreApplication::translate("ViewerTab", "Frame increment:") +
        QStringLiteral("</b></p>") +
        QCoreApplication::translate("ViewerTab", "The previous/next increment buttons step with this increment."));
    d.incrementSpinBox->setValue(10);
    d.nextIncrementButton = toolButton(iconOf(OMBRIX_PIXMAP_PLAYER_NEXT_INCR), {"nextIncr"},
                                       shortcutTip(QCoreApplication::translate("ViewerTab", "Next Increment")));
    d.playbackInButton = toolButton(
        iconOf(OMBRIX_PIXMAP_PLAYER_TIMELINE_IN), {"pbIn"},
        shortcutTip(QCoreApplication::translate("ViewerTab", "Set the playback in point at the current frame.")));
    d.playbackOutButton = toolButton(
        iconOf(OMBRIX_PIXMAP_PLAYER_TIMELINE_OUT), {"pbOut"},
        shortcutTip(QCoreApplication::translate("ViewerTab", "Set the playback out point at the current frame.")));
    d.playbackInSpinBox = intBox(QCoreApplication::translate("ViewerTab", "The playback in point"));
    d.playbackOutSpinBox = intBox(QCoreApplication::translate("ViewerTab", "The playback out point"));
    d.playbackModeButton = toolButton(
        iconOf(OMBRIX_PIXMAP_PLAYER_LOOP_MODE), {},
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "Behaviour to adopt when the playback hit the end of the range: "
                                             "loop,bounce or stop.")));
    d.tripleSyncButton = new Button(iconOf(OMBRIX_PIXMAP_LOCKED, OMBRIX_PIXMAP_UNLOCKED, scaledX(22)), QString(), bar);
    d.tripleSyncButton->setCheckable(true);
    // A viewer opened while the window synchronises the ranges shows it.
    if (getGui() && getGui()->isTripleSyncEnabled()) {
        d.tripleSyncButton->setChecked(true);
        d.tripleSyncButton->setDown(true);
    }
    d.tripleSyncButton->setFixedSize(buttonSize);
    d.tripleSyncButton->setIconSize(iconSize);
    d.tripleSyncButton->setToolTip(
        plainTip(QCoreApplication::translate("ViewerTab",
                                             "When activated, the timeline frame-range is synchronized with the Dope "
                                             "Sheet and the Curve Editor.")));
    // Connected after the starting state is set: `toggled` also fires when code checks the button,
    // and merely showing the window's state must not toggle the synchronisation again.
    connect(d.tripleSyncButton, &Button::toggled, this, &ViewerTab::toggleTripleSync);
    const QString fpsTip = plainTip(
        QCoreApplication::translate("ViewerTab",
                                    "When unchecked, the playback frame rate is automatically set from  the Viewer A "
                                    "input.  When checked, the user setting is used."));
    d.canEditFpsBox = new QCheckBox(bar);
    d.canEditFpsBox->setFixedSize(buttonSize);
    d.canEditFpsBox->setToolTip(fpsTip);
    // Checked means that the user's own frame rate applies, the opposite of fpsLocked. The fps box
    // below is enabled by the same rule, and the three have to change together.
    d.canEditFpsBox->setChecked(!d.fpsLocked);
    // `clicked` comes from the user and not from setChecked, so code can bring the box in line
    // with a loaded project without running the handler.
    connect(d.canEditFpsBox, &QCheckBox::clicked, this, &ViewerTab::onCanSetFPSClicked);
    d.canEditFpsLabel = new ClickableLabel(QCoreApplication::translate("ViewerTab", "fps:"), bar);
    d.canEditFpsLabel->setToolTip(fpsTip);
    // The label turns the box over: its own toggle knows nothing of the box's clicks nor of a loaded project's lock.
    connect(d.canEditFpsLabel, &ClickableLabel::clicked, this,
            [this] { onCanSetFPSLabelClicked(!_imp->canEditFpsBox->isChecked()); });
    d.fpsBox = new SpinBox(bar, SpinBox::eSpinBoxTypeDouble);
    d.fpsBox->setEnabled(!d.fpsLocked);
    d.fpsBox->decimals(1);
    d.fpsBox->setValue(24.);
    // Starts at the value the box shows, so the two agree until one is changed.
    d.userFps = 24.;
    d.fpsBox->setToolTip(QStringLiteral("<p><b>") + QCoreApplication::translate("ViewerTab", "fps:") +
                         QStringLiteral("</b></p>") +
                         QCoreApplication::translate("ViewerTab", "Viewer playback framerate, in frames per second."));
    d.timeFormat = new ComboBox(bar);
    d.timeFormat->setToolTip(plainTip(QCoreApplication::translate("ViewerTab", "Set the time display format.")));
    d.timeFormat->addItem(QStringLiteral("TC"), QIcon(), QKeySequence(),
                          QCoreApplication::translate("ViewerTab", "Timecode"));
    d.timeFormat->addItem(QStringLiteral("TF"), QIcon(), QKeySequence(),
                          QCoreApplication::translate("ViewerTab", "Timeline Frames"));
    // Entry 1 is the plain frame count, the form in which the time line starts.
    d.timeFormat->setCurrentIndex_no_emit(1);
    d.timeFormat->setFixedSize(scaledX(30), scaledY(22));
    // A larger interface font may need more room for either choice than the usual size gives.
    const int wholeChoice = std::max(d.timeFormat->shownTextWidth(QStringLiteral("TC")),
                                     d.timeFormat->shownTextWidth(QStringLiteral("TF")));
    if (wholeChoice > d.timeFormat->width()) d.timeFormat->setFixedWidth(wholeChoice);
    d.turboButton = new Button(iconOf(OMBRIX_PIXMAP_FREEZE_ENABLED, OMBRIX_PIXMAP_FREEZE_DISABLED), QString(), bar);
    d.turboButton->setCheckable(true);
    d.turboButton->setFixedSize(buttonSize);
    d.turboButton->setIconSize(iconSize);
    d.turboButton->setFocusPolicy(Qt::NoFocus);
    // Turbo mode is the window's: a viewer opened while it is on shows it.
    if (getGui() && getGui()->isGUIFrozen()) {
        d.turboButton->setChecked(true);
        d.turboButton->setDown(true);
    }
    d.turboButton->setToolTip(
        QStringLiteral("<p><b>") + QCoreApplication::translate("ViewerTab", "Turbo mode:") +
        QStringLiteral("</p></b><p>") +
        QCoreApplication::translate(
            "ViewerTab", "When checked, only the viewer is redrawn during playback, for maximum efficiency.") +
        QStringLiteral("</p>"));
    // Connected to `clicked`, so that checking the button above, to show the window's state, does
    // not freeze the window again.
    connect(d.turboButton, &Button::clicked, this, [this](bool clicked) { setGuiFrozen(getGui(), clicked); });

    // The order of these calls is the order on screen: the in point at the left end, the settings,
    // the transport buttons, and the out point at the right end.
    QHBoxLayout* l = d.playerLayout;
    const int s5 = scaledX(5), s10 = scaledX(10);
    l->addWidget(d.playbackInButton);
    l->addWidget(d.playbackInSpinBox);
    l->addStretch(0);
    l->addWidget(d.canEditFpsBox);
    l->addSpacing(s5);
    l->addWidget(d.canEditFpsLabel);
    l->addWidget(d.fpsBox);
    l->addWidget(d.timeFormat);
    l->addWidget(d.turboButton);
    l->addWidget(d.playbackModeButton);
    l->addSpacing(s10);
    l->addWidget(d.tripleSyncButton);
    l->addStretch(0);
    // The list's type is spelled out because its elements are pointers to different classes, for
    // which the compiler could deduce no common type.
    for (QWidget* w : std::initializer_list<QWidget*>{d.firstFrameButton, d.playBackwardButton, d.currentFrameBox,
                                                      d.playForwardButton, d.lastFrameButton}) {
        l->addWidget(w);
    }
    l->addSpacing(s10);
    l->addWidget(d.previousFrameButton);
    l->addWidget(d.nextFrameButton);
    l->addSpacing(s10);
    l->addWidget(d.previousKeyFrameButton);
    l->addWidget(d.nextKeyFrameButton);
    l->addSpacing(s10);
    l->addWidget(d.previousIncrementButton);
    l->addWidget(d.incrementSpinBox);
    l->addWidget(d.nextIncrementButton);
    l->addSpacing(s10);
    // Two stretches here face the two before the transport buttons. The four share the row's spare
    // width, which keeps those buttons towards the middle.
    l->addStretch(0);
    l->addStretch(0);
    l->addWidget(d.playbackOutSpinBox);
    l->addWidget(d.playbackOutButton);
    // The samples give room for a sign and five digits in the frame boxes. The widths are set
    // before the row gets its groups, so that the first fit reckons with them.
    for (SpinBox* box : {d.playbackInSpinBox, d.playbackOutSpinBox, d.currentFrameBox}) {
        keepRoomForValues(box, QStringLiteral("-00000"));
    }
    keepRoomForValues(d.incrementSpinBox, QStringLiteral("0000"));
    keepRoomForValues(d.fpsBox, QStringLiteral("000.0"));
    playerBar->setLeastNeededFirst({
        {d.previousIncrementButton, d.incrementSpinBox, d.nextIncrementButton},
        {d.previousKeyFrameButton, d.nextKeyFrameButton},
        {d.timeFormat, d.turboButton},
        {d.tripleSyncButton, d.playbackModeButton},
        {d.canEditFpsBox, d.canEditFpsLabel, d.fpsBox},
        {d.firstFrameButton, d.lastFrameButton},
    });

    const AppInstancePtr app = d.app();
    // Without an application the pane makes a time line of its own, so the widget below has one to
    // show.
    const TimeLinePtr timeline = app ? app->getTimeLine() : std::make_shared<TimeLine>();
    d.timeLineGui = new TimeLineGui(d.viewerNode, timeline, getGui(), this);
    // The two signals are kept apart: each change of the range reaches the pane's handler, but
    // just an edit is noted for saving. A range that follows the project thus asks for no
    // auto-save.
    connect(d.timeLineGui, &TimeLineGui::boundariesChanged, this, &ViewerTab::onTimelineBoundariesChanged);
    connect(d.timeLineGui, &TimeLineGui::boundariesEdited, this, [this] { _imp->noteSavedSettingEdited(); });
    if (app && app->getProject()) {
        // The time line hears of the project's new range directly. A pane without a project keeps
        // the range it is given below.
        connect(app->getProject().get(), &Project::frameRangeChanged, d.timeLineGui,
                &TimeLineGui::onProjectFrameRangeChanged);
    }
    connect(d.timeFormat, qOverload<int>(&ComboBox::currentIndexChanged), d.timeLineGui, &TimeLineGui::onTimeFormatChanged);
    d.timeLineGui->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    d.mainLayout->addSpacing(scaledY(5));
    d.mainLayout->addWidget(d.timeLineGui);
    d.mainLayout->addWidget(d.playerButtonsContainer);

    // One frame, 1 to 1, is the range when there is no application to ask.
    double first = 1., last = 1.;
    if (app) app->getFrameRange(&first, &last);
    d.timeLineGui->setBoundaries(static_cast<int>(first), static_cast<int>(last));
    // The handler is also called by hand, so that the rest of the pane takes the starting range
    // whether or not the call above signalled it.
    onTimelineBoundariesChanged(static_cast<int>(first), static_cast<int>(last));
    // This comes after the range is set and marks it as the project's rather than the user's;
    // restoring a saved project uses the same mark for a range equal to the project's.
    d.timeLineGui->setFrameRangeEdited(false);
    manageTimelineSlot(false, timeline);
    // During playback the cursor and the frame box move when the viewer shows the frame's image, so that all
    // three reach the screen together.
    connect(d.viewer, &ViewerGL::imageChanged, d.timeLineGui, &TimeLineGui::showHeldFrame);
    // The end of the chain: the view shows an image, the time line moves its cursor to the frame
    // it held back, and the box then takes the cursor's frame. showFrameInBox still spares a
    // number being typed.
    connect(d.timeLineGui, &TimeLineGui::heldFrameShown, this, [this] {
        _imp->showFrameInBox(_imp->timeLineGui->cursorFrame());
    });
    // The frame box starts where the time line's cursor is, not at 0.
    if (timeline) d.currentFrameBox->setValue(timeline->currentFrame());
}

// Connects the finished controls to the pane's handlers, the node, the render engine and the
// window, then brings the pane in line with what exists already: viewer contexts, layers,
// connected inputs and synchronised viewers. It runs once, at the end of construction.
void ViewerTab::wireControls(const std::list<NodeGuiPtr>& existingNodesContext,
                             const std::list<NodeGuiPtr>& activePluginsContext) {
    ViewerTabPrivate& d = *_imp;
    if (const AppInstancePtr app = d.app()) {
        // The weak pointer keeps a waiting connection from holding the application alive. Once the
        // application is gone the lock fails and the click does nothing.
        const std::weak_ptr<AppInstance> weak = app;
        connect(d.nextKeyFrameButton, &Button::clicked, this, [weak] {
            if (const AppInstancePtr instance = weak.lock()) instance->goToNextKeyframe();
        });
        connect(d.previousKeyFrameButton, &Button::clicked, this, [weak] {
            if (const AppInstancePtr instance = weak.lock()) instance->goToPreviousKeyframe();
        });
    }
    // A pane without a viewer node skips all of this and keeps just its own controls.
    if (ViewerInstance* node = d.viewerNode) {
        connect(node, &ViewerInstance::renderStatsAvailable, this, &ViewerTab::onRenderStatsAvailable);
        connect(node, &ViewerInstance::clipPreferencesChanged, this, &ViewerTab::onClipPreferencesChanged);
        connect(node, &ViewerInstance::availableComponentsChanged, this, &ViewerTab::onAvailableComponentsChanged);
        connect(node, &ViewerInstance::viewerDisconnected, this, &ViewerTab::disconnectViewer);
        if (const NodePtr internal = node->getNode()) {
            connect(internal.get(), &Node::inputChanged, this, &ViewerTab::onInputChanged);
            connect(internal.get(), &Node::inputLabelChanged, this, &ViewerTab::onInputNameChanged);
            // The refresh button shows whether the viewer node renders.
            connect(internal.get(), &Node::renderingStarted, this, &ViewerTab::refreshViewerRenderingState);
            connect(internal.get(), &Node::renderingEnded, this, &ViewerTab::refreshViewerRenderingState);
            // Which inputs feed A and B is a matter of inspector nodes, so the signal is connected
            // when the node is one.
            if (auto* inspector = dynamic_cast<InspectorNode*>(internal.get())) {
                connect(inspector, &InspectorNode::activeInputsChanged, this, &ViewerTab::onActiveInputsChanged);
            }
        }
        if (const RenderEnginePtr engine = node->getRenderEngine()) {
            connect(engine.get(), &RenderEngine::renderFinished, this, &ViewerTab::onEngineStopped);
            // The news comes from the scheduler's thread and may be late: a run stopped meanwhile, by a playback
            // started elsewhere or by a stop, would show its direction on every pane over what goes on now.
            connect(engine.get(), &RenderEngine::renderStarted, this, [this, source = engine.get()](bool forward) {
                // The engine is asked when the news arrives, not when it was sent. A render that
                // is not sequential fails the first test, so it does not make the play buttons
                // look as if playback ran.
                if (source->isDoingSequentialRender() && !source->isSequentialRenderBeingAborted()) {
                    onEngineStarted(forward);
                }
            });
        }
    }
    // Each top-bar control is connected once: a second connection would, say, zoom twice per "+".
    connect(d.layerCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onLayerComboChanged);
    connect(d.alphaChannelCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onAlphaChannelComboChanged);
    connect(d.channelsCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onViewerChannelsChanged);
    connect(d.syncViewersButton, &Button::clicked, this, &ViewerTab::onSyncViewersButtonPressed);
    connect(d.inputACombo, qOverload<int>(&ComboBox::currentIndexChanged), this,
            [this](int index) { onFirstInputNameChanged(_imp->inputACombo->itemText(index)); });
    connect(d.compositingCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onCompositingOperatorIndexChanged);
    connect(d.inputBCombo, qOverload<int>(&ComboBox::currentIndexChanged), this,
            [this](int index) { onSecondInputNameChanged(_imp->inputBCombo->itemText(index)); });
    // Gain and gamma can each be set by a toggle, a box and a slider. The sliders have two
    // connections: positionChanged follows the drag, and editingFinished tells when it is over.
    connect(d.gainToggleButton, &Button::clicked, this, &ViewerTab::onGainToggled);
    connect(d.gainSlider, &ScaleSliderQWidget::editingFinished, this, &ViewerTab::onGainSliderEditingFinished);
    connect(d.gammaToggleButton, &Button::clicked, this, &ViewerTab::onGammaToggled);
    connect(d.gammaBox, &SpinBox::valueChanged, this, &ViewerTab::onGammaSpinBoxValueChanged);
    connect(d.gammaSlider, &ScaleSliderQWidget::editingFinished, this, &ViewerTab::onGammaSliderEditingFinished);
    connect(d.gammaSlider, &ScaleSliderQWidget::positionChanged, this, &ViewerTab::onGammaSliderValueChanged);
    connect(d.checkerboardButton, &Button::clicked, this, [this] { onCheckerboardButtonClicked(); });
    connect(d.pickerButton, &Button::clicked, this, &ViewerTab::onPickerButtonClicked);
    connect(d.colorSpaceCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onColorSpaceComboBoxChanged);
    connect(d.zoomCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onZoomComboboxCurrentIndexChanged);
    // The zoom is joined both ways: a choice in the menu goes to the handler above, and a zoom
    // made in the view comes back here to be shown in the menu.
    connect(d.viewer, &ViewerGL::zoomChanged, this, &ViewerTab::updateZoomComboBox);
    connect(d.gainBox, &SpinBox::valueChanged, this, &ViewerTab::onGainSpinBoxValueChanged);
    connect(d.gainSlider, &ScaleSliderQWidget::positionChanged, this, &ViewerTab::onGainSliderChanged);
    connect(d.currentFrameBox, &SpinBox::valueChanged, this, &ViewerTab::onCurrentTimeSpinBoxChanged);
    // Typing that the box could not take leaves it on the frame it had before: it shows the time line's frame again,
    // which may have moved while the typing stood.
    connect(d.currentFrameBox, &QLineEdit::editingFinished, this,
            [this] { _imp->showFrameInBox(_imp->timeLineGui->cursorFrame()); });
    connect(d.playForwardButton, &Button::clicked, this, &ViewerTab::startPause);
    connect(d.playBackwardButton, &Button::clicked, this, &ViewerTab::startBackward);
    connect(d.previousFrameButton, &Button::clicked, this, &ViewerTab::previousFrame);
    connect(d.nextFrameButton, &Button::clicked, this, &ViewerTab::nextFrame);
    connect(d.previousIncrementButton, &Button::clicked, this, &ViewerTab::previousIncrement);
    connect(d.nextIncrementButton, &Button::clicked, this, &ViewerTab::nextIncrement);
    connect(d.firstFrameButton, &Button::clicked, this, &ViewerTab::firstFrame);
    connect(d.lastFrameButton, &Button::clicked, this, &ViewerTab::lastFrame);
    connect(d.playbackModeButton, &Button::clicked, this, &ViewerTab::togglePlaybackMode);
    connect(d.playbackInButton, &Button::clicked, this, &ViewerTab::onPlaybackInButtonClicked);
    connect(d.playbackOutButton, &Button::clicked, this, &ViewerTab::onPlaybackOutButtonClicked);
    connect(d.playbackInSpinBox, &SpinBox::valueChanged, this, &ViewerTab::onPlaybackInSpinboxValueChanged);
    connect(d.playbackOutSpinBox, &SpinBox::valueChanged, this, &ViewerTab::onPlaybackOutSpinboxValueChanged);
    connect(d.refreshButton, &Button::clicked, this, [this] { refresh(); });
    connect(d.pauseButton, &Button::clicked, this, &ViewerTab::onPauseViewerButtonClicked);
    connect(d.centerViewerButton, &Button::clicked, this, &ViewerTab::centerViewer);
    connect(d.fpsBox, &SpinBox::valueChanged, this, &ViewerTab::onSpinboxFpsChanged);
    // Fires once per start, and starting it again before it fires puts it off. The play buttons
    // are therefore updated after the last of several quick changes rather than at each.
    d.playbackButtonsTimer.setSingleShot(true);
    connect(&d.playbackButtonsTimer, &QTimer::timeout, this, &ViewerTab::onSetDownPlaybackButtonsTimeout);
    manageSlotsForInfoWidget(0, true);
    connect(d.clipToProjectButton, &Button::clicked, this, &ViewerTab::onClipToProjectButtonToggle);
    connect(d.fullFrameButton, &Button::clicked, this, &ViewerTab::onFullFrameButtonToggle);
    connect(d.viewsCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onViewsComboboxChanged);
    connect(d.userRoIButton, &Button::clicked, this, &ViewerTab::onEnableViewerRoIButtonToggle);
    connect(d.autoContrastButton, &Button::clicked, this, &ViewerTab::onAutoContrastChanged);
    connect(d.proxyLevelCombo, qOverload<int>(&ComboBox::currentIndexChanged), this, &ViewerTab::onRenderScaleComboIndexChanged);
    // This one listens to `toggled`, so proxy mode also follows when code checks the button.
    // Noting a change to save hangs on `clicked` below and stays with the user's own clicks.
    connect(d.proxyButton, &Button::toggled, this, &ViewerTab::onRenderScaleButtonClicked);
    // Settings that the project saves: a click of the user's leaves changes to save.
    for (Button* saved :
         {d.clipToProjectButton, d.fullFrameButton, d.userRoIButton, d.autoContrastButton, d.proxyButton, d.pauseButton}) {
        // Qt calls slots in the order of their connection. These come after the handlers above, so
        // the setting is already applied when the auto-save is asked for.
        connect(saved, &Button::clicked, this, [this] { _imp->noteSavedSettingEdited(); });
    }
    // Code sets these boxes without a signal: a change they signal is the user's.
    for (ComboBox* saved : {d.colorSpaceCombo, d.proxyLevelCombo, d.channelsCombo, d.compositingCombo, d.inputACombo,
                            d.inputBCombo, d.layerCombo, d.alphaChannelCombo}) {
        connect(saved, qOverload<int>(&ComboBox::currentIndexChanged), this, [this] { _imp->noteSavedSettingEdited(); });
    }
    // The box and its label are connected separately because a click on the label does not make
    // the box emit `clicked`.
    connect(d.canEditFpsBox, &QCheckBox::clicked, this, [this] { _imp->noteSavedSettingEdited(); });
    connect(d.canEditFpsLabel, &ClickableLabel::clicked, this, [this] { _imp->noteSavedSettingEdited(); });
    connect(d.fpsBox, &SpinBox::valueChanged, this, [this] { _imp->noteSavedSettingEdited(); });
    connectToViewerCache();
    // The interfaces of nodes that were there before the pane are added now; nodes that come later
    // have to be announced to it.
    for (const NodeGuiPtr& node : existingNodesContext) createNodeViewerInterface(node);
    for (const NodeGuiPtr& node : activePluginsContext) setPluginViewerInterface(node);
    // The horizontal hint is ignored, so a splitter may make the pane as narrow as its minimum
    // width, which keepRoomForBars sets. Without that minimum the bars could be squeezed past what
    // they can give up.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // From here the node knows this view as its user interface. The destructor takes that back
    // before the view is deleted.
    if (d.viewerNode) d.viewerNode->setUiContext(d.viewer);
    refreshLayerAndAlphaChannelComboBox();
    // The inputs connected before the pane existed are offered in the A and B boxes too.
    if (const NodePtr internal = d.viewerNode ? d.viewerNode->getNode() : NodePtr()) {
        // Goes through the inputs as if each had just been connected, which is what onInputChanged
        // handles; empty ones are skipped.
        for (int i = 0; i < internal->getNInputs(); ++i) {
            if (internal->getRealGuiInput(i)) onInputChanged(i);
        }
    }
    // Left to the event loop, so that it runs after the constructor has returned and the time line
    // can have its size. With the time line as the receiver, the call is dropped if that widget is
    // gone by then.
    QTimer::singleShot(25, d.timeLineGui, &TimeLineGui::recenterOnBounds);
    // Done once the rows are filled, because it reads their least widths.
    d.keepRoomForBars();
    if (Gui* gui = getGui()) {
        // The window's first viewer tells whether its viewers are synchronised; a file dialog's preview, listed with
        // them, shows a file and is never synchronised.
        std::list<ViewerTab*> viewers = gui->getViewersList();
        // The pane may be in the window's list already, and must not take its own unsynchronised
        // state for the window's.
        viewers.remove_if([this](ViewerTab* viewer) { return viewer == this || viewer->isFileDialogViewer(); });
        if (!viewers.empty() && viewers.front()->isViewersSynchroEnabled()) {
            double left, bottom, zoom, aspect;
            // Takes over the pan and zoom of the viewer it joins, and with them whether the user
            // moved the view since the last fit, so that both panes agree on that too.
            viewers.front()->getViewer()->getProjection(&left, &bottom, &zoom, &aspect);
            d.viewer->setProjection(left, bottom, zoom, aspect);
            d.viewer->setZoomOrPannedSinceLastFit(viewers.front()->getViewer()->getZoomOrPannedSinceLastFit());
            // Setting the two states emits no `clicked`, so the handler that switches
            // synchronisation on does not run here: the pane merely joins what is on already.
            d.syncViewersButton->setDown(true);
            d.syncViewersButton->setChecked(true);
        }
    }
}

// Undoes the ties in an order that leaves nobody with a dead pointer: first the window's list and
// the node's link to the view, then the graphs, then the node contexts, and last the view itself,
// while the private state is still there for it.
ViewerTab::~ViewerTab() {
    // The stored window tells whether the pane still belongs to one; if not, getGui is not called
    // and just the node is told, in the other branch.
    if (Gui* gui = _imp->window ? getGui() : nullptr) {
        gui->forgetViewerTab(this);
        // The node may be gone before its pane, in which case discardInternalNodePointer has
        // cleared this pointer.
        if (_imp->viewerNode) _imp->viewerNode->invalidateUiContext();
        // A graph keeps the pane it last selected as a plain pointer, which must not outlive the pane. Every graph
        // of the window is asked: the pane of a destroyed viewer no longer knows its node, nor so the group whose
        // graph chose it.
        if (!gui->isAboutToClose()) {
            // Collects the window's main graph and those of its groups. A closing window skips
            // this step.
            std::vector<NodeGraph*> graphs{gui->getNodeGraph()};
            graphs.insert(graphs.end(), gui->getGroupGraphs().begin(), gui->getGroupGraphs().end());
            for (NodeGraph* graph : graphs) {
                // Just the graphs that point at this very pane are changed; one that last selected
                // another viewer keeps its choice. The null test covers a window without a main
                // graph.
                if (graph && graph->getLastSelectedViewer() == this) graph->setLastSelectedViewer(nullptr);
            }
        }
    } else if (_imp->viewerNode) {
        _imp->viewerNode->invalidateUiContext();
    }
    _imp->nodeViewerContexts.clear();
    // The children go after the private state: none may call back into the pane from then on.
    for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
    // Deleted by hand because QWidget's own destructor would delete it too late, after _imp is
    // gone. Clearing the pointer makes getViewer return null from here on rather than a deleted
    // view.
    delete _imp->viewer;
    _imp->viewer = nullptr;
}

ViewerGL* ViewerTab::getViewer() const {
    return _imp->viewer;
}

ViewerInstance* ViewerTab::getInternalNode() const {
    return _imp->viewerNode;
}

// Called when the node goes before the pane. Afterwards getInternalNode returns null, and the
// destructor makes no call into the node.
void ViewerTab::discardInternalNodePointer() {
    _imp->viewerNode = nullptr;
}

}  // namespace Ombrix
