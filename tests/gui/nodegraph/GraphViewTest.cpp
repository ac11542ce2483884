// The graph as a view: zoom steps, the navigator, centring, the cache text and the keys that walk the tree.

#include <QApplication>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "tests/gui/nodegraph/GraphFixture.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

/// The last timer of the main thread of `intervalMs`, single-shot or not, whose timeout came, seen before the timeout
/// is handled: a timer that the graph keeps to itself, made visible.
class DueTimer : public QObject {
public:
    DueTimer(int intervalMs, bool singleShot) : _intervalMs(intervalMs), _singleShot(singleShot) {
        qApp->installEventFilter(this);
    }
    ~DueTimer() override { qApp->removeEventFilter(this); }
    QPointer<QTimer> seen;
    int timeouts = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(watched) : nullptr;
        if (timer && timer->interval() == _intervalMs && timer->isSingleShot() == _singleShot) {
            seen = timer;
            ++timeouts;
        }
        return false;
    }

private:
    const int _intervalMs;
    const bool _singleShot;
};

/// Counts the paint events that a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) : _widget(widget) { widget->installEventFilter(this); }
    ~PaintCount() override {
        if (_widget) _widget->removeEventFilter(this);
    }
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }

private:
    QPointer<QWidget> _widget;
};

class GraphView : public GraphFixture {
protected:
    double zoom() const { return graph()->transform().m11(); }
    void wheel(int delta) { wheelAt(graph()->viewport()->rect().center(), delta); }
    void wheelAt(QPoint pos, int delta) {
        QWheelEvent event(pos, graph()->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(graph()->viewport(), &event);
    }
};

TEST_F(GraphView, WheelStepsAccumulateAndStopAtTheLimits) {
    const double start = zoom();
    for (int i = 0; i < 3; ++i) wheel(20);
    EXPECT_DOUBLE_EQ(zoom(), start) << "an accumulated 60 does not rescale";
    wheel(20);
    EXPECT_NEAR(zoom(), start * std::pow(1.00152, 80), 1e-9);
    graph()->scale(49. / zoom(), 49. / zoom());
    wheel(120);
    EXPECT_NEAR(zoom(), 49., 1e-9) << "a step that would pass 50 is refused";
}

/// Control+wheel magnifies the node pressed last, until Control is let go; a press on another node meanwhile gives
/// the first its size back rather than leaving it magnified for good.
TEST_F(GraphView, ControlWheelMagnifiesThePressedNodeUntilControlIsLetGo) {
    const NodeGuiPtr a = itemOf(createNode("test.Ramp", 100, 100));
    const NodeGuiPtr b = itemOf(createNode("test.Ramp", 400, 100));
    const auto ctrlWheel = [&](const NodeGuiPtr& over) {
        const QPoint pos = viewPointOf(over);
        QWheelEvent event(pos, graph()->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(graph()->viewport(), &event);
    };
    const double start = zoom();
    press(viewPointOf(a));
    release(viewPointOf(a));
    ctrlWheel(a);
    EXPECT_GT(a->scale(), 1.);
    EXPECT_DOUBLE_EQ(zoom(), start) << "the node grows, not the view";
    key(Qt::Key_Control);
    EXPECT_DOUBLE_EQ(a->scale(), 1.) << "letting Control go ends the magnification";

    ctrlWheel(a);
    ASSERT_GT(a->scale(), 1.);
    press(viewPointOf(b), Qt::LeftButton, Qt::ControlModifier);
    release(viewPointOf(b), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(a->scale(), 1.);
    ctrlWheel(b);
    EXPECT_GT(b->scale(), 1.);
    key(Qt::Key_Control);
    EXPECT_DOUBLE_EQ(a->scale(), 1.);
    EXPECT_DOUBLE_EQ(b->scale(), 1.);

    // Control let go where the graph does not hear it, the keyboard gone to another widget, ends it as well.
    graph()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph()->hasFocus(); }, 3000));
    ctrlWheel(b);
    ASSERT_GT(b->scale(), 1.);
    QLineEdit elsewhere(graph()->window());
    elsewhere.show();
    elsewhere.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.hasFocus(); }, 3000));
    EXPECT_DOUBLE_EQ(b->scale(), 1.) << "the release goes to the field";

    // Once the node pressed last is deleted, Control+wheel zooms the view again, as before any press.
    graph()->selectNode(b, false);
    graph()->deleteSelection();
    ASSERT_FALSE(b->getNode()->isActivated());
    ctrlWheel(a);
    EXPECT_GT(zoom(), start);
    EXPECT_DOUBLE_EQ(b->scale(), 1.);
}

/// With the anti-aliasing preference off, the graph draws its lines in plain colours only, without the shades that
/// smoothing puts along them; turning it back on smooths them again, without a restart.
TEST_F(GraphView, TheAntiAliasingPreferenceReachesWhatTheGraphDraws) {
    const NodeGuiPtr node = itemOf(createNode("test.Blur", 100, 100));
    graph()->centerOnItem(node.get());
    // A zoom that puts the box's outline between pixels.
    graph()->scale(1.13 / zoom(), 1.13 / zoom());
    const auto preference =
        std::dynamic_pointer_cast<KnobBool>(appPTR->getCurrentSettings()->getKnobByName("antiAliasing"));
    ASSERT_NE(preference, nullptr);
    // The colours across the box's top left corner, away from its label and its input.
    const auto shades = [&] {
        graph()->viewport()->repaint();
        const QRectF box = graph()->mapFromScene(node->sceneBoundingRect()).boundingRect();
        const QImage picture =
            graph()->viewport()->grab(QRect(int(box.left()) - 4, int(box.top()) - 4, 20, 10)).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
        }
        return colours.size();
    };
    const std::size_t smooth = shades();
    preference->setValue(false);
    const std::size_t plain = shades();
    preference->setValue(true);
    EXPECT_LE(plain, 3u) << "background, outline and box";
    EXPECT_GT(smooth, plain);
    EXPECT_EQ(shades(), smooth);

    // The colours inside a box, its label's: a label made while the preference is off is smoothed once it is on.
    const auto labelShades = [&](const NodeGuiPtr& item) {
        graph()->viewport()->repaint();
        const QRect box = graph()->mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(4, 4, -4, -4);
        const QImage picture = graph()->viewport()->grab(box).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
        }
        return colours.size();
    };
    const std::size_t smoothLabel = labelShades(node);
    preference->setValue(false);
    const NodeGuiPtr madePlain = itemOf(createNode("test.Blur", 100, 300));
    graph()->centerOnItem(madePlain.get());
    const std::size_t plainLabel = labelShades(madePlain);
    EXPECT_LT(plainLabel, smoothLabel);
    preference->setValue(true);
    EXPECT_GT(labelShades(madePlain), plainLabel) << "made while off, smoothed once on";
}

