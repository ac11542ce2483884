// The arrows from a node to the nodes whose parameters its own follow: links and expressions, and the master of a
// clone.

#include <QColor>
#include <algorithm>
#include <set>

#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

/// One paragraph of a link arrow's tool tip. The names are the project's text: they show as they are written.
QString linkText(const Node& master, const KnobI& masterKnob, const Node& slave, const KnobI& slaveKnob) {
    // Without the escape, a label holding an angle bracket would be taken for markup, as the
    // paragraph tag makes Qt read the tip as rich text.
    const auto text = [](const std::string& name) { return QString::fromStdString(name).toHtmlEscaped(); };
    return QStringLiteral("<p>") + text(master.getLabel()) + "." + text(masterKnob.getName()) + " (master) " +
           "------->" + text(slave.getLabel()) + "." + text(slaveKnob.getName()) + " (slave)</p>";
}

}  // namespace

// Records one linked parameter pair, starting with a single dimension. The connection is kept in
// the record so that onKnobsLinksChanged can cut it when the pair goes. The arrow is its context
// object, so deleting the arrow ends it too. A slave that is gone, or has no handler, leaves the
// connection empty.
NodeGui::LinkedKnob NodeGui::watchedPair(const std::weak_ptr<KnobI>& master, const std::weak_ptr<KnobI>& slave,
                                         int dimension, LinkArrow* arrow) {
    LinkedKnob pair{master, slave, {dimension}, {}};
    const KnobIPtr knob = slave.lock();
    if (const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : nullptr) {
        // The expression may be read on a render thread: the arrow hears of it on the main thread.
        pair.watch = connect(handler.get(), &KnobSignalSlotHandler::expressionChanged, arrow,
                             [this] { setKnobLinksVisible(_graph && _graph->areKnobLinksVisible()); });
    }
    return pair;
}

// The map and the master pointer own the arrows. _linkArrows repeats the same raw pointers, so it
// is emptied without deleting anything.
void NodeGui::clearLinkArrows() {
    for (auto& entry : _knobLinkArrows) delete entry.second.arrow;
    _knobLinkArrows.clear();
    delete _masterLinkArrow;
    _masterLinkArrow = nullptr;
    _linkArrows.clear();
}

// Returns the number of linked dimensions and how many of them have a failing expression. With
// three linked dimensions and one failing expression it gives {3, 1} and the arrow may show; {2,
// 2} hides it. Parameters that are gone count in neither number.
std::pair<int, int> NodeGui::countLinkedDimensions(const KnobGuiLinks& entry) {
    int total = 0, invalid = 0;
    for (const LinkedKnob& linked : entry.knobs) {
        const KnobIPtr slave = linked.slave.lock();
        if (!slave) continue;
        // Only the linked dimensions count, so that an invalid unlinked one cannot hide a valid link.
        for (const int dimension : linked.dimensions) {
            // The recorded dimension may lie beyond those the parameter has now; asking for its
            // expression would then be out of range.
            if (dimension >= slave->getDimension()) continue;
            ++total;
            // A dimension without an expression is a plain link: it adds to the total but never to
            // the failures.
            if (!slave->getExpression(dimension).empty() && !slave->isExpressionValid(dimension, nullptr)) ++invalid;
        }
    }
    return {total, invalid};
}

// Applies the graph's choice to the parameter arrows only; the arrow to a clone's master is not
// touched. A total of 0 means that no expression can be judged, and does not hide the arrow.
void NodeGui::setKnobLinksVisible(bool visible) {
    for (auto& entry : _knobLinkArrows) {
        // An arrow whose every linked expression fails stays hidden until one of them is mended, and one from a
        // node taken out of the graph until it is back.
        const auto [total, invalid] = countLinkedDimensions(entry.second);
        const NodeGuiPtr master = entry.second.arrow->getMaster();
        entry.second.arrow->setVisible(visible && isVisible() && master && master->isVisible() &&
                                       (total == 0 || invalid < total));
    }
}

// An arrow is stored by the slave's item, not by the master's. When this node's own state changes,
// the arrows that name it as master must therefore be found in the other items, and each such item
// recomputes all of its arrows.
void NodeGui::refreshLinkArrowsFromThisNode() const {
    if (!_graph) return;
    for (const NodeGuiPtr& item : _graph->getAllActiveNodes()) {
        if (item.get() == this) continue;
        const bool fromThis = std::any_of(item->_knobLinkArrows.begin(), item->_knobLinkArrows.end(),
                                          [&](const auto& entry) { return entry.second.arrow->getMaster().get() == this; });
        if (fromThis) item->setKnobLinksVisible(_graph->areKnobLinksVisible());
    }
}