/// A plug-in's own shortcut makes its node where the pointer is, also in a graph that was panned before; a pan moves
/// the graph by what the pointer moved from the press, wherever the pointer was before it.
TEST_F(GraphView, APluginsShortcutMakesItsNodeUnderThePointerAlsoAfterAPan) {
    const auto& versions = appPTR->getPluginsList().at("test.Gain");
    ASSERT_FALSE(versions.empty());
    QString group = QStringLiteral("Nodes");
    for (const QString& level : (*versions.rbegin())->getGrouping()) group += "/" + level;
    ShortcutRegistry* registry = ShortcutRegistry::current();
    registry->addKeybind(group.toStdString(), "test.Gain", "Gain", Qt::NoModifier, Qt::Key_F8);
    setPluginHasShortcut("test.Gain", true);
    const auto made = [&](QPoint pointer) {
        moveTo(pointer, Qt::NoButton);
        key(Qt::Key_F8);
        NodeGuiPtr newest;
        for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) newest = item;
        return newest ? graph()->mapFromScene(newest->mapToScene(QPointF(0, 0))) : QPoint(-1000, -1000);
    };
    const QPoint first = made(QPoint(300, 200));
    EXPECT_LE((first - QPoint(300, 200)).manhattanLength(), 2);
    // A pan moves the graph, not the view, by as much as the pointer moved from the press.
    graph()->clearSelection();
    press(QPoint(500, 400), Qt::MiddleButton);
    moveTo(QPoint(560, 430), Qt::MiddleButton);
    release(QPoint(560, 430), Qt::MiddleButton);
    const NodeGuiPtr firstItem = graph()->getAllActiveNodes().back();
    const QPoint panned = graph()->mapFromScene(firstItem->mapToScene(QPointF(0, 0)));
    EXPECT_LE((panned - first - QPoint(60, 30)).manhattanLength(), 2);
    EXPECT_LE((made(QPoint(200, 300)) - QPoint(200, 300)).manhattanLength(), 2);
    registry->removeKeybind(group, "test.Gain");
    setPluginHasShortcut("test.Gain", false);
}

TEST_F(GraphView, TheNavigatorShowsWhenNodesLeaveTheViewAndCentringFitsThem) {
    const double start = zoom();
    graph()->centerOnAllNodes();
    graph()->viewport()->repaint();
    EXPECT_DOUBLE_EQ(zoom(), start) << "an empty graph is left as it is";
    EXPECT_TRUE(graph()->areAllNodesVisible());
    EXPECT_FALSE(graph()->isNavigatorVisible());

    const NodePtr near = createNode("test.Ramp", 100, 100);
    graph()->centerOnAllNodes();
    QApplication::processEvents();
    graph()->viewport()->repaint();
    EXPECT_FALSE(graph()->isNavigatorVisible());
    const NodePtr far = createNode("test.Ramp", 5000, 3000);
    graph()->centerOnItem(itemOf(near).get());
    graph()->viewport()->repaint();
    EXPECT_TRUE(graph()->isNavigatorVisible());
    screenshot("navigator");

    graph()->centerOnAllNodes();
    graph()->viewport()->repaint();
    EXPECT_TRUE(graph()->areAllNodesVisible());
    EXPECT_LE(zoom(), 1.);
    graph()->setSelection({itemOf(near)});
    graph()->centerOnAllNodes();
    EXPECT_DOUBLE_EQ(zoom(), 1.) << "fitting one small node stops at 1";
    Q_UNUSED(far);
}

/// The navigator draws the whole scene centred in its frame: a press, and a drag, there brings to the middle of the
/// view the point that the navigator shows under the pointer, whether the scene is wider or taller than the frame.
TEST_F(GraphView, APressInTheNavigatorCentresTheViewOnThePointItShowsThere) {
    for (const QPointF far : {QPointF(6000, 100), QPointF(100, 6000)}) {
        SCOPED_TRACE(far.x());
        const NodePtr near = createNode("test.Ramp", 100, 100);
        const NodePtr other = createNode("test.Ramp", far.x(), far.y());
        graph()->clearSelection();
        graph()->centerOnItem(itemOf(near).get());
        graph()->viewport()->repaint();
        ASSERT_TRUE(graph()->isNavigatorVisible());
        // What the navigator shows: the nodes and the part of the scene in view.
        const auto shownArea = [&] {
            return itemOf(near)
                ->boundingRectWithEdges()
                .united(itemOf(other)->boundingRectWithEdges())
                .united(graph()->visibleSceneRect());
        };
        const int navW = int(std::ceil(graph()->width() * 0.2));
        const int navH = int(std::ceil(graph()->height() * 0.2));
        QRectF area = shownArea();
        double s = std::min(navW / area.width(), navH / area.height());
        // The frame's top-left corner, as the navigator is placed in the view.
        const QPoint corner(graph()->viewport()->width() - 1 - int(graph()->width() * 0.2),
                            graph()->viewport()->height() - 1 - int(graph()->height() * 0.2));
        const auto viewCentre = [&] { return graph()->mapToScene(graph()->viewport()->rect().center()); };
        const QPoint middle = corner + QPoint(navW / 2, navH / 2);
        press(middle);
        EXPECT_LE(QLineF(viewCentre(), area.center()).length(), 3 / s)
            << viewCentre().x() << "," << viewCentre().y() << " against " << area.center().x() << ","
            << area.center().y();
        // The view moved, and the navigator with it shows another part of the scene.
        area = shownArea();
        s = std::min(navW / area.width(), navH / area.height());
        const QPoint aside(navW / 4, navH / 4);
        moveTo(middle + aside);
        EXPECT_LE(QLineF(viewCentre(), area.center() + QPointF(aside) / s).length(), 3 / s);
        release(middle + aside);
        for (const NodePtr& node : {near, other}) {
            graph()->setSelection({itemOf(node)});
            graph()->deleteSelection();
        }
        undoStack()->clear();
    }
}