// Gives one paragraph for each parameter pair, however many dimensions it links. Pairs with either
// end gone are left out, so the result can be empty.
QString NodeGui::linksText(const Node& master, const KnobGuiLinks& entry, const Node& slave) {
    QString tip;
    for (const LinkedKnob& k : entry.knobs) {
        const KnobIPtr m = k.master.lock();
        const KnobIPtr sl = k.slave.lock();
        if (m && sl) tip += linkText(master, *m, slave, *sl);
    }
    return tip;
}

void NodeGui::refreshLinkTips() {
    const NodePtr node = getNode();
    if (!node) return;
    for (auto& [weakMaster, entry] : _knobLinkArrows) {
        if (const NodePtr masterNode = weakMaster.lock()) entry.arrow->setToolTip(linksText(*masterNode, entry, *node));
    }
}

// A node's label stands in the tips of its own arrows, as slave, and in those of other items, as
// master. Both have to be rewritten, or some tips would keep the old text.
void NodeGui::refreshLinkTipsNamingThisNode() {
    refreshLinkTips();
    if (!_graph) return;
    for (const NodeGuiPtr& item : _graph->getAllActiveNodes()) {
        if (item.get() == this) continue;
        const bool fromThis = std::any_of(item->_knobLinkArrows.begin(), item->_knobLinkArrows.end(),
                                          [&](const auto& entry) { return entry.second.arrow->getMaster().get() == this; });
        if (fromThis) item->refreshLinkTips();
    }
}

void NodeGui::refreshKnobLinks() {
    for (auto& entry : _knobLinkArrows) entry.second.arrow->refreshPosition();
    if (_masterLinkArrow) _masterLinkArrow->refreshPosition();
}

// Brings the arrows in line with the links that the node reports now: first it drops what no
// longer holds, then adds what is new, then rewrites the changed tips and rebuilds the flat list.
// Arrows that remain are reused, one for each master node.
void NodeGui::onKnobsLinksChanged() {
    const NodePtr node = getNode();
    if (!node || !_graph) return;
    std::list<Node::KnobLink> links;
    node->getKnobsLinks(links);

    // Entries whose master node no longer holds any link lose their arrows; a kept entry lets go of the parameter
    // pairs that are no longer linked, so that its tip names only the links that hold.
    std::set<KnobGuiLinks*> untied;
    for (auto it = _knobLinkArrows.begin(); it != _knobLinkArrows.end();) {
        const NodePtr key = it->first.lock();
        const auto sameMaster = [&](const Node::KnobLink& link) {
            const NodePtr master = link.masterNode.lock();
            return master == key && (master || (it->first.expired() && link.masterNode.expired()));
        };
        if (!std::any_of(links.begin(), links.end(), sameMaster)) {
            // The entry holds a raw pointer, so the arrow is deleted before the erase. The erase
            // gives the next position, which is why this path skips the increment at the end of
            // the loop.
            delete it->second.arrow;
            it = _knobLinkArrows.erase(it);
            continue;
        }
        std::list<LinkedKnob>& pairs = it->second.knobs;
        const std::size_t before = pairs.size();
        pairs.remove_if([&](const LinkedKnob& pair) {
            const KnobIPtr slave = pair.slave.lock();
            const KnobIPtr master = pair.master.lock();
            const bool gone = std::none_of(links.begin(), links.end(), [&](const Node::KnobLink& link) {
                // A pair with either end gone matches no link and is dropped.
                return sameMaster(link) && slave && master && link.slave.lock() == slave && link.master.lock() == master;
            });
            // The arrow lives on with its other pairs, so the connection would not end by itself
            // and the dropped pair would still trigger refreshes.
            if (gone) disconnect(pair.watch);
            return gone;
        });
        if (pairs.size() != before) untied.insert(&it->second);
        ++it;
    }

    const NodeGuiPtr self = shared_from_this();
    for (const Node::KnobLink& link : links) {
        const NodePtr masterNode = link.masterNode.lock();
        const KnobIPtr masterKnob = link.master.lock();
        const KnobIPtr slaveKnob = link.slave.lock();
        if (!masterNode || !masterKnob || !slaveKnob) continue;
        // Links from one master share an arrow. If they reach parameter A in dimensions 0 and 1
        // and parameter B in dimension 0, the first makes the arrow with pair A, the second adds
        // dimension 1 to that pair, and the third adds pair B: one arrow, two pairs.
        auto found = _knobLinkArrows.find(link.masterNode);
        if (found == _knobLinkArrows.end()) {
            const auto masterItem = std::dynamic_pointer_cast<NodeGui>(masterNode->getNodeGui());
            // No arrow is drawn to itself, nor across graphs.
            if (!masterItem || masterItem == self || masterNode->getGroup() != node->getGroup()) continue;
            auto* arrow = new LinkArrow(masterItem, self, parentItem());
            arrow->setWidth(2);
            arrow->setColor(QColor(143, 201, 103));
            arrow->setArrowHeadColor(QColor(200, 255, 200));
            // Names the first pair only. If the same master brings another, the entry joins the
            // set and its tip is rewritten below.
            arrow->setToolTip(linkText(*masterNode, *masterKnob, *node, *slaveKnob));
            if (!_graph->areKnobLinksVisible() || !isVisible() || !masterItem->isVisible()) arrow->hide();
            KnobGuiLinks entry;
            entry.arrow = arrow;
            entry.knobs.push_back(watchedPair(link.master, link.slave, link.dimension, arrow));
            _knobLinkArrows.emplace(link.masterNode, std::move(entry));
            continue;
        }
        KnobGuiLinks& entry = found->second;
        auto pair = std::find_if(entry.knobs.begin(), entry.knobs.end(), [&](const LinkedKnob& k) {
            return k.slave.lock() == slaveKnob && k.master.lock() == masterKnob;
        });
        if (pair != entry.knobs.end()) {
            // The tip names parameters, not dimensions, so it needs no rewriting here.
            pair->dimensions.insert(link.dimension);
            continue;
        }
        entry.knobs.push_back(watchedPair(link.master, link.slave, link.dimension, entry.arrow));
        untied.insert(&entry);
    }
    // The tip of an entry whose pairs changed lists those it holds now.
    for (auto& [weakMaster, entry] : _knobLinkArrows) {
        const NodePtr masterNode = weakMaster.lock();
        if (masterNode && untied.count(&entry)) entry.arrow->setToolTip(linksText(*masterNode, entry, *node));
    }
    // Rebuilt from nothing, since the list may still hold pointers to arrows deleted above.
    _linkArrows.clear();
    for (auto& entry : _knobLinkArrows) _linkArrows.push_back(entry.second.arrow);
    if (_masterLinkArrow) _linkArrows.push_back(_masterLinkArrow);
    // Follows the links themselves, not the arrows: a link to a node in another group draws no
    // arrow but still lights the sign. It is set before refreshSigns, which reads it.
    _expressionIndicator = !links.empty();
    refreshSigns();
}