/// A free input's arrow is as long as the settings say wherever its box stands: where the crossing of the box's side
/// fell a rounding off it, the arrow ran a hundred thousand units out, and framing the node zoomed out to nothing.
TEST_F(GraphView, AFreeInputArrowKeepsItsLengthWhereverTheBoxStandsAndFramingTheNodeStaysClose) {
    const NodePtr blur = createNode("test.Blur", 0, 0);
    const NodeGuiPtr item = itemOf(blur);
    Edge* arrow = item->getInputsArrows().at(0);
    ASSERT_NE(arrow, nullptr);
    int longest = 0;
    QPointF worst;
    QSize worstSize;
    // Among them the box of a reader with its preview, where a user first met it.
    for (const QSize size : {QSize(143, 103), QSize(111, 41), QSize(142, 42), QSize(120, 60)}) {
        item->resize(size.width(), size.height());
        for (int i = 0; i < 200; ++i) {
            const QPointF at(i * 1.25 + 232.5, 63.75 + i * 0.75);
            item->setPosition(at.x(), at.y());
            const int length = int(arrow->line().length());
            if (length > longest) longest = length, worst = at, worstSize = item->getSize();
        }
    }
    EXPECT_LT(longest, 200) << "a box of " << worstSize.width() << "x" << worstSize.height() << " at " << worst.x()
                            << ", " << worst.y();
    item->resize(worstSize.width(), worstSize.height());
    item->setPosition(worst.x(), worst.y());
    graph()->setSelection({item});
    graph()->centerOnAllNodes();
    EXPECT_DOUBLE_EQ(zoom(), 1.) << "framing one node with its free input";
}

/// A connected input's label names the line between the two boxes. Where the boxes overlap no line shows, and the
/// label left where the last layout put it floated beside the nodes, as after opening a project whose viewer sat
/// against its reader; a move that opens a gap again shows it on the line, and so does freeing the input.
TEST_F(GraphView, AnInputLabelHidesWhileTheBoxesOverlapAndComesBackOnTheLine) {
    const NodePtr ramp = createNode("test.Ramp", 0, -300);
    const NodePtr blur = createNode("test.Blur", 0, 0);
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    const NodeGuiPtr source = itemOf(ramp);
    const NodeGuiPtr dest = itemOf(blur);
    Edge* edge = dest->getInputArrow(0);
    ASSERT_NE(edge, nullptr);
    edge->setLabel("Source");
    edge->initLine();
    QGraphicsSimpleTextItem* label = nullptr;
    for (QGraphicsItem* child : edge->childItems()) {
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) label = text;
    }
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible()) << "a long line shows its label";

    const QSize box = dest->getSize();
    struct Case {
        const char* what;
        QPointF offset;
    };
    // The first leaves the source's centre inside the destination's box; the others cross the destination's side
    // inside the source's box.
    for (const Case& c : {Case{"source centre inside", QPointF(10, -10)},
                          Case{"side by side, touching", QPointF(box.width() - 2, 0)},
                          Case{"stacked, touching", QPointF(0, -box.height() + 2)}}) {
        source->setPosition(c.offset.x(), c.offset.y());
        EXPECT_FALSE(label->isVisible()) << c.what;
        source->setPosition(0, -300);
        EXPECT_TRUE(label->isVisible()) << c.what << ", then apart again";
        const double y = label->scenePos().y();
        EXPECT_TRUE(y > source->scenePos().y() + box.height() && y < dest->scenePos().y())
            << c.what << ": the label is back between the boxes, at " << y;
    }
    // Taken off while covered, the input is free and names itself again.
    source->setPosition(10, -10);
    ASSERT_FALSE(label->isVisible());
    blur->disconnectInput(0);
    QApplication::processEvents();
    EXPECT_TRUE(label->isVisible()) << "a free input shows its label";
}

/// A connection's label names it from beside its line, wherever the source stands: the line does not run through it.
TEST_F(GraphView, AConnectionsLabelStandsBesideItsLine) {
    const NodePtr ramp = createNode("test.Ramp", 0, -300);
    const NodePtr blur = createNode("test.Blur", 0, 0);
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    const NodeGuiPtr source = itemOf(ramp);
    Edge* edge = itemOf(blur)->getInputArrow(0);
    ASSERT_NE(edge, nullptr);
    edge->setLabel("Source");
    QGraphicsSimpleTextItem* label = nullptr;
    for (QGraphicsItem* child : edge->childItems()) {
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) label = text;
    }
    ASSERT_NE(label, nullptr);
    // The last two stand close beside the node, as grouping puts the input nodes that it makes: the boxes, drawn
    // above the connection, would cover a label on one side of its line.
    const QRectF box = itemOf(blur)->sceneBoundingRect();
    const QSizeF sourceSize = source->sceneBoundingRect().size();
    const QPointF sources[] = {{0, -300},
                               {-300, -300},
                               {300, -300},
                               {-400, 0},
                               {400, 0},
                               {-400, -100},
                               {200, 300},
                               box.topRight() + QPointF(20, -sourceSize.height() - 25),
                               box.topLeft() + QPointF(-sourceSize.width() - 20, -sourceSize.height() - 25)};
    for (const QPointF& at : sources) {
        source->setPosition(at.x(), at.y());
        ASSERT_TRUE(label->isVisible()) << at.x() << "," << at.y();
        const QRectF rect = label->sceneBoundingRect();
        EXPECT_FALSE(rect.intersects(source->sceneBoundingRect()) || rect.intersects(box))
            << "source at " << at.x() << "," << at.y() << ": a box covers the label";
        const QLineF line(edge->mapToScene(edge->line().p1()), edge->mapToScene(edge->line().p2()));
        int through = 0;
        for (int k = 0; k <= 200; ++k) through += rect.contains(line.pointAt(k / 200.));
        EXPECT_EQ(through, 0) << "source at " << at.x() << "," << at.y();
        const QPointF centre = rect.center();
        const double across =
            std::abs(line.dx() * (centre.y() - line.y1()) - line.dy() * (centre.x() - line.x1())) / line.length();
        EXPECT_LT(across, 40.) << "source at " << at.x() << "," << at.y() << ": the label stays by its line";
    }
}

/// One node feeding both inputs of another gives two edges on one line: their labels must not lie on one another,
/// wherever the source stands and whichever node moves. Labels that do not collide keep the middle of their line.
TEST_F(GraphView, TwoInputsTakingOneNodeShowBothLabelsApart) {
    const NodePtr gain = createNode("test.Gain", 0, -300);
    const NodePtr ramp = createNode("test.Ramp", 400, -300);
    const NodePtr merge = createNode("test.Merge", 0, 0);
    ASSERT_TRUE(merge->connectInput(gain, 0));
    ASSERT_TRUE(merge->connectInput(gain, 1));
    const NodeGuiPtr source = itemOf(gain);
    const NodeGuiPtr dest = itemOf(merge);
    const auto labelOf = [&dest](int input) -> QGraphicsSimpleTextItem* {
        Edge* edge = dest->getInputArrow(input);
        for (QGraphicsItem* child : edge ? edge->childItems() : QList<QGraphicsItem*>()) {
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) return text;
        }
        return nullptr;
    };
    QGraphicsSimpleTextItem* a = labelOf(0);
    QGraphicsSimpleTextItem* b = labelOf(1);
    ASSERT_TRUE(a && b);
    // Where a plain layout of its own edge puts a label: the middle of its line.
    const auto keepsItsPlace = [&dest](int input, QGraphicsSimpleTextItem* label) {
        const QPointF was = label->pos();
        dest->getInputArrow(input)->initLine();
        return label->pos() == was;
    };

    struct Case {
        const char* what;
        bool moveSource;
        QPointF at;
    };
    for (const Case& c : {Case{"above", true, QPointF(0, -300)}, Case{"above, to the left", true, QPointF(-250, -200)},
                          Case{"beside", true, QPointF(-400, 0)}, Case{"the destination moved", false, QPointF(150, 80)}}) {
        (c.moveSource ? source : dest)->setPosition(c.at.x(), c.at.y());
        ASSERT_TRUE(a->isVisible() && b->isVisible()) << c.what;
        EXPECT_FALSE(a->sceneBoundingRect().intersects(b->sceneBoundingRect()))
            << c.what << ": " << a->text().toStdString() << " and " << b->text().toStdString() << " lie on each other";
        EXPECT_TRUE(keepsItsPlace(0, a)) << c.what << ": the first label stays in the middle of its line";
        const QLineF line(source->sceneBoundingRect().center(), dest->sceneBoundingRect().center());
        const QPointF centre = b->sceneBoundingRect().center();
        const double across = std::abs(line.dx() * (centre.y() - line.y1()) - line.dy() * (centre.x() - line.x1())) /
                              line.length();
        EXPECT_LT(across, 20.) << c.what << ": the second label stays beside its own line";
    }

    // Taken from another node, the second input's line parts from the first, and its label keeps its middle.
    ASSERT_EQ(merge->disconnectInput(1), 1);
    ASSERT_TRUE(merge->connectInput(ramp, 1));
    QApplication::processEvents();
    ASSERT_TRUE(b->isVisible());
    EXPECT_TRUE(keepsItsPlace(1, b)) << "a label that collides with none is not moved";
    EXPECT_TRUE(keepsItsPlace(0, a));
}

/// The navigator follows the nodes however they move or come and go, not only with the view or the mouse.
TEST_F(GraphView, TheNavigatorFollowsNodesThatAScriptOrAnUndoMovesOrResizes) {
    const NodePtr near = createNode("test.Ramp", 100, 100);
    const NodePtr other = createNode("test.Ramp", 300, 100);
    graph()->centerOnAllNodes();
    const auto shown = [&] {
        graph()->viewport()->repaint();
        return graph()->isNavigatorVisible();
    };
    ASSERT_FALSE(shown());
    const QPointF home = itemOf(other)->getPos_mt_safe();
    other->setPosition(20000, 20000);
    EXPECT_TRUE(shown()) << "a node that a script moved away";
    other->setPosition(home.x(), home.y());
    EXPECT_FALSE(shown()) << "and back";
    const QSize size = itemOf(other)->getSize();
    itemOf(other)->setSize(20000, size.height());
    EXPECT_TRUE(shown()) << "a box that a script made reach out of view";
    itemOf(other)->setSize(size.width(), size.height());
    EXPECT_FALSE(shown()) << "and back";

    const NodePtr far = createNode("test.Ramp", 20000, 20000);
    EXPECT_TRUE(shown()) << "a node made out of view";
    undoStack()->undo();
    EXPECT_FALSE(shown()) << "its creation undone";
    undoStack()->redo();
    EXPECT_TRUE(shown()) << "and redone";
    Q_UNUSED(near);
}

/// An item of the scene that counts the navigator's pictures that draw it.
class NavigatorProbe : public QGraphicsRectItem {
public:
    explicit NavigatorProbe(const NodeGraph* graph) : QGraphicsRectItem(0, 0, 40, 40), _graph(graph) {}
    int drawn = 0;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        if (_graph->isDoingNavigatorRender()) ++drawn;
        QGraphicsRectItem::paint(painter, option, widget);
    }

private:
    const NodeGraph* _graph;
};

/// The navigator keeps its picture of the scene from one zoom step to the next; whatever changes in what it shows is
/// drawn at once, without waiting for the event loop. The view lies inside the nodes, so that the area the navigator
/// shows stays the same through the zoom and the changes.
TEST_F(GraphView, TheNavigatorDrawsAgainWhatChangesInTheScene) {
    const NodePtr topLeft = createNode("test.Ramp", -2000, -1500);
    const NodePtr middle = createNode("test.Blur", 0, 0);
    const NodePtr bottomRight = createNode("test.Ramp", 2000, 1500);
    NavigatorProbe probe(graph());
    probe.setPos(300, 300);
    graph()->scene()->addItem(&probe);
    graph()->clearSelection();
    graph()->centerOnItem(itemOf(middle).get());
    graph()->viewport()->repaint();
    ASSERT_TRUE(graph()->isNavigatorVisible());

    // Zoomed in and back out, the navigator shows the picture it had without drawing the scene again.
    graph()->getFullSceneScreenShot();
    const int drawn = probe.drawn;
    ASSERT_GT(drawn, 0);
    wheel(120);
    graph()->viewport()->repaint();
    wheel(-120);
    graph()->viewport()->repaint();
    graph()->getFullSceneScreenShot();
    EXPECT_EQ(probe.drawn, drawn);

    const NodeGuiPtr item = itemOf(middle);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a colour", [&] { item->setCurrentColor(QColor(255, 0, 0)); }},
        {"a selection", [&] { graph()->setSelection({item}); }},
        {"a move", [&] { middle->setPosition(0, 300); }},
        {"a longer label", [&] { middle->setLabel("a label that widens the box a lot"); }},
        {"a connection", [&] { ASSERT_TRUE(middle->connectInput(topLeft, 0)); }},
        {"a deletion", [&] { graph()->deleteSelection(); }},
    };
    for (const auto& [what, change] : changes) {
        const QImage before = graph()->getFullSceneScreenShot();
        change();
        EXPECT_NE(graph()->getFullSceneScreenShot(), before) << what;
    }
    ASSERT_FALSE(item->isVisible()) << "the node was deleted";
    Q_UNUSED(bottomRight);
}