// Shows or hides the arrow that the edited parameter belongs to, without rebuilding any links. If
// no linked dimension can be counted, the arrow stays as it was.
void NodeGui::onKnobExpressionChanged(const KnobGui* knobGui) {
    const KnobIPtr knob = knobGui ? knobGui->getKnob() : nullptr;
    if (!knob) return;
    for (auto& [master, entry] : _knobLinkArrows) {
        const bool found = std::any_of(entry.knobs.begin(), entry.knobs.end(),
                                       [&](const LinkedKnob& linked) { return linked.slave.lock() == knob; });
        if (!found) continue;
        // As the graph shows links: an arrow that the graph hides stays hidden, mended or not.
        const auto [total, invalid] = countLinkedDimensions(entry);
        const NodeGuiPtr masterItem = entry.arrow->getMaster();
        if (total > 0) {
            entry.arrow->setVisible(invalid < total && isVisible() && masterItem && masterItem->isVisible() && _graph &&
                                    _graph->areKnobLinksVisible());
        }
        return;
    }
}

// The old arrow goes first in either case, so a repeated call cannot leave two, and a call with
// false simply removes it. No arrow is made when the master has no item, is this node, or belongs
// to another group.
void NodeGui::onAllKnobsSlaved(bool slaved) {
    const NodePtr node = getNode();
    if (!node) return;
    delete _masterLinkArrow;
    _masterLinkArrow = nullptr;
    if (slaved && _graph) {
        const NodePtr master = node->getMasterNode();
        const auto masterItem = master ? std::dynamic_pointer_cast<NodeGui>(master->getNodeGui()) : nullptr;
        if (masterItem && masterItem.get() != this && master->getGroup() == node->getGroup()) {
            _masterLinkArrow = new LinkArrow(masterItem, shared_from_this(), parentItem());
            _masterLinkArrow->setColor(QColor(200, 100, 100));
            _masterLinkArrow->setArrowHeadColor(QColor(243, 137, 20));
            _masterLinkArrow->setWidth(3);
            if (!isVisible()) _masterLinkArrow->hide();
        }
    }
    // The list may still hold the deleted master arrow, so it is filled again from the current
    // owners.
    _linkArrows.clear();
    for (auto& entry : _knobLinkArrows) _linkArrows.push_back(entry.second.arrow);
    if (_masterLinkArrow) _linkArrows.push_back(_masterLinkArrow);
    // The box takes its clone colour from the presence of the master arrow, so it must be
    // repainted.
    update();
}

}  // namespace Ombrix