/// Placing the overlays and drawing the navigator's picture report no change of the whole scene, which would draw the
/// whole view again after each zoom step or edit: the cache line, hidden and empty, and the navigator are moved and
/// hidden without it.
TEST_F(GraphView, TheOverlaysLeaveTheRestOfTheViewAsDrawn) {
    const NodePtr near = createNode("test.Ramp", 100, 100);
    const NodePtr far = createNode("test.Ramp", 3000, 2000);
    graph()->clearSelection();
    graph()->centerOnItem(itemOf(near).get());
    graph()->viewport()->repaint();
    ASSERT_TRUE(graph()->isNavigatorVisible());
    QGraphicsScene* scene = graph()->scene();
    SceneChanges changes(scene);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a zoom step",
         [&] {
             wheel(120);
             graph()->viewport()->repaint();
         }},
        {"a node's colour",
         [&] {
             itemOf(near)->setCurrentColor(QColor(255, 0, 0));
             graph()->getFullSceneScreenShot();
         }},
        {"a zoom step back",
         [&] {
             wheel(-120);
             graph()->viewport()->repaint();
         }},
    };
    for (const auto& [what, step] : steps) {
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
        changes.reported.clear();
        step();
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
        EXPECT_FALSE(changes.reported.empty()) << what;
        EXPECT_EQ(changes.wholeScene(), 0) << what;
    }
}

/// An idle graph draws nothing again at the refresh of the nodes' render states: neither the nodes, their arrows nor
/// the navigator, whose picture stays as it was. Nodes in every state that refresh shows are in view: connected,
/// selected, with an error, disabled, a dot and a backdrop.
TEST_F(GraphView, AnIdleGraphDrawsNothingAgainAtTheRenderStateRefresh) {
    const NodePtr ramp = createNode("test.Ramp", 0, 0);
    const NodePtr gain = createNode("test.Gain", 0, 200);
    const NodePtr merge = createNode("test.Merge", 200, 400);
    const NodePtr dot = createNode(kPluginIdDot, 0, 400);
    const NodePtr backdrop = createNode(kPluginIdBackdrop, -300, -100);
    const NodePtr far = createNode("test.Ramp", 4000, 3000);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    ASSERT_TRUE(dot->connectInput(gain, 0));
    ASSERT_TRUE(merge->connectInput(dot, 0));
    ASSERT_TRUE(merge->connectInput(far, 1));
    gain->setPersistentMessage(eMessageTypeError, "The input has no image");
    ramp->setNodeDisabled(true);
    graph()->setSelection({itemOf(merge)});
    graph()->centerOnItem(itemOf(gain).get());
    graph()->show();
    GuiApp::settle();
    graph()->viewport()->repaint();
    ASSERT_TRUE(graph()->isNavigatorVisible());

    QGraphicsScene* scene = graph()->scene();
    SceneChanges changes(scene);
    PaintCount paints(graph()->viewport());
    DueTimer refresh(300, false);
    ASSERT_TRUE(GuiApp::waitFor([&] { return refresh.timeouts >= 4; }));
    GuiApp::settle();
    EXPECT_EQ(changes.reported.size(), 0u);
    EXPECT_EQ(paints.count, 0);
    Q_UNUSED(backdrop);
}

/// A node's items come into the scene with their size: making a node, connecting it and showing its signs and
/// messages for the first time report the change of what they cover, never of the whole scene, which would draw the
/// whole view and the navigator's picture again.
TEST_F(GraphView, ANewNodeAndItsFirstSignsReportOnlyWhereTheyStand) {
    const NodePtr ramp = createNode("test.Ramp", 0, 0);
    createNode("test.Ramp", 3000, 2000);
    graph()->centerOnItem(itemOf(ramp).get());
    graph()->viewport()->repaint();
    NodePtr gain;
    QGraphicsScene* scene = graph()->scene();
    SceneChanges changes(scene);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a new node", [&] { gain = createNode("test.Gain", 0, 200); }},
        {"its connection", [&] { ASSERT_TRUE(gain->connectInput(ramp, 0)); }},
        {"its selection", [&] { graph()->setSelection({itemOf(gain)}); }},
        {"its first error", [&] { gain->setPersistentMessage(eMessageTypeError, "The input has no image"); }},
        {"a warning", [&] { gain->setPersistentMessage(eMessageTypeWarning, "Careful"); }},
        {"its pass-through sign", [&] { gain->setNodeDisabled(true); }},
        {"its stream issue sign", [&] { gain->setStreamWarning(Node::eStreamWarningFrameRate, "The rates differ."); }},
    };
    for (const auto& [what, step] : steps) {
        GuiApp::settle();
        changes.reported.clear();
        step();
        GuiApp::settle();
        EXPECT_FALSE(changes.reported.empty()) << what;
        EXPECT_EQ(changes.wholeScene(), 0) << what;
    }
}

/// Nodes may lie anywhere in the scene, above and left of where the graph started too (panning moves the nodes, and
/// an expanded group spreads around where it stood): every way of centring reaches them, and none moves them.
/// Centring on all nodes frames the arrows that stick out of their boxes too: once all is in view there is nothing
/// for the navigator to show, which would otherwise come up over the nodes in the corner.
TEST_F(GraphView, CentringOnAllNodesFramesTheArrowsThatStickOutOfThem) {
    // A column as tall as the view at a zoom below 1, so that its height sets the zoom and its ends touch the border.
    const NodePtr top = createNode("test.Blur", 100, 100);
    const NodePtr bottom = createNode("test.Blur", 100, 100 + graph()->viewport()->height() / 0.8 - 41);
    graph()->clearSelection();
    key(Qt::Key_F);
    graph()->viewport()->repaint();
    ASSERT_LT(zoom(), 1.);
    const QRectF visible = graph()->visibleSceneRect();
    for (const NodePtr& node : {top, bottom}) {
        EXPECT_TRUE(visible.contains(itemOf(node)->boundingRectWithEdges())) << node->getLabel();
    }
    EXPECT_FALSE(graph()->isNavigatorVisible());
}

/// F frames all that a box draws, the halo of a selected node among it, so that with a column of ten nodes the last
/// one is not cut at the pane's edge; with nothing selected and with all selected.
TEST_F(GraphView, FramingShowsEveryBoxWholeWithItsHalo) {
    std::vector<NodePtr> nodes;
    NodesGuiList items;
    for (int i = 0; i < 10; ++i) {
        nodes.push_back(createNode(i % 3 ? "test.Blur" : "test.Ramp", 100 + 30 * (i % 2), 100 + 90 * i));
        items.push_back(itemOf(nodes.back()));
    }
    const auto drawn = [](const NodeGuiPtr& item) {
        QRectF box = item->sceneBoundingRect();
        for (QGraphicsItem* child : item->childItems()) {
            if (child->isVisible() && !dynamic_cast<Edge*>(child)) box |= child->sceneBoundingRect();
        }
        return box;
    };
    for (const bool selected : {false, true}) {
        if (selected)
            graph()->setSelection(items);
        else
            graph()->clearSelection();
        key(Qt::Key_F);
        graph()->viewport()->repaint();
        ASSERT_LT(zoom(), 1.) << "the column is taller than the pane";
        const QRectF visible = graph()->visibleSceneRect();
        for (const NodePtr& node : nodes) {
            const QRectF box = drawn(itemOf(node));
            EXPECT_TRUE(visible.contains(box)) << (selected ? "selected " : "") << node->getLabel() << ": "
                                               << box.top() << ".." << box.bottom() << " in " << visible.top()
                                               << ".." << visible.bottom();
        }
    }
}

/// Framing the same items again gives the same view: a second F neither zooms nor moves, whatever is framed, and
/// also when the first F took the box under the pointer away from it, so that the box no longer shows the arrows
/// that it shows only while hovered.
TEST_F(GraphView, PressingFAgainKeepsTheViewThatTheFirstGave) {
    // A filter with a mask, whose arrow sticks out of the box's right side while the box is hovered or selected.
    class KeyerEffect : public GainEffect {
    public:
        explicit KeyerEffect(const NodePtr& node) : GainEffect(node, "Keyer", 2) {}
        bool isInputMask(int inputNb) const override { return inputNb == 1; }
    };
    // Kept out of the creation dialog, which other tests count.
    appPTR->registerBuiltinPlugin(
        [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<KeyerEffect>(node); }, {}, true);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != graph()->window()) window->hide();
    }
    CreateNodeArgs backdropArgs(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(backdropArgs);
    ASSERT_NE(backdrop, nullptr);
    itemOf(backdrop)->setPosition(-3300, -100);
    itemOf(backdrop)->setSize(3000, 2000);
    const NodePtr source = createNode("test.Ramp", 100, 100);
    const NodePtr filter = createNode("test.Blur", 100, 400);
    filter->connectInput(source, 0);
    graph()->clearSelection();
    CreateNodeArgs keyerArgs("test.Keyer", app()->getProject());
    keyerArgs.setProperty<bool>(kCreateNodeArgsPropAllowNonUserCreatablePlugins, true);
    keyerArgs.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 1400, 0);
    keyerArgs.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 200, 1);
    const NodePtr keyer = app()->createNode(keyerArgs);
    ASSERT_NE(keyer, nullptr);
    const std::pair<const char*, NodesGuiList> framings[] = {
        {"a large backdrop alone", {itemOf(backdrop)}},
        {"nodes with their arrows", {itemOf(source), itemOf(filter), itemOf(keyer)}},
        {"one small node", {itemOf(filter)}},
        {"everything, with nothing selected", {}},
    };
    for (const auto& [what, items] : framings) {
        SCOPED_TRACE(what);
        graph()->setSelection(items);
        // Zoomed in, the pointer over the keyer, which shows its mask arrow while hovered.
        graph()->centerOnItem(itemOf(keyer).get());
        graph()->scale(3., 3.);
        const QPoint over = viewPointOf(itemOf(keyer));
        QCursor::setPos(graph()->viewport()->mapToGlobal(over));
        moveTo(over, Qt::NoButton);
        key(Qt::Key_F);
        QApplication::processEvents();
        const double first = zoom();
        const QRectF firstView = graph()->visibleSceneRect();
        key(Qt::Key_F);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(zoom(), first);
        const QRectF secondView = graph()->visibleSceneRect();
        const double pixel = 1. / first;
        EXPECT_NEAR(secondView.left(), firstView.left(), pixel);
        EXPECT_NEAR(secondView.top(), firstView.top(), pixel);
        for (const NodeGuiPtr& item : items) {
            EXPECT_TRUE(secondView.contains(item->sceneBoundingRect())) << item->getNode()->getLabel();
        }
        if (!items.empty()) continue;
        // Hovered again, the keyer shows its mask arrow in view, with nothing for the navigator to show.
        QCursor::setPos(graph()->viewport()->mapToGlobal(viewPointOf(itemOf(keyer))));
        moveTo(viewPointOf(itemOf(keyer)), Qt::NoButton);
        QApplication::processEvents();
        ASSERT_TRUE(itemOf(keyer)->getInputsArrows().at(1)->isVisible());
        EXPECT_TRUE(secondView.contains(itemOf(keyer)->boundingRectWithEdges()));
    }
}

/// A graph asked to frame its nodes while it is out of sight (a project loaded with another tab in front of it, a
/// pane still being laid out at a few pixels' width) frames them when it shows at its real size, however late.
TEST_F(GraphView, AGraphOutOfSightFramesItsNodesWhenItShows) {
    createNode("test.Ramp", 100, 100);
    createNode("test.Blur", 900, 700);
    graph()->clearSelection();
    const QSize size = graph()->size();
    // The pane narrows it to a few pixels while it lays itself out, then puts another tab in front of it.
    graph()->resize(10, size.height());
    QApplication::processEvents();
    graph()->hide();
    DueTimer framingWindow(1000, true);
    graph()->frameNodesOnceSettled();
    // The time the graph gives itself to settle passes while it is out of sight.
    ASSERT_TRUE(GuiApp::waitFor([&] { return bool(framingWindow.seen); }));
    graph()->resize(size);
    graph()->show();
    QApplication::processEvents();
    const double shown = zoom();
    graph()->centerOnAllNodes();
    EXPECT_NEAR(zoom(), shown, 1e-6) << "framed at the size it shows with";
}

TEST_F(GraphView, EveryWayOfCentringReachesANodeLeftOfAndAboveTheStart) {
    const NodePtr near = createNode("test.Ramp", 100, 100);
    const NodePtr far = createNode("test.Ramp", -3000, -2000);
    const QPointF farAt = itemOf(far)->scenePos();
    const QPoint navigatorCorner(graph()->viewport()->width() - int(std::ceil(graph()->width() * 0.2)),
                                 graph()->viewport()->height() - int(std::ceil(graph()->height() * 0.2)));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"F with the node selected",
         [&] {
             graph()->setSelection({itemOf(far)});
             key(Qt::Key_F);
         }},
        {"centring on the node, as Find does", [&] { graph()->centerOnItem(itemOf(far).get()); }},
        // The corner of the overview stands for the top-left corner of the nodes' box, the far node's.
        {"a press on the navigator's corner",
         [&] {
             press(navigatorCorner);
             release(navigatorCorner);
         }},
    };
    for (const auto& [way, centre] : ways) {
        SCOPED_TRACE(way);
        graph()->clearSelection();
        graph()->centerOnItem(itemOf(near).get());
        graph()->viewport()->repaint();
        ASSERT_FALSE(graph()->visibleSceneRect().intersects(itemOf(far)->sceneBoundingRect()));
        ASSERT_TRUE(graph()->isNavigatorVisible());
        centre();
        QApplication::processEvents();
        EXPECT_TRUE(graph()->visibleSceneRect().contains(itemOf(far)->scenePos()));
        EXPECT_EQ(itemOf(far)->scenePos(), farAt) << "the view moved, not the node";
    }
}

/// The wheel zooms about the point under the cursor wherever it is: at the corner where the graph starts, and beside
/// nodes that lie far off, before and after the view went there.
TEST_F(GraphView, TheWheelKeepsThePointUnderTheCursorWhereverItIs) {
    const NodePtr start = createNode("test.Ramp", 20, 20);
    const NodePtr far = createNode("test.Ramp", -30000, 25000);
    // The cursor goes over the graph itself: the windows of the nodes' panels step aside.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != graph()->window()) window->hide();
    }
    const std::pair<const char*, std::function<QPoint()>> places[] = {
        {"the corner where the graph starts, the scene's origin", [&] { return viewPointOf(itemOf(start)); }},
        {"a node far off, once centred on", [&] {
             graph()->centerOnItem(itemOf(far).get());
             return viewPointOf(itemOf(far)) + QPoint(-100, 80);
         }},
    };
    for (const auto& [place, pointAt] : places) {
        SCOPED_TRACE(place);
        const QPoint at = pointAt();
        moveTo(at, Qt::NoButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return graph()->viewport()->underMouse(); }, 2000));
        moveTo(at, Qt::NoButton);
        // Far out, then in beyond where it started. The view scrolls by whole pixels: each step keeps the point that
        // it found under the cursor within a pixel or two.
        for (const int delta : {-120, -120, -120, -120, -120, -120, 120, 120, 120, 120, 120, 120, 120, 120}) {
            const QPointF under = graph()->mapToScene(at);
            const double before = zoom();
            wheelAt(at, delta);
            ASSERT_NE(zoom(), before) << "each step zooms";
            const QPointF now = graph()->mapFromScene(under);
            EXPECT_NEAR(now.x(), at.x(), 2.5) << "after a step of " << delta << " to the zoom " << zoom();
            EXPECT_NEAR(now.y(), at.y(), 2.5) << "after a step of " << delta << " to the zoom " << zoom();
        }
    }
}

TEST_F(GraphView, AGraphWithoutWidthDrawsNoNavigatorPicture) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.startsWith(QLatin1String("QPainter"))) warnings << text;
        });
    const NodePtr near = createNode("test.Ramp", 100, 100);
    const NodePtr far = createNode("test.Ramp", 5000, 3000);
    // A graph whose pane has just lost it, or not yet given it its place, has no width to scale the scene into.
    graph()->resize(0, 300);
    graph()->updateNavigator();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    Q_UNUSED(near);
    Q_UNUSED(far);
}

TEST_F(GraphView, CacheSizesAreWrittenInTheLargestUnit) {
    const std::pair<qint64, QString> cases[] = {{1023, "1023 byte(s)"},
                                                {1536, "1 KB"},
                                                {1610612736, "1.50 GB"},
                                                {1099511627776, "1.000 TB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatCacheSize(bytes), text) << bytes;
}

/// Translates only the texts of the graph's own context, marking them.
class GraphTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* text, const char*, int) const override {
        return QByteArray(context) == "NodeGraph" ? QStringLiteral("<%1>").arg(QString::fromUtf8(text)) : QString();
    }
    bool isEmpty() const override { return false; }
};

TEST_F(GraphView, TheGraphsTextsAreTranslatedInItsOwnContext) {
    GraphTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QGraphicsScene scene;
    const NodeGraph detached(nullptr, nullptr, &scene);
    EXPECT_EQ(detached.getLabel().toStdString(), "<Node Graph>");
    graph()->toggleHideInputs();
    graph()->togglePreviewsForSelectedNodes();
    ASSERT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogs()[0].title, "<Hide Inputs>");
    EXPECT_EQ(dialogs()[0].message, "<You must select a node first>");
    EXPECT_EQ(dialogs()[1].title, "<Toggle Preview>");
    graph()->toggleCacheInfo();
    graph()->updateCacheSizeText();
    std::vector<std::string> texts;
    for (QGraphicsItem* item : graph()->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
        if (text && text->isVisible()) texts.push_back(text->text().toStdString());
    }
    EXPECT_THAT(texts, testing::Contains(testing::StartsWith("<Memory cache: ")));
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(GraphView, TheCacheLineShowsTheSizesAsSoonAsItIsTurnedOnAndGoesWithTheNextToggle) {
    const auto shownTexts = [&] {
        std::vector<std::string> texts;
        for (QGraphicsItem* item : graph()->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
            if (text && text->isVisible()) texts.push_back(text->text().toStdString());
        }
        return texts;
    };
    ASSERT_TRUE(shownTexts().empty()) << "hidden at the start";
    graph()->toggleCacheInfo();
    EXPECT_THAT(shownTexts(), ElementsAre(testing::StartsWith("Memory cache: "))) << "without waiting for its timer";
    graph()->toggleCacheInfo();
    EXPECT_TRUE(shownTexts().empty());
}

TEST_F(GraphView, ArrowKeysWalkTheTreeAndShiftExtendsTheSelection) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr merge = createNode("test.Merge", 100, 300);
    const NodePtr gain = createNode("test.Gain", 100, 500);
    ASSERT_TRUE(merge->connectInput(ramp, 1));
    ASSERT_TRUE(gain->connectInput(merge, 0));
    key(Qt::Key_Up);
    EXPECT_TRUE(graph()->getSelectedNodes().empty()) << "nothing selected: nothing happens";
    graph()->selectNode(itemOf(gain), false);
    key(Qt::Key_Up);
    EXPECT_EQ(graph()->getSelectedNodes(), NodesGuiList{itemOf(merge)});
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(graph()->getSelectedNodes(), (NodesGuiList{itemOf(merge), itemOf(ramp)}))
        << "the first connected input, here the second";
    key(Qt::Key_Down);
    EXPECT_EQ(graph()->getSelectedNodes(), NodesGuiList{itemOf(merge)});
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(graph()->getSelectedNodes().size(), 3u);
}

TEST_F(GraphView, DragsNearTheBorderScrollTheGraphAndKeepWhatTheyDragUnderThePointer) {
    ASSERT_TRUE(appPTR->getCurrentSettings()->isAutoScrollEnabled()) << "the default";
    const NodePtr ramp = createNode("test.Ramp", 300, 300);
    const auto onScreen = [&] { return graph()->mapFromScene(itemOf(ramp)->mapToScene(QPointF(0, 0))); };
    const QPointF before = onScreen();
    const QPoint from(450, 300);
    DueTimer scroll(50, false);
    moveTo(from, Qt::NoButton);
    press(from);
    moveTo(QPoint(200, 300));
    moveTo(QPoint(20, 300));
    // Two of its 20-unit steps, however late a loaded machine runs the scroll's timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen().x() - before.x() >= 2 * 20 * 0.8 - 0.5; }, 5000))
        << "the graph scrolls while the band stays at the border: " << onScreen().x() - before.x();
    release(QPoint(20, 300));
    const QPointF released = onScreen();
    ASSERT_TRUE(scroll.seen) << "the graph scrolls on its timer";
    GuiApp::settle();
    EXPECT_FALSE(scroll.seen->isActive()) << "the release stops the scroll's timer";
    EXPECT_EQ(onScreen(), released) << "the release stops it";

    // The band's start stays on the content it began on, also while the pointer rests: a node that the band held
    // when it reached the border is still held at a release that comes without a further move, however far the
    // scroll has carried it.
    graph()->clearSelection();
    const QRectF box = graph()->mapFromScene(itemOf(ramp)->sceneBoundingRect()).boundingRect();
    const QPoint start(int(box.right()) + 10, int(box.bottom()) + 10);
    const QPointF held = onScreen();
    moveTo(start, Qt::NoButton);
    press(start);
    moveTo(QPoint(start.x() / 2, 20));
    moveTo(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen().x() - held.x() >= box.width() + 30; }, 5000));
    release(QPoint(20, 20));
    EXPECT_EQ(graph()->getSelectedNodes(), NodesGuiList{itemOf(ramp)});

    // A node dragged to the border stays under the pointer while the graph scrolls beneath it, so that it goes
    // further into the graph; undo takes it back to where the drag began.
    const QPointF place = itemOf(ramp)->getPos_mt_safe();
    const int steps = graph()->getUndoStack()->index();
    const QPoint grip = graph()->mapFromScene(itemOf(ramp)->sceneBoundingRect().center());
    const QPoint border(15, grip.y());
    const auto underPointer = [&] { return itemOf(ramp)->sceneBoundingRect().contains(graph()->mapToScene(border)); };
    press(grip);
    moveTo((grip + border) / 2);
    moveTo(border);
    ASSERT_TRUE(underPointer());
    const QPointF carried = onScreen();
    const double reached = itemOf(ramp)->getPos_mt_safe().x();
    EXPECT_TRUE(QTest::qWaitFor([&] { return itemOf(ramp)->getPos_mt_safe().x() <= reached - 40; }, 3000))
        << "the node goes no further than the pointer took it";
    EXPECT_TRUE(underPointer());
    EXPECT_NEAR(onScreen().x(), carried.x(), 20);
    release(border);
    graph()->getUndoStack()->setIndex(steps);
    EXPECT_EQ(itemOf(ramp)->getPos_mt_safe(), place);

    // So does the loose end of a dragged edge.
    const NodePtr blur = createNode("test.Blur", place.x(), place.y() + 200);
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    graph()->centerOnItem(itemOf(blur).get());
    QApplication::processEvents();
    Edge* input = itemOf(blur)->getInputArrow(0);
    ASSERT_NE(input, nullptr);
    const QPoint onEdge = graph()->mapFromScene(input->mapToScene(input->line().center()));
    const QPoint side(onEdge.x(), 15);
    press(onEdge);
    moveTo((onEdge + side) / 2);
    moveTo(side);
    const QPointF rootAt = graph()->getRootItem()->scenePos();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph()->getRootItem()->scenePos().y() >= rootAt.y() + 40; }, 5000));
    const QPointF end = input->mapToScene(input->line().p2());
    EXPECT_LE((graph()->mapFromScene(end) - side).manhattanLength(), 3);
    release(side);
}

}  // namespace
}  // namespace Ombrix::Test
